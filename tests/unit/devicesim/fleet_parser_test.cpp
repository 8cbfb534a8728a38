#include <gtest/gtest.h>

#include <set>

#include "kvt/devsim/fleet.h"
#include "kvt/devsim/ipv4.h"

namespace kvt::devsim {
namespace {

// A non-fatal EXPECT is used because fatal assertions only work in functions returning void. On
// failure an empty Fleet comes back, so the caller's size assertion fails instead of dereferencing
// an empty result.
Fleet load_or_fail(const std::string& path) {
    FleetError error;
    auto fleet = load_fleet(path, error);
    EXPECT_TRUE(fleet) << error.text();
    return fleet ? *fleet : Fleet{};
}

TEST(DevsimFleet, ReadsEveryKey) {
    // KVT_FIXTURES_DIR is a string literal macro, joined with the suffix by literal concatenation.
    const Fleet fleet = load_or_fail(KVT_FIXTURES_DIR "/fleets/every_key.fleet");
    ASSERT_EQ(fleet.devices.size(), 2u);
    const DeviceConfig& a = fleet.devices[0];
    EXPECT_EQ(a.name, "Alpha.1_x");
    // The double blank inside the value survives, so only blanks around a value are trimmed.
    EXPECT_EQ(a.long_name, "A long name with  blanks, 32 chr");
    EXPECT_EQ(a.type, 25);
    EXPECT_EQ(a.interface_type, 4);
    EXPECT_EQ(format_ipv4(a.address_net), "10.0.0.200");
    EXPECT_EQ(a.firmware, "2.7 R2 SP3 vom 12.Okt '12");
    // 4294967295 is the largest 32-bit value; the error table refuses 4294967296, one above it.
    EXPECT_EQ(a.build, 4294967295u);
    EXPECT_EQ(a.connected_pc, "PC-0123456789ABC");
    EXPECT_EQ(a.program, FlashProgram::patched);
    EXPECT_EQ(a.measurement, Measurement::running);
    FaultKnobs faults;
    faults.drop_answers = true;
    faults.answer_delay_ms = 250;
    faults.cut_after = 7;
    faults.corrupt_bytes = 3;
    faults.drop_datagrams = true;
    faults.datagram_delay_ms = 1500;
    // Designated initialisers must follow the members' declaration order, or this will not
    // compile.
    faults.netbios = {.silent_code = 0x0C, .silent_times = 2, .late_code = 23, .late_ms = 1200, .late_times = 1,
                      .hangup_after = 0, .status_decoys = 3};
    EXPECT_EQ(a.faults, faults);
    EXPECT_TRUE(a.netbios);
    EXPECT_EQ(a.netbios_lana, 253);
    EXPECT_EQ(a.flash_version, 18396);
    EXPECT_EQ(a.stream, (StreamConfig{.mode = StreamMode::polled,
                                      .channels = 16,
                                      .samples_per_block = 4096,
                                      .frames_per_second = 200,
                                      .frame_limit = 100000,
                                      .block_flags = 0x0402,
                                      .trailers = true,
                                      .events_every = 10,
                                      .finish_after_blocks = 3,
                                      .data_port = 1301}));
    // The device's line number is compared against the fixture's layout, so edits above this
    // device in the fixture shift it.
    EXPECT_EQ(a.line, 4);

    // Defaults of the keys left out.
    const DeviceConfig& b = fleet.devices[1];
    EXPECT_EQ(b.long_name, "beta");
    EXPECT_EQ(b.interface_type, 6);
    EXPECT_EQ(b.firmware, "");
    EXPECT_EQ(b.connected_pc, "");
    EXPECT_EQ(b.program, FlashProgram::unknown);
    EXPECT_EQ(b.measurement, Measurement::stopped);
    // Comparing with value-initialised FaultKnobs and StreamConfig pins that leaving out every
    // fault and stream key yields exactly the members' defaults.
    EXPECT_EQ(b.faults, FaultKnobs{});
    EXPECT_EQ(b.stream, StreamConfig{});
    EXPECT_EQ(b.stream.mode, StreamMode::pushed);
    EXPECT_FALSE(b.netbios);
    EXPECT_EQ(b.netbios_lana, 0);
}

TEST(DevsimFleet, DefaultFleetHasDistinctDevicesOfTheAffectedAndOtherTypes) {
    const Fleet fleet = load_or_fail(KVT_DEFAULT_FLEET);
    // The default fleet must hold 5 to 7 devices, and the set comparison requires types 23, 24 and
    // 25 each present with no other type.
    ASSERT_GE(fleet.devices.size(), 5u);
    ASSERT_LE(fleet.devices.size(), 7u);
    std::set<uint16_t> types;
    for (const auto& device : fleet.devices) types.insert(device.type);
    EXPECT_EQ(types, (std::set<uint16_t>{23, 24, 25}));
}

TEST(DevsimFleet, AcceptsCrLfAndBlanksAroundKeys) {
    FleetError error;
    // CR LF line ends, a leading tab, and blanks on either side of "=" all have to be stripped
    // before keys and values are checked.
    const auto fleet = parse_fleet("[device]\r\n\tname=A\r\n type =24 \r\naddress= 127.0.0.2\r\n", error);
    ASSERT_TRUE(fleet) << error.text();
    EXPECT_EQ(fleet->devices[0].name, "A");
    EXPECT_EQ(fleet->devices[0].type, 24);
}

// what labels the case for output and test names; line must match exactly; message only has to
// appear somewhere in the error message.
struct BadFleet {
    const char* what;
    const char* text;
    int line;
    const char* message;  // part of the message
};

// googletest calls this to show a parameter in failure output; only the label is printed, not the
// raw fleet text.
void PrintTo(const BadFleet& bad, std::ostream* out) {
    *out << bad.what;
}

class DevsimFleetErrors : public testing::TestWithParam<BadFleet> {};

TEST_P(DevsimFleetErrors, NameTheLineAndTheProblem) {
    FleetError error;
    EXPECT_FALSE(parse_fleet(GetParam().text, error));
    EXPECT_EQ(error.line, GetParam().line) << error.text();
    EXPECT_NE(error.message.find(GetParam().message), std::string::npos) << error.text();
}

#define DEVICE "[device]\nname = A\ntype = 24\naddress = 127.0.0.2\n"

INSTANTIATE_TEST_SUITE_P(
    Cases, DevsimFleetErrors,
    testing::Values(
        BadFleet{"unknown key", DEVICE "colour = red\n", 5, "unknown key 'colour'"},
        BadFleet{"unknown key before a device", "# x\ncolour = red\n", 2, "unknown key 'colour'"},
        BadFleet{"key before a device", "\nname = A\n", 2, "before the first [device]"},
        BadFleet{"unknown section", DEVICE "[network]\n", 5, "unknown section [network]"},
        BadFleet{"no equals sign", DEVICE "interface 6\n", 5, "expected key = value"},
        BadFleet{"key twice", DEVICE "type = 25\n", 5, "'type' given twice"},
        BadFleet{"missing name", "[device]\ntype = 24\naddress = 127.0.0.2\n", 1, "without 'name'"},
        BadFleet{"missing address", DEVICE "[device]\nname = B\ntype = 1\n", 5, "without 'address'"},
        BadFleet{"name too long", "[device]\nname = ABCDEFGHIJKLMNOPQ\n", 2, "name needs 1 to 16"},
        BadFleet{"name with a slash", "[device]\nname = a/b\n", 2, "name needs"},
        BadFleet{"name of dots", "[device]\nname = ..\n", 2, "name needs"},
        BadFleet{"empty name", "[device]\nname =\n", 2, "name needs"},
        BadFleet{"long name too long", DEVICE "long_name = 123456789012345678901234567890123\n", 5,
                 "longer than 32"},
        BadFleet{"firmware too long", DEVICE "firmware = 1234567890123456789012345678901234567890\n", 5,
                 "longer than 39"},
        BadFleet{"connected PC too long", DEVICE "connected_pc = 12345678901234567\n", 5, "longer than 16"},
        BadFleet{"control character", DEVICE "long_name = a\x01z\n", 5, "control characters"},
        BadFleet{"type too big", "[device]\ntype = 65536\n", 2, "type needs a number from 0 to 65535"},
        BadFleet{"negative type", "[device]\ntype = -1\n", 2, "type needs a number"},
        BadFleet{"type with a sign", "[device]\ntype = +1\n", 2, "type needs a number"},
        BadFleet{"type with a tail", "[device]\ntype = 24x\n", 2, "type needs a number"},
        BadFleet{"build too big", DEVICE "build = 4294967296\n", 5, "build needs a number"},
        BadFleet{"address with five parts", "[device]\naddress = 127.0.0.2.1\n", 2, "address needs"},
        BadFleet{"address part above 255", "[device]\naddress = 127.0.0.256\n", 2, "address needs"},
        BadFleet{"address any", "[device]\naddress = 0.0.0.0\n", 2, "address needs"},
        BadFleet{"address broadcast", "[device]\naddress = 255.255.255.255\n", 2, "address needs"},
        BadFleet{"host name as address", "[device]\naddress = localhost\n", 2, "address needs"},
        BadFleet{"unknown program", DEVICE "program = broken\n", 5,
                 "needs one of: unknown, defective, patched"},
        BadFleet{"unknown measurement", DEVICE "measurement = on\n", 5, "needs one of: stopped, running"},
        BadFleet{"flag not yes or no", DEVICE "answer_drop = true\n", 5, "needs yes or no"},
        BadFleet{"delay not a number", DEVICE "answer_delay_ms = soon\n", 5, "needs a number"},
        BadFleet{"name used twice", DEVICE "[device]\nname = a\ntype = 1\naddress = 127.0.0.3\n", 5,
                 "name a is used twice"},
        BadFleet{"address used twice", DEVICE "[device]\nname = B\ntype = 1\naddress = 127.0.0.2\n", 5,
                 "address 127.0.0.2 is used twice"},
        BadFleet{"unknown stream mode", DEVICE "stream_mode = push\n", 5, "needs one of: pushed, polled"},
        BadFleet{"more channels than a device has", DEVICE "stream_channels = 551\n", 5,
                 "stream_channels needs a number from 0 to 550"},
        BadFleet{"block without samples", DEVICE "stream_samples = 0\n", 5,
                 "stream_samples needs a number from 1 to 1048576"},
        BadFleet{"block above its cap", DEVICE "stream_samples = 1048577\n", 5, "stream_samples needs"},
        BadFleet{"flags above 16 bits", DEVICE "stream_flags = 0x10000\n", 5,
                 "stream_flags needs a number from 0 to 65535"},
        BadFleet{"flags of bad hex", DEVICE "stream_flags = 0x\n", 5, "stream_flags needs"},
        BadFleet{"hex where it is not taken", DEVICE "stream_rate = 0x10\n", 5, "stream_rate needs"},
        BadFleet{"negative frame count", DEVICE "stream_frames = -1\n", 5, "stream_frames needs"},
        BadFleet{"trailers not yes or no", DEVICE "stream_trailers = 1\n", 5, "needs yes or no"},
        BadFleet{"data port 0", DEVICE "stream_port = 0\n", 5, "stream_port needs a number from 1 to 65535"},
        BadFleet{"adapter beyond the LANA numbers", DEVICE "netbios_lana = 254\n", 5,
                 "netbios_lana needs a number from 0 to 253"},
        BadFleet{"netbios not yes or no", DEVICE "netbios = on\n", 5, "netbios needs yes or no"},
        BadFleet{"request code above 16 bits", DEVICE "netbios_late_code = 0x10000\n", 5,
                 "netbios_late_code needs a request code"},
        BadFleet{"negative request code", DEVICE "netbios_silent_code = -1\n", 5, "netbios_silent_code needs"},
        BadFleet{"hang-up count not a number", DEVICE "netbios_hangup_after = some\n", 5,
                 "netbios_hangup_after needs a number"},
        BadFleet{"empty file", "# nothing\n\n", 0, "no [device] section"}),
    [](const testing::TestParamInfo<BadFleet>& param_info) {
        // Test names may hold only letters, digits and underscores, so "name too long" becomes
        // "name_too_long".
        std::string name = param_info.param.what;
        for (char& c : name) {
            // The cast to unsigned char keeps std::isalnum defined for bytes above 127.
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

TEST(DevsimFleet, ErrorTextCarriesTheLineNumber) {
    // The "line N: " prefix appears only when the line is nonzero.
    EXPECT_EQ((FleetError{12, "unknown key 'x'"}.text()), "line 12: unknown key 'x'");
    EXPECT_EQ((FleetError{0, "cannot open f"}.text()), "cannot open f");
}

TEST(DevsimFleet, MissingFileIsReportedWithoutLine) {
    FleetError error;
    // A file that cannot be opened is not tied to any line, so line stays 0.
    EXPECT_FALSE(load_fleet("/nonexistent/fleet", error));
    EXPECT_EQ(error.line, 0);
    EXPECT_NE(error.message.find("cannot open"), std::string::npos);
}

}  // namespace
}  // namespace kvt::devsim
