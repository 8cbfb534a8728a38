// Soft boot (14, answered by 15) and the long name (set: 16, answered by 17;
// read: 18, answered by 19). Requests: 4 device name; the set request then
// the long name at 21, padded with blanks to 32 bytes, and a zero byte at 53.
// Answers: 4 PC address, 8 result; the read answer then the long name at 10
// (32 bytes and a zero byte).
//
// A soft boot restarts the device's software: a change of a network file
// that was begun and not ended is lost.
#include <string>

#include "../discovery/discovery_wire.h"
#include "admin_answer.h"
#include "admin_handlers.h"
#include "kvt/devsim/device.h"

namespace kvt::devsim::admin {
namespace {

using discovery::get_text;
using discovery::put_text;
using discovery::put_u16;

constexpr uint16_t kSoftBootAnswer = 15;
constexpr uint16_t kSetLongNameAnswer = 17;
constexpr uint16_t kGetLongNameAnswer = 19;
constexpr size_t kNamedRequest = 21;
constexpr size_t kSetLongNameRequest = 54;
constexpr size_t kLongNameAt = 21;
constexpr size_t kLongNameField = 32;

std::vector<uint8_t> result_answer(const AdminDatagrams& control, const Device& device,
                                   const Datagram& request, uint16_t type, size_t size, int16_t result) {
    const AnswerTo to = answer_to(control, device, request);
    auto answer = admin_answer(type, size);
    put_address(answer, 4, to.pc_net);
    put_u16(answer, 8, static_cast<uint16_t>(result));
    return answer;
}

bool for_this_device(AdminDatagrams& control, Device& device, const Datagram& request, size_t least) {
    if (request.bytes.size() < least || !addressed_to(device, request.bytes, 4)) return false;
    control.take(device, request);
    return true;
}

}  // namespace

void answer_soft_boot(AdminDatagrams& control, Device& device, const Datagram& request, DatagramOut& out) {
    if (!for_this_device(control, device, request, kNamedRequest)) return;
    control.drop_pending(device, std::nullopt);
    control.note_soft_boot(device);
    out.reply(result_answer(control, device, request, kSoftBootAnswer, 10, kAdminOk));
}

void answer_set_long_name(AdminDatagrams& control, Device& device, const Datagram& request,
                          DatagramOut& out) {
    if (!for_this_device(control, device, request, kSetLongNameRequest)) return;
    std::string name(get_text(request.bytes, kLongNameAt, kLongNameField));
    name.erase(name.find_last_not_of(' ') + 1);  // the padding
    device.set_long_name(name);
    out.reply(result_answer(control, device, request, kSetLongNameAnswer, 10, kAdminOk));
}

void answer_get_long_name(AdminDatagrams& control, Device& device, const Datagram& request,
                          DatagramOut& out) {
    if (!for_this_device(control, device, request, kNamedRequest)) return;
    auto answer = result_answer(control, device, request, kGetLongNameAnswer, 43, kAdminOk);
    put_text(answer, 10, kLongNameField + 1, device.long_name());
    out.reply(answer);
}

}  // namespace kvt::devsim::admin
