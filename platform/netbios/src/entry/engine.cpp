/*
 * The command engine behind the NetBIOS entry point. execute runs a command on the caller's thread
 * and submit runs it on a worker thread. In both cases the command is first admitted into a
 * pending list, dispatched by run, and has its block completed before it leaves that list. Names,
 * sessions and per-adapter limits live in LanaState under one mutex. Name registration, name
 * queries, datagrams and listens go to the per-host service through ServiceLink, while session
 * data moves directly over TCP sockets. The link's unsolicited messages fill waiting datagram
 * receives and listens, and cancel, hang-up, reset and shutdown reach running commands through
 * Pending flags and wake descriptors.
 */
#include "engine.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kvt/posix_net.h"
#include "local_protocol.h"
#include "name_packet.h"
#include "service_link.h"
#include "session.h"
#include "session_packet.h"

namespace kvt::netbios {

namespace {

using Clock = std::chrono::steady_clock;
// Remote TCP port that openSession connects to.
constexpr std::uint16_t SessionPort = 139;
// datagramSend refuses longer buffers with NRC_BUFLEN; adapter status reports the same value.
constexpr std::uint16_t MaxDatagram = 512;
// Only reported in adapter status; session segmentation itself is done by the session code.
constexpr std::uint16_t MaxSessionPacket = 1460;
// A single deadline covers both the connect and the wait for the session answer in openSession.
constexpr std::uint32_t ConnectMilliseconds = 10000;

// A name of this process on one adapter; number is the ncb_num given back by add name, taken from
// 2..254.
struct Name {
    std::uint8_t number = 0;
    NetbiosName name{};
    bool group = false;
};

// A command that is running; cancel and hang-up reach it through here.
struct Pending {
    // cancel finds a running command by comparing this pointer with the block named in its own
    // buffer.
    NCB* ncb = nullptr;
    // The command without the ASYNCH bit, so synchronous and asynchronous forms match the same
    // cases.
    std::uint8_t command = 0;
    std::uint8_t lana = 0;
    // Opened lazily by wakeOf or transfer and closed by leave; -1 means a cancel can only reach
    // the command through changed_ or the flags.
    int wakeFd = -1;
    // Set by cancel, reset and shutdown; the waits on changed_ test it in their predicates.
    bool cancelled = false;
    // Set by hangUp for sends and receives on the hung-up session, and by reset and shutdown;
    // transfer then answers NRC_SCLOSED instead of NRC_CMDCAN.
    bool hungUp = false;
    // Passed to the service link's call, which reads it without mutex_, hence atomic.
    std::atomic<bool> interrupted{false};  // ends a wait for the service
    // datagram receive
    bool filled = false;
    std::uint8_t code = 0;
    // listen
    int incomingFd = -1;
    // Starts as the listen's call name pattern, which unsolicited compares with the service's
    // message, then is replaced by the actual caller's name.
    NetbiosName caller{};
};

// Per-adapter state. lanas_[lana] creates it on first touch, so the limits start at 254 sessions,
// 254 names and 255 commands until a reset sets them.
struct LanaState {
    std::vector<Name> names;
    std::map<std::uint8_t, std::shared_ptr<Session>> sessions;
    // An ended session keeps its number here, unreusable, until hangUp reads the code and frees
    // it.
    std::map<std::uint8_t, std::uint8_t> ended;  // sessions ended by the peer: their code
    // Cycles through 1..254 in allocateLsn.
    std::uint8_t nextLsn = 1;
    // Cycles through 2..254 in addName.
    std::uint8_t nextNumber = 2;
    std::size_t maxSessions = 254, maxNames = 254, maxCommands = 255;
};

class Engine {
  public:
    // The link calls unsolicited for messages that are not replies; that callback takes mutex_, so
    // it must not run while the caller of a link call holds it.
    Engine() : link_([this](const LocalMessage& message, int fd) { unsolicited(message, fd); }) {}

    std::uint8_t run(NCB* ncb, Pending& pending);
    std::uint8_t admit(NCB* ncb, Pending& pending);
    void leave(Pending& pending);
    // Runs an asynchronous command on a thread of its own.
    void start(NCB* ncb, std::unique_ptr<Pending> pending);
    // Ends every command, session and thread of the library; true when all
    // threads ended (the engine may then be freed).
    bool shutdown();

  private:
    bool adapterKnown(std::uint8_t lana);
    bool serviceCall(LocalMessage& request, LocalMessage& reply, Pending* pending = nullptr);
    // Asks the service for the owners of the call name; false when it cannot
    // be reached or the command was cancelled.
    bool findOwners(const NCB* ncb, LocalMessage& request, LocalMessage& reply, Pending* pending = nullptr);
    // The wake descriptor of a command that waits on sockets (cancel and
    // hang-up signal it); -1 when none can be made.
    int wakeOf(Pending& pending);
    const Name* nameByNumber(LanaState& state, std::uint8_t number);
    const Name* nameByName(LanaState& state, const std::uint8_t* name);
    std::uint8_t allocateLsn(LanaState& state, std::shared_ptr<Session> session);

    std::uint8_t enumerate(NCB* ncb);
    std::uint8_t reset(NCB* ncb);
    std::uint8_t addName(NCB* ncb, bool group);
    std::uint8_t deleteName(NCB* ncb);
    std::uint8_t findName(NCB* ncb, Pending& pending);
    std::uint8_t adapterStatus(NCB* ncb);
    std::uint8_t call(NCB* ncb, Pending& pending);
    // Connects and asks the listening node for the session: the socket, or -1
    // with the return code in `code`.
    int openSession(std::uint32_t address, const SessionRequest& wanted, Pending& pending, std::uint8_t& code);
    std::uint8_t receiveAny(NCB* ncb, Pending& pending);
    std::uint8_t listen(NCB* ncb, Pending& pending);
    std::uint8_t hangUp(NCB* ncb);
    std::uint8_t transfer(NCB* ncb, Pending& pending);
    std::uint8_t datagramSend(NCB* ncb, bool broadcast);
    std::uint8_t datagramReceive(NCB* ncb, Pending& pending);
    std::uint8_t cancel(NCB* ncb);

    void unsolicited(const LocalMessage& message, int fd);
    void keepAlive();
    void endSession(std::uint8_t lana, std::uint8_t lsn, std::uint8_t code);

    // Guards lanas_, pending_, adapters_, the worker bookkeeping and the stopping_/keeping_ flags;
    // Session objects carry their own receiving and sending locks.
    std::mutex mutex_;
    // Notified when a command leaves, a datagram or incoming connection arrives, a cancel or reset
    // marks a command, or the link ends.
    std::condition_variable changed_;
    bool stopping_ = false;
    std::thread keeper_;
    std::condition_variable keeperWake_;
    // Worker threads by id; a finished worker adds its id to finishedWorkers_ and is joined later
    // by start or shutdown.
    std::map<std::uint64_t, std::thread> workers_;  // asynchronous commands
    std::vector<std::uint64_t> finishedWorkers_;
    std::uint64_t nextWorker_ = 0;
    std::map<std::uint8_t, LanaState> lanas_;
    std::list<Pending*> pending_;
    std::vector<AdapterRecord> adapters_;
    // Time of the last refresh; adapterKnown trusts the list for 2 s when it contains the
    // asked-for number.
    Clock::time_point adaptersRead_{};
    // The keep-alive thread is started once, by the first session allocation, and not restarted
    // after it ends.
    bool keeping_ = false;
    ServiceLink link_;
};

// Made on first use; stopped and freed when the library is unloaded (or
// the program ends), after which the entry point refuses commands.
std::atomic<bool> unloaded{false};
// Guards the single creation of the engine.
std::once_flag made;
std::atomic<Engine*> instance{nullptr};  // published to the unloading thread

// Returns nullptr once the unload object ran; otherwise creates the engine on first call and
// publishes it with release/acquire, so every thread sees a fully built engine.
Engine* engine() {
    if (unloaded.load()) return nullptr;
    std::call_once(made, [] { instance.store(new Engine, std::memory_order_release); });
    return instance.load(std::memory_order_acquire);
}

// Static object whose destructor runs when the library is unloaded or the program exits.
struct StopAtUnload {
    ~StopAtUnload() {
        unloaded.store(true);
        // A thread that does not end in time keeps the engine (leaked) rather
        // than running on freed memory.
        Engine* const running = instance.exchange(nullptr, std::memory_order_acq_rel);
        // The pointer is taken out first, so engine() cannot hand it out again; it is freed only
        // if shutdown reports that every thread ended.
        if (running != nullptr && running->shutdown()) delete running;
    }
} stopAtUnload;

// The release store of the return code comes last, so a thread that reads ncb_retcode with acquire
// also sees the buffer, length and completion code written before it.
void complete(NCB* ncb, std::uint8_t code) {
    ncb->ncb_cmd_cplt = code;
    __atomic_store_n(&ncb->ncb_retcode, code, __ATOMIC_RELEASE);
}

// Only the first byte decides, so any name beginning with '*' counts as the wildcard.
bool isWildcard(const std::uint8_t* name) {
    return name[0] == '*';
}

// Commands that cancel may end; any other running command makes cancel return NRC_CANCEL.
bool cancellable(std::uint8_t command) {
    switch (command) {
    case NCBCALL:
    case NCBLISTEN:
    case NCBRECV:
    case NCBRECVANY:
    case NCBSEND:
    case NCBCHAINSEND:
    case NCBDGRECV:
    case NCBDGRECVBC:
    case NCBFINDNAME: return true;
    default: return false;
    }
}

// Maps the error byte of a negative session response: CalledNotPresent becomes NRC_NOCALL, and
// every other value becomes NRC_REMTFUL.
std::uint8_t mapNegative(std::uint8_t code) {
    return code == ss::CalledNotPresent ? NRC_NOCALL : NRC_REMTFUL;
}

// ---- adapters and the service ------------------------------------------------

bool Engine::serviceCall(LocalMessage& request, LocalMessage& reply, Pending* pending) {
    // Without a pending command there is no interrupted flag, so cancel cannot end that wait for
    // the service.
    return link_.call(request, reply, pending != nullptr ? &pending->interrupted : nullptr);
}

// The reply's data holds one 4-byte IPv4 address per owner, and group says whether the name is a
// group name.
bool Engine::findOwners(const NCB* ncb, LocalMessage& request, LocalMessage& reply, Pending* pending) {
    request.type = LocalType::FindName;
    request.lana = ncb->ncb_lana_num;
    std::memcpy(request.name, ncb->ncb_callname, 16);
    return serviceCall(request, reply, pending);
}

// Opened under mutex_ because cancel, reset and hangUp signal wakeFd under it. If the command was
// marked before the descriptor existed, it is signalled at once, otherwise that earlier cancel
// would be lost.
int Engine::wakeOf(Pending& pending) {
    std::lock_guard lock(mutex_);
    if (pending.wakeFd < 0) pending.wakeFd = kvt_wake_open();
    if (pending.wakeFd >= 0 && (pending.cancelled || pending.hungUp)) kvt_wake_signal(pending.wakeFd);
    return pending.wakeFd;
}

// Answers from the cached list when the number is in it and it is under 2 s old. Otherwise it asks
// the service without holding mutex_ and rebuilds the list, so an unknown number costs a service
// query on every call. It is false when the service cannot be reached.
bool Engine::adapterKnown(std::uint8_t lana) {
    const auto known = [&] {
        return std::any_of(adapters_.begin(), adapters_.end(), [&](const AdapterRecord& a) { return a.lana == lana; });
    };
    {
        std::lock_guard lock(mutex_);
        if (known() && Clock::now() - adaptersRead_ < std::chrono::seconds(2)) return true;
    }
    auto request = std::make_unique<LocalMessage>();
    auto reply = std::make_unique<LocalMessage>();
    request->type = LocalType::Adapters;
    if (!serviceCall(*request, *reply)) return false;
    std::lock_guard lock(mutex_);
    adapters_.clear();
    // Only whole records are taken: a reply of two records plus 3 bytes yields two adapters.
    for (std::size_t at = 0; at + sizeof(AdapterRecord) <= reply->length; at += sizeof(AdapterRecord)) {
        AdapterRecord record;
        std::memcpy(&record, reply->data + at, sizeof record);
        adapters_.push_back(record);
    }
    adaptersRead_ = Clock::now();
    return known();
}

// Caller holds mutex_; the pointer stays valid only while the lock is held and names is unchanged.
const Name* Engine::nameByNumber(LanaState& state, std::uint8_t number) {
    for (const Name& name : state.names) {
        if (name.number == number) return &name;
    }
    return nullptr;
}

const Name* Engine::nameByName(LanaState& state, const std::uint8_t* text) {
    for (const Name& name : state.names) {
        if (std::memcmp(name.name.data(), text, 16) == 0) return &name;
    }
    return nullptr;
}

// Caller holds mutex_. It returns 0 when the table holds maxSessions sessions or no free number is
// found. Numbers in ended still count as taken, so a peer-closed session keeps its number until
// hung up.
std::uint8_t Engine::allocateLsn(LanaState& state, std::shared_ptr<Session> session) {
    if (state.sessions.size() >= state.maxSessions) return 0;
    if (!keeping_ && !stopping_) {
        keeping_ = true;
        keeper_ = std::thread(&Engine::keepAlive, this);
    }
    // Scans at most every number once from nextLsn: with nextLsn 254 it tries 254, then 1, 2 and
    // so on.
    for (int tries = 0; tries < 254; ++tries) {
        const std::uint8_t lsn = state.nextLsn;
        state.nextLsn = static_cast<std::uint8_t>(lsn >= 254 ? 1 : lsn + 1);
        if (state.sessions.count(lsn) == 0 && state.ended.count(lsn) == 0) {
            session->lsn = lsn;
            state.sessions[lsn] = std::move(session);
            return lsn;
        }
    }
    return 0;
}

// Sends a keep-alive on every session that sent nothing for the period
// (KVT_NETBIOS_KEEPALIVE_S, 60 s; 0 sends none), so that the peer and the
// network keep the idle connection. A session busy sending is skipped.
void Engine::keepAlive() {
    // The environment is read once, when the thread starts; text that strtol cannot parse gives 0,
    // which turns keep-alives off.
    const char* text = std::getenv("KVT_NETBIOS_KEEPALIVE_S");
    const long seconds = text != nullptr && *text != 0 ? std::strtol(text, nullptr, 10) : 60;
    // The thread ends at once, and keeping_ stays true, so it is never started again.
    if (seconds <= 0) return;
    const auto period = std::chrono::seconds(seconds);
    for (;;) {
        std::vector<std::shared_ptr<Session>> sessions;
        {
            std::unique_lock lock(mutex_);
            // Wakes every second, or at once on shutdown, and takes a fresh copy of the session
            // list each round, so new sessions join without a restart.
            keeperWake_.wait_for(lock, std::chrono::seconds(1), [&] { return stopping_; });
            if (stopping_) return;
            for (auto& [number, state] : lanas_) {
                for (auto& [lsn, session] : state.sessions) {
                    if (state.ended.count(lsn) == 0) sessions.push_back(session);
                }
            }
        }
        for (auto& session : sessions) {
            // Holding the send lock keeps the 4-byte header from landing inside a message that a
            // transfer is sending on the same socket.
            std::unique_lock sending(session->sending, std::try_to_lock);
            // An fd of -1 means hangUp or reset already closed the session.
            if (!sending.owns_lock() || session->fd < 0 || Clock::now() - session->lastSend < period) continue;
            std::uint8_t header[4];
            putSessionHeader(header, ss::KeepAlive, 0);
            const kvt_buffer piece{header, sizeof header};
            // Never waits: a full send queue means the peer is busy anyway.
            if (kvt_sock_sendv(session->fd, &piece, 1, KVT_MSG_DONTWAIT, 0, 0) == 4) session->lastSend = Clock::now();
        }
    }
}

// ---- admission ---------------------------------------------------------------

std::uint8_t Engine::admit(NCB* ncb, Pending& pending) {
    // pending must stay alive until leave removes it from pending_; execute keeps it on its stack
    // and a worker keeps it in its lambda.
    pending.ncb = ncb;
    pending.command = static_cast<std::uint8_t>(ncb->ncb_command & ~ASYNCH);
    pending.lana = ncb->ncb_lana_num;
    std::lock_guard lock(mutex_);
    if (stopping_) return NRC_SYSTEM;
    // Only commands on the same adapter count: after a reset with limit 16, the 17th outstanding
    // command on that LANA gets NRC_TOOMANY.
    const std::size_t outstanding = static_cast<std::size_t>(
        std::count_if(pending_.begin(), pending_.end(), [&](const Pending* p) { return p->lana == pending.lana; }));
    if (outstanding >= lanas_[pending.lana].maxCommands) return NRC_TOOMANY;
    pending_.push_back(&pending);
    return NRC_GOODRET;
}

// Removing the command wakes cancel, which waits for the target to leave, and shutdown, which
// waits for an empty list.
void Engine::leave(Pending& pending) {
    std::lock_guard lock(mutex_);
    pending_.remove(&pending);
    if (pending.wakeFd >= 0) kvt_sock_close(pending.wakeFd);
    pending.wakeFd = -1;
    changed_.notify_all();
}

// Enumerate and cancel need no adapter. Every other command first checks the LANA number: an
// unknown one gives NRC_BRIDGE while the link is up and NRC_SYSTEM when the service cannot be
// reached.
std::uint8_t Engine::run(NCB* ncb, Pending& pending) {
    const std::uint8_t command = pending.command;
    if (command == NCBENUM) return enumerate(ncb);
    if (command == NCBCANCEL) return cancel(ncb);
    if (!adapterKnown(ncb->ncb_lana_num)) return link_.connected() ? NRC_BRIDGE : NRC_SYSTEM;
    switch (command) {
    case NCBRESET: return reset(ncb);
    case NCBADDNAME: return addName(ncb, false);
    case NCBADDGRNAME: return addName(ncb, true);
    case NCBDELNAME: return deleteName(ncb);
    case NCBFINDNAME: return findName(ncb, pending);
    case NCBASTAT: return adapterStatus(ncb);
    case NCBCALL: return call(ncb, pending);
    case NCBLISTEN: return listen(ncb, pending);
    case NCBHANGUP: return hangUp(ncb);
    case NCBSEND:
    case NCBCHAINSEND:
    case NCBRECV: return transfer(ncb, pending);
    case NCBRECVANY: return receiveAny(ncb, pending);
    case NCBDGSEND: return datagramSend(ncb, false);
    case NCBDGSENDBC: return datagramSend(ncb, true);
    case NCBDGRECV:
    case NCBDGRECVBC: return datagramReceive(ncb, pending);
    default: return NRC_ILLCMD;
    }
}

// ---- adapters, names ----------------------------------------------------------

std::uint8_t Engine::enumerate(NCB* ncb) {
    // Byte 0 receives the count and the LANA numbers follow, so a 3-byte buffer with four adapters
    // gets the count 2 and two numbers.
    if (ncb->ncb_buffer == nullptr || ncb->ncb_length == 0) return NRC_BUFLEN;
    // 0xFF forces a query unless the cached list contains that number and is fresh.
    adapterKnown(0xFF);  // refreshes the list
    std::lock_guard lock(mutex_);
    const std::size_t room = ncb->ncb_length - 1u;
    std::size_t count = 0;
    for (const AdapterRecord& adapter : adapters_) {
        if (count >= room || count >= MAX_LANA) break;
        ncb->ncb_buffer[1 + count++] = adapter.lana;
    }
    ncb->ncb_buffer[0] = static_cast<std::uint8_t>(count);
    // With the link down, the cached numbers are still written but the code is NRC_SYSTEM.
    return link_.connected() ? NRC_GOODRET : NRC_SYSTEM;
}

// Drops every name and session of the adapter, and ends its other running commands as both
// cancelled and hung up. With ncb_lsn 0 it also sets the limits from call name bytes 0, 1 and 2
// (sessions, commands, names; 0 picks 16, 16 and 8). Last, it asks the service to reset the
// adapter and returns the service's code.
std::uint8_t Engine::reset(NCB* ncb) {
    const std::uint8_t lana = ncb->ncb_lana_num;
    std::vector<std::shared_ptr<Session>> sessions;
    {
        std::lock_guard lock(mutex_);
        LanaState& state = lanas_[lana];
        for (auto& [lsn, session] : state.sessions) sessions.push_back(session);
        state.sessions.clear();
        state.ended.clear();
        state.names.clear();
        for (Pending* pending : pending_) {
            if (pending->lana == lana && pending->ncb != ncb) {
                pending->hungUp = true;
                pending->cancelled = true;
                if (pending->wakeFd >= 0) kvt_wake_signal(pending->wakeFd);
            }
        }
        changed_.notify_all();
        if (ncb->ncb_lsn == 0) {
            state.maxSessions = ncb->ncb_callname[0] != 0 ? ncb->ncb_callname[0] : 16;
            state.maxCommands = ncb->ncb_callname[1] != 0 ? ncb->ncb_callname[1] : 16;
            state.maxNames = ncb->ncb_callname[2] != 0 ? ncb->ncb_callname[2] : 8;
        }
    }
    // Outside mutex_: the shutdown makes a blocked send or receive return, and taking both session
    // locks then waits for it to leave before the descriptor is closed.
    for (auto& session : sessions) {
        kvt_sock_shutdown(session->fd, 2);
        std::scoped_lock both(session->receiving, session->sending);
        kvt_sock_close(session->fd);
        session->fd = -1;
    }
    auto request = std::make_unique<LocalMessage>();
    auto reply = std::make_unique<LocalMessage>();
    request->type = LocalType::ResetLana;
    request->lana = lana;
    if (!serviceCall(*request, *reply)) return NRC_SYSTEM;
    return static_cast<std::uint8_t>(reply->code);
}

// The name is reserved in the table before the service registers it, so a second add of the same
// name in this process gets NRC_DUPNAME while the first still waits. If registration fails, the
// reservation is removed by number. Names beginning with '*' or a zero byte give NRC_NOWILD.
std::uint8_t Engine::addName(NCB* ncb, bool group) {
    const std::uint8_t lana = ncb->ncb_lana_num;
    if (isWildcard(ncb->ncb_name) || ncb->ncb_name[0] == 0) return NRC_NOWILD;
    auto request = std::make_unique<LocalMessage>();
    {
        std::lock_guard lock(mutex_);
        LanaState& state = lanas_[lana];
        if (nameByName(state, ncb->ncb_name) != nullptr) return NRC_DUPNAME;
        if (state.names.size() >= state.maxNames) return NRC_NAMTFUL;
        std::uint8_t number = 0;
        // Up to 253 tries cover the whole range 2..254 once from nextNumber.
        for (int tries = 0; tries < 253 && number == 0; ++tries) {
            const std::uint8_t candidate = state.nextNumber;
            state.nextNumber = static_cast<std::uint8_t>(candidate >= 254 ? 2 : candidate + 1);
            if (nameByNumber(state, candidate) == nullptr) number = candidate;
        }
        if (number == 0) return NRC_NAMTFUL;
        Name name;
        name.number = number;
        std::memcpy(name.name.data(), ncb->ncb_name, 16);
        name.group = group;
        state.names.push_back(name);  // reserved while it registers
        request->number = number;
    }
    auto reply = std::make_unique<LocalMessage>();
    request->type = LocalType::AddName;
    request->lana = lana;
    request->group = group ? 1 : 0;
    std::memcpy(request->name, ncb->ncb_name, 16);
    const bool reached = serviceCall(*request, *reply);
    std::lock_guard lock(mutex_);
    auto& names = lanas_[lana].names;
    // A failed call to the service gives NRC_SYSTEM; a refusal by the service passes its own code
    // on.
    if (!reached || reply->code != 0) {
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [&](const Name& n) { return n.number == request->number; }),
                    names.end());
        return reached ? static_cast<std::uint8_t>(reply->code) : NRC_SYSTEM;
    }
    ncb->ncb_num = request->number;
    return NRC_GOODRET;
}

// The name leaves the local table before the service is told. NRC_ACTSES is returned when any open
// session of this adapter uses it as its local name.
std::uint8_t Engine::deleteName(NCB* ncb) {
    const std::uint8_t lana = ncb->ncb_lana_num;
    auto request = std::make_unique<LocalMessage>();
    bool active = false;
    {
        std::lock_guard lock(mutex_);
        LanaState& state = lanas_[lana];
        const Name* name = nameByName(state, ncb->ncb_name);
        if (name == nullptr) return NRC_NAMERR;
        request->number = name->number;
        for (auto& [lsn, session] : state.sessions) {
            active = active || std::memcmp(session->local.data(), ncb->ncb_name, 16) == 0;
        }
        const std::uint8_t number = name->number;
        state.names.erase(std::remove_if(state.names.begin(), state.names.end(),
                                         [&](const Name& n) { return n.number == number; }),
                          state.names.end());
    }
    auto reply = std::make_unique<LocalMessage>();
    request->type = LocalType::DeleteName;
    request->lana = lana;
    if (!serviceCall(*request, *reply)) return NRC_SYSTEM;
    // The name leaves the network now; its sessions stay until hung up.
    return active ? NRC_ACTSES : NRC_GOODRET;
}

// Fills a FIND_NAME_HEADER and one 33-byte FIND_NAME_BUFFER per owner that fits. A 70-byte buffer
// holds the 4-byte header and two records, so three owners give two records and NRC_INCOMP. A
// cancel during the service wait gives NRC_CMDCAN.
std::uint8_t Engine::findName(NCB* ncb, Pending& pending) {
    if (ncb->ncb_buffer == nullptr) return NRC_BADDR;
    if (ncb->ncb_length < sizeof(FIND_NAME_HEADER)) return NRC_BUFLEN;
    auto request = std::make_unique<LocalMessage>();
    auto reply = std::make_unique<LocalMessage>();
    if (!findOwners(ncb, *request, *reply, &pending)) return pending.interrupted ? NRC_CMDCAN : NRC_SYSTEM;
    if (reply->code != 0) return static_cast<std::uint8_t>(reply->code);
    // Stays all zero when the adapter is not in the cached list.
    std::uint8_t hardware[6] = {};
    {
        std::lock_guard lock(mutex_);
        for (const AdapterRecord& adapter : adapters_) {
            if (adapter.lana == ncb->ncb_lana_num) std::memcpy(hardware, adapter.hardware, 6);
        }
    }
    const std::size_t owners = reply->length / 4;
    const std::size_t room = (ncb->ncb_length - sizeof(FIND_NAME_HEADER)) / sizeof(FIND_NAME_BUFFER);
    const std::size_t count = std::min(owners, room);
    FIND_NAME_HEADER header{};
    header.node_count = static_cast<std::uint16_t>(count);
    header.unique_group = reply->group != 0 ? 1 : 0;
    std::memcpy(ncb->ncb_buffer, &header, sizeof header);
    for (std::size_t i = 0; i < count; ++i) {
        FIND_NAME_BUFFER record{};
        record.length = sizeof record;
        std::memcpy(record.destination_addr, hardware, 6);
        // Bytes 0 and 1 of source_addr stay zero from the value-initialised record; the owner's
        // address fills bytes 2..5.
        std::memcpy(record.source_addr + 2, reply->data + i * 4, 4);
        std::memcpy(ncb->ncb_buffer + sizeof header + i * sizeof record, &record, sizeof record);
    }
    ncb->ncb_length = static_cast<std::uint16_t>(sizeof header + count * sizeof(FIND_NAME_BUFFER));
    return count < owners ? NRC_INCOMP : NRC_GOODRET;
}

// With call name "*", it reports this process's names, all flagged REGISTERED, and the open
// sessions as pending_sess. Otherwise it asks the first owner of the call name for its node
// status, numbering the names from 1 in the order the node lists them. The result is cut to
// ncb_length: the 60-byte header plus three 18-byte names is 114 bytes, so a 100-byte buffer gets
// 100 bytes and NRC_INCOMP.
std::uint8_t Engine::adapterStatus(NCB* ncb) {
    if (ncb->ncb_buffer == nullptr) return NRC_BADDR;
    ADAPTER_STATUS status{};
    std::vector<NAME_BUFFER> names;
    if (isWildcard(ncb->ncb_callname)) {
        std::lock_guard lock(mutex_);
        for (const AdapterRecord& adapter : adapters_) {
            if (adapter.lana == ncb->ncb_lana_num) std::memcpy(status.adapter_address, adapter.hardware, 6);
        }
        LanaState& state = lanas_[ncb->ncb_lana_num];
        for (const Name& name : state.names) {
            NAME_BUFFER entry{};
            std::memcpy(entry.name, name.name.data(), 16);
            entry.name_num = name.number;
            entry.name_flags = static_cast<std::uint8_t>(REGISTERED | (name.group ? GROUP_NAME : UNIQUE_NAME));
            names.push_back(entry);
        }
        status.pending_sess = static_cast<std::uint16_t>(state.sessions.size());
        status.max_cfg_sess = status.max_sess = static_cast<std::uint16_t>(state.maxSessions);
        status.max_cfg_ncbs = status.max_ncbs = static_cast<std::uint16_t>(state.maxCommands);
        status.free_ncbs = status.max_ncbs;
    } else {
        // Another node: find its address, then ask it for its names.
        auto request = std::make_unique<LocalMessage>();
        auto reply = std::make_unique<LocalMessage>();
        if (!findOwners(ncb, *request, *reply)) return NRC_SYSTEM;
        // A name with no owner address gives NRC_NOCALL.
        if (reply->code != 0 || reply->length < 4) return reply->code != 0 ? static_cast<std::uint8_t>(reply->code) : NRC_NOCALL;
        request->type = LocalType::NodeStatus;
        // The request from findOwners is reused with a new type, and the first owner's address
        // fills addressNet.
        std::memcpy(&request->addressNet, reply->data, 4);
        if (!serviceCall(*request, *reply)) return NRC_SYSTEM;
        if (reply->code != 0) return static_cast<std::uint8_t>(reply->code);
        const auto parsed = parseNodeStatus(std::vector<std::uint8_t>(reply->data, reply->data + reply->length));
        if (!parsed) return NRC_NOCALL;
        std::memcpy(status.adapter_address, parsed->unitId, 6);
        std::uint8_t number = 1;
        for (const StatusName& name : parsed->names) {
            NAME_BUFFER entry{};
            std::memcpy(entry.name, name.name.data(), 16);
            entry.name_num = number++;
            std::uint8_t flags = (name.flags & ns::StatusGroup) ? GROUP_NAME : UNIQUE_NAME;
            flags |= (name.flags & ns::StatusConflict) ? DUPLICATE : REGISTERED;
            entry.name_flags = flags;
            names.push_back(entry);
        }
    }
    status.rev_major = 3;
    status.adapter_type = 0xFE;  // Ethernet
    status.max_dgram_size = MaxDatagram;
    status.max_sess_pkt_size = MaxSessionPacket;
    status.name_count = static_cast<std::uint16_t>(names.size());
    std::vector<std::uint8_t> bytes(sizeof status + names.size() * sizeof(NAME_BUFFER));
    std::memcpy(bytes.data(), &status, sizeof status);
    if (!names.empty()) std::memcpy(bytes.data() + sizeof status, names.data(), names.size() * sizeof(NAME_BUFFER));
    const std::size_t copied = std::min<std::size_t>(bytes.size(), ncb->ncb_length);
    std::memcpy(ncb->ncb_buffer, bytes.data(), copied);
    ncb->ncb_length = static_cast<std::uint16_t>(copied);
    return copied < bytes.size() ? NRC_INCOMP : NRC_GOODRET;
}

// ---- sessions -----------------------------------------------------------------

std::uint8_t Engine::call(NCB* ncb, Pending& pending) {
    const std::uint8_t lana = ncb->ncb_lana_num;
    if (isWildcard(ncb->ncb_callname)) return NRC_NOWILD;
    {
        std::lock_guard lock(mutex_);
        if (nameByName(lanas_[lana], ncb->ncb_name) == nullptr) return NRC_NAMERR;
    }
    auto request = std::make_unique<LocalMessage>();
    auto reply = std::make_unique<LocalMessage>();
    if (!findOwners(ncb, *request, *reply, &pending)) return pending.interrupted ? NRC_CMDCAN : NRC_SYSTEM;
    if (reply->code != 0 || reply->length < 4 || reply->group != 0) return NRC_NOCALL;
    std::uint32_t address = 0;
    std::memcpy(&address, reply->data, 4);

    SessionRequest wanted;
    std::memcpy(wanted.called.data(), ncb->ncb_callname, 16);
    std::memcpy(wanted.calling.data(), ncb->ncb_name, 16);
    std::uint8_t code = NRC_NOCALL;
    const int fd = openSession(address, wanted, pending, code);
    if (fd < 0) return code;
    auto session = std::make_shared<Session>();
    session->fd = fd;
    session->lana = lana;
    session->rto = ncb->ncb_rto;
    session->sto = ncb->ncb_sto;
    session->local = wanted.calling;
    session->remote = wanted.called;
    std::lock_guard lock(mutex_);
    const std::uint8_t lsn = allocateLsn(lanas_[lana], session);
    // No session number is free: the connected socket is closed and the caller gets NRC_LOCTFUL.
    if (lsn == 0) {
        kvt_sock_close(fd);
        return NRC_LOCTFUL;
    }
    ncb->ncb_lsn = lsn;
    return NRC_GOODRET;
}

// Connects without blocking, sends the session request and reads the answer, waiting on the socket
// and the wake descriptor against one 10 s deadline. Only a 4-byte positive answer returns the
// socket, set back to blocking with Nagle off. A wake gives NRC_CMDCAN, a negative answer is
// mapped by mapNegative, and any other failure or a timeout gives NRC_NOCALL.
int Engine::openSession(std::uint32_t address, const SessionRequest& wanted, Pending& pending, std::uint8_t& code) {
    const int wakeFd = wakeOf(pending);
    const int fd = kvt_sock_open(KVT_SOCK_STREAM);
    // Without a wake descriptor the call could not be cancelled, so it is refused with NRC_NORES.
    if (fd < 0 || wakeFd < 0) {
        if (fd >= 0) kvt_sock_close(fd);
        code = NRC_NORES;
        return -1;
    }
    // Every step waits on the socket and the wake descriptor, so a cancel
    // ends the call at once.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ConnectMilliseconds);
    Wait wait = Wait::Ready;
    kvt_sock_set_nonblocking(fd, 1);
    int connected = kvt_sock_connect(fd, address, SessionPort);
    if (connected == -EINPROGRESS) {
        wait = waitFor(fd, true, wakeFd, deadline, true);
        // The connect's result is the socket's pending error, negated to match the direct connect
        // result, or -1 when the wait did not end ready.
        connected = wait == Wait::Ready ? -kvt_sock_take_error(fd) : -1;
    }
    const auto bytes = buildSessionRequest(wanted);
    std::uint8_t answer[5] = {};
    std::size_t got = 0;
    if (connected == 0 && kvt_sock_send(fd, bytes.data(), bytes.size()) == static_cast<long>(bytes.size())) {
        // The answer: a positive response (4 bytes) or a negative one (5).
        while (wait == Wait::Ready && (got < 4 || (answer[0] == ss::Negative && got < 5))) {
            wait = waitFor(fd, false, wakeFd, deadline, true);
            if (wait != Wait::Ready) break;
            const long part = kvt_sock_recv(fd, answer + got, (got < 4 ? 4 : 5) - got);
            // Readiness without data: wait again, which is still bound by the deadline.
            if (part == -EAGAIN || part == -EWOULDBLOCK) continue;
            if (part <= 0) break;
            got += static_cast<std::size_t>(part);
        }
    }
    if (got == 4 && answer[0] == ss::Positive) {
        kvt_sock_set_nonblocking(fd, 0);
        kvt_sock_set_nodelay(fd, 1);
        return fd;
    }
    kvt_sock_close(fd);
    if (wait == Wait::Woken) {
        code = NRC_CMDCAN;
    } else if (got == 5 && answer[0] == ss::Negative) {
        code = mapNegative(answer[4]);
    } else {
        code = NRC_NOCALL;
    }
    return -1;
}

// The service is told to listen for the name and call name pattern, then the command waits on
// changed_ until unsolicited hands over a socket, a cancel arrives or the link drops. mutex_ stays
// held from the wake-up through the session allocation. The service call itself carries no
// interrupted flag.
std::uint8_t Engine::listen(NCB* ncb, Pending& pending) {
    const std::uint8_t lana = ncb->ncb_lana_num;
    auto request = std::make_unique<LocalMessage>();
    {
        std::lock_guard lock(mutex_);
        const Name* name = nameByName(lanas_[lana], ncb->ncb_name);
        if (name == nullptr) return NRC_NAMERR;
        request->number = name->number;
    }
    auto reply = std::make_unique<LocalMessage>();
    request->type = LocalType::Listen;
    request->lana = lana;
    std::memcpy(request->name, ncb->ncb_name, 16);
    std::memcpy(request->other, ncb->ncb_callname, 16);
    std::memcpy(pending.caller.data(), ncb->ncb_callname, 16);
    if (!serviceCall(*request, *reply)) return NRC_SYSTEM;
    if (reply->code != 0) return static_cast<std::uint8_t>(reply->code);

    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return pending.incomingFd >= 0 || pending.cancelled || !link_.connected(); });
    // No socket: the service is told to stop listening, and the caller gets NRC_CMDCAN when
    // cancelled or hung up, or NRC_SYSTEM when the link ended.
    if (pending.incomingFd < 0) {
        lock.unlock();
        request->type = LocalType::Unlisten;
        serviceCall(*request, *reply);
        return pending.hungUp ? NRC_CMDCAN : (pending.cancelled ? NRC_CMDCAN : NRC_SYSTEM);
    }
    const int fd = pending.incomingFd;
    auto session = std::make_shared<Session>();
    session->fd = fd;
    session->lana = lana;
    session->rto = ncb->ncb_rto;
    session->sto = ncb->ncb_sto;
    std::memcpy(session->local.data(), ncb->ncb_name, 16);
    session->remote = pending.caller;
    const std::uint8_t lsn = allocateLsn(lanas_[lana], session);
    std::uint8_t answer[5];
    // No free session number: the caller is refused with InsufficientResources before the socket
    // is closed.
    if (lsn == 0) {
        putSessionHeader(answer, ss::Negative, 1);
        answer[4] = ss::InsufficientResources;
        kvt_sock_send(fd, answer, 5);
        kvt_sock_close(fd);
        return NRC_LOCTFUL;
    }
    putSessionHeader(answer, ss::Positive, 0);
    kvt_sock_send(fd, answer, 4);
    kvt_sock_set_nodelay(fd, 1);
    ncb->ncb_lsn = lsn;
    // The block gets the name that actually called, which matters when the listen accepted any
    // caller.
    std::memcpy(ncb->ncb_callname, pending.caller.data(), 16);
    return NRC_GOODRET;
}

// Caller holds mutex_. It shuts the socket down so any blocked send or receive returns, and
// records the code; the session keeps its number until hangUp. An unknown number is ignored.
void Engine::endSession(std::uint8_t lana, std::uint8_t lsn, std::uint8_t code) {
    LanaState& state = lanas_[lana];
    auto found = state.sessions.find(lsn);
    if (found == state.sessions.end()) return;
    kvt_sock_shutdown(found->second->fd, 2);
    state.ended[lsn] = code;
}

// Removes the session and returns the code it ended with, or NRC_GOODRET when it was still open.
// Sends and receives running on the same session are marked hung up and woken, so they return
// NRC_SCLOSED.
std::uint8_t Engine::hangUp(NCB* ncb) {
    const std::uint8_t lana = ncb->ncb_lana_num;
    std::shared_ptr<Session> session;
    std::uint8_t code = NRC_GOODRET;
    {
        std::lock_guard lock(mutex_);
        LanaState& state = lanas_[lana];
        auto found = state.sessions.find(ncb->ncb_lsn);
        if (found == state.sessions.end()) return NRC_SNUMOUT;
        session = found->second;
        state.sessions.erase(found);
        if (auto ended = state.ended.find(ncb->ncb_lsn); ended != state.ended.end()) {
            code = ended->second;
            state.ended.erase(ended);
        }
        for (Pending* pending : pending_) {
            if (pending->lana == lana && pending->ncb != ncb && pending->ncb->ncb_lsn == ncb->ncb_lsn &&
                (pending->command == NCBRECV || pending->command == NCBSEND || pending->command == NCBCHAINSEND)) {
                pending->hungUp = true;
                if (pending->wakeFd >= 0) kvt_wake_signal(pending->wakeFd);
            }
        }
    }
    // Taking both locks after the shutdown waits for sends and receives in flight before the
    // descriptor closes; fd -1 then tells later holders the session is gone.
    kvt_sock_shutdown(session->fd, 2);
    std::scoped_lock both(session->receiving, session->sending);
    kvt_sock_close(session->fd);
    session->fd = -1;
    return code;
}

// Sends or receives one message on a session. Only one receive and one send per session run at a
// time, because each holds the session's receiving or sending lock. A session that already ended
// answers with its recorded code.
std::uint8_t Engine::transfer(NCB* ncb, Pending& pending) {
    const std::uint8_t lana = ncb->ncb_lana_num;
    const bool receive = pending.command == NCBRECV;
    const std::uint8_t* second = nullptr;
    std::uint16_t secondLength = 0;
    if (pending.command == NCBCHAINSEND) {
        // Chained send: call name bytes 0..1 hold the second length and the next pointer-sized
        // bytes the second buffer, both read with memcpy because they are unaligned.
        std::memcpy(&secondLength, ncb->ncb_callname, 2);
        std::memcpy(&second, ncb->ncb_callname + 2, sizeof second);
        if (second == nullptr && secondLength != 0) return NRC_BADDR;
    }
    if (ncb->ncb_buffer == nullptr && ncb->ncb_length != 0) return NRC_BADDR;
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(mutex_);
        LanaState& state = lanas_[lana];
        auto found = state.sessions.find(ncb->ncb_lsn);
        if (found == state.sessions.end()) return NRC_SNUMOUT;
        if (auto ended = state.ended.find(ncb->ncb_lsn); ended != state.ended.end()) return ended->second;
        session = found->second;
        pending.wakeFd = kvt_wake_open();
        if (pending.wakeFd < 0) return NRC_NORES;
        if (pending.cancelled || pending.hungUp) kvt_wake_signal(pending.wakeFd);
    }
    std::uint8_t code = 0;
    {
        // Waiting for this lock can take long, so the ended table is checked again once it is
        // held.
        std::unique_lock hold(receive ? session->receiving : session->sending);
        {
            std::lock_guard lock(mutex_);
            if (auto ended = lanas_[lana].ended.find(ncb->ncb_lsn); ended != lanas_[lana].ended.end()) {
                return ended->second;
            }
        }
        // hangUp or reset closed the socket while this command waited for the lock.
        if (session->fd < 0) return NRC_SCLOSED;
        if (receive) {
            code = receiveMessage(*session, ncb->ncb_buffer, &ncb->ncb_length, pending.wakeFd);
        } else {
            code = sendMessage(*session, ncb->ncb_buffer, ncb->ncb_length, second, secondLength, pending.wakeFd);
        }
    }
    std::lock_guard lock(mutex_);
    // Woken by hangUp or reset gives NRC_SCLOSED. A cancelled receive leaves the session open, but
    // a cancelled send aborts it.
    if (code == Woken) {
        if (pending.hungUp) return NRC_SCLOSED;
        // A cancelled send leaves a message half sent: the session cannot go on.
        if (!receive) endSession(lana, ncb->ncb_lsn, NRC_SABORT);
        return NRC_CMDCAN;
    }
    if (code == NRC_SCLOSED || code == NRC_SABORT) endSession(lana, ncb->ncb_lsn, code);
    // A timed-out send aborts the session too, while a timed-out receive leaves it usable.
    if (!receive && code == NRC_CMDTMO) endSession(lana, ncb->ncb_lsn, NRC_SABORT);
    return code;
}

// Receive from any session of one name (or of every name: 0xFF): waits on
// all of them; the first that has data gives the message, its session number
// and name number. Sessions opened while it waits are taken in each round.
std::uint8_t Engine::receiveAny(NCB* ncb, Pending& pending) {
    // The name number 0xFF means every name. A name deleted after the start gives NRC_NAMERR in
    // the next round, and a cancel gives NRC_CMDCAN.
    if (ncb->ncb_buffer == nullptr && ncb->ncb_length != 0) return NRC_BADDR;
    const std::uint8_t lana = ncb->ncb_lana_num;
    {
        std::lock_guard lock(mutex_);
        if (ncb->ncb_num != 0xFF && nameByNumber(lanas_[lana], ncb->ncb_num) == nullptr) return NRC_ILLNN;
    }
    const int wakeFd = wakeOf(pending);
    if (wakeFd < 0) return NRC_NORES;
    // Each try starts from the caller's original buffer size; ncb_length is only written once a
    // message is taken.
    const std::uint16_t capacity = ncb->ncb_length;
    for (;;) {
        std::vector<std::shared_ptr<Session>> sessions;
        {
            std::lock_guard lock(mutex_);
            if (pending.cancelled) return NRC_CMDCAN;
            LanaState& state = lanas_[lana];
            const Name* wanted = ncb->ncb_num == 0xFF ? nullptr : nameByNumber(state, ncb->ncb_num);
            if (ncb->ncb_num != 0xFF && wanted == nullptr) return NRC_NAMERR;  // deleted meanwhile
            for (auto& [lsn, session] : state.sessions) {
                if (state.ended.count(lsn) != 0 || (wanted != nullptr && wanted->name != session->local)) continue;
                sessions.push_back(session);
            }
        }
        std::vector<pollfd> fds;
        for (auto& session : sessions) fds.push_back({session->fd, POLLIN, 0});
        fds.push_back({wakeFd, POLLIN, 0});
        // The 250 ms limit bounds how long a newly opened session waits before the next round
        // polls it; sockets already closed to -1 are ignored by poll.
        const int ready = poll(fds.data(), fds.size(), 250);
        if (ready < 0 && errno != EINTR) return NRC_SYSTEM;
        if (ready <= 0) continue;
        // The wake descriptor is checked before any session, so a cancel wins over data that is
        // ready at the same time.
        if (fds.back().revents != 0) return NRC_CMDCAN;
        for (std::size_t i = 0; i < sessions.size(); ++i) {
            if (fds[i].revents == 0) continue;
            Session& session = *sessions[i];
            std::unique_lock hold(session.receiving, std::try_to_lock);
            if (!hold.owns_lock() || session.fd < 0) continue;  // another receive takes this one
            std::uint16_t length = capacity;
            const std::uint8_t code = receiveMessage(session, ncb->ncb_buffer, &length, wakeFd, true);
            hold.unlock();
            if (code == Woken) return NRC_CMDCAN;
            // A receive that timed out on this session does not end receive-any; the next round
            // polls again.
            if (code == NRC_CMDTMO) continue;
            std::lock_guard lock(mutex_);
            LanaState& state = lanas_[lana];
            // A closed or aborted session is recorded as ended and its code goes to the caller
            // together with its session number.
            if (code == NRC_SCLOSED || code == NRC_SABORT) endSession(lana, session.lsn, code);
            ncb->ncb_length = length;
            ncb->ncb_lsn = session.lsn;
            // ncb_num is left unchanged when the session's local name was deleted.
            if (const Name* name = nameByName(state, session.local.data())) ncb->ncb_num = name->number;
            return code;
        }
    }
}

// ---- datagrams ----------------------------------------------------------------

std::uint8_t Engine::datagramSend(NCB* ncb, bool broadcast) {
    if (ncb->ncb_buffer == nullptr && ncb->ncb_length != 0) return NRC_BADDR;
    if (ncb->ncb_length > MaxDatagram) return NRC_BUFLEN;
    auto request = std::make_unique<LocalMessage>();
    {
        std::lock_guard lock(mutex_);
        if (nameByNumber(lanas_[ncb->ncb_lana_num], ncb->ncb_num) == nullptr) return NRC_ILLNN;
    }
    auto reply = std::make_unique<LocalMessage>();
    request->type = broadcast ? LocalType::SendBroadcast : LocalType::SendDatagram;
    request->lana = ncb->ncb_lana_num;
    request->number = ncb->ncb_num;
    if (!broadcast) std::memcpy(request->name, ncb->ncb_callname, 16);
    request->length = ncb->ncb_length;
    if (ncb->ncb_length != 0) std::memcpy(request->data, ncb->ncb_buffer, ncb->ncb_length);
    if (!serviceCall(*request, *reply)) return NRC_SYSTEM;
    return static_cast<std::uint8_t>(reply->code);
}

// Makes no service call: the command waits, with mutex_ held between waits, until unsolicited
// copies a datagram into the block or a cancel, reset or shutdown marks it. A dropped link alone
// does not end this wait.
std::uint8_t Engine::datagramReceive(NCB* ncb, Pending& pending) {
    if (ncb->ncb_buffer == nullptr && ncb->ncb_length != 0) return NRC_BADDR;
    std::unique_lock lock(mutex_);
    if (ncb->ncb_num != 0xFF && nameByNumber(lanas_[ncb->ncb_lana_num], ncb->ncb_num) == nullptr) return NRC_ILLNN;
    changed_.wait(lock, [&] { return pending.filled || pending.cancelled; });
    if (pending.filled) return pending.code;
    return NRC_CMDCAN;
}

// Runs from the service link under mutex_. Datagrams and incoming connections fill the first
// matching pending command in admission order, and any other message, including the end of the
// link, wakes the waiters.
void Engine::unsolicited(const LocalMessage& message, int fd) {
    std::lock_guard lock(mutex_);
    if (message.type == LocalType::Datagram || message.type == LocalType::BroadcastIn) {
        // A datagram to a name fills one receive (for that name or for any
        // name); a broadcast datagram fills every pending broadcast receive.
        const bool broadcast = message.type == LocalType::BroadcastIn;
        for (Pending* pending : pending_) {
            if (pending->command != (broadcast ? NCBDGRECVBC : NCBDGRECV) || pending->lana != message.lana ||
                pending->filled || pending->cancelled) {
                continue;
            }
            NCB* ncb = pending->ncb;
            // A receive with name number 0xFF takes a datagram for any name, and its block is then
            // given the number the datagram was for.
            if (!broadcast && ncb->ncb_num != 0xFF && ncb->ncb_num != message.number) continue;
            // A datagram longer than the buffer is cut to fit and gives NRC_INCOMP; the sender's
            // name goes into the call name.
            const std::size_t length = std::min<std::size_t>(message.length, ncb->ncb_length);
            if (length != 0) std::memcpy(ncb->ncb_buffer, message.data, length);
            ncb->ncb_length = static_cast<std::uint16_t>(length);
            std::memcpy(ncb->ncb_callname, message.other, 16);
            if (!broadcast && ncb->ncb_num == 0xFF) ncb->ncb_num = message.number;
            pending->code = length < message.length ? NRC_INCOMP : NRC_GOODRET;
            pending->filled = true;
            changed_.notify_all();
            if (!broadcast) return;
        }
        return;  // nobody (else) waits: the datagram is dropped
    }
    if (message.type == LocalType::Incoming && fd >= 0) {
        // A listen matches on its own name and on its call name pattern as the service sent it
        // back; the first match takes the socket.
        for (Pending* pending : pending_) {
            if (pending->command != NCBLISTEN || pending->lana != message.lana || pending->cancelled ||
                pending->incomingFd >= 0 || std::memcmp(pending->ncb->ncb_name, message.name, 16) != 0 ||
                std::memcmp(pending->caller.data(), message.data, 16) != 0) {
                continue;
            }
            pending->incomingFd = fd;
            std::memcpy(pending->caller.data(), message.other, 16);
            changed_.notify_all();
            return;
        }
        // No listen waits for this caller: it gets a negative answer, NotListeningOnCalled, and
        // the socket is closed.
        std::uint8_t answer[5];
        putSessionHeader(answer, ss::Negative, 1);
        answer[4] = ss::NotListeningOnCalled;
        kvt_sock_send(fd, answer, 5);
        kvt_sock_close(fd);
        return;
    }
    if (fd >= 0) kvt_sock_close(fd);
    changed_.notify_all();  // the link ended: listens stop waiting
}

// ---- cancel -------------------------------------------------------------------

std::uint8_t Engine::cancel(NCB* ncb) {
    // The block to cancel is passed in ncb_buffer.
    NCB* target = reinterpret_cast<NCB*>(ncb->ncb_buffer);
    if (target == nullptr) return NRC_BADDR;
    std::unique_lock lock(mutex_);
    auto found = std::find_if(pending_.begin(), pending_.end(), [&](const Pending* p) { return p->ncb == target; });
    // Not running any more, or never admitted: reported as completed while cancelling.
    if (found == pending_.end()) return NRC_CANOCCR;
    Pending* pending = *found;
    if (!cancellable(pending->command)) return NRC_CANCEL;
    pending->cancelled = true;
    pending->interrupted = true;
    if (pending->wakeFd >= 0) kvt_wake_signal(pending->wakeFd);
    changed_.notify_all();
    link_.interrupt();
    // Waits, releasing mutex_, for up to 20 s for the target to leave pending_. The target
    // completed before leaving, so the code read below is final.
    const bool ended = changed_.wait_for(lock, std::chrono::seconds(20), [&] {
        return std::find(pending_.begin(), pending_.end(), pending) == pending_.end();
    });
    if (!ended) return NRC_CANOCCR;
    // Success only when the target really ended as cancelled; if it finished some other way first,
    // the answer is NRC_CANOCCR.
    return __atomic_load_n(&target->ncb_retcode, __ATOMIC_ACQUIRE) == NRC_CMDCAN ? NRC_GOODRET : NRC_CANOCCR;
}

// Runs the command in `pending`'s frame and completes the block.
std::uint8_t runAndComplete(Engine& engine, NCB* ncb, Pending& pending) {
    // Any exception from a command, such as a failed allocation, becomes NRC_SYSTEM, so the block
    // is always completed.
    std::uint8_t code = NRC_SYSTEM;
    try {
        code = engine.run(ncb, pending);
    } catch (...) {
        code = NRC_SYSTEM;
    }
    // The block is completed before the command leaves the pending list, so
    // a cancel that waits for it reads the final code.
    complete(ncb, code);
    engine.leave(pending);
    return code;
}

void Engine::start(NCB* ncb, std::unique_ptr<Pending> pending) {
    // Taken now: once the block is completed its owner may reuse it.
    const auto post = ncb->ncb_post;
    const kvt_event_t event = ncb->ncb_event;
    // Joining finished workers under mutex_ is possible because a worker records its id as the
    // last step that uses the lock.
    std::lock_guard lock(mutex_);
    // Threads of commands that ended are joined here, the rest at unload.
    for (std::uint64_t id : finishedWorkers_) {
        auto found = workers_.find(id);
        if (found == workers_.end()) continue;
        found->second.join();
        workers_.erase(found);
    }
    finishedWorkers_.clear();
    const std::uint64_t id = nextWorker_++;
    // The lambda owns the Pending, which therefore lives until runAndComplete has removed it from
    // pending_. The post routine and event run after completion, and the id is recorded last for a
    // later join.
    workers_[id] = std::thread([this, id, ncb, post, event, pending = std::move(pending)]() mutable {
        runAndComplete(*this, ncb, *pending);
        if (post != nullptr) post(ncb);
        if (event != nullptr) kvt_event_set(event);
        std::lock_guard done(mutex_);
        finishedWorkers_.push_back(id);
        changed_.notify_all();
    });
}

// New commands are refused from here on, and every running command is marked cancelled, hung up
// and interrupted. Closing the link ends service waits and listens. It waits up to 5 s for all
// commands and workers; on time-out the workers are detached and false keeps the engine alive.
// Otherwise the workers are joined and the session sockets closed under their locks.
bool Engine::shutdown() {
    std::vector<std::shared_ptr<Session>> sessions;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (Pending* pending : pending_) {
            pending->cancelled = pending->hungUp = true;
            pending->interrupted = true;
            if (pending->wakeFd >= 0) kvt_wake_signal(pending->wakeFd);
        }
        for (auto& [number, state] : lanas_) {
            for (auto& [lsn, session] : state.sessions) sessions.push_back(session);
        }
        changed_.notify_all();
        keeperWake_.notify_all();
    }
    link_.close();  // ends waits for the service and listens
    if (keeper_.joinable()) keeper_.join();
    std::unique_lock lock(mutex_);
    // Synchronous commands on callers' threads count too, because they also sit in pending_ until
    // leave.
    const bool ended = changed_.wait_for(lock, std::chrono::seconds(5), [&] {
        return pending_.empty() && finishedWorkers_.size() == workers_.size();
    });
    if (!ended) {
        for (auto& [id, worker] : workers_) worker.detach();
        workers_.clear();
        return false;
    }
    for (auto& [id, worker] : workers_) worker.join();
    workers_.clear();
    finishedWorkers_.clear();
    lock.unlock();
    for (auto& session : sessions) {
        std::scoped_lock both(session->receiving, session->sending);
        if (session->fd >= 0) kvt_sock_close(session->fd);
        session->fd = -1;
    }
    return true;
}

}  // namespace

std::uint8_t execute(NCB* ncb) {
    // After unload the block is completed with NRC_SYSTEM and no command runs.
    Engine* engine = kvt::netbios::engine();
    if (engine == nullptr) {
        complete(ncb, NRC_SYSTEM);
        return NRC_SYSTEM;
    }
    // Lives on the caller's stack for the whole command; pending_ holds its address until leave.
    Pending pending;
    const std::uint8_t refused = engine->admit(ncb, pending);
    if (refused != 0) {
        complete(ncb, refused);
        return refused;
    }
    return runAndComplete(*engine, ncb, pending);
}

std::uint8_t submit(NCB* ncb) {
    Engine* engine = kvt::netbios::engine();
    if (engine == nullptr) {
        complete(ncb, NRC_SYSTEM);
        return NRC_SYSTEM;
    }
    auto pending = std::make_unique<Pending>();
    // Marked pending before admission, so the block already reads NRC_PENDING when the worker
    // could complete it. A refusal overwrites it, and then no post routine or event runs.
    complete(ncb, NRC_PENDING);
    const std::uint8_t refused = engine->admit(ncb, *pending);
    if (refused != 0) {
        complete(ncb, refused);
        return refused;
    }
    engine->start(ncb, std::move(pending));
    return NRC_GOODRET;
}

}  // namespace kvt::netbios
