// The dispatch table of the simulated devices: TCP command handlers by
// command code and datagram handlers by message type. The same table serves
// every device of a simulator; handlers get the device they act for.
//
// A TCP request whose command has no handler ends the connection (a real
// device that does not know a command cannot tell how many bytes belong to
// it, so it cannot go on reading the stream). A datagram without a handler,
// or without the 0x23 0x14 header, is ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "kvt/devsim/request.h"

namespace kvt::devsim {

class Device;

// What a command handler wants after its request.
enum class Next { serve, close };

using CommandHandler = std::function<Next(Device& device, Request& request)>;

inline constexpr size_t kAdminHeaderSize = 4;

struct Datagram {
    std::span<const uint8_t> bytes;  // the whole datagram, header included
    uint16_t message_type = 0;
    uint32_t sender_net = 0;  // network byte order
    uint16_t sender_port = 0;
    bool broadcast = false;  // arrived on the broadcast listener, not the device's own address
};

// Where a datagram handler sends; the device's datagram faults are applied there.
class DatagramOut {
  public:
    virtual ~DatagramOut() = default;
    virtual void reply(std::span<const uint8_t> bytes) = 0;  // to the sender
    virtual void send_to(uint32_t address_net, uint16_t port, std::span<const uint8_t> bytes) = 0;
};

using DatagramHandler = std::function<void(Device& device, const Datagram& datagram, DatagramOut& out)>;

// A request on a NetBIOS session: one message of four little-endian 16-bit
// words (the request code and three parameters), then its data.
inline constexpr size_t kNetbiosFrameSize = 8;
struct NetbiosRequest {
    uint16_t code = 0;
    uint16_t param1 = 0;  // usually the low half of a word address
    uint16_t param2 = 0;  // usually the high half
    uint16_t param3 = 0;  // usually a count
    std::span<const uint8_t> data;
    uint32_t address() const { return static_cast<uint32_t>(param1) | static_cast<uint32_t>(param2) << 16; }
};

// Where a NetBIOS request handler sends its answer: each send is one message
// on the session (the device's answer faults are applied there).
class NetbiosReply {
  public:
    virtual ~NetbiosReply() = default;
    // False once the session is to end.
    virtual bool send(std::span<const uint8_t> message) = 0;
};

using NetbiosHandler = std::function<Next(Device& device, const NetbiosRequest& request, NetbiosReply& reply)>;

// The message type of a datagram that starts with 0x23 0x14, else nothing.
std::optional<uint16_t> admin_message_type(std::span<const uint8_t> bytes);

class Dispatcher {
  public:
    // A later handler for the same code replaces the earlier one.
    void on_command(uint16_t command, CommandHandler handler);
    // A handler `serve(device, request, state)` with state that several
    // handlers share (what the simulated devices keep for tests).
    template <class State, class Serve>
    void on_command(uint16_t command, std::shared_ptr<State> state, Serve serve) {
        on_command(command, [state = std::move(state), serve](Device& device, Request& request) {
            return serve(device, request, *state);
        });
    }
    void on_datagram(uint16_t message_type, DatagramHandler handler);
    // Requests on the NetBIOS sessions of devices in NetBIOS mode.
    void on_netbios(uint16_t code, NetbiosHandler handler);

    const CommandHandler* command(uint16_t code) const;
    const DatagramHandler* datagram(uint16_t message_type) const;
    const NetbiosHandler* netbios(uint16_t code) const;

    // Serves one connection until the peer closes, a handler asks to close, an
    // answer breaks the connection, or a request cannot be served. `log` gets
    // a line for every abnormal end.
    void serve_connection(Device& device, ByteStream& stream, Pause& pause,
                          const std::function<void(std::string_view)>& log) const;

    // Hands a datagram to its handler; false when it is ignored.
    bool handle_datagram(Device& device, Datagram datagram, DatagramOut& out) const;

  private:
    std::map<uint16_t, CommandHandler> commands_;
    std::map<uint16_t, DatagramHandler> datagrams_;
    std::map<uint16_t, NetbiosHandler> netbios_;
};

}  // namespace kvt::devsim
