// Arbitrary bytes as a datagram that reached the search, the status query or
// the administrative status: each parser takes it only in its exact form, and
// whatever it hands out (names, records, confirmations) stays within the
// datagram's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "base/admin_datagram.h"
#include "base/device_name.h"
#include "discovery/ip_conflict.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void searchAnswer(std::span<const std::uint8_t> datagram) {
    // The sequence number of the datagram itself, so that the checks behind it are reached.
    const std::uint16_t sequence = datagram.size() >= 6 ? kltcp::readU16(datagram, 4) : 0;
    const auto answer = kltcp::parseSearchAnswer(datagram, sequence);
    if (!answer) return;
    check(datagram.size() == kltcp::SearchAnswerSize);
    const std::string name(kltcp::fieldText(answer->name, kltcp::MaxDeviceNameLength));
    check(name.size() <= kltcp::MaxDeviceNameLength);
    check(kltcp::fieldText(answer->longName, 32).size() <= 32);
    kltcp::IpConflictTable table;
    check(!table.check(name, answer->pcAddressNet));
    check(!table.check(name, answer->pcAddressNet));
    const auto conflict = table.check(name + "x", answer->pcAddressNet);
    check(conflict && conflict->kind == kltcp::ConflictKind::SameAddressOtherName);
    const auto confirmation = kltcp::searchConfirmation(sequence, answer->name);
    check(kltcp::adminMessageType(confirmation) == 3);
}

void statusAnswer(std::span<const std::uint8_t> datagram) {
    const auto record = kltcp::statusRecordOf(datagram);
    if (!record) return;
    check(datagram.size() == kltcp::StatusAnswerSize);
    const std::string_view name = kltcp::cutAtBlank(kltcp::fieldText(*record, kltcp::MaxDeviceNameLength));
    check(name.size() <= kltcp::MaxDeviceNameLength && name.find(' ') == std::string_view::npos);
    check(kltcp::equalIgnoringCase(name, name, kltcp::DeviceNameFieldSize));
    kltcp::readU16(*record, kltcp::StatusConnectedFlagAt);
    kltcp::readU32(*record, kltcp::StatusSoftwareVersionAt);
    kltcp::fieldText(record->subspan(kltcp::StatusConnectedPcAt, kltcp::DeviceNameFieldSize),
                     kltcp::MaxDeviceNameLength);
}

void adminAnswer(std::span<const std::uint8_t> datagram) {
    const auto record = kltcp::adminRecordOf(datagram);
    if (!record) return;
    check(datagram.size() == kltcp::AdminStatusAnswerSize);
    check(kltcp::fieldText(*record, kltcp::MaxDeviceNameLength).size() <= kltcp::MaxDeviceNameLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> datagram(data, size);
    searchAnswer(datagram);
    statusAnswer(datagram);
    adminAnswer(datagram);
    return 0;
}
