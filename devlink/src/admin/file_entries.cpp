/*
 * Exchanges single entry writes and reads with a device. Each call takes a number from its own
 * process-wide counter, builds the request with it, and passes it to requestAnswer. It returns the
 * failure of building or exchanging, or else the device's result. A read also copies the value
 * text from the answer body on success.
 */
#include "admin/file_entries.h"

#include <kltcp20_status.h>

#include <atomic>

namespace kltcp::admin {
namespace {

// Atomic, so concurrent calls get distinct numbers.
std::atomic<std::uint16_t> writeSequence{0};
std::atomic<std::uint16_t> readSequence{0};

// Builds a request with the next number of `counter` and awaits its answer:
// the device's result, or the failure of building or of the exchange.
template <class Build>
std::int32_t exchangeEntry(const AdminLink& link, std::atomic<std::uint16_t>& counter, const Build& build,
                           const AnswerLayout& layout, const Attempts& attempts, ReceivedAnswer& answer) {
    // fetch_add returns the old value, so the first call gets 1. After 65535 the sum 65536 casts
    // to 0.
    const auto sequence = static_cast<std::uint16_t>(counter.fetch_add(1) + 1);
    Bytes request;
    // A build failure returns before anything is sent, while the number stays used.
    if (const std::int32_t code = build(sequence, request); code != KLTCP_OK) return code;
    const std::int32_t code = requestAnswer(link, request, layout, sequence, attempts, answer);
    return code != KLTCP_OK ? code : answer.result;
}

}  // namespace

std::int32_t writeEntry(const AdminLink& link, const EntryWrite& write) {
    const auto build = [&](std::uint16_t sequence, Bytes& request) {
        return buildEntryWrite(sequence, link.device, write, request);
    };
    ReceivedAnswer answer;
    return exchangeEntry(link, writeSequence, build, EntryWriteAnswer, EntryWriteAttempts, answer);
}

std::int32_t readEntry(const AdminLink& link, const EntryName& entry, std::string& value) {
    const auto build = [&](std::uint16_t sequence, Bytes& request) {
        return buildEntryRead(sequence, link.device, entry, request);
    };
    ReceivedAnswer answer;
    const std::int32_t code =
        exchangeEntry(link, readSequence, build, EntryReadAnswer, ShortAdminAttempts, answer);
    // The body is the 64-byte value field at offset 12; textIn stops at its first zero byte.
    if (code == KLTCP_OK) value = std::string(textIn(answer.body));
    return code;
}

}  // namespace kltcp::admin
