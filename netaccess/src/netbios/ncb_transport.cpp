/*
 * Implements the NetBIOS transport by combining the control-block primitives, the adapter table
 * and the datagram exchanges, mostly passing arguments through after null and size checks. Session
 * sends are split into pieces, and receive and find lengths are clamped to the 16-bit length field
 * of a control block. The local name gets a letter suffix, found by trying letters until the
 * platform accepts one.
 */
#include "netbios/ncb_transport.h"

#include <netvan20_codes.h>

#include <algorithm>

#include "netbios/request_frame.h"
#include "netbios/session_requests.h"

namespace netvan::nb {

namespace {

constexpr std::size_t kSuffixAt = 15;
constexpr std::uint32_t kSendChunk = 1468;
constexpr std::uint32_t kMaxReceive = 0xFFFF;

}  // namespace

// The members are declared in the order primitives_, adapters_, datagrams_, so the two references
// handed to datagrams_ point at members that are already constructed.
NcbTransport::NcbTransport(NcbEntry entry) : primitives_(entry), datagrams_(primitives_, adapters_) {}

bool NcbTransport::buildAdapters() {
    adapters_.build(primitives_);
    return adapters_.anyValid();
}

std::int32_t NcbTransport::selectAdapter(std::uint8_t adapter) { return adapters_.select(adapter); }

std::int32_t NcbTransport::addName(const char* localName) {
    if (localName == nullptr) return ETHER_ERR_NULLARG;
    if (adapters_.current().valid == 0) return ETHER_ERR_NOADAPTER;
    std::uint8_t name[NCBNAMSZ];
    copyName(name, localName);
    std::uint8_t code = NRC_DUPNAME;
    // Starting from NRC_DUPNAME makes the loop run at least once. Each pass puts the next letter
    // into byte 15 and tries again while the name is taken: first the name with suffix A, then
    // with B. After Z the duplicate code is returned, and any other failure ends the loop at once.
    for (char letter = 'A'; letter <= 'Z' && code == NRC_DUPNAME; ++letter) {
        name[kSuffixAt] = static_cast<std::uint8_t>(letter);
        std::uint8_t number = 0;
        code = primitives_.addName(name, number);
        // Only an accepted name is stored in the adapter table, together with its number.
        if (code == NRC_GOODRET) adapters_.storeName(name, number);
    }
    return code;
}

std::int32_t NcbTransport::deleteName() { return datagrams_.deleteName(); }

std::int32_t NcbTransport::findName(const char* name, void* buffer, std::uint32_t length) {
    if (name == nullptr) return ETHER_ERR_NULLARG;
    // Lengths above 65535 are clamped; for example, 70000 becomes 65535.
    return primitives_.findName(name, buffer, static_cast<std::uint16_t>(std::min(length, kMaxReceive)));
}

std::int32_t NcbTransport::call(const char* deviceName, std::int32_t& session) {
    const AdapterEntry local = adapters_.current();
    std::uint8_t lsn = 0;
    const std::uint8_t code = primitives_.call(deviceName, local.localName, lsn);
    // A session of -1 marks a failed call.
    session = code == NRC_GOODRET ? lsn : -1;
    return code;
}

std::int32_t NcbTransport::hangUp(std::uint8_t session) { return primitives_.hangUp(session); }

std::int32_t NcbTransport::cancelSession(std::uint8_t session, const char* deviceName) {
    return datagrams_.cancelSession(session, deviceName);
}

std::int32_t NcbTransport::getStatus(const char* deviceName, void* record) {
    if (deviceName == nullptr || record == nullptr) return ETHER_ERR_NULLARG;
    // `record` must hold at least kLinkStatusRecordBytes bytes, since the fixed-size span takes
    // that size as given.
    return datagrams_.status(deviceName,
                             std::span<std::uint8_t, kLinkStatusRecordBytes>(static_cast<std::uint8_t*>(record),
                                                                             kLinkStatusRecordBytes));
}

std::int32_t NcbTransport::request(const NetbiosRequest& request) { return runSessionRequest(primitives_, request); }

std::int32_t NcbTransport::search(KLTCP_SEARCH_ENTRY* entries, std::int32_t maxCount) {
    return datagrams_.search(entries, maxCount);
}

std::int32_t NcbTransport::send(std::uint8_t session, const void* data, std::uint32_t length) {
    if (length == 0) return 0;
    if (data == nullptr) return ETHER_ERR_NULLARG;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::uint32_t done = 0; done < length;) {
        // For example, 3000 bytes go out as 1468, 1468 and 64. The first piece that fails returns
        // its code, and the pieces before it stay sent.
        const std::uint32_t piece = std::min(kSendChunk, length - done);
        if (const std::uint8_t code = primitives_.send(session, bytes + done, static_cast<std::uint16_t>(piece));
            code != 0) {
            return code;
        }
        done += piece;
    }
    return 0;
}

std::int32_t NcbTransport::receive(std::uint8_t session, void* buffer, std::uint32_t length, std::uint32_t& received,
                                   int attempts) {
    // `received` is cleared first so that a null buffer reports nothing received.
    received = 0;
    if (buffer == nullptr) return ETHER_ERR_NULLARG;
    std::uint16_t arrived = 0;
    const std::uint8_t code = receiveReply(primitives_, session, buffer,
                                           static_cast<std::uint16_t>(std::min(length, kMaxReceive)), arrived, attempts);
    received = arrived;
    return code;
}

std::unique_ptr<NetbiosTransport> platformTransport() {
    // Returns null when no adapter is valid, so the caller keeps the transport it already has.
    auto transport = std::make_unique<NcbTransport>(&Netbios);
    if (!transport->buildAdapters()) return nullptr;
    return transport;
}

}  // namespace netvan::nb
