// The right-to-left search must find exactly what a plain search finds, also
// where its shifts are large (bytes absent from the pattern) or small
// (repetitive patterns).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "files/pattern_search.h"

namespace kltcp {
namespace {

// Views the string's bytes without copying them; the string must outlive the span.
std::span<const std::uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// std::search gives the reference answer: the first position where the whole pattern fits, or
// none.
std::optional<std::size_t> plainFind(const std::string& text, const std::string& pattern) {
    const auto at = std::search(text.begin(), text.end(), pattern.begin(), pattern.end());
    if (at == text.end()) return std::nullopt;
    return static_cast<std::size_t>(at - text.begin());
}

struct Case {
    const char* text;
    const char* pattern;
    std::optional<std::size_t> expected;
};

TEST(PatternSearch, FindsTheFirstOccurrence) {
    // "aaaaaaaab" with "aab" is found at 6 only after many short shifts; 32 letters z that are not
    // in "abcd" give the long shifts; "abcabdabcabc" fails late at 'd' before matching at 6.
    const Case cases[] = {
        {"KLIFPC1 ", "KLIFPC1 ", 0},
        {"xxKLIFPC1 yyKLIFPC1 ", "KLIFPC1 ", 2},
        {"KLIFPC1", "KLIFPC1 ", std::nullopt},  // text shorter than the pattern
        {"", "A", std::nullopt},
        {"aaaaaaaab", "aab", 6},
        {"abababababc", "ababc", 6},
        {"zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzabcd", "abcd", 32},
        {"abcabdabcabc", "abcabc", 6},
        {"abcd", "abcd", 0},
        {"xabc", "abcd", std::nullopt},  // would end past the text
    };
    for (const Case& c : cases) {
        const PatternSearch search(bytes(c.pattern));
        EXPECT_EQ(search.find(bytes(c.text)), c.expected) << c.text << " / " << c.pattern;
    }
}

TEST(PatternSearch, AgreesWithAPlainSearchOnRandomTexts) {
    // A fixed seed makes every run draw the same 20000 texts, so a failure can be repeated.
    std::mt19937 random(4711);
    for (int round = 0; round < 20000; ++round) {
        // Alphabets of only 2 to 4 letters give repetitive texts and patterns, where near-matches
        // are common.
        const int alphabet = 2 + static_cast<int>(random() % 3);
        const auto draw = [&](std::size_t length) {
            std::string text(length, 'a');
            for (char& c : text) c = static_cast<char>('a' + random() % alphabet);
            return text;
        };
        const std::string pattern = draw(1 + random() % 16);
        // Texts of 0 to 79 bytes and patterns of 1 to 16 bytes include empty texts and texts
        // shorter than the pattern.
        const std::string text = draw(random() % 80);
        const PatternSearch search(bytes(pattern));
        // ASSERT stops the test at the first disagreement, so one bug does not print thousands of
        // failures.
        ASSERT_EQ(search.find(bytes(text)), plainFind(text, pattern)) << text << " / " << pattern;
    }
}

}  // namespace
}  // namespace kltcp
