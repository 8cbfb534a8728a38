/*
 * Serves XML-RPC calls on a device connection and keeps per-device state for tests.
 * add_xmlrpc_service registers serve_xmlrpc under kXmlRpcCommand. serve_xmlrpc reads one
 * HTTP-style request, extracts the method and first parameter, and asks answer for the reply.
 * answer takes the next scripted answer if there is one, or else builds one with method_answer,
 * and records the call. Every public method locks mutex_, so a test thread can script and inspect
 * while connection threads serve.
 */
#include "xmlrpc_service.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <thread>

#include "kvt/devsim/device.h"
#include "kvt/devsim/request.h"

namespace kvt::devsim {
namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The Content-length of a request header (name in any letter case); nothing
// when missing or not a number within the body limit.
std::optional<size_t> content_length(std::string_view header) {
    // Only the first match in the folded copy counts, even if a later field repeats the name.
    std::string folded(header);
    std::transform(folded.begin(), folded.end(), folded.begin(), lower);
    const size_t field = folded.find("content-length:");
    if (field == std::string::npos) return std::nullopt;
    // 15 is the length of "content-length:". Only spaces are skipped, so "Content-Length:  42"
    // gives 42, while a tab before the digits gives nothing.
    size_t p = field + 15;
    while (p < folded.size() && folded[p] == ' ') ++p;
    size_t value = 0;
    bool digits = false;
    for (; p < folded.size() && folded[p] >= '0' && folded[p] <= '9'; ++p) {
        value = value * 10 + static_cast<size_t>(folded[p] - '0');
        digits = true;
        // Checked after each digit, so a long run of digits is refused as soon as it passes the
        // limit.
        if (value > kMaxRequestBody) return std::nullopt;
    }
    return digits ? std::optional<size_t>(value) : std::nullopt;
}

// Reads the HTTP-style header byte by byte up to its blank line (a device
// reads no further than its request), then the body.
std::optional<XmlRpcCall> read_call(Request& request) {
    XmlRpcCall call;
    uint8_t byte = 0;
    while (!call.header.ends_with(kHeaderEnd)) {
        // The size check comes first; a header with no blank line within kMaxRequestHeader bytes,
        // or a failed read, ends the connection.
        if (call.header.size() >= kMaxRequestHeader || !request.read_data({&byte, 1})) return std::nullopt;
        call.header += static_cast<char>(byte);
    }
    const std::optional<size_t> length = content_length(call.header);
    if (!length) return std::nullopt;
    call.body.resize(*length);
    if (!request.read_data({reinterpret_cast<uint8_t*>(call.body.data()), call.body.size()})) return std::nullopt;
    return call;
}

// The method name and first parameter of a method call body.
void read_method(XmlRpcCall& call) {
    const std::string_view body = call.body;
    const size_t name = body.find("<methodName>");
    const size_t name_end = body.find("</methodName>");
    if (name == std::string_view::npos || name_end == std::string_view::npos || name_end < name) return;
    // 12 is the length of "<methodName>".
    call.method = std::string(body.substr(name + 12, name_end - name - 12));
    // The parameter is searched for only after the method name; without one, params stays unset.
    const size_t param = body.find("<param>", name_end);
    if (param == std::string_view::npos) return;
    // 7 is the length of "<param>".
    size_t offset = param + 7;
    call.params.readText(body, offset);
}

Next serve_xmlrpc(Device& device, Request& request, XmlRpcService& service) {
    std::optional<XmlRpcCall> call = read_call(request);
    // An unreadable request closes the connection without any answer.
    if (!call) return Next::close;
    read_method(*call);
    const RawAnswer answer = service.answer(device, std::move(*call));
    for (size_t i = 0; i < answer.pieces.size(); ++i) {
        // A device that sends its answer in pieces: the pause is the device's
        // own behaviour, not a wait of the test.
        if (i > 0 && answer.pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.pause_ms));
        const std::string& piece = answer.pieces[i];
        if (!request.answer().write({reinterpret_cast<const uint8_t*>(piece.data()), piece.size()}))
            return Next::close;
    }
    return Next::serve;
}

}  // namespace

std::string http_answer(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nServer: kvt-devsim\r\nContent-Type: text/xml\r\nContent-length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

void XmlRpcService::script(const Device& device, RawAnswer answer) {
    std::lock_guard lock(mutex_);
    devices_[&device].scripted.push_back(std::move(answer));
}

std::vector<XmlRpcCall> XmlRpcService::calls(const Device& device) const {
    std::lock_guard lock(mutex_);
    const auto found = devices_.find(&device);
    return found == devices_.end() ? std::vector<XmlRpcCall>{} : found->second.calls;
}

void XmlRpcService::clear(const Device& device) {
    std::lock_guard lock(mutex_);
    // Erases the device's scripted answers, recorded calls and open challenges together.
    devices_.erase(&device);
}

RawAnswer XmlRpcService::answer(const Device& device, XmlRpcCall call) {
    std::lock_guard lock(mutex_);
    PerDevice& state = devices_[&device];
    RawAnswer answer;
    // Scripted answers are used first in, first out, and bypass method_answer, so they leave the
    // challenge state untouched; the call is recorded either way.
    if (!state.scripted.empty()) {
        answer = std::move(state.scripted.front());
        state.scripted.pop_front();
    } else {
        answer.pieces.push_back(http_answer(method_answer(device, call, state)));
    }
    state.calls.push_back(std::move(call));
    return answer;
}

std::shared_ptr<XmlRpcService> add_xmlrpc_service(Dispatcher& dispatcher) {
    auto service = std::make_shared<XmlRpcService>();
    dispatcher.on_command(kXmlRpcCommand, service, serve_xmlrpc);
    return service;
}

}  // namespace kvt::devsim
