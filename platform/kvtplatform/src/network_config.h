// Readers of the system's network configuration texts: the resolver file
// (/etc/resolv.conf) and the kernel's IPv4 routing table (/proc/net/route).
// Pure text handling, so that tests can feed them their own files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvt::platform {

struct ResolverConfig {
    std::vector<uint32_t> name_servers_net;  // IPv4 "nameserver" entries, in order
    std::string domain;                      // "domain", else the first "search" entry
};

ResolverConfig parse_resolver_config(std::string_view text);

struct DefaultRoute {
    std::string interface_name;
    uint32_t gateway_net;
};

// The default routes (destination and mask 0.0.0.0, with a gateway), in order.
std::vector<DefaultRoute> parse_default_routes(std::string_view text);

// Strict dotted-decimal IPv4 text (four parts 0-255) in network order.
bool parse_dotted(std::string_view text, uint32_t* address_net);

// Dotted-decimal text of an address in network order.
std::string dotted(uint32_t address_net);

// The whole content of a small system file; empty when it cannot be read.
std::string read_text_file(const char* path);

}  // namespace kvt::platform
