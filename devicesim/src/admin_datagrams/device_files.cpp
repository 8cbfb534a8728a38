/*
 * Creates, reads, writes and removes the files behind a device's administration state, each path
 * resolved through the device's file store, and parses network files from them.
 * create_default_files writes defaults only for files that are missing: the parameter file alone
 * for devices with parameter_exchange, otherwise the ethernet, PPP, pctcp and script files.
 * configured_address_net reads the configured IP address back from whichever file applies, falling
 * back to the device's own address. Failures come back as nullopt, false or an empty file, since
 * the error_code overloads are used.
 */
#include "device_files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kvt/devsim/device.h"
#include "kvt/devsim/ipv4.h"

namespace kvt::devsim::admin {
namespace {

namespace fs = std::filesystem;

// Only the ip-address line varies, taken from the device's current address; mask, broadcast and
// the other sections are fixed text.
std::string ethernet_defaults(const Device& device) {
    return "[ifcust 0]\n"
           "ip-address = " +
           format_ipv4(device.address_net()) +
           "\n"
           "subnet-mask = 255.0.0.0\n"
           "broadcast-address = 127.255.255.255\n"
           "[general]\n"
           "domain = \n"
           "[bootp]\n"
           "class-id = \n"
           "client-id = \n"
           "time-out = 5\n"
           "[kernel]\n"
           "ack-push-bit = off\n"
           "router-discovery = off\n"
           "arp-timeout = 60\n"
           "dns-timeout = 10\n"
           "keepalive-timeout = 7200\n";
}

constexpr std::string_view kPppDefaults =
    "[serial ppp0]\n"
    "baud = 57600\n"
    "hardware-flow-control = on\n"
    "software-flow-control = off\n"
    "[addresses]\n"
    "domain-name-server = \n"
    "[general]\n"
    "domain = \n"
    "[comscrpt ppp0]\n"
    "local-ip-address = \n"
    "remote-ip-address = \n"
    "password = \n"
    "identity = \n";

// Key 260 is 2 and interface 1 is added only when the device has a PPP link of any kind; key 516
// of interface 0 holds the device address, the entry configured_address_net reads back.
std::string parameter_defaults(const Device& device) {
    const bool ppp = device.config().ppp != PppLink::none;
    std::string text =
        "[global]\n"
        "258 = \n"
        "260 = " +
        std::string(ppp ? "2" : "1") +
        "\n"
        "[interface 0]\n"
        "513 = eth0\n"
        "514 = LAN\n"
        "515 = 1\n"
        "516 = " +
        format_ipv4(device.address_net()) +
        "\n"
        "517 = 255.0.0.0\n"
        "519 = 0\n"
        "520 = \n"
        "521 = \n"
        "522 = \n"
        "523 = \n";
    if (ppp) {
        text +=
            "[interface 1]\n"
            "513 = ppp0\n"
            "514 = PPP\n"
            "515 = 0\n";
    }
    return text;
}

// A path the file store does not resolve creates nothing, and an existing file is left as it is,
// so changes written earlier survive.
void create_if_missing(const Device& device, std::string_view path, std::string_view contents) {
    const auto file = device.files().resolve(path);
    std::error_code failed;
    if (file && !fs::exists(*file, failed)) write_device_file(device, path, contents);
}

}  // namespace

// The return makes parameter-exchange devices skip every file below.
void create_default_files(const Device& device) {
    if (device.config().parameter_exchange) {
        create_if_missing(device, kParameterFile, parameter_defaults(device));
        return;
    }
    const PppLink ppp = device.config().ppp;
    create_if_missing(device, kEthernetFile, ethernet_defaults(device));
    create_if_missing(device, "\\pctcp.ppp", kPppDefaults);
    create_if_missing(device, "\\pctcp.ini",
                      ppp == PppLink::active ? "[ifcust 0]\nvj-compression = on\n" : "[ifcust 0]\n");
    create_if_missing(device, "\\open.scr", "send ATZ\\r\nwait OK\n");
    create_if_missing(device, "\\hangup.scr", "send +++\nsend ATH\\r\n");
    // support.ppp exists only on PPP devices, and pctcp.ini turns on vj-compression only for an
    // active link.
    if (ppp != PppLink::none) create_if_missing(device, "\\support.ppp", "1");
}

// Read in binary mode so bytes come back unchanged; nullopt for an unresolved path, anything but a
// regular file, or a file that will not open.
std::optional<std::string> read_device_file(const Device& device, std::string_view path) {
    const auto file = device.files().resolve(path);
    std::error_code failed;
    if (!file || !fs::is_regular_file(*file, failed)) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// Truncates an existing file and refuses a directory; the result is the stream state after the
// write, false when the file could not be opened or written.
bool write_device_file(const Device& device, std::string_view path, std::string_view contents) {
    const auto file = device.files().resolve(path);
    std::error_code failed;
    if (!file || fs::is_directory(*file, failed)) return false;
    std::ofstream out(*file, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    return static_cast<bool>(out);
}

// Only a regular file is removed; a missing file or a directory gives false.
bool remove_device_file(const Device& device, std::string_view path) {
    const auto file = device.files().resolve(path);
    std::error_code failed;
    return file && fs::is_regular_file(*file, failed) && fs::remove(*file, failed);
}

// A missing or unreadable file parses as empty text, so callers get an empty NetworkFile instead
// of an error.
NetworkFile load_network_file(const Device& device, std::string_view path) {
    return NetworkFile::parse(read_device_file(device, path).value_or(""));
}

uint32_t configured_address_net(const Device& device) {
    const bool parameters = device.config().parameter_exchange;
    const NetworkFile file = load_network_file(device, parameters ? kParameterFile : kEthernetFile);
    const EntryPath where =
        parameters ? EntryPath{"interface", "0", "516"} : EntryPath{"ifcust", "0", "ip-address"};
    const auto configured = file.get(where);
    return configured ? parse_ipv4(*configured).value_or(device.address_net()) : device.address_net();
}

}  // namespace kvt::devsim::admin
