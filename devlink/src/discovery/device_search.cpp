/*
 * Runs one device search over a registration. Search broadcasts a search request repeatedly,
 * collects the answers that match the request's sequence into the caller's results span, and sends
 * a confirmation for each answer, either by broadcast or to its sender. run drives the passes and
 * stops on the time limit, on a send or receive failure, or after a count of silent passes.
 * receivePass reads answers until its pass ends, and take files each answer after the IP conflict
 * check. The returned count is the number of result entries filled.
 */
#include "discovery/device_search.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/admin_datagram.h"
#include "base/device_name.h"

namespace kltcp {
namespace {

static_assert(sizeof(KLTCP_SEARCH_ENTRY) == 48);

// Large enough for any datagram, so that a longer one is seen whole (and
// refused for its length) instead of being cut to the size of an answer.
constexpr std::uint16_t ReceiveBufferSize = 0xFFFF;

class Search {
  public:
    Search(NetManager& net, Clock& clock, const SearchParameters& parameters,
           std::span<KLTCP_SEARCH_ENTRY> results, ConflictReport& conflicts)
        : net_(net), clock_(clock), parameters_(parameters), results_(results), conflicts_(conflicts) {}

    std::uint32_t run() {
        // Unused slots stay zeroed, and the conflicts of an earlier search are dropped.
        std::fill(results_.begin(), results_.end(), KLTCP_SEARCH_ENTRY{});
        conflicts_.clear();
        const std::uint32_t start = clock_.tickCount();
        const auto request =
            searchRequest(parameters_.confirmByBroadcast ? AdminMessage::SearchConfirmedByBroadcast
                                                         : AdminMessage::SearchConfirmedToDevice,
                          parameters_.sequence);
        std::uint32_t passStart = start;
        // Decremented on each pass without an answer and never reset, so silent passes are counted
        // over the whole search, not in a row.
        int silentPassesLeft = SearchTiming::SilentPasses;
        while (clock_.elapsedSince(start) < SearchTiming::SearchMs) {
            if (net_.broadcast(parameters_.registration, request.data(), request.size(),
                               parameters_.confirmByBroadcast) != KLTCP_OK) {
                break;
            }
            const PassEnd end = receivePass(passStart);
            if (end == PassEnd::StopSearch) break;
            passStart = clock_.tickCount();
            if (end == PassEnd::Silent && --silentPassesLeft == 0) break;
        }
        return found_;
    }

  private:
    enum class PassEnd { Answered, Silent, StopSearch };

    PassEnd receivePass(std::uint32_t passStart) {
        bool answered = false;
        do {
            std::uint16_t received = 0;
            ws_sockaddr_in sender{};
            const std::int32_t code =
                net_.receive(parameters_.registration, buffer_.data(), ReceiveBufferSize, &received, &sender,
                             SearchTiming::ReceiveTimeoutMs);
            // Before the first answer, a time-out keeps waiting until the pass's time is up; after
            // an answer, a time-out ends the pass early. In a do-while, continue goes to the time
            // check.
            if (code == KLTCP_ERR_TIMEOUT) {
                if (answered) break;
                continue;
            }
            if (code != KLTCP_OK) return PassEnd::StopSearch;
            const auto answer = parseSearchAnswer({buffer_.data(), received}, parameters_.sequence);
            // Answers for another sequence, malformed answers and answers whose PC address fails
            // isPcAddress are ignored.
            if (!answer || !net_.isPcAddress(answer->pcAddressNet)) continue;
            answered = true;
            take(*answer, sender.sin_addr.s_addr);
            // A confirmation is sent for every accepted answer, including conflicting, duplicate
            // and unlisted ones; a failed send ends the search.
            if (!confirm(*answer, sender)) return PassEnd::StopSearch;
        } while (clock_.elapsedSince(passStart) < SearchTiming::PassMs);
        return answered ? PassEnd::Answered : PassEnd::Silent;
    }

    void take(const SearchAnswer& answer, std::uint32_t senderNet) {
        const auto conflict = table_.check(fieldText(answer.name, MaxDeviceNameLength), senderNet);
        if (conflict) {
            conflicts_.record(*conflict);
            return;
        }
        // A full results span or a name that is already listed drops the entry, so found_ never
        // exceeds results_.size().
        if (found_ >= results_.size() || isListed(answer)) return;
        KLTCP_SEARCH_ENTRY& entry = results_[found_++];
        std::memcpy(entry.name, answer.name.data(), sizeof entry.name);
        std::memcpy(entry.longName, answer.longName.data(), sizeof entry.longName);
    }

    bool isListed(const SearchAnswer& answer) const {
        // Compares the whole name field, trailing bytes included, against the entries filled so
        // far.
        return std::any_of(results_.begin(), results_.begin() + found_, [&](const KLTCP_SEARCH_ENTRY& entry) {
            return std::memcmp(entry.name, answer.name.data(), sizeof entry.name) == 0;
        });
    }

    bool confirm(const SearchAnswer& answer, const ws_sockaddr_in& sender) {
        const auto confirmation = searchConfirmation(parameters_.sequence, answer.name);
        const std::int32_t code =
            parameters_.confirmByBroadcast
                ? net_.broadcast(parameters_.registration, confirmation.data(), confirmation.size(), true)
                : net_.sendTo(parameters_.registration, sender, confirmation.data(), confirmation.size());
        return code == KLTCP_OK;
    }

    NetManager& net_;
    Clock& clock_;
    const SearchParameters& parameters_;
    std::span<KLTCP_SEARCH_ENTRY> results_;
    ConflictReport& conflicts_;
    IpConflictTable table_;
    std::uint32_t found_ = 0;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(ReceiveBufferSize);
};

}  // namespace

std::uint32_t searchDevices(NetManager& net, Clock& clock, const SearchParameters& parameters,
                            std::span<KLTCP_SEARCH_ENTRY> results, ConflictReport& conflicts) {
    return Search(net, clock, parameters, results, conflicts).run();
}

}  // namespace kltcp
