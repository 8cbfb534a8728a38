/*
 * Routes device traffic to the handlers registered for it: stream requests by the command code in
 * their header, datagrams by their admin message type, and NetBIOS requests by code. Registering a
 * handler for a key that already has one replaces it. Lookups return a pointer to the stored
 * handler, or null when none is registered. serve_connection reads one request after another on a
 * stream and hands each to its command handler. It stops when the stream ends or breaks, the
 * command is unknown, the handler asks to close, or the answer could not be written. A handler
 * that throws is logged and ends the connection.
 */
#include <exception>
#include <string>

#include "kvt/devsim/device.h"
#include "kvt/devsim/dispatch.h"

namespace kvt::devsim {

std::optional<uint16_t> admin_message_type(std::span<const uint8_t> bytes) {
    // A datagram counts only when it is at least kAdminHeaderSize long and starts with the bytes
    // 0x23 0x14. The type is the little-endian u16 in bytes 2 and 3, so 23 14 05 01 gives 0x0105.
    if (bytes.size() < kAdminHeaderSize || bytes[0] != 0x23 || bytes[1] != 0x14) return std::nullopt;
    return static_cast<uint16_t>(bytes[2] | (bytes[3] << 8));
}

void Dispatcher::on_command(uint16_t command, CommandHandler handler) {
    // Assigning by key overwrites any earlier handler for the same command.
    commands_[command] = std::move(handler);
}

void Dispatcher::on_datagram(uint16_t message_type, DatagramHandler handler) {
    datagrams_[message_type] = std::move(handler);
}

void Dispatcher::on_netbios(uint16_t code, NetbiosHandler handler) {
    netbios_[code] = std::move(handler);
}

const NetbiosHandler* Dispatcher::netbios(uint16_t code) const {
    const auto found = netbios_.find(code);
    return found == netbios_.end() ? nullptr : &found->second;
}

const CommandHandler* Dispatcher::command(uint16_t code) const {
    const auto found = commands_.find(code);
    return found == commands_.end() ? nullptr : &found->second;
}

const DatagramHandler* Dispatcher::datagram(uint16_t message_type) const {
    const auto found = datagrams_.find(message_type);
    return found == datagrams_.end() ? nullptr : &found->second;
}

void Dispatcher::serve_connection(Device& device, ByteStream& stream, Pause& pause,
                                  const std::function<void(std::string_view)>& log) const {
    const auto note = [&](const std::string& what) {
        if (log) log(device.name() + ": " + what);
    };
    std::vector<uint8_t> header;
    for (;;) {
        const HeaderRead read = read_request_header(stream, header);
        if (read == HeaderRead::end_of_stream) return;
        if (read == HeaderRead::broken) {
            note("connection closed inside a request header");
            return;
        }
        // The command code is the u16 in the first two header bytes, low byte first; for example,
        // 00 10 gives 4096.
        const uint16_t code = static_cast<uint16_t>(header[0] | (header[1] << 8));
        const CommandHandler* handler = command(code);
        // An unregistered command ends the connection instead of skipping the request.
        if (!handler) {
            note("unknown command " + std::to_string(code) + ", connection closed");
            return;
        }
        AnswerWriter answer(stream, device.faults().get(), pause);
        Request request(std::move(header), stream, answer, &device.requests());
        // Starting at close means a handler that throws also ends the connection.
        Next next = Next::close;
        try {
            next = (*handler)(device, request);
        } catch (const std::exception& error) {
            note("command " + std::to_string(code) + " failed: " + error.what());
        } catch (...) {
            note("command " + std::to_string(code) + " failed");
        }
        // A broken answer ends the loop even when the handler asked to keep serving.
        if (next == Next::close || answer.broken()) return;
    }
}

bool Dispatcher::handle_datagram(Device& device, Datagram datagram, DatagramOut& out) const {
    const auto type = admin_message_type(datagram.bytes);
    if (!type) return false;
    const DatagramHandler* handler = this->datagram(*type);
    if (!handler) return false;
    // The type is stored before the call so the handler sees the parsed value.
    datagram.message_type = *type;
    try {
        (*handler)(device, datagram, out);
    } catch (...) {
        return false;  // a failing handler answers nothing, like a lost datagram
    }
    return true;
}

}  // namespace kvt::devsim
