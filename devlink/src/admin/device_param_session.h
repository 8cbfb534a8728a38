// The PC's copy of the parameters of one device that uses the interface
// parameter exchange: bound to a registration and a device name, loaded from
// the device, changed locally within the limits of the parameter table, and
// committed with the items each interface type takes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "admin/param_exchange.h"
#include "admin/param_table.h"

namespace kltcp::admin {

class DeviceParamSession {
  public:
    static constexpr RegistrationHandle Unbound = 0xFFFFFFFFu;
    // Pieces of one interface's answer before a load gives up on a device
    // that keeps announcing more.
    static constexpr int MaxPiecesPerInterface = 64;

    explicit DeviceParamSession(ParamTransport& transport) : transport_(transport) {}

    // Forgets everything and addresses device `device` (at most 16 characters) through `registration`.
    void bind(RegistrationHandle registration, std::string_view device);

    // Reads the global parameters, then every interface's, in pieces as the
    // device announces them. 0; the device's first non-zero result; a failure
    // of a transaction; KLTCP_ERR_BADREPLY for an answer that is not a list
    // of items, an item beyond its limit, a continuation item above 4 bytes,
    // or more than MaxPiecesPerInterface pieces. Unknown identifiers are skipped.
    std::int32_t load();
    // Writes the changed global parameters (the long name) and every changed
    // interface; the first non-zero result or failure is returned at once.
    std::int32_t commit();

    // Local changes: KLTCP_ERR_ARG for an unknown or read-only identifier, a
    // value of the other kind or beyond the limit, or an interface index not
    // below the number of interfaces (the index is ignored for global ones).
    std::int32_t setText(std::uint32_t id, std::size_t index, std::string_view text);
    std::int32_t setNumber(std::uint32_t id, std::size_t index, std::uint32_t value);
    // KLTCP_ERR_ARG as above; KLTCP_ERR_BUFSIZE when the text and its zero byte do not fit.
    std::int32_t readText(std::uint32_t id, std::size_t index, std::span<char> buffer) const;
    std::int32_t readNumber(std::uint32_t id, std::size_t index, std::uint32_t& value) const;

    RegistrationHandle registration() const { return registration_; }
    const std::string& device() const { return device_; }
    std::uint16_t sequence() const { return sequence_; }
    bool loaded() const { return loaded_; }
    std::size_t interfaces() const { return interfaces_; }

  private:
    struct Value {
        std::string text;
        std::uint32_t number = 0;
    };
    struct Values {
        std::map<std::uint32_t, Value> byId;
        bool changed = false;
    };

    // One transaction with the next sequence number.
    std::int32_t transact(const ParamPayload& payload, Bytes& answer);
    // Stores the items of an answer for interface `index` (global ones
    // globally); `marker` gets the continuation marker, 0 when there is none.
    std::int32_t storeAnswer(std::span<const std::uint8_t> payload, std::size_t index, std::uint32_t& marker);
    std::int32_t loadInterface(std::size_t index);
    std::int32_t commitInterface(std::size_t index);
    // The values a local change or read of `spec` at `index` concerns, or nullptr.
    Values* valuesFor(const ParamSpec& spec, std::size_t index);
    const Values* valuesFor(const ParamSpec& spec, std::size_t index) const;
    const Value* find(std::uint32_t id, std::size_t index, ParamKind kind) const;
    std::string textOf(std::size_t index, std::uint32_t id) const;
    std::uint32_t numberOf(std::size_t index, std::uint32_t id) const;

    ParamTransport& transport_;
    RegistrationHandle registration_ = Unbound;
    std::string device_;
    std::uint16_t sequence_ = 0;
    bool loaded_ = false;
    std::size_t interfaces_ = 0;
    Values global_;
    std::array<Values, MaxInterfaces> interface_;
};

}  // namespace kltcp::admin
