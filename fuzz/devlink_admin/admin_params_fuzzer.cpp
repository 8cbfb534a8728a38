// Arbitrary bytes as what a device answers to the interface parameter
// exchange: once as a whole answer datagram, and once as the answer payloads
// of a session load (each a u16 length and that many bytes; further requests
// get empty payloads). Whatever the load keeps stays within the limits of the
// parameter table, and it ends after a bounded number of requests.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "admin/device_param_session.h"
#include "admin/param_table.h"
#include "admin/param_wire.h"
#include "base/admin_datagram.h"

namespace {

// Aborts so that the fuzzer records the input as a failure; unlike assert, it is not compiled out.
void check(bool condition) {
    if (!condition) std::abort();
}

// Serves the input as successive answer payloads. Each payload is a u16 length followed by up to
// that many bytes, cut short at the input's end. Once fewer than two bytes remain, every answer is
// empty.
class FuzzedDevice final : public kltcp::admin::ParamTransport {
  public:
    explicit FuzzedDevice(std::span<const std::uint8_t> answers) : answers_(answers) {}

    std::int32_t transact(const kltcp::admin::ParamRequest& request, kltcp::admin::Bytes& answer) override {
        ++requests;
        // Every request the session sends must fit the payload limit, whatever it was answered
        // before.
        check(request.payload.size() <= kltcp::admin::MaxParamPayload);
        answer.clear();
        if (answers_.size() < 2) return 0;
        // For example, a length of 10 with only 4 bytes after it gives a 4-byte answer and leaves
        // the span empty.
        const std::size_t length = std::min<std::size_t>(kltcp::readU16(answers_, 0), answers_.size() - 2);
        answer.assign(answers_.begin() + 2, answers_.begin() + 2 + static_cast<std::ptrdiff_t>(length));
        answers_ = answers_.subspan(2 + length);
        return 0;
    }

    // Counted so that the load's total number of requests can be checked against its bound.
    int requests = 0;

  private:
    std::span<const std::uint8_t> answers_;
};

void answerDatagram(std::span<const std::uint8_t> datagram) {
    // The sequence number is taken from the datagram itself, so the parser's sequence check passes
    // and the checks after it are reached.
    const std::uint16_t sequence = datagram.size() >= 6 ? kltcp::readU16(datagram, 4) : 0;
    const auto answer =
        kltcp::admin::parseParamAnswer(datagram, sequence, "Param1", [](std::uint32_t) { return true; });
    if (!answer) return;
    check(answer->payload.size() + 33 <= std::min<std::size_t>(datagram.size(), 512));
    // The payload must be a view that lies wholly inside the datagram.
    check(answer->payload.data() >= datagram.data() &&
          answer->payload.data() + answer->payload.size() <= datagram.data() + datagram.size());
    if (const auto items = kltcp::admin::parseParamItems(answer->payload)) {
        for (const auto& item : *items) {
            check(item.value.data() + item.value.size() <= answer->payload.data() + answer->payload.size());
        }
    }
}

void sessionLoad(std::span<const std::uint8_t> answers) {
    using namespace kltcp::admin;
    FuzzedDevice device(answers);
    DeviceParamSession session(device);
    session.bind(0, "Param1");
    const std::int32_t code = session.load();
    // A load may send at most one request plus MaxPiecesPerInterface requests for each of
    // MaxInterfaces interfaces; a load that keeps asking fails here.
    check(device.requests <= 1 + static_cast<int>(MaxInterfaces) * DeviceParamSession::MaxPiecesPerInterface);
    if (code != 0) return;
    check(session.interfaces() <= MaxInterfaces);
    std::array<char, 129> text{};
    for (std::uint32_t id = 257; id <= 542; ++id) {
        const ParamSpec* spec = findParam(id);
        if (spec == nullptr) continue;
        // The `|| index == 0` reads index 0 even when the session reports no interfaces, so an
        // empty load is still read once.
        for (std::size_t index = 0; index < session.interfaces() || index == 0; ++index) {
            std::uint32_t number = 0;
            if (spec->kind == ParamKind::Text && session.readText(id, index, text) == 0) {
                // The text's length up to its first zero byte must stay within the table's limit
                // for that id.
                check(std::string(text.data()).size() <= spec->limit);
            } else if (spec->kind == ParamKind::Number && session.readNumber(id, index, number) == 0) {
                check(number <= spec->limit);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    // Both parts run on the same bytes and share no state.
    answerDatagram(bytes);
    sessionLoad(bytes);
    return 0;
}
