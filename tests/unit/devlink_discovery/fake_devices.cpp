/*
 * Builds device answers as zero-filled byte vectors and simulates a set of devices that react to
 * each datagram the fake net records. FakeFleet installs itself as the net's onSend hook when it
 * is constructed, so it sees every send at once. It queues answers back into the net with each
 * device's delay. A test that assigns onSend later disconnects the fleet. Devices live in a
 * vector, so a reference returned by add is invalidated by a later add.
 */
#include "fake_devices.h"

#include <cstring>

#include "base/admin_datagram.h"
#include "base/device_name.h"

namespace kltcp::testing {
namespace {

// The datagram is zero-filled, so any field a builder does not write, and the byte behind a
// shorter text, reads as zero.
std::vector<std::uint8_t> withHeader(std::size_t size, std::uint16_t type) {
    std::vector<std::uint8_t> datagram(size);
    datagram[0] = 0x23;
    datagram[1] = 0x14;
    writeU16(datagram, 2, type);
    return datagram;
}

void putText(std::vector<std::uint8_t>& datagram, std::size_t at, const std::string& text) {
    std::memcpy(datagram.data() + at, text.data(), text.size());
}

}  // namespace

// Layout: the sequence sits at 4 and the PC address at 6, copied as given. The name starts at 10
// with up to 16 characters, so byte 26 stays zero. The long name starts at 27 with up to 32
// characters.
std::vector<std::uint8_t> searchAnswer(std::uint16_t sequence, std::uint32_t pcNet, const std::string& name,
                                       const std::string& longName) {
    auto datagram = withHeader(SearchAnswerSize, 2);
    writeU16(datagram, 4, sequence);
    std::memcpy(datagram.data() + 6, &pcNet, 4);
    putText(datagram, 10, name.substr(0, 16));
    putText(datagram, 27, longName.substr(0, 32));
    return datagram;
}

std::vector<std::uint8_t> statusAnswer(const std::string& name, std::uint32_t softwareVersion) {
    auto datagram = withHeader(StatusAnswerSize, 5);
    putText(datagram, 4, name.substr(0, 17));
    // The software version is written low byte first at offset 42.
    for (int i = 0; i < 4; ++i) datagram[4 + 38 + i] = static_cast<std::uint8_t>(softwareVersion >> (8 * i));
    return datagram;
}

std::vector<std::uint8_t> adminAnswer(const std::string& name) {
    auto datagram = withHeader(AdminStatusAnswerSize, 21);
    putText(datagram, 10, name.substr(0, 17));
    return datagram;
}

FakeFleet::FakeFleet(FakeNet& net) : net_(net) {
    net_.onSend = [this](const SentDatagram& datagram) { handle(datagram); };
}

FakeDevice& FakeFleet::add(FakeDevice device) {
    devices_.push_back(std::move(device));
    return devices_.back();
}

void FakeFleet::handle(const SentDatagram& sent) {
    const auto type = adminMessageType(sent.bytes);
    if (!type) return;
    for (FakeDevice& device : devices_) {
        // A device hears a broadcast or a datagram sent to its own address.
        const bool toDevice = sent.broadcast || sent.toNet == device.addressNet;
        if (!toDevice) continue;
        switch (*type) {
            case 1:
            case 11:
                // A device that ignores confirmations is still marked confirmed, but it keeps
                // answering.
                if (device.confirmed && !device.ignoresConfirmations) break;
                // A missed search is used up only when the device would otherwise have answered.
                if (device.missedSearches > 0) {
                    --device.missedSearches;
                    break;
                }
                ++device.searchAnswers;
                net_.deliver(
                    searchAnswer(readU16(sent.bytes, 4), ipNet(127, 0, 0, 1), device.name, device.longName),
                    device.addressNet, device.answerDelayMs);
                break;
            case 3:
                // A confirmation matches the name exactly, case included. A broadcast confirmation
                // therefore marks every device with that name, such as both Twins.
                if (fieldText(std::span(sent.bytes).subspan(6), 16) == device.name) device.confirmed = true;
                break;
            case 4:
                if (!device.answersStatus) break;
                ++device.statusAnswers;
                net_.deliver(statusAnswer(device.name, device.softwareVersion), device.addressNet,
                             device.answerDelayMs);
                break;
            case 20:
                // The administrative request matches the device name ignoring case.
                if (device.answersAdmin &&
                    equalIgnoringCase(fieldText(std::span(sent.bytes).subspan(4), 16), device.name)) {
                    net_.deliver(adminAnswer(device.name), device.addressNet, device.answerDelayMs);
                }
                break;
            default:
                break;
        }
    }
}

}  // namespace kltcp::testing
