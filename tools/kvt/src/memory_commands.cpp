// kvt read NAME ADDRESS [COUNT] and kvt write NAME ADDRESS VALUE...: 16-bit
// words of device memory at 32-bit word addresses.
#include <netvan20.h>

#include <memory>

#include "commands.h"
#include "device_link.h"
#include "numbers.h"

namespace kvt::tool {
namespace {

// Highest 32-bit word address; checkedRange keeps the last word of a range at or below it.
constexpr uint64_t kMaxAddress = 0xFFFFFFFFu;
constexpr uint64_t kMaxWords = 65536;  // one read or write of the tool: 128 KiB
constexpr int kWordsPerLine = 8;

// count stays text with default "1" so that parseNumber checks it like every other number.
struct MemoryArguments {
    std::string name;
    std::string address;
    std::string count = "1";
    std::vector<std::string> values;
};

// The first address and the number of words, checked so that the last word's
// address still fits 32 bits.
uint32_t checkedRange(const std::string& addressText, uint64_t words) {
    const uint64_t address = parseNumber(addressText, "ADDRESS", 0, kMaxAddress);
    // Computed in 64 bits, so it cannot wrap. Address 0xFFFFFFF0 with 16 words ends at 0xFFFFFFFF
    // and passes; with 17 words it would end at 0x100000000 and is refused.
    if (address + words - 1 > kMaxAddress)
        throw Failure(std::to_string(words) + " words from " + hex(address, 8) + " run past address 0xFFFFFFFF",
                      KLTCP_ERR_RANGE);
    return static_cast<uint32_t>(address);
}

void readWords(const GlobalOptions& options, const MemoryArguments& arguments, Output& out) {
    const uint64_t count = parseNumber(arguments.count, "COUNT", 1, kMaxWords);
    // Count and address are checked before any network call.
    const uint32_t address = checkedRange(arguments.address, count);
    NetworkRegistration network(options);
    DeviceSession session(network, arguments.name);
    std::vector<uint16_t> words(count);
    // One word uses the single-value call and more words use the block call; both fill words from
    // its start.
    const int32_t status = count == 1 ? Ether_ReadValue(session.handle(), address, words.data())
                                      : Ether_ReadBlock(session.handle(), address, words.data(),
                                                        static_cast<uint32_t>(count));
    if (status != 0) {
        // After a failed transfer the connection is already closed, so the session must not close
        // it again.
        session.forget();
        throw Failure("reading " + hex(address, 8) + " of " + arguments.name + " failed", status);
    }
    out.document()["device"] = arguments.name;
    out.document()["address"] = address;
    // Written as a JSON array of numbers, one per word from address on.
    out.document()["values"] = words;
    // Eight words per line, each line headed by the address of its first word. Ten words from
    // 0x400000 give "0x00400000:" with 8 words and "0x00400008:" with 2.
    for (size_t i = 0; i < words.size(); i += kWordsPerLine) {
        std::string line = hex(address + i, 8) + ":";
        for (size_t j = i; j < words.size() && j < i + kWordsPerLine; ++j) line += " " + hex(words[j], 4);
        // Only a single word gets its decimal value as well.
        if (words.size() == 1) line += " (" + std::to_string(words[0]) + ")";
        out.text(line);
    }
}

void writeWords(const GlobalOptions& options, const MemoryArguments& arguments, Output& out) {
    // Counted before any value is parsed, so an overlong list fails without parsing its values.
    if (arguments.values.size() > kMaxWords)
        throw Failure("at most " + std::to_string(kMaxWords) + " values can be written at once", KLTCP_ERR_RANGE);
    std::vector<uint16_t> words;
    for (const std::string& value : arguments.values)
        words.push_back(static_cast<uint16_t>(parseNumber(value, "VALUE", 0, 0xFFFF)));
    const uint32_t address = checkedRange(arguments.address, words.size());
    NetworkRegistration network(options);
    DeviceSession session(network, arguments.name);
    const int32_t status = words.size() == 1
                               ? Ether_WriteValue(session.handle(), address, words[0])
                               : Ether_WriteBlock(session.handle(), address, words.data(),
                                                  static_cast<uint32_t>(words.size()));
    if (status != 0) {
        session.forget();
        throw Failure("writing " + hex(address, 8) + " of " + arguments.name + " failed", status);
    }
    out.document()["device"] = arguments.name;
    out.document()["address"] = address;
    out.document()["written"] = words.size();
    out.text(std::to_string(words.size()) + (words.size() == 1 ? " word" : " words") + " written to " +
             hex(address, 8) + " of " + arguments.name);
}

}  // namespace

void addMemoryCommands(CLI::App& app, const GlobalOptions& options, CommandList& commands) {
    // read and write share one instance, which only works because one subcommand runs per
    // invocation; the shared_ptr keeps it alive in both lambdas.
    auto arguments = std::make_shared<MemoryArguments>();
    const char* const numbers =
        "ADDRESS is a 32-bit word address and VALUE a 16-bit word, each decimal or\n"
        "hexadecimal with 0x (0x400001, 4194305). At most 65536 words at once.";

    CLI::App* read = app.add_subcommand("read", "Read 16-bit words of device memory");
    read->add_option("NAME", arguments->name, "Device name or dotted IP address")->required();
    read->add_option("ADDRESS", arguments->address, "First word address")->required();
    read->add_option("COUNT", arguments->count, "Number of words (default 1)");
    read->footer(numbers);
    commands.push_back({read, [&options, arguments](Output& out) { readWords(options, *arguments, out); }});

    CLI::App* write = app.add_subcommand("write", "Write 16-bit words to device memory");
    write->add_option("NAME", arguments->name, "Device name or dotted IP address")->required();
    write->add_option("ADDRESS", arguments->address, "First word address")->required();
    // A vector option takes every remaining positional argument as a value.
    write->add_option("VALUE", arguments->values, "Word values, one per address from ADDRESS on")->required();
    write->footer(std::string(numbers) +
                  "\nThe device does not acknowledge writes: success means that every word\n"
                  "was handed to the connection (read them back with kvt read).");
    commands.push_back({write, [&options, arguments](Output& out) { writeWords(options, *arguments, out); }});
}

}  // namespace kvt::tool
