/*
 * Lays out the entry write and entry read requests at fixed offsets. Each builder first checks the
 * section and file, then fills the header, the sequence number, the device name and any operation
 * and option fields. finish then writes the part lengths and packed texts through putTextArea,
 * followed by the mark, version and file name. The exported answer layouts give the sequence, PC
 * address and result offsets that answers are parsed with.
 */
#include "admin/file_entry_wire.h"

#include <kltcp20_status.h>

#include <array>

namespace kltcp::admin {
namespace {

// Length written for a part that is not sent.
constexpr std::uint16_t AbsentLength = 0xFFFF;
constexpr std::uint32_t EntryMark = 0x12345678;
constexpr std::uint16_t EntryVersion = 1;

// The texts of the text area and where their lengths go.
struct TextArea {
    // Write uses all four parts; read uses three, leaving the value slot unused.
    std::array<std::optional<std::string_view>, 4> parts;  // section, subsection, key, value
    std::size_t lengthsAt = 0;
    std::size_t areaAt = 0;
    std::size_t partCount = 0;
};

// One byte of the 32-byte field must stay for the zero: 31 characters pass, 32 give
// KLTCP_ERR_TOOLONG.
std::int32_t checkFile(std::string_view file) {
    if (file.empty()) return KLTCP_ERR_ARG;
    return file.size() < EntryFileField ? KLTCP_OK : KLTCP_ERR_TOOLONG;
}

// Writes the lengths and the text area; KLTCP_ERR_TOOLONG when a text or the area is too long.
std::int32_t putTextArea(Bytes& request, const TextArea& area) {
    // Parts are packed one after another, each followed by its zero byte from the zero-filled
    // request. Example: section "ifcust" fills 35 to 40 with a zero at 41, and subsection "0" goes
    // at 42 with a zero at 43, so used is 9. An absent part takes no area bytes, while an empty
    // present part takes one.
    std::size_t used = 0;
    for (std::size_t i = 0; i < area.partCount; ++i) {
        const auto& part = area.parts[i];
        if (!part) {
            putU16(request, area.lengthsAt + 2 * i, AbsentLength);
            continue;
        }
        // A 64-character part passes and 65 fail. The +1 keeps each part's zero byte inside the
        // 256 bytes.
        if (part->size() > MaxEntryText || used + part->size() + 1 > EntryTextArea) return KLTCP_ERR_TOOLONG;
        putU16(request, area.lengthsAt + 2 * i, static_cast<std::uint16_t>(part->size()));
        putBytes(request, area.areaAt + used, *part);
        used += part->size() + 1;  // the zero byte is already there
    }
    return KLTCP_OK;
}

// The mark, version and file name follow the text area: at 291, 295 and 297 for a write, and 285,
// 289 and 291 for a read.
std::int32_t finish(Bytes& request, const TextArea& area, std::string_view file, std::size_t markAt) {
    if (const std::int32_t code = putTextArea(request, area); code != KLTCP_OK) return code;
    putU32(request, markAt, EntryMark);
    putU16(request, markAt + 4, EntryVersion);
    putBytes(request, markAt + 6, file);
    return KLTCP_OK;
}

}  // namespace

// Sequence at 4, PC address at 6, result at 10, body at 12. The 12-byte write answer therefore has
// no body, and the 76-byte read answer has a 64-byte one.
const AnswerLayout EntryWriteAnswer{AdminType::WriteEntryAnswer, 12, 0, 4, 6, 10, 12};
const AnswerLayout EntryReadAnswer{AdminType::ReadEntryAnswer, 76, 0, 4, 6, 10, 12};

std::int32_t buildEntryWrite(std::uint16_t sequence, std::string_view device, const EntryWrite& write,
                             Bytes& request) {
    const EntryName& entry = write.entry;
    if (entry.section.empty()) return KLTCP_ERR_ARG;
    if (const std::int32_t code = checkFile(entry.file); code != KLTCP_OK) return code;
    request = adminRequest(AdminType::WriteEntry, EntryWriteSize);
    putU16(request, 4, sequence);
    putDeviceName(request, 6, device);
    putU16(request, 23, write.operation);
    putU16(request, 33, write.option);
    // Lengths at 25, 27, 29 and 31, text area at 35.
    const TextArea area{{entry.section, entry.subsection, entry.key, write.value}, 25, 35, 4};
    return finish(request, area, entry.file, 291);
}

std::int32_t buildEntryRead(std::uint16_t sequence, std::string_view device, const EntryName& entry,
                            Bytes& request) {
    // A read needs a non-empty key; a write accepts an absent key.
    if (entry.section.empty() || !entry.key || entry.key->empty()) return KLTCP_ERR_ARG;
    if (const std::int32_t code = checkFile(entry.file); code != KLTCP_OK) return code;
    request = adminRequest(AdminType::ReadEntry, EntryReadSize);
    putU16(request, 4, sequence);
    putDeviceName(request, 6, device);
    // Lengths at 23, 25 and 27, text area at 29.
    const TextArea area{{entry.section, entry.subsection, entry.key, std::nullopt}, 23, 29, 3};
    return finish(request, area, entry.file, 285);
}

EntryWrite cancelWrite(std::string_view file) {
    // A single blank as section passes the non-empty section check. The key and value are absent,
    // so they take no text area bytes.
    return EntryWrite{{file, " ", std::nullopt, std::nullopt},
                      std::nullopt,
                      0,
                      static_cast<std::uint16_t>(EntryOperation::Cancel)};
}

}  // namespace kltcp::admin
