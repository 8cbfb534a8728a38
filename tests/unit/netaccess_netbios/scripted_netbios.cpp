/*
 * Acts as the NetBIOS entry point for the tests. entry passes each NCB to run, which switches on
 * the command with the ASYNCH bit masked off and answers from the Script that reset last
 * installed. Session sends, chained sends and datagram sends are all recorded in the Script.
 * Session receives come from the replies queue, then from answerFor keyed by the last sent code,
 * and otherwise time out. Datagram receives come from their own queue or stay pending until a
 * cancel completes them. reset has to run before anything else because current starts null. settle
 * joins the one helper thread that syncPendingOnce can start.
 */
#include "scripted_netbios.h"

#include <algorithm>
#include <cstring>

namespace nbtest {

namespace {

// Every helper dereferences this pointer, and only reset sets it.
Script* current = nullptr;
// There is at most one helper thread, and it is joined before it is replaced or the script is
// swapped.
std::thread completer;

// ncb_cmd_cplt is written before the release store of the return code, so a poller that reads the
// return code with acquire order also sees the completion code.
void complete(NCB* ncb, std::uint8_t code) {
    ncb->ncb_cmd_cplt = code;
    __atomic_store_n(&ncb->ncb_retcode, code, __ATOMIC_RELEASE);
}

// Takes all 16 raw bytes with NULs kept, so the result compares equal to name16 output.
std::string nameOf(const std::uint8_t* bytes) { return std::string(reinterpret_cast<const char*>(bytes), 16); }

std::uint8_t adapterStatus(NCB* ncb) {
    // A buffer smaller than ADAPTER_STATUS gets NRC_BUFLEN and nothing is copied.
    if (ncb->ncb_length < sizeof(ADAPTER_STATUS)) return NRC_BUFLEN;
    ADAPTER_STATUS status{};
    status.max_dgram_size = current->maxDatagram;
    status.max_sess_pkt_size = current->maxSessionPacket;
    std::memcpy(ncb->ncb_buffer, &status, sizeof status);
    return NRC_GOODRET;
}

std::uint8_t receive(NCB* ncb) {
    // When neither the queue nor answerFor has a reply, the receive times out.
    Reply reply{NRC_CMDTMO, {}};
    if (!current->replies.empty()) {
        reply = current->replies.front();
        current->replies.pop_front();
    } else if (const auto it = current->answerFor.find(current->lastCode); it != current->answerFor.end()) {
        reply = it->second;
    }
    // Failure codes return with the buffer and length untouched.
    if (reply.code != NRC_GOODRET) return reply.code;
    const std::size_t n = std::min<std::size_t>(reply.bytes.size(), ncb->ncb_length);
    if (n > 0) std::memcpy(ncb->ncb_buffer, reply.bytes.data(), n);
    ncb->ncb_length = static_cast<std::uint16_t>(n);
    // A reply longer than the buffer is cut to fit and flagged NRC_INCOMP. For example, 400 bytes
    // into a 200-byte buffer copies 200.
    return reply.bytes.size() > n ? NRC_INCOMP : NRC_GOODRET;
}

std::uint8_t send(NCB* ncb, bool chained) {
    // The command is recorded with ASYNCH masked off, and the session comes from ncb_lsn.
    Sent record{static_cast<std::uint8_t>(ncb->ncb_command & ~ASYNCH), ncb->ncb_lsn, {}, {}};
    record.bytes.assign(ncb->ncb_buffer, ncb->ncb_buffer + ncb->ncb_length);
    // The first two payload bytes, read little-endian, become the code that answerFor is looked up
    // by.
    if (record.bytes.size() >= 2) current->lastCode = static_cast<std::uint16_t>(record.bytes[0] | (record.bytes[1] << 8));
    // For a chained send, ncb_callname carries a 2-byte length followed by the second buffer's
    // pointer. The second buffer is appended so the record holds the frame and its data joined.
    if (chained) {
        std::uint16_t length = 0;
        const std::uint8_t* second = nullptr;
        std::memcpy(&length, ncb->ncb_callname, 2);
        std::memcpy(&second, ncb->ncb_callname + 2, sizeof second);
        record.bytes.insert(record.bytes.end(), second, second + length);
    }
    current->sent.push_back(record);
    return NRC_GOODRET;
}

std::uint8_t datagramReceive(NCB* ncb) {
    // With nothing queued, the NCB is left pending so that only a cancel can end it.
    if (current->datagrams.empty()) return NRC_PENDING;
    Datagram datagram = current->datagrams.front();
    current->datagrams.pop_front();
    const std::size_t n = std::min<std::size_t>(datagram.bytes.size(), ncb->ncb_length);
    if (n > 0) std::memcpy(ncb->ncb_buffer, datagram.bytes.data(), n);
    ncb->ncb_length = static_cast<std::uint16_t>(n);
    // The sender name is blank-padded into ncb_callname the way a remote name arrives.
    std::memcpy(ncb->ncb_callname, name16(datagram.sender, ' ').data(), 16);
    return datagram.bytes.size() > n ? NRC_INCOMP : NRC_GOODRET;
}

std::uint8_t run(NCB* ncb) {
    Script& s = *current;
    switch (ncb->ncb_command & ~ASYNCH) {
        case NCBENUM: {
            auto* lanas = reinterpret_cast<LANA_ENUM*>(ncb->ncb_buffer);
            // The count byte is the size of the scripted vector, cast to 8 bits.
            lanas->length = static_cast<std::uint8_t>(s.lanas.size());
            std::copy(s.lanas.begin(), s.lanas.end(), lanas->lana);
            return NRC_GOODRET;
        }
        case NCBRESET: return NRC_GOODRET;
        case NCBASTAT: return adapterStatus(ncb);
        case NCBADDNAME: {
            const std::string name = nameOf(ncb->ncb_name);
            // A taken name is refused with NRC_DUPNAME and is not recorded as added.
            if (s.takenNames.count(name) != 0) return NRC_DUPNAME;
            s.added.push_back(name);
            ncb->ncb_num = s.nameNumber;
            return NRC_GOODRET;
        }
        case NCBDELNAME: return NRC_GOODRET;
        // A call always yields the scripted session number.
        case NCBCALL: ncb->ncb_lsn = s.callSession; return NRC_GOODRET;
        case NCBHANGUP: return NRC_GOODRET;
        case NCBSEND: return send(ncb, false);
        case NCBCHAINSEND: return send(ncb, true);
        case NCBRECV: return receive(ncb);
        case NCBDGSEND: {
            Sent record{NCBDGSEND, 0, nameOf(ncb->ncb_callname), {}};
            record.bytes.assign(ncb->ncb_buffer, ncb->ncb_buffer + ncb->ncb_length);
            s.sent.push_back(record);
            return NRC_GOODRET;
        }
        case NCBDGRECV: return datagramReceive(ncb);
        case NCBCANCEL: {
            ++s.cancels;
            // The cancel's buffer points at the NCB to cancel. Only one still marked pending is
            // completed with NRC_CMDCAN, and any other gets NRC_CANOCCR. Every cancel is counted,
            // even one that fails.
            auto* target = reinterpret_cast<NCB*>(ncb->ncb_buffer);
            if (target->ncb_retcode != NRC_PENDING) return NRC_CANOCCR;
            complete(target, NRC_CMDCAN);
            return NRC_GOODRET;
        }
        default: return NRC_ILLCMD;
    }
}

}  // namespace

// settle runs first so that a helper thread cannot complete an NCB across the swap. Deleting the
// old script invalidates any reference an earlier reset returned.
Script& reset() {
    settle();
    static Script* holder = nullptr;
    delete holder;
    holder = new Script;
    current = holder;
    return *holder;
}

// Valid only after reset.
Script& script() { return *current; }

void settle() {
    if (completer.joinable()) completer.join();
}

std::uint8_t entry(NCB* ncb) {
    const bool asynchronous = (ncb->ncb_command & ASYNCH) != 0;
    const std::uint8_t code = run(ncb);
    if (asynchronous) {
        // A pending asynchronous command gets only its return code set, not ncb_cmd_cplt. It stays
        // that way until a cancel completes it.
        if (code == NRC_PENDING) {
            ncb->ncb_retcode = NRC_PENDING;
            return NRC_GOODRET;
        }
        complete(ncb, code);
        return NRC_GOODRET;
    }
    // The flag is cleared first so only this one command is affected. The thread holds the NCB
    // pointer, so the caller's NCB has to outlive it until settle.
    if (current->syncPendingOnce) {
        // Reported pending; the result arrives from another thread.
        current->syncPendingOnce = false;
        settle();
        ncb->ncb_retcode = NRC_PENDING;
        completer = std::thread([ncb, code] { complete(ncb, code); });
        return NRC_PENDING;
    }
    // The normal synchronous path completes the NCB in place and returns the same code.
    complete(ncb, code);
    return code;
}

// Cuts the text to 16 bytes, then pads. For example, "PC" becomes "PC" followed by 14 pad
// characters.
std::string name16(const std::string& text, char pad) {
    std::string name = text.substr(0, 16);
    name.resize(16, pad);
    return name;
}

// Each value goes low byte first, so words({0x1234}) is {0x34, 0x12}.
Bytes words(std::initializer_list<std::uint16_t> values) {
    Bytes bytes;
    for (const std::uint16_t value : values) {
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    return bytes;
}

// at() throws when fewer than two bytes remain from `at`.
std::uint16_t wordAt(const Bytes& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

}  // namespace nbtest
