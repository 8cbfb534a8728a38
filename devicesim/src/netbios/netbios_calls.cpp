/*
 * Wraps the platform NetBIOS entry point: each helper fills a zeroed control block through
 * block(), submits it and returns the platform's return code. Name changes, datagram sends and
 * hang-ups run synchronously. Session sends and other long waits go through run_until instead.
 * run_until submits the block asynchronously with an event and checks a caller predicate every
 * kPollMs, so the wait can be cancelled.
 */
#include "netbios_calls.h"

#include <kvt/platform.h>

#include <algorithm>
#include <cstring>

namespace kvt::devsim::netbios {
namespace {

// How often a waiting command looks whether it should give up.
constexpr uint32_t kPollMs = 100;

// Zero-initialises the block, so every field a command does not set stays null or zero.
NCB block(uint8_t command, uint8_t lana) {
    NCB ncb{};
    ncb.ncb_command = command;
    ncb.ncb_lana_num = lana;
    return ncb;
}

}  // namespace

Name padded_name(std::string_view text) {
    Name name;
    name.fill(' ');
    // Copies at most the array size; "ab" becomes 'a', 'b' and then blanks, and longer text keeps
    // only its head.
    std::copy_n(text.begin(), std::min(text.size(), name.size()), name.begin());
    return name;
}

uint8_t run_until(NCB& ncb, const std::function<bool()>& give_up, const std::function<void()>& posted) {
    kvt_event_t done = kvt_event_create(1, 0);
    // Without an event the command cannot be waited for, so nothing is submitted.
    if (done == nullptr) return NRC_NORES;
    ncb.ncb_command |= ASYNCH;
    ncb.ncb_event = done;
    // With ASYNCH set, this result only says whether the command was accepted; its outcome arrives
    // later in ncb_retcode.
    const uint8_t accepted = Netbios(&ncb);
    if (accepted != NRC_GOODRET) {
        kvt_event_close(done);
        return accepted;
    }
    // Runs only once the command is pending; the listens use this to count themselves ready.
    if (posted) posted();
    while (kvt_event_wait(done, kPollMs) == KVT_WAIT_TIMEOUT) {
        if (!give_up()) continue;
        NCB cancel = block(NCBCANCEL, ncb.ncb_lana_num);
        cancel.ncb_buffer = reinterpret_cast<uint8_t*>(&ncb);
        Netbios(&cancel);  // ends it, or it has just ended by itself
        // The platform still writes to `ncb` until the event fires, so returning before this wait
        // would let the caller reuse a block in use.
        kvt_event_wait(done, KVT_INFINITE);
        break;
    }
    kvt_event_close(done);
    return __atomic_load_n(&ncb.ncb_retcode, __ATOMIC_ACQUIRE);
}

uint8_t add_name(uint8_t lana, const Name& name, bool group, uint8_t& number) {
    NCB ncb = block(group ? NCBADDGRNAME : NCBADDNAME, lana);
    std::memcpy(ncb.ncb_name, name.data(), name.size());
    const uint8_t code = Netbios(&ncb);
    // Written even on failure; callers keep it only when the code is NRC_GOODRET.
    number = ncb.ncb_num;
    return code;
}

uint8_t delete_name(uint8_t lana, const Name& name) {
    NCB ncb = block(NCBDELNAME, lana);
    std::memcpy(ncb.ncb_name, name.data(), name.size());
    return Netbios(&ncb);
}

uint8_t send_datagram(uint8_t lana, uint8_t number, const Name& to, std::span<const uint8_t> data) {
    NCB ncb = block(NCBDGSEND, lana);
    ncb.ncb_num = number;
    std::memcpy(ncb.ncb_callname, to.data(), to.size());
    ncb.ncb_buffer = const_cast<uint8_t*>(data.data());
    ncb.ncb_length = static_cast<uint16_t>(data.size());
    return Netbios(&ncb);
}

uint8_t send_message(uint8_t lana, uint8_t lsn, std::span<const uint8_t> data, const std::function<bool()>& give_up) {
    NCB ncb = block(NCBSEND, lana);
    ncb.ncb_lsn = lsn;
    ncb.ncb_buffer = const_cast<uint8_t*>(data.data());
    ncb.ncb_length = static_cast<uint16_t>(data.size());
    // run_until lets `give_up` cancel a send that the peer does not take.
    return run_until(ncb, give_up);
}

uint8_t hang_up(uint8_t lana, uint8_t lsn) {
    NCB ncb = block(NCBHANGUP, lana);
    ncb.ncb_lsn = lsn;
    return Netbios(&ncb);
}

}  // namespace kvt::devsim::netbios
