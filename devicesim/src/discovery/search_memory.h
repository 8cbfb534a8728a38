// Which search answers a PC has confirmed. A device keeps answering the
// passes of one search until the PC confirms its answer; after that it stays
// silent for that search. Each PC is told apart by the address and port its
// requests come from, so two PCs (or two programs) searching with the same
// sequence number do not confirm for each other.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

namespace kvt::devsim {
class Device;
}

namespace kvt::devsim::discovery {

class SearchMemory {
  public:
    struct Pc {
        uint32_t address_net = 0;
        uint16_t port = 0;
        auto operator<=>(const Pc&) const = default;
    };

    // True when `pc` confirmed the answer `name` of `device` to search `sequence`.
    bool confirmed(const Device& device, Pc pc, uint16_t sequence, const std::string& name) const;
    void confirm(const Device& device, Pc pc, uint16_t sequence, const std::string& name);

  private:
    struct Search {
        uint16_t sequence = 0;
        std::set<std::string> names;
    };

    mutable std::mutex mutex_;
    std::map<std::tuple<const Device*, Pc>, Search> searches_;  // the latest search of each PC
};

}  // namespace kvt::devsim::discovery
