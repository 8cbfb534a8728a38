/*
 * Wraps the NetBIOS entry point in primitives that each fill a fresh control block, run it and
 * return its return code. Synchronous commands go through run, which falls back to polling when
 * the platform reports them as pending. Asynchronous commands go through start, which presets the
 * return code so that waitFor can poll it until a platform thread writes the completion. Most
 * commands read the process-wide current adapter at the moment of the call. Reset and
 * adapterStatus use the adapter passed in, cancel uses the target block's adapter, and enumerate
 * sets no adapter.
 */
#include "netbios/ncb_primitives.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "frame/process_state.h"

namespace netvan::nb {

namespace {

// Reset requests these limits through the first three call-name bytes: sessions, then commands,
// then names.
constexpr std::uint8_t kLocalSessions = 25;
constexpr std::uint8_t kLocalCommands = 16;
constexpr std::uint8_t kLocalNames = 5;
// waitFor rereads the return code once per millisecond.
constexpr auto kPollStep = std::chrono::milliseconds(1);

// The completion is written by a thread of the platform.
std::uint8_t returnCode(const NCB& ncb) { return __atomic_load_n(&ncb.ncb_retcode, __ATOMIC_ACQUIRE); }

void callName(NCB& ncb, const char* text) {
    std::uint8_t name[NCBNAMSZ];
    copyName(name, text, kRemotePad);
    std::memcpy(ncb.ncb_callname, name, NCBNAMSZ);
}

}  // namespace

void copyName(std::uint8_t (&name)[NCBNAMSZ], const char* text, std::uint8_t pad) {
    // The padding is written first, so a text shorter than 16 bytes ends in `pad` and a null text
    // gives a name made only of `pad`. For example, "DEV" with blank padding gives DEV followed by
    // 13 blanks. A text of 16 bytes or more is cut at 16, with no NUL terminator.
    std::memset(name, pad, NCBNAMSZ);
    if (text == nullptr) return;
    for (std::size_t i = 0; i < NCBNAMSZ && text[i] != '\0'; ++i) name[i] = static_cast<std::uint8_t>(text[i]);
}

// The adapter is read anew on every call, so a change of adapter applies from the next command on.
std::uint8_t currentAdapter() { return processState().currentAdapter.load(std::memory_order_relaxed); }

std::uint8_t NcbPrimitives::enter(NCB& ncb) const { return entry_(&ncb); }

std::uint8_t NcbPrimitives::run(NCB& ncb, std::uint32_t pendingWaitMs) const {
    const std::uint8_t code = enter(ncb);
    // Both the entry point's code and the block's own return code are checked, because either one
    // may report pending; the code is returned at once only when neither does.
    if (code != NRC_PENDING && returnCode(ncb) != NRC_PENDING) return code;
    return waitFor(ncb, pendingWaitMs);
}

std::uint8_t NcbPrimitives::start(NCB& ncb) const {
    // The return code is preset to pending before entry, so waitFor does not take the zeroed field
    // of a fresh block for success before the platform has written to it.
    ncb.ncb_command |= ASYNCH;
    ncb.ncb_retcode = NRC_PENDING;
    return enter(ncb);
}

// Returns as soon as the code is no longer pending; with ms set to 0 it reads the code once. A
// result of NRC_PENDING means the deadline passed while the command may still complete later.
std::uint8_t NcbPrimitives::waitFor(const NCB& ncb, std::uint32_t ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::uint8_t code = returnCode(ncb);
    while (code == NRC_PENDING && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kPollStep);
        code = returnCode(ncb);
    }
    return code;
}

std::uint8_t NcbPrimitives::cancel(NCB& target) const {
    // The cancel is its own synchronous block, whose buffer points at the target block and which
    // runs on the target's adapter.
    NCB ncb{};
    ncb.ncb_command = NCBCANCEL;
    ncb.ncb_buffer = reinterpret_cast<std::uint8_t*>(&target);
    ncb.ncb_lana_num = target.ncb_lana_num;
    return run(ncb);
}

std::uint8_t NcbPrimitives::reset(std::uint8_t lana) const {
    NCB ncb{};
    ncb.ncb_command = NCBRESET;
    ncb.ncb_lana_num = lana;
    ncb.ncb_lsn = 0;
    ncb.ncb_callname[0] = kLocalSessions;
    ncb.ncb_callname[1] = kLocalCommands;
    ncb.ncb_callname[2] = kLocalNames;
    return run(ncb);
}

std::uint8_t NcbPrimitives::enumerate(LANA_ENUM& lanas) const {
    NCB ncb{};
    ncb.ncb_command = NCBENUM;
    ncb.ncb_buffer = reinterpret_cast<std::uint8_t*>(&lanas);
    ncb.ncb_length = sizeof lanas;
    return run(ncb);
}

std::uint8_t NcbPrimitives::adapterStatus(std::uint8_t lana, std::span<std::uint8_t> buffer) const {
    NCB ncb{};
    ncb.ncb_command = NCBASTAT;
    ncb.ncb_lana_num = lana;
    std::memset(ncb.ncb_callname, ' ', NCBNAMSZ);
    // A call name of '*' followed by blanks asks for the status of the local adapter.
    ncb.ncb_callname[0] = '*';
    ncb.ncb_buffer = buffer.data();
    ncb.ncb_length = static_cast<std::uint16_t>(buffer.size());
    return run(ncb);
}

std::uint8_t NcbPrimitives::addName(const std::uint8_t (&name)[NCBNAMSZ], std::uint8_t& number) const {
    NCB ncb{};
    ncb.ncb_command = NCBADDNAME;
    ncb.ncb_lana_num = currentAdapter();
    std::memcpy(ncb.ncb_name, name, NCBNAMSZ);
    const std::uint8_t code = run(ncb, kAddNameWaitMs);
    // The name number is copied out whatever the code is, so callers must check the code before
    // they use the number.
    number = ncb.ncb_num;
    return code;
}

std::uint8_t NcbPrimitives::findName(const char* name, void* buffer, std::uint16_t length) const {
    NCB ncb{};
    ncb.ncb_command = NCBFINDNAME;
    ncb.ncb_lana_num = currentAdapter();
    callName(ncb, name);
    ncb.ncb_buffer = static_cast<std::uint8_t*>(buffer);
    ncb.ncb_length = length;
    return run(ncb);
}

std::uint8_t NcbPrimitives::call(const char* deviceName, const std::uint8_t (&localName)[NCBNAMSZ],
                                 std::uint8_t& session) const {
    NCB ncb{};
    ncb.ncb_command = NCBCALL;
    ncb.ncb_lana_num = currentAdapter();
    callName(ncb, deviceName);
    std::memcpy(ncb.ncb_name, localName, NCBNAMSZ);
    // Both time-outs are 10 units of 500 ms, which is 5 s each.
    ncb.ncb_rto = kSessionTimeoutUnits;
    ncb.ncb_sto = kSessionTimeoutUnits;
    const std::uint8_t code = run(ncb);
    // The session number is copied out whatever the code is.
    session = ncb.ncb_lsn;
    return code;
}

std::uint8_t NcbPrimitives::hangUp(std::uint8_t session) const {
    NCB ncb{};
    ncb.ncb_command = NCBHANGUP;
    ncb.ncb_lana_num = currentAdapter();
    ncb.ncb_lsn = session;
    return run(ncb);
}

std::uint8_t NcbPrimitives::send(std::uint8_t session, const void* data, std::uint16_t length) const {
    NCB ncb{};
    ncb.ncb_command = NCBSEND;
    ncb.ncb_lana_num = currentAdapter();
    ncb.ncb_lsn = session;
    ncb.ncb_buffer = static_cast<std::uint8_t*>(const_cast<void*>(data));
    ncb.ncb_length = length;
    return run(ncb);
}

std::uint8_t NcbPrimitives::chainSend(std::uint8_t session, const void* first, std::uint16_t firstLength,
                                      const void* second, std::uint16_t secondLength) const {
    NCB ncb{};
    ncb.ncb_command = NCBCHAINSEND;
    ncb.ncb_lana_num = currentAdapter();
    ncb.ncb_lsn = session;
    ncb.ncb_buffer = static_cast<std::uint8_t*>(const_cast<void*>(first));
    ncb.ncb_length = firstLength;
    // The second buffer: its length, then its pointer, in the call name.
    const void* secondPointer = second;
    std::memcpy(ncb.ncb_callname, &secondLength, sizeof secondLength);
    std::memcpy(ncb.ncb_callname + sizeof secondLength, &secondPointer, sizeof secondPointer);
    return run(ncb);
}

std::uint8_t NcbPrimitives::receive(std::uint8_t session, void* buffer, std::uint16_t length,
                                    std::uint16_t& received) const {
    NCB ncb{};
    ncb.ncb_command = NCBRECV;
    ncb.ncb_lana_num = currentAdapter();
    ncb.ncb_lsn = session;
    ncb.ncb_buffer = static_cast<std::uint8_t*>(buffer);
    ncb.ncb_length = length;
    const std::uint8_t code = run(ncb);
    // Bytes arrived only with success or a message incomplete; never more
    // than the buffer, whatever the block reports.
    const bool arrived = code == NRC_GOODRET || code == NRC_INCOMP;
    // For example, a 100-byte buffer for which the block reports 120 bytes gives 100; a time-out
    // gives 0.
    received = !arrived ? 0 : ncb.ncb_length <= length ? ncb.ncb_length : length;
    return code;
}

std::uint8_t NcbPrimitives::datagramSend(const char* destination, std::uint8_t nameNumber, const void* data,
                                         std::uint16_t length) const {
    NCB ncb{};
    ncb.ncb_command = NCBDGSEND;
    ncb.ncb_lana_num = currentAdapter();
    callName(ncb, destination);
    ncb.ncb_num = nameNumber;
    ncb.ncb_buffer = static_cast<std::uint8_t*>(const_cast<void*>(data));
    ncb.ncb_length = length;
    // A datagram send that comes back pending is waited for 300 ms instead of the default 2000 ms.
    return run(ncb, kDatagramSendWaitMs);
}

std::uint8_t NcbPrimitives::startDatagramReceive(NCB& ncb, std::uint8_t nameNumber, void* buffer,
                                                 std::uint16_t length) const {
    // The caller's block is wiped first so that fields left over from an earlier exchange, such as
    // the call name and the length, do not carry into this receive.
    ncb = NCB{};
    ncb.ncb_command = NCBDGRECV;
    ncb.ncb_lana_num = currentAdapter();
    ncb.ncb_num = nameNumber;
    ncb.ncb_buffer = static_cast<std::uint8_t*>(buffer);
    ncb.ncb_length = length;
    return start(ncb);
}

}  // namespace netvan::nb
