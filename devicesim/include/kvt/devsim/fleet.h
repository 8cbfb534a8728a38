// The fleet file: which devices a simulator serves and how each one starts.
// The format is described in devicesim/README.md.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvt/devsim/faults.h"

namespace kvt::devsim {

inline constexpr size_t kMaxNameLength = 16;
inline constexpr size_t kMaxLongNameLength = 32;
inline constexpr size_t kMaxFirmwareTextLength = 39;
inline constexpr size_t kMaxFamilyLength = 35;
inline constexpr size_t kMaxPasswordLength = 64;

// What the device's flash program image holds (seeds the flash model).
enum class FlashProgram { unknown, defective, patched };
// Whether a measurement runs when the simulator starts (seeds the state word).
enum class Measurement { stopped, running };
// Administration: whether the device supports a PPP link beside its LAN, and
// whether that link is the active one.
enum class PppLink { none, supported, active };

// How the device streams channel data on its data connection (channel_data.h):
// what it starts with; tests change the settings while it runs.
enum class StreamMode : uint32_t { polled = 0, pushed = 1 };  // the mode word of 54 and 72
inline constexpr uint32_t kMaxStreamSamples = 1u << 20;       // samples of one block, at most
struct StreamConfig {
    StreamMode mode = StreamMode::pushed;
    uint16_t channels = 0;             // analog channels 0..N-1 stream; 0: every one registered
    uint32_t samples_per_block = 256;  // 1..kMaxStreamSamples
    uint32_t frames_per_second = 0;    // pushed mode; 0: as fast as the connection takes them
    uint64_t frame_limit = 0;          // pushed mode: frames to send in all; 0: no limit
    uint16_t block_flags = 0;          // flags of every channel block
    bool trailers = false;             // every channel block with a trailer
    uint32_t events_every = 0;         // an event list in every Nth frame; 0: none
    uint32_t finish_after_blocks = 0;  // polled mode: a channel's Nth block reports it finished
    std::optional<uint16_t> data_port;  // none: the device's port + 1
    bool operator==(const StreamConfig&) const = default;
};

struct DeviceConfig {
    std::string name;       // 1..16 of [A-Za-z0-9_.-], starting with a letter or digit
    std::string long_name;  // at most 32 characters; the name when not given
    uint16_t type = 0;      // device type, e.g. 23, 24, 25
    uint16_t interface_type = 6;
    uint32_t address_net = 0;  // IPv4, network byte order
    std::string firmware;      // firmware version text, at most 39 characters
    uint32_t build = 0;        // software version (build code)
    std::string connected_pc;  // name of the PC the device is in use by; empty: free
    FlashProgram program = FlashProgram::unknown;
    Measurement measurement = Measurement::stopped;
    FaultKnobs faults;
    // Discovery: the name given in search, status and administrative answers
    // (empty: the name; devices announcing one name share it on the network),
    // a second name under which the device also answers searches from its
    // address, and the further values of its status and administrative records.
    std::string announce_name;
    std::string announce_also;
    bool attach = false;  // expects the attach sequence for its data connection
    uint16_t year = 0;
    uint32_t serial = 0;
    std::string family;               // at most 35 characters
    bool parameter_exchange = false;  // uses the interface parameter exchange
    PppLink ppp = PppLink::none;      // administration: PPP support and the active link
    // Log-in: a device with a password demands the challenge-response log-in
    // before it accepts a connection type.
    std::string password;  // at most kMaxPasswordLength characters; empty: no log-in
    // The device model (device_model.h): the program and the behaviour the fix
    // tool meets.
    bool pattern_split = false;                  // the defect runs across a block boundary in flash
    std::optional<FlashProgram> loaded_program;  // the loaded program; none: as `program`
    bool card = true;                            // a card is in "/mnt/pcmcia"
    bool disk_space = true;                      // room for a selfstart measurement
    bool selfstart = true;                       // a selfstart configuration exists
    bool response = true;                        // the reconfiguration command is answered
    int32_t selfstart_result = 0;                // the "Result" of that answer
    bool restart_stuck = false;                  // after a restart the state word never returns to 0
    bool erase_stuck = false;                    // the program sector stays busy after an erase
    // Status record values of the device descriptions: the two device words
    // (offsets 44 and 50), the run state (offset 96), whether the long name is
    // in the record (offset 104), and a family text field as erased flash
    // leaves it (first byte 0xFF).
    uint32_t status_word32 = 0;
    uint16_t status_word16 = 0;
    uint16_t run_state = 0;
    bool status_long_name = true;
    bool family_erased = false;
    // XML-RPC: "RequestChallenge" demands a new challenge whatever it gets.
    bool xmlrpc_challenge_forever = false;
    StreamConfig stream;
    // NetBIOS mode (netbios_mode.h): the device also registers its name on
    // the NetBIOS adapter `netbios_lana`, joins the device group and serves
    // sessions and datagrams there; its NetBIOS flash holds `flash_version`
    // as the firmware version word.
    bool netbios = false;
    uint8_t netbios_lana = 0;
    uint16_t flash_version = 0;
    int line = 0;  // line of the [device] header in the fleet file
};

struct Fleet {
    std::vector<DeviceConfig> devices;
};

struct FleetError {
    int line = 0;  // 0: concerns the whole file
    std::string message;
    // "line N: message", or the message alone for line 0.
    std::string text() const;
};

std::optional<Fleet> parse_fleet(std::string_view text, FleetError& error);
// Reads and parses a file; I/O failures are reported with line 0.
std::optional<Fleet> load_fleet(const std::filesystem::path& file, FleetError& error);

}  // namespace kvt::devsim
