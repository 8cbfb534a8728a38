// The interface parameter exchange: request type 22, answer type 23, and the
// parameter payloads they carry.
//
// Request, 25 + payload bytes (at most 512): 4 sequence (u16), 6 device name
// (17), 23 payload length (u16, at most 487), 25 payload. Answer, at least 33
// bytes (read up to 512): 4 sequence, 6 PC address, 10 device name (17),
// 27 result (i32), 31 payload length (u16), 33 payload.
//
// Request payload: u16 operation (1 read global parameters, 2 write them,
// 3 read the parameters of one interface, 4 write them); for 3 and 4 the
// interface index (u16); for 3 the continuation marker (u32, 0 at first);
// then items. Answer payload: items only. Item: u32 identifier, u16 value
// length, the value (texts with their zero byte, numbers as u32). An answer
// item with identifier 1 and at most 4 bytes is the continuation marker: not
// 0 means that the interface has more parameters, asked for with it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "admin/admin_wire.h"

namespace kltcp::admin {

inline constexpr std::size_t MaxParamPayload = 487;
inline constexpr std::size_t ParamAnswerReadLimit = 512;

enum class ParamOperation : std::uint16_t {
    ReadGlobal = 1,
    WriteGlobal = 2,
    ReadInterface = 3,
    WriteInterface = 4
};

// A request payload, built item by item.
class ParamPayload {
  public:
    static ParamPayload readGlobal();
    static ParamPayload writeGlobal();
    static ParamPayload readInterface(std::uint16_t index, std::uint32_t marker);
    static ParamPayload writeInterface(std::uint16_t index);

    // The value with its zero byte.
    ParamPayload& text(std::uint32_t id, std::string_view value);
    ParamPayload& number(std::uint32_t id, std::uint32_t value);
    const Bytes& bytes() const { return bytes_; }

  private:
    explicit ParamPayload(ParamOperation operation);
    void u16(std::uint16_t value);
    void u32(std::uint32_t value);
    Bytes bytes_;
};

struct ParamItem {
    std::uint32_t id = 0;
    std::span<const std::uint8_t> value;
};

// The items of an answer payload; nothing when an item runs past its end.
std::optional<std::vector<ParamItem>> parseParamItems(std::span<const std::uint8_t> payload);
// A little-endian number of at most 4 bytes (the continuation marker, number values).
std::uint32_t littleEndianValue(std::span<const std::uint8_t> value);

// The request datagram; the payload has at most 487 bytes.
Bytes paramRequest(std::uint16_t sequence, std::string_view device, std::span<const std::uint8_t> payload);

struct ParamAnswer {
    std::int32_t result = 0;
    std::span<const std::uint8_t> payload;
};

// The answer in `datagram` when it has type 23, at least 33 bytes, the
// sequence number, one of the PC's addresses, the device's name (compared
// without regard to case after cutting at the first blank) and a payload
// length within what was read (at most 512 bytes); nothing otherwise.
std::optional<ParamAnswer> parseParamAnswer(std::span<const std::uint8_t> datagram, std::uint16_t sequence,
                                            std::string_view device, const PcAddressTest& isPcAddress);

}  // namespace kltcp::admin
