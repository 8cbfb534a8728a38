/*
 * Runs the NetBIOS datagram exchanges (status, session cancel, group search) and the asynchronous
 * name deletion. Each one has its own member control block, its own answer buffer and its own
 * mutex. A datagram exchange arms an asynchronous receive on the current adapter's name number
 * before it sends, so an early answer is not missed, and then polls the block with
 * NcbPrimitives::waitFor. A receive that is still pending is cancelled and settled before the
 * exchange retries or returns, because the next exchange resets that same block.
 */
#include "netbios/datagram_exchanges.h"

#include <netvan20_codes.h>

#include <algorithm>
#include <cstring>

namespace netvan::nb {

namespace {

constexpr int kStatusAttempts = 5;
constexpr std::uint32_t kStatusWaitMs = 100;
constexpr std::uint32_t kCancelWaitMs = 100;
constexpr std::uint32_t kSearchWaitMs = 300;
// The search ends after this many answers even when more keep coming: a host
// that answers again and again within the wait would hold the caller for ever.
constexpr int kMaxSearchAnswers = 1024;
constexpr std::uint32_t kDeleteWaitMs = 1000;
constexpr std::uint8_t kCancelDatagram = 5;
constexpr std::uint8_t kSearchDatagram = 1;
constexpr std::uint8_t kSearchAcknowledge = 2;
constexpr std::int32_t kStillPending = NRC_ACTSES;  // 15

}  // namespace

// Waiting after the cancel lets the platform finish with the block, so the next
// startDatagramReceive does not reset a block the platform still holds.
void DatagramExchanges::cancelAndSettle(NCB& ncb) {
    primitives_.cancel(ncb);
    NcbPrimitives::waitFor(ncb, kPendingWaitMs);
}

std::int32_t DatagramExchanges::status(const char* deviceName,
                                       std::span<std::uint8_t, kLinkStatusRecordBytes> record) {
    std::lock_guard lock(statusMutex_);
    const AdapterEntry local = adapters_.current();
    std::uint8_t device[NCBNAMSZ];
    copyName(device, deviceName, kRemotePad);
    const std::uint8_t request = static_cast<std::uint8_t>(kStatusDatagram);
    for (int attempt = 0; attempt < kStatusAttempts; ++attempt) {
        // The buffer is cleared on each attempt so that bytes of an earlier, rejected answer do
        // not remain in it.
        statusAnswer_.fill(0);
        const std::uint8_t started = primitives_.startDatagramReceive(statusNcb_, local.nameNumber,
                                                                      statusAnswer_.data(), statusAnswer_.size());
        if (started != 0) return started;
        const std::uint8_t sent = primitives_.datagramSend(deviceName, local.nameNumber, &request, 1);
        if (sent != 0) {
            cancelAndSettle(statusNcb_);
            return sent;
        }
        const std::uint8_t code = NcbPrimitives::waitFor(statusNcb_, kStatusWaitMs);
        // When no answer arrives within 100 ms, the receive is cancelled and the next attempt
        // sends the request again; a truncated answer (NRC_INCOMP) is retried the same way without
        // a cancel.
        if (code == NRC_PENDING) {
            cancelAndSettle(statusNcb_);
            continue;
        }
        if (code == NRC_INCOMP) continue;
        if (code != 0) return code;
        // A reported length larger than the buffer counts as no bytes, so the span never reaches
        // past statusAnswer_.
        const std::size_t arrived = statusNcb_.ncb_length <= statusAnswer_.size() ? statusNcb_.ncb_length : 0;
        const std::span<const std::uint8_t> answer(statusAnswer_.data(), arrived);
        std::uint8_t sender[NCBNAMSZ];
        std::memcpy(sender, statusNcb_.ncb_callname, NCBNAMSZ);
        // An answer that acceptStatusAnswer rejects for this device and sender uses up one of the
        // five attempts.
        if (!acceptStatusAnswer(answer, device, sender)) continue;
        fillLinkStatusRecord(answer, device, record);
        return 0;
    }
    return ETHER_ERR_ARG;
}

std::int32_t DatagramExchanges::cancelSession(std::uint8_t session, const char* deviceName) {
    std::lock_guard lock(cancelMutex_);
    const AdapterEntry local = adapters_.current();
    // The buffer is preset to 0xFF, so when no answer comes, bytes 1 and 2 read 0xFFFF; as an
    // int16 that is -1, and the function returns 1.
    cancelAnswer_.fill(0xFF);
    const std::uint8_t started =
        primitives_.startDatagramReceive(cancelNcb_, local.nameNumber, cancelAnswer_.data(), cancelAnswer_.size());
    if (started != 0) return started;
    const std::uint8_t request[2] = {kCancelDatagram, session};
    if (const std::uint8_t sent = primitives_.datagramSend(deviceName, local.nameNumber, request, sizeof request);
        sent != 0) {
        cancelAndSettle(cancelNcb_);
        return sent;
    }
    if (NcbPrimitives::waitFor(cancelNcb_, kCancelWaitMs) == NRC_PENDING) cancelAndSettle(cancelNcb_);
    // Bytes 1 and 2 form a little-endian signed word; for example, bytes 0x03 and 0x00 give 3, and
    // the call returns -3.
    const auto word = static_cast<std::int16_t>(cancelAnswer_[1] | (cancelAnswer_[2] << 8));
    return -static_cast<std::int32_t>(word);
}

std::int32_t DatagramExchanges::search(KLTCP_SEARCH_ENTRY* entries, std::int32_t maxCount) {
    std::lock_guard lock(searchMutex_);
    if (entries == nullptr || maxCount <= 0) return 0;
    const AdapterEntry local = adapters_.current();
    const std::uint8_t request = kSearchDatagram;
    if (primitives_.datagramSend(kDeviceGroup, local.nameNumber, &request, 1) != 0) return 0;
    std::int32_t count = 0;
    for (int answers = 0; answers < kMaxSearchAnswers; ++answers) {
        searchAnswer_.fill(0);
        if (primitives_.startDatagramReceive(searchNcb_, local.nameNumber, searchAnswer_.data(),
                                             searchAnswer_.size()) != 0) {
            break;
        }
        std::uint8_t code = NcbPrimitives::waitFor(searchNcb_, kSearchWaitMs);
        // If no answer comes within 300 ms, the receive is cancelled. Only when the cancel reports
        // that the receive completed in the meantime is that receive's code used; otherwise no
        // further answers are expected and the search ends.
        if (code == NRC_PENDING) {
            const std::uint8_t cancelled = primitives_.cancel(searchNcb_);
            NcbPrimitives::waitFor(searchNcb_, kPendingWaitMs);
            if (cancelled != NRC_CANOCCR) break;
            code = searchNcb_.ncb_retcode;
        }
        if (code != 0 && code != NRC_INCOMP) break;
        char sender[NCBNAMSZ + 1] = {};
        std::memcpy(sender, searchNcb_.ncb_callname, NCBNAMSZ);
        const std::uint8_t acknowledge = kSearchAcknowledge;
        // Every answering host is acknowledged, even when the array is already full or the name is
        // already listed, and the result of the send is ignored.
        primitives_.datagramSend(sender, local.nameNumber, &acknowledge, 1);
        if (count >= maxCount) continue;
        const std::size_t arrived = searchNcb_.ncb_length <= searchAnswer_.size() ? searchNcb_.ncb_length : 0;
        const SearchAnswer answer = parseSearchAnswer(std::span(searchAnswer_.data(), arrived));
        // Only the first answer for each 16-byte name is stored; later answers with the same name
        // are skipped.
        const bool known = std::any_of(entries, entries + count, [&](const KLTCP_SEARCH_ENTRY& entry) {
            return std::memcmp(entry.name, answer.name, sizeof entry.name) == 0;
        });
        if (known) continue;
        std::memcpy(entries[count].name, answer.name, sizeof entries[count].name);
        std::memcpy(entries[count].longName, answer.longName, sizeof entries[count].longName);
        ++count;
    }
    return count;
}

std::int32_t DatagramExchanges::deleteName() {
    std::lock_guard lock(deleteMutex_);
    const AdapterEntry local = adapters_.current();
    // The block is a member rather than a local because the asynchronous delete can still be
    // pending when this function returns, and the platform may complete it later.
    deleteNcb_ = NCB{};
    deleteNcb_.ncb_command = NCBDELNAME;
    deleteNcb_.ncb_lana_num = currentAdapter();
    std::memcpy(deleteNcb_.ncb_name, local.localName, NCBNAMSZ);
    std::uint8_t code = primitives_.start(deleteNcb_);
    if (code == 0) code = NcbPrimitives::waitFor(deleteNcb_, kDeleteWaitMs);
    adapters_.clearName();
    // A delete that is still pending after 1000 ms is reported as kStillPending rather than as
    // NRC_PENDING.
    return code == NRC_PENDING ? kStillPending : code;
}

}  // namespace netvan::nb
