/*
 * Runs one channel-data connection to a device. The constructor opens it, either directly or as an
 * attached connection, and starts a receive thread; that thread reads frames through the parser
 * and either hands each one to an attached writer or keeps it in hand_out_ until retrieve takes
 * it. Caller threads register channels and process variables, and in polled mode they send poll
 * requests; request_outstanding_ marks a poll whose answer the receive thread has not finished,
 * and synchronise and discard wait on it. mutex_ is taken with a bounded wait and guards the
 * store, the writer and the current buffer; table_mutex_ guards the channel table, the selector
 * and the poll request, and is taken inside mutex_ where both are held. Errors of the receive
 * thread go to the writer, or wait in pending_error_ for the next retrieve or synchronise.
 */
#include "channel_data_engine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace netvan {
namespace {

// The longest any Locked waits for mutex_. Each caller decides what a timeout means: purge and
// discard give 0, the attach calls give -5, retrieve hands out the empty frame, and deliver drops
// the frame.
constexpr std::chrono::milliseconds kLockWait{2000};
// The over-limit pause also ends as soon as the pool falls back under its limit; the error pause
// ends early only on stop (see pause).
constexpr uint32_t kOverLimitPauseMs = 100;
constexpr uint32_t kErrorPauseMs = 300;
constexpr uint32_t kSyncWaitMs = 10000;
constexpr uint32_t kGrowStep = 0x2000;
// Bytes per entry of a registration list, which opens with a 16-bit count: entry i starts at list
// + 2 + 34 * i, with the channel word at offset 0 and 32-bit values at offsets 2 and 6.
constexpr size_t kEntry = 34;
constexpr uint16_t kSnapshotType = 58;
constexpr uint16_t kFlagAll = 0x0010;
constexpr uint16_t kFlagBit3 = 0x0008;
// The low five flag bits, cleared each time the table is replaced or added to.
constexpr uint16_t kFlagsCleared = 0x001F;

// Tries mutex_ for at most kLockWait; test the object to learn whether the lock was had.
struct Locked {
    explicit Locked(kvt::BoundedWaitMutex& m) : lock(m, kLockWait) {}
    explicit operator bool() const { return lock.owns_lock(); }
    std::unique_lock<kvt::BoundedWaitMutex> lock;
};

}  // namespace

ChannelDataEngine::ChannelDataEngine(uint32_t registration, const char* device, int32_t session, int32_t& result,
                                     std::shared_ptr<ChannelLink> link)
    : session_(session), parser_(ParserRules{true, false, &finished_}), link_(std::move(link)) {
    table_.reserve(570);
    // The constructor reports through `result`; the receive thread runs only if open reached its
    // end and gave 0.
    result = open(registration, device);
}

int32_t ChannelDataEngine::open(uint32_t registration, const char* device) {
    uint8_t status[200]{};
    if (const int32_t r = link_->get_status(registration, device, status); r != 0) return r;
    // A non-zero attach flag in the status block takes the attached path; otherwise the session is
    // activated and a new connection is made to the port it names.
    if (le16(status + KLTCP_STATUS_ATTACH_FLAG) != 0) {
        if (const int32_t r = open_attached(registration, device); r != 0) return r;
    } else {
        uint32_t port = 0;
        uint32_t mode = 0;
        if (const int32_t r = link_->activate(session_, &port, &mode); r != 0) return r;
        mode_ = mode;
        char text[16];
        // The port goes to the device link as decimal text, e.g. 5001 becomes "5001".
        std::snprintf(text, sizeof text, "%u", port);
        int32_t connection = -1;
        const int32_t r = link_->net_call(registration, device, text, &connection);
        // Stored even when the call failed, so the destructor hangs up whatever connection was
        // made.
        data_connection_ = connection;
        if (r != 0) return r;
    }
    // The pool's limit depends on whether data is pushed or polled.
    const size_t limit = pushed() ? kPushedLimit : kPolledLimit;
    hand_out_.set_limit(limit);
    parser_.set_polled(polled());
    stop_ = false;
    try {
        receive_thread_ = std::thread([this] { receive_loop(); });
    } catch (...) {
        // Thread creation throws when no thread can be had; the engine then reports -1 and has no
        // receive thread.
        return -1;
    }
    return 0;
}

int32_t ChannelDataEngine::open_attached(uint32_t registration, const char* device) {
    KLTCP_ATTACH_ANSWER answer{};
    if (const int32_t r = link_->get_attach_id(session_, &answer); r != 0) return r;
    // The device's own refusal is returned as is.
    if (answer.result != 0) return answer.result;
    mode_ = answer.mode;
    char text[16];
    std::snprintf(text, sizeof text, "%u", answer.port);
    int32_t connection = -1;
    const int32_t r = link_->call(registration, device, text, &connection);
    data_connection_ = connection;
    if (r != 0) return r;
    // The identifier as text: what the device sent, at most its 512 bytes.
    char identifier[KLTCP_ANSWER_TEXT_MAX + 1]{};
    // The zero-initialised array keeps a NUL after the copy, even when the full
    // KLTCP_ANSWER_TEXT_MAX bytes are copied.
    std::memcpy(identifier, answer.text, std::min<size_t>(answer.textLength, KLTCP_ANSWER_TEXT_MAX));
    KLTCP_CONNECTION_TYPE_ANSWER block{};
    if (const int32_t s = link_->set_connection_type(connection, &block, identifier); s != 0) return s;
    // The send may succeed while the device refuses; the block's result carries that refusal.
    return block.result;
}

ChannelDataEngine::~ChannelDataEngine() {
    stop_ = true;
    // The exchange makes sure only one of the destructor and the receive thread hangs up the
    // connection; the hang-up makes the thread's blocked receive fail.
    const int32_t connection = data_connection_.exchange(-1);
    if (connection != -1) link_->hangup(connection);
    wake();
    // The thread leaves at once: its receive fails on the closed connection
    // and every pause ends on the stop flag.
    if (receive_thread_.joinable()) receive_thread_.join();
    // The thread has been joined, so from here on only the destructor touches current_.
    give_back_current();
    hand_out_.release_handed_out();
    process_vars_.clear();
    if (writer_) writer_->Detach();
    writer_ = nullptr;
}

// ---- registration and poll requests ------------------------------------------

void ChannelDataEngine::rebuild_selector() {
    // Pseudo flags are derived from the table alone, so any change to the table must call this
    // under table_mutex_.
    for (size_t i = 0; i < PseudoSelector::kPseudoCount; ++i) selector_.on[i] = false;
    for (const RegisteredChannel& c : table_)
        if (const int i = PseudoSelector::index_of(c.channel); i >= 0) selector_.on[static_cast<size_t>(i)] = true;
}

void ChannelDataEngine::prepare_poll_request() {
    // Keeps the flag bits above the low five, writes the command word and zeroes the 32-bit field
    // at offset 8.
    put16(&poll_[6], static_cast<uint16_t>(le16(&poll_[6]) & ~kFlagsCleared));
    put16(&poll_[0], kPollCommand);
    put32(&poll_[8], 0);
}

int32_t ChannelDataEngine::register_channels(uint32_t operation, const uint8_t* list) {
    if (!list) return -6;
    const uint16_t count = le16(list);
    // More than 570 entries are refused before anything changes.
    if (count > 570) return -6;
    const uint8_t* entries = list + 2;
    auto entry = [&](uint16_t i) {
        const uint8_t* e = entries + i * kEntry;
        return RegisteredChannel{le16(e), le32(e + 2), le32(e + 6), 0, 0};
    };
    int32_t result = 0;
    {
        std::lock_guard guard(table_mutex_);
        switch (operation) {
        case 0:
            table_.clear();
            for (uint16_t i = 0; i < count; ++i) table_.push_back(entry(i));
            prepare_poll_request();
            break;
        case 1:
            // The first entry that finds the table full ends the loop with -5; entries added
            // before it stay in the table.
            for (uint16_t i = 0; i < count && result == 0; ++i) {
                const RegisteredChannel added = entry(i);
                auto it = std::find_if(table_.begin(), table_.end(),
                                       [&](const RegisteredChannel& c) { return c.channel == added.channel; });
                if (it != table_.end())
                    *it = added;
                else if (table_.size() >= 570)
                    result = -5;
                else
                    table_.push_back(added);
            }
            prepare_poll_request();
            break;
        case 2:
            for (uint16_t i = 0; i < count; ++i) {
                const uint16_t channel = le16(entries + i * kEntry);
                auto it = std::find_if(table_.begin(), table_.end(),
                                       [&](const RegisteredChannel& c) { return c.channel == channel; });
                if (it == table_.end()) continue;
                *it = table_.back();
                table_.pop_back();
            }
            break;
        case 3: table_.clear(); break;
        // An unknown operation returns -6 with the table and selector unchanged.
        default: return -6;
        }
        rebuild_selector();
    }
    // On -5 the device is not told; the local table still holds what was added.
    if (result != 0) return result;
    // Only pushed mode forwards the list to the device; in polled mode the table lives only here.
    return pushed() ? link_->register_channels(session_, static_cast<uint16_t>(operation), list) : 0;
}

int32_t ChannelDataEngine::register_process_vars(uint32_t operation, const uint32_t* list) {
    if (!list) return -6;
    if (polled()) return -4;
    if (!pushed()) return 0;
    // The device is asked first; the local set changes only after it accepts.
    if (const int32_t r = link_->register_process_vars(session_, static_cast<uint16_t>(operation), list); r != 0)
        return r;
    const uint32_t count = list[0];
    std::lock_guard guard(table_mutex_);
    switch (operation) {
    // Operation 0 replaces the whole set: clear, then insert the same way as operation 1.
    case 0: process_vars_.clear(); [[fallthrough]];
    case 1: process_vars_.insert(list + 1, list + 1 + count); break;
    case 2:
        for (uint32_t i = 0; i < count; ++i) process_vars_.erase(list[1 + i]);
        break;
    case 3: process_vars_.clear(); break;
    // An unknown operation gives -5 here even though the device link has already accepted it.
    default: return -5;
    }
    // The process-variable pseudo flag is on exactly while at least one variable is registered.
    selector_.on[PseudoSelector::kProcessVars] = !process_vars_.empty();
    return 0;
}

int32_t ChannelDataEngine::send_poll_request(uint16_t channel, int32_t all) {
    // Only caller threads build and send the request, one at a time.
    std::lock_guard guard(table_mutex_);
    uint16_t flags = static_cast<uint16_t>(le16(&poll_[6]) & ~kFlagBit3);
    flags = static_cast<uint16_t>(all ? flags | kFlagAll : flags & ~kFlagAll);
    put16(&poll_[6], flags);
    // A pending request-all from the device or an explicit `all` asks for every channel that is
    // not stopped.
    const bool every = request_all_.load() != 0 || all != 0;
    const uint32_t now = link_->tick_ms();
    uint16_t count = 0;
    for (RegisteredChannel& c : table_) {
        if (c.stopped) continue;
        // Unsigned subtraction survives tick wrap: last_request 0xFFFFFF00 and now 0x100 give
        // 0x200, i.e. 512 ms.
        if (c.channel == channel || every || now - c.last_request >= c.interval_ms) {
            put16(&poll_[kPollHeader + 2 * count++], c.channel);
            c.last_request = now;
        }
    }
    const uint32_t length = kPollHeader + 2u * count;
    put16(&poll_[2], static_cast<uint16_t>(length));
    put16(&poll_[4], count);
    // Nothing is due: nothing is sent, the sequence stays the same and no request is marked
    // outstanding.
    if (count == 0) return 0;
    put16(&poll_[12], ++poll_sequence_);
    // Set before the send, so the receive thread clearing it after a fast answer is not
    // overwritten.
    set_request_outstanding(true);
    return link_->send(session_, poll_.data(), length);
}

void ChannelDataEngine::clear_stopped_marks() {
    std::lock_guard guard(table_mutex_);
    for (RegisteredChannel& c : table_) c.stopped = 0;
}

// ---- synchronise, purge, discard, writer ---------------------------------------

void ChannelDataEngine::set_request_outstanding(bool outstanding) {
    {
        std::lock_guard guard(wake_mutex_);
        request_outstanding_ = outstanding;
    }
    // Only the change to false is waited for, so only that change wakes waiters.
    if (!outstanding) wake_.notify_all();
}

void ChannelDataEngine::wait_no_request_outstanding() {
    std::unique_lock guard(wake_mutex_);
    wake_.wait(guard, [&] { return !request_outstanding_.load(); });
}

int32_t ChannelDataEngine::synchronise(uint16_t channel) {
    // While the pool is over its limit, synchronise returns at once without asking the device.
    if (hand_out_.pool().over_limit()) return 0;
    if (polled()) {
        if (const int32_t e = pending_error_.exchange(0); e != 0) return e;
        // Wait for any earlier poll to finish, send one for `channel`, then wait until the receive
        // thread has processed the answer, or hit an error that clears the mark.
        wait_no_request_outstanding();
        if (const int32_t r = send_poll_request(channel, 0); r != 0) return r;
        wait_no_request_outstanding();
        return pending_error_.exchange(0);
    }
    if (!pushed()) return -5;
    SyncEvent& sync = hand_out_.store().sync();
    if (const int32_t r = sync.arm(); r != 0) return r;
    if (const int32_t r = link_->request_pseudo_channel(session_, channel); r != 0) {
        // A failed request signals the event so it is not left armed.
        sync.signal();
        return r;
    }
    // A timeout of 10 s is not an error; only an error reported meanwhile is returned.
    sync.wait(kSyncWaitMs);
    return pending_error_.exchange(0);
}

int32_t ChannelDataEngine::purge_channels(const uint8_t* list) {
    if (!list) return -6;
    Locked locked(mutex_);
    if (!locked) return 0;
    // The count comes from the list's first word; the entries follow at list + 2.
    hand_out_.purge(list + 2, le16(list));
    return 0;
}

int32_t ChannelDataEngine::discard() {
    // Waits for a running poll to end, so its answer is not delivered after the discard.
    wait_no_request_outstanding();
    {
        Locked locked(mutex_);
        if (!locked) return 0;
        hand_out_.discard();
    }
    // The receive thread may be paused over the pool limit; discarding may have freed room.
    wake();
    return 0;
}

// Caller holds mutex_. The old writer is told to detach before it is replaced, and an adapter this
// engine owns is destroyed.
void ChannelDataEngine::detach_writer_locked() {
    if (writer_) writer_->Detach();
    writer_ = nullptr;
    owned_writer_.reset();
}

// The caller keeps ownership of `writer`; nullptr only detaches.
int32_t ChannelDataEngine::attach_writer(ChannelDataWriter* writer) {
    Locked locked(mutex_);
    if (!locked) return -5;
    detach_writer_locked();
    writer_ = writer;
    return 0;
}

int32_t ChannelDataEngine::attach_writer(const ETHER_CHANNEL_WRITER_FUNCTIONS* functions) {
    std::unique_ptr<FunctionWriter> adapter;
    // The adapter is made before the lock is taken; null `functions` only detach the current
    // writer.
    if (functions) adapter = std::make_unique<FunctionWriter>(*functions);
    Locked locked(mutex_);
    if (!locked) return -5;
    detach_writer_locked();
    writer_ = adapter.get();
    owned_writer_ = std::move(adapter);
    return 0;
}

int32_t ChannelDataEngine::set_channel_properties(ChannelProperties* properties) {
    if (!properties) return -9;
    Locked locked(mutex_);
    if (!locked) return -5;
    // Both are reset before the query, so a failed query leaves the engine without a reference.
    positions_.reset();
    pv_reference_ = 0;
    uint32_t key = 0;
    int32_t result = 0;
    const int32_t r = properties->Query(&key, &result);
    // Low 16 bits of 0 return the query's result and leave pv_reference_ at 0.
    if ((r & 0xFFFF) == 0) return result;
    return properties->Read(key, 2, &pv_reference_);
}

// ---- retrieval ----------------------------------------------------------------

int32_t ChannelDataEngine::retrieve(const BlockDescriptor** out, uint16_t type, int32_t all) {
    if (!out) return -9;
    // A stored receive error is returned first, and nothing is handed out.
    if (const int32_t e = pending_error_.exchange(0); e != 0) return e;
    {
        Locked locked(mutex_);
        *out = hand_out_.empty_frame();
        if (locked) {
            // Channels the parser reported finished are marked stopped, so later polls skip them
            // until clear_stopped_marks.
            if (polled() && !stopped_.empty()) {
                std::lock_guard guard(table_mutex_);
                for (uint16_t channel : stopped_)
                    for (RegisteredChannel& c : table_)
                        if (c.channel == channel) c.stopped = 1;
                stopped_.clear();
            }
            if (type == kSnapshotType) {
                PseudoSelector selector;
                {
                    std::lock_guard guard(table_mutex_);
                    // A copy is taken so the snapshot is built without holding table_mutex_.
                    selector = selector_;
                }
                hand_out_.snapshot(selector, out);
            } else {
                hand_out_.retrieve(out);
            }
        }
    }
    // Handing out may bring the pool back under its limit, so the paused receive thread is woken.
    wake();
    // In polled mode each retrieve sends the next poll, unless the engine is stopping, a poll is
    // still unanswered or the pool is full.
    if (polled() && !stop_ && !request_outstanding_ && !hand_out_.pool().over_limit())
        return send_poll_request(kNoChannel, all);
    return 0;
}

size_t ChannelDataEngine::pool_bytes() {
    Locked locked(mutex_);
    return locked ? hand_out_.pool().pool_bytes() : 0;
}

uint16_t ChannelDataEngine::registered_count() {
    std::lock_guard guard(table_mutex_);
    return static_cast<uint16_t>(table_.size());
}

std::vector<uint16_t> ChannelDataEngine::registered_channels() {
    std::lock_guard guard(table_mutex_);
    std::vector<uint16_t> channels;
    for (const RegisteredChannel& c : table_) channels.push_back(c.channel);
    return channels;
}

PseudoSelector ChannelDataEngine::selector() {
    std::lock_guard guard(table_mutex_);
    return selector_;
}

uint16_t ChannelDataEngine::poll_sequence() {
    std::lock_guard guard(table_mutex_);
    return poll_sequence_;
}

// ---- the receive thread ---------------------------------------------------------

void ChannelDataEngine::wake() {
    { std::lock_guard guard(wake_mutex_); }
    // The empty locked section orders this notify after a waiter has tested its predicate, so the
    // wake-up is not lost.
    wake_.notify_all();
}

void ChannelDataEngine::pause(uint32_t ms) {
    std::unique_lock guard(wake_mutex_);
    // Only the over-limit pause ends when the pool has room; any pause ends on stop.
    wake_.wait_for(guard, std::chrono::milliseconds(ms),
                   [&] { return stop_.load() || (ms == kOverLimitPauseMs && !hand_out_.pool().over_limit()); });
}

void ChannelDataEngine::receive_loop() {
    for (;;) {
        // The loop ends only when stop is set and no poll is outstanding; a failed receive clears
        // the mark, so hanging up ends it.
        if (stop_ && !request_outstanding_) return;
        if (hand_out_.pool().over_limit()) {
            pause(kOverLimitPauseMs);
            continue;
        }
        if (const int32_t r = receive_frame(); r != 0) {
            report_error(r);
            // After an error the thread pauses 300 ms before reading again; with the connection
            // hung up, each later receive fails again.
            pause(kErrorPauseMs);
        }
    }
}

void ChannelDataEngine::give_back_current() {
    if (!current_) return;
    Locked locked(mutex_);
    // Without the lock the buffer stays the current one and is used again.
    if (!locked) return;
    hand_out_.pool().give_back(current_);
    current_ = nullptr;
}

int32_t ChannelDataEngine::fill(FrameBuffer* b, uint32_t have, uint32_t needed, uint32_t& got) {
    // As much as the buffer takes, at most ReadAhead::kBytes beyond the need:
    // bytes past the frame's end wait in ahead_ for the next frame.
    const uint32_t room = std::min(b->capacity - have, std::max(needed, ReadAhead::kBytes));
    got = ahead_.take(b->data + have, room);
    if (got != 0) return 0;
    // The connection is read only when read-ahead is empty; after a hang-up it is -1.
    return link_->receive(data_connection_.load(), b->data + have, room, &got, kReceiveTimeoutMs);
}

int32_t ChannelDataEngine::receive_frame() {
    // A buffer kept from a frame that could not be delivered is used again.
    if (!current_) {
        Locked locked(mutex_);
        if (!locked) return -1;
        current_ = hand_out_.pool().get();
        if (!current_) return -1;
    }
    FrameBuffer* b = current_;
    b->used = 0;
    // Every frame starts with a 2-byte request to the parser, which then sets in `want` how many
    // bytes it needs next.
    uint32_t want = 2;
    uint32_t parsed = 0;  // the bytes of the frame handed to the parser
    uint32_t have = 0;    // the bytes in the buffer, which may run past the frame
    bool first = true;
    // What was read beyond the parsed bytes belongs to what follows on the connection.
    auto keep_rest = [&] { ahead_.put_back(b->data + parsed, have - parsed); };
    for (;;) {
        // E.g. capacity 8192, parsed 8000, want 400: 8400 is more than 8192, so the buffer grows
        // to max(16384, 8400) = 16384.
        if (parsed + want > b->capacity && !b->grow_to(std::max(b->capacity + kGrowStep, parsed + want))) {
            keep_rest();
            give_back_current();
            return -1;
        }
        while (have < parsed + want) {
            uint32_t got = 0;
            if (const int32_t r = fill(b, have, parsed + want - have, got); r != 0) {
                // A receive failure loses the stream's position: read-ahead is dropped, the
                // connection is hung up and the outstanding mark is cleared so waiters return.
                ahead_.clear();
                give_back_current();
                const int32_t connection = data_connection_.exchange(-1);
                if (connection != -1) link_->hangup(connection);
                set_request_outstanding(false);
                return r;
            }
            have += got;
        }
        // The parser sees exactly the bytes it asked for, as if they had been
        // read one want at a time.
        parsed += want;
        if (const int32_t p = parser_.parse(b->table, b->data, parsed, want, first); p != 0) {
            keep_rest();
            set_request_outstanding(false);
            give_back_current();
            return p;
        }
        first = false;
        // A want of 0 from the parser marks the end of the frame.
        if (want == 0) break;
    }
    keep_rest();
    b->used = parsed;
    const int32_t result = deliver(b);
    // Cleared only after delivery, so synchronise returns once the answer's data is in the store
    // or with the writer.
    set_request_outstanding(false);
    return result;
}

int32_t ChannelDataEngine::deliver(FrameBuffer* frame) {
    Locked locked(mutex_);
    // A frame that cannot be delivered for want of the lock is dropped; its
    // buffer stays the current one and takes the next frame.
    if (!locked) return 0;
    current_ = nullptr;
    if (writer_) {
        WriterContext context{writer_, &positions_, &hand_out_.store().sync(), pv_reference_};
        int32_t result = 0;
        // A frame whose table is empty is not passed to the writer, but its buffer is still given
        // back.
        if (frame->table[0].tag != kTagEnd) {
            bool has_request_all = false;
            uint16_t request_all = 0;
            result = deliver_to_writer(context, frame->table, has_request_all, request_all);
            // request_all_ changes only when the writer's pass reported a value.
            if (has_request_all) request_all_ = request_all;
        }
        // With a writer, the buffer returns to the pool at once instead of being kept for
        // retrieve.
        hand_out_.pool().give_back(frame);
        return result;
    }
    uint16_t request_all = 0;
    const int32_t result = hand_out_.deliver(frame, request_all);
    // Without a writer, each frame replaces request_all_, with 0 when it carries none.
    request_all_ = request_all;
    // finished_ is filled by the parser through its rules; its channels are queued in stopped_
    // without duplicates for retrieve to mark.
    if (polled())
        for (uint16_t channel : finished_)
            if (std::find(stopped_.begin(), stopped_.end(), channel) == stopped_.end()) stopped_.push_back(channel);
    return result;
}

void ChannelDataEngine::report_error(int32_t code) {
    // Signalled first, so a pushed synchronise stops waiting out its 10 s.
    hand_out_.store().sync().signal();
    {
        Locked locked(mutex_);
        if (locked && writer_) {
            writer_->Error(code);
            return;
        }
    }
    // With no writer, or without the lock, the code waits for the next retrieve or synchronise; a
    // newer error overwrites an older one.
    pending_error_ = code;
}

}  // namespace netvan
