// The simulator's calls of the platform's NetBIOS entry point: names, a
// command waited for until it ends or the simulator stops, datagrams and
// session messages.
#pragma once

#include <kvt/netbios.h>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace kvt::devsim::netbios {

using Name = std::array<uint8_t, NCBNAMSZ>;

// A name blank-padded to 16 bytes (longer text is cut).
Name padded_name(std::string_view text);

// Runs `ncb` asynchronously and waits for its end. When `give_up` turns true
// first, the command is cancelled (and waited for). `posted`, when given, is
// called once the command waits. Returns its return code.
uint8_t run_until(NCB& ncb, const std::function<bool()>& give_up, const std::function<void()>& posted = {});

uint8_t add_name(uint8_t lana, const Name& name, bool group, uint8_t& number);
uint8_t delete_name(uint8_t lana, const Name& name);
uint8_t send_datagram(uint8_t lana, uint8_t number, const Name& to, std::span<const uint8_t> data);
uint8_t send_message(uint8_t lana, uint8_t lsn, std::span<const uint8_t> data, const std::function<bool()>& give_up);
uint8_t hang_up(uint8_t lana, uint8_t lsn);

}  // namespace kvt::devsim::netbios
