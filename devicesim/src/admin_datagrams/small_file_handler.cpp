// Small files (12, answered by 13): 4 device name, 21 mode (5 write the
// content, 6 read, 7 delete), 23 device path (64 bytes), 87 content up to its
// zero byte. Answer: 4 PC address, 8 result, 10 the file's text with a zero
// byte (at most 349 characters), at least 74 bytes.
#include <algorithm>
#include <optional>
#include <string>

#include "../discovery/discovery_wire.h"
#include "admin_answer.h"
#include "admin_handlers.h"
#include "device_files.h"
#include "kvt/devsim/device.h"

namespace kvt::devsim::admin {
namespace {

using discovery::get_text;
using discovery::get_u16;
using discovery::put_u16;

constexpr uint16_t kAnswerType = 13;
constexpr size_t kLeastRequest = 88;
constexpr size_t kPathField = 64;
constexpr size_t kContentAt = 87;
constexpr size_t kMaxContent = 349;
constexpr size_t kLeastAnswer = 74;
constexpr size_t kTextAt = 10;

enum Mode : uint16_t { kWrite = 5, kRead = 6, kDelete = 7 };

struct Outcome {
    int16_t result = kAdminRefused;
    std::string text;
};

Outcome carry_out(const Device& device, uint16_t mode, std::string_view path, std::string_view content) {
    switch (mode) {
        case kWrite:
            if (content.size() > kMaxContent) return {};
            return {write_device_file(device, path, content) ? kAdminOk : kAdminRefused, {}};
        case kRead: {
            const auto contents = read_device_file(device, path);
            if (!contents) return {kAdminNotFound, {}};
            const std::string_view text(contents->c_str());  // up to a zero byte, as the answer carries it
            return {kAdminOk, std::string(text.substr(0, kMaxContent))};
        }
        case kDelete:
            return {remove_device_file(device, path) ? kAdminOk : kAdminNotFound, {}};
        default:
            return {};
    }
}

}  // namespace

void answer_small_file(AdminDatagrams& control, Device& device, const Datagram& request, DatagramOut& out) {
    if (request.bytes.size() < kLeastRequest || !addressed_to(device, request.bytes, 4)) return;
    control.take(device, request);
    const std::string path(get_text(request.bytes, 23, kPathField - 1));
    const std::string_view content = get_text(request.bytes, kContentAt, request.bytes.size() - kContentAt);
    const Outcome outcome = carry_out(device, get_u16(request.bytes, 21), path, content);

    const AnswerTo to = answer_to(control, device, request);
    auto answer = admin_answer(kAnswerType, std::max(kLeastAnswer, kTextAt + outcome.text.size() + 1));
    put_address(answer, 4, to.pc_net);
    put_u16(answer, 8, static_cast<uint16_t>(outcome.result));
    std::copy(outcome.text.begin(), outcome.text.end(), answer.begin() + kTextAt);
    out.reply(answer);
}

}  // namespace kvt::devsim::admin
