// A scripted stand-in for the platform's NetBIOS entry point: adapters and
// their status, names already taken on the network, session replies in the
// order they arrive, and datagram answers. Everything the transport sends is
// recorded. One script per process (the entry point is a plain function).
#pragma once

#include <kvt/netbios.h>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace nbtest {

using Bytes = std::vector<std::uint8_t>;

struct Reply {
    std::uint8_t code = 0;
    Bytes bytes;
};

struct Datagram {
    std::string sender;  // blank-padded to 16 bytes
    Bytes bytes;
};

struct Sent {
    std::uint8_t command = 0;
    std::uint8_t session = 0;
    std::string callName;  // datagrams
    Bytes bytes;           // the frame and its data, joined
};

struct Script {
    std::vector<std::uint8_t> lanas;               // enumerated adapters
    std::uint16_t maxDatagram = 512;               // their status
    std::uint16_t maxSessionPacket = 1460;
    std::set<std::string> takenNames;              // add name gives 13
    std::deque<Reply> replies;                     // session receives (empty: see answerFor)
    std::map<std::uint16_t, Reply> answerFor;      // by the code last sent, when `replies` is empty
    std::uint16_t lastCode = 0;
    std::deque<Datagram> datagrams;                // datagram receives (empty: pending)
    std::uint8_t callSession = 7;
    std::uint8_t nameNumber = 3;
    bool syncPendingOnce = false;                  // the next synchronous command comes back pending
    std::vector<Sent> sent;
    std::vector<std::string> added;                // names added
    int cancels = 0;
};

// Installs a fresh script and returns it.
Script& reset();
Script& script();
std::uint8_t entry(NCB* ncb);
// Ends the helper thread of a pending command.
void settle();

// A 16-byte name: local names are NUL-padded, remote ones blank-padded.
std::string name16(const std::string& text, char pad = '\0');
Bytes words(std::initializer_list<std::uint16_t> values);
std::uint16_t wordAt(const Bytes& bytes, std::size_t at);

}  // namespace nbtest
