// The signal processor's program as a simulated device holds it: blocks of
// program words with their load addresses, loaded one after the other into
// program memory and kept in flash behind 4-word block headers.
#include <array>
#include <numeric>

#include "model_parts.h"

namespace kvt::devsim {
namespace {

// The defect as it stands in the program; the operand words (0 here) get
// values of their own below.
constexpr std::array<uint16_t, kDefectLength> kDefectWithoutOperands = {
    0xF110, 0x0060, 0xF84A, 0x0000, 0xF030, 0x000F, 0xF310, 0x000A, 0xF84A, 0x0000,  //
    0x1095, 0xF110, 0x0060, 0xF84A, 0x0000, 0xF030, 0x000F, 0xF310, 0x000A, 0xF84A,  //
    0x0000, 0x1095, 0xF110, 0x0024, 0xF84A, 0x0000, 0xF030, 0x000F, 0xF310, 0x000A,  //
    0xF84A, 0x0000, 0x6D95, 0x6D95, 0x1095, 0xF845, 0x0000, 0xF110, 0x0032, 0xF84A,  //
    0x0000, 0xF030, 0x000F, 0xF310, 0x000A, 0xF84A, 0x0000, 0x1095, 0xF110, 0x0013,  //
    0xF84A, 0x0000, 0xF030, 0x000F, 0xF310, 0x000A, 0xF84A, 0x0000, 0x1095, 0xF110,  //
    0x009A, 0xF84A, 0x0000, 0xF030, 0x000F, 0xF310, 0x000A, 0xF84A, 0x0000, 0xFC00,  //
};
// What newer programs have in place of the wrong word: neither the defect nor its fix.
constexpr uint16_t kNewerWord = 0x7D95;

struct Block {
    uint32_t load;  // word address in program memory
    size_t length;  // data words
};

constexpr std::array<Block, 4> kBlocks = {
    {{0x0000, 0x400}, {0x0400, 0x300}, {0x0700, 0x200}, {0x1000, 0x100}}};
constexpr size_t kFlashHeaderWords = 4;
// Where the pattern starts in program memory: inside the second block, or so
// that it runs on into the third block's data (word 33 lies there).
constexpr uint32_t kPatternStart = 0x0480;
constexpr uint32_t kSplitPatternStart = 0x0700 - 20;
// The top bits of a header's length word, which readers ignore.
constexpr uint16_t kLengthFlags = 0x3000;
constexpr uint16_t kErased = 0xFFFF;

std::array<uint16_t, kDefectLength> pattern_of(FlashProgram program) {
    std::array<uint16_t, kDefectLength> words = kDefectWithoutOperands;
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == 0) words[i] = static_cast<uint16_t>(0x0200 + i);
    }
    if (program == FlashProgram::patched) words[kDefectWrongIndex] = kDefectFixedWord;
    if (program == FlashProgram::unknown) words[kDefectWrongIndex] = kNewerWord;
    return words;
}

// Program words of the blocks: a fixed pseudo-random sequence that never
// holds the pattern's first word.
std::vector<uint16_t> loaded_words(FlashProgram program, uint32_t pattern_start) {
    std::vector<uint16_t> loaded(kProgramSectorWordCount, 0);
    uint32_t state = 0x2468ACE1u;
    for (const Block& block : kBlocks) {
        for (size_t i = 0; i < block.length; ++i) {
            state = state * 1103515245u + 12345u;
            const auto word = static_cast<uint16_t>(state >> 16);
            loaded[block.load + i] =
                word == kDefectWithoutOperands[0] ? static_cast<uint16_t>(word + 1) : word;
        }
    }
    const auto pattern = pattern_of(program);
    std::copy(pattern.begin(), pattern.end(), loaded.begin() + pattern_start);
    return loaded;
}

// The flash image of the loaded words, and where a program address landed.
std::vector<uint16_t> flash_words(const std::vector<uint16_t>& loaded, uint32_t program_address,
                                  size_t& flash_index) {
    std::vector<uint16_t> flash;
    flash.reserve(kProgramSectorWordCount);
    for (const Block& block : kBlocks) {
        const auto data = loaded.begin() + block.load;
        const uint16_t sum = std::accumulate(
            data, data + static_cast<std::ptrdiff_t>(block.length), uint16_t{0},
            [](uint16_t total, uint16_t word) { return static_cast<uint16_t>(total + word); });
        flash.insert(flash.end(), {static_cast<uint16_t>(block.load), static_cast<uint16_t>(block.load >> 16),
                                   static_cast<uint16_t>(kLengthFlags | block.length), sum});
        if (program_address >= block.load && program_address < block.load + block.length)
            flash_index = flash.size() + (program_address - block.load);
        flash.insert(flash.end(), data, data + static_cast<std::ptrdiff_t>(block.length));
    }
    flash.insert(flash.end(), kFlashHeaderWords, 0);  // the terminating block
    flash.resize(kProgramSectorWordCount, kErased);
    return flash;
}

}  // namespace

ProgramImage program_image(FlashProgram flash_program, FlashProgram loaded_program, bool split) {
    const uint32_t start = split ? kSplitPatternStart : kPatternStart;
    const uint32_t fix_address = start + static_cast<uint32_t>(kDefectWrongIndex);
    ProgramImage image;
    image.flash = flash_words(loaded_words(flash_program, start), fix_address, image.flash_fix_index);
    image.loaded = loaded_words(loaded_program, start);
    image.loaded_fix_index = fix_address;
    return image;
}

namespace model {

void install_program(DeviceMemory& memory, const DeviceConfig& config) {
    const ProgramImage image =
        program_image(config.program, config.loaded_program.value_or(config.program), config.pattern_split);
    memory.poke_block(kProgramSectorWord, image.flash);
    memory.poke_block(kLoadedProgramWord, image.loaded);
}

}  // namespace model
}  // namespace kvt::devsim
