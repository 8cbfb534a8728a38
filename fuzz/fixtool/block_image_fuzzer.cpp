// Arbitrary bytes as a KLB file: the header check on the file (through a
// stream in memory) and on the bytes must agree; the data words are searched
// in both block layouts and linearly. A search never reads outside the words
// (the sanitizers watch that) and changes at most the one wrong word.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "fixtool/fix_pattern.h"
#include "fixtool/klb_file.h"
#include "fixtool/pattern_search.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The words after a search: unchanged, or the wrong word fixed in one place.
void checkSearch(const std::vector<std::uint16_t>& before, std::vector<std::uint16_t> words,
                 fixtool::BlockLayout layout) {
    const fixtool::BlockImageSearch result = fixtool::searchBlockImage(words, layout);
    require(result.code == 0 || result.code == fixtool::kBlockImageInvalid);
    require(result.code == 0 || (!result.found && !result.alreadyPatched));
    require(result.found || !result.alreadyPatched);
    std::size_t changed = 0;
    for (std::size_t index = 0; index < words.size(); ++index) {
        if (words[index] != before[index]) {
            require(before[index] == fixtool::kWrongWord && words[index] == fixtool::kFixedWord);
            ++changed;
        }
    }
    require(changed == (result.found && !result.alreadyPatched ? 1u : 0u));
}

void checkLinear(const std::vector<std::uint16_t>& words) {
    const fixtool::LinearSearch result = fixtool::searchLinear(words);
    require(result.found || !result.alreadyPatched);
    if (result.found) {
        require(result.patchIndex >= fixtool::kWrongWordIndex);
        require(result.patchIndex - fixtool::kWrongWordIndex + fixtool::kFixPatternLength <= words.size());
        require(result.alreadyPatched || words[result.patchIndex] == fixtool::kWrongWord);
    }
}

// The header check and data read on a stream over a copy of the bytes.
void checkStream(const std::uint8_t* data, std::size_t size, std::int32_t expectedCode,
                 const std::vector<std::uint16_t>& expectedWords) {
    std::vector<std::uint8_t> copy(data, data + size);
    std::FILE* file = size > 0 ? ::fmemopen(copy.data(), copy.size(), "r+b") : nullptr;
    if (file == nullptr) {
        return;
    }
    fixtool::KlbHeader header;
    const std::int32_t code = fixtool::checkKlbHeader(file, header);
    require(code == expectedCode);
    if (code == 0) {
        std::vector<std::uint16_t> words;
        require(fixtool::readKlbDataWords(file, header.dataWords, words) == 0);
        require(words == expectedWords);
    }
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    fixtool::KlbHeader header;
    const std::int32_t code = fixtool::parseKlbHeader(bytes, size, header);
    require(code == 0 || code == fixtool::kKlbBadHeader);
    std::vector<std::uint16_t> words;
    if (code == 0) {
        words = fixtool::klbDataWords(bytes, header);
        require(words.size() == header.dataWords);
        require(header.headerBytes + 2 * header.dataWords <= size);
    }
    checkStream(data, size, code, words);

    // The same bytes as a raw image too, so that headerless inputs reach the
    // searches as well.
    if (code != 0) {
        words.resize(size / 2);
        for (std::size_t index = 0; index < words.size(); ++index) {
            words[index] = static_cast<std::uint16_t>(data[2 * index] | (data[2 * index + 1] << 8));
        }
    }
    checkSearch(words, words, fixtool::BlockLayout::File);
    checkSearch(words, words, fixtool::BlockLayout::Flash);
    checkLinear(words);
    return 0;
}
