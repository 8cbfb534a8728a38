// Arbitrary bytes as the block answer of a DIF command: the first three bytes
// choose the limits, the rest is what the device sent. Whatever comes, the
// answer stays within the limit, is handed over whole or not at all (nothing
// leaks), and a refused answer closes the link.
#include <kvt/platform.h>

#include "channels/dif_answer.h"
#include "fuzz_link.h"

using kltcp::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const kltcp::AnswerLimits limits = kltcp::fuzz::limitsOf(data);
    kltcp::fuzz::FuzzLink link({data + 3, size - 3});
    KLTCP_DIF_COMMAND record{0, nullptr, 0, 1, 1, &record};
    const std::int32_t status = kltcp::receiveDifAnswer(link, record, limits);
    if (status != KLTCP_OK) {
        check(record.result == -5 && record.answerLength == 0 && record.answerData == nullptr);
        check(link.closed);
        return 0;
    }
    check(!link.closed);
    check(record.answerLength <= limits.maxBytes);
    check((record.answerLength == 0) == (record.answerData == nullptr));
    // Every byte of the answer is there to be read (the sanitizer sees a short block).
    const auto* bytes = static_cast<const volatile std::uint8_t*>(record.answerData);
    std::uint8_t sum = 0;
    for (std::uint32_t i = 0; i < record.answerLength; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
    (void)sum;
    if (record.answerData != nullptr) check(HeapFree(GetProcessHeap(), 0, record.answerData) != 0);
    return 0;
}
