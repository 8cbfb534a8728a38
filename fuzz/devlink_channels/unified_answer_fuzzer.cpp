// Arbitrary bytes as the answer of a unified command: the first three bytes
// choose the limits, the rest is what the device sent. Whatever comes, the
// answer stays within the limits, every item has a block of its length (none
// when empty), nothing leaks, and a refused answer closes the link.
#include <kvt/platform.h>

#include "channels/unified_answer.h"
#include "fuzz_link.h"

using kltcp::fuzz::check;

namespace {

void release(void* data) {
    HGLOBAL block = GlobalHandle(data);
    check(block != nullptr);
    GlobalUnlock(block);
    check(GlobalFree(block) == nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const kltcp::AnswerLimits limits = kltcp::fuzz::limitsOf(data);
    kltcp::fuzz::FuzzLink link({data + 3, size - 3});
    KLTCP_UNIFIED_ITEM stale{};
    KLTCP_UNIFIED_COMMAND record{1, 2, 3, 0, 0, nullptr, 1, 1, &stale};
    const std::int32_t status = kltcp::receiveUnifiedAnswer(link, record, limits);
    if (status != KLTCP_OK) {
        check(record.result == -5 && record.answerCount == 0 && record.answers == nullptr);
        check(link.closed);
        return 0;
    }
    check(!link.closed);
    check(record.answerCount <= limits.maxItems);
    check((record.answerCount == 0) == (record.answers == nullptr));
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < record.answerCount; ++i) {
        const KLTCP_UNIFIED_ITEM& item = record.answers[i];
        total += item.length;
        check((item.length == 0) == (item.data == nullptr));
        if (item.data == nullptr) continue;
        check(GlobalSize(GlobalHandle(item.data)) == item.length);
        // Every byte is there to be read (the sanitizer sees a short block).
        const auto* bytes = static_cast<const volatile std::uint8_t*>(item.data);
        (void)bytes[item.length - 1];
        release(item.data);
    }
    check(total <= limits.maxBytes);
    if (record.answers != nullptr) release(record.answers);
    return 0;
}
