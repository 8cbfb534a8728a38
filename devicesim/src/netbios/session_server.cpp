/*
 * Serves one session. receive_message gathers a whole request across partial receives.
 * serve_session decodes the four header words, applies the device's fault knobs and calls the
 * request's handler with a SessionReply. SessionReply sends each answer through send_message,
 * possibly silenced or delayed, and remembers a failed send so the loop ends. Receives and sends
 * give up when the stop signal fires or the session is marked ending. Every exit from the loop
 * hangs up and closes the session on the station.
 */
#include "session_server.h"

#include <string>
#include <utility>
#include <vector>

namespace kvt::devsim::netbios {
namespace {

// The largest message a session carries.
constexpr size_t kMaxMessage = 0xFFFF;

uint16_t u16_at(const std::vector<uint8_t>& bytes, size_t at) {
    // Little-endian: the bytes 0x34, 0x12 give 0x1234.
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// A session fault for `code` that acts now, counted down (0 times: every time).
bool take_fault(Device& device, uint16_t code, std::optional<uint16_t> NetbiosFaults::*fault,
                uint32_t NetbiosFaults::*times) {
    // Works on a copy of the knobs and writes it back only when a count changed; a count of 0 is
    // never changed, so that fault stays.
    FaultKnobs knobs = device.faults().get();
    NetbiosFaults& faults = knobs.netbios;
    if (faults.*fault != code) return false;
    if (faults.*times > 0) {
        // With times 2, the first hit leaves 1 and the second reaches 0 and clears the code, so
        // later requests run normally.
        if (--(faults.*times) == 0) (faults.*fault).reset();
        device.faults().set(knobs);
    }
    return true;
}

// The answers of one request: dropped, or sent after a delay.
class SessionReply : public NetbiosReply {
  public:
    SessionReply(const Station& station, const Session& session, StopSignal& stop, bool silent, uint32_t delay_ms)
        : station_(station), session_(session), stop_(stop), silent_(silent), delay_ms_(delay_ms) {}

    bool send(std::span<const uint8_t> message) override {
        if (message.size() > kMaxMessage) broken_ = true;  // no message holds it: the request was not sane
        if (broken_) return false;
        // A silenced answer still reports success, so the handler serves on though nothing is
        // sent.
        if (silent_) return true;
        // std::exchange zeroes the delay, so only the request's first answer waits; a stop during
        // the wait marks the reply broken.
        if (delay_ms_ > 0 && !stop_.wait_ms(std::exchange(delay_ms_, 0))) return !(broken_ = true);
        const uint8_t code = send_message(station_.lana(), session_.lsn, message,
                                          [this] { return stop_.triggered() || session_.ending; });
        broken_ = code != NRC_GOODRET;
        return !broken_;
    }
    bool broken() const { return broken_; }

  private:
    const Station& station_;
    const Session& session_;
    StopSignal& stop_;
    const bool silent_;
    uint32_t delay_ms_;
    bool broken_ = false;
};

// Receives one whole message; false when the session ended or broke.
bool receive_message(const Station& station, const Session& session, StopSignal& stop, std::vector<uint8_t>& message,
                     uint8_t& code) {
    message.clear();
    // One buffer of the largest message size is reused for every part.
    std::vector<uint8_t> buffer(kMaxMessage);
    for (;;) {
        NCB ncb{};
        ncb.ncb_command = NCBRECV;
        ncb.ncb_lana_num = station.lana();
        ncb.ncb_lsn = session.lsn;
        ncb.ncb_buffer = buffer.data();
        ncb.ncb_length = static_cast<uint16_t>(buffer.size());
        code = run_until(ncb, [&] { return stop.triggered() || session.ending; });
        // NRC_INCOMP means the message is longer than the buffer; the rest comes in further
        // receives.
        if (code != NRC_GOODRET && code != NRC_INCOMP) return false;
        // The completed receive set ncb_length to the bytes it delivered.
        message.insert(message.end(), buffer.begin(), buffer.begin() + ncb.ncb_length);
        if (code == NRC_GOODRET) return true;
    }
}

}  // namespace

void serve_session(Station& station, const std::shared_ptr<Session>& session, const ServiceContext& context) {
    Device& device = station.device();
    const auto note = [&](const std::string& what) {
        if (context.log) context.log(device.name() + ": NetBIOS session " + std::to_string(session->lsn) + ": " + what);
    };
    std::vector<uint8_t> message;
    uint32_t answered = 0;
    for (;;) {
        uint8_t code = 0;
        if (!receive_message(station, *session, context.stop, message, code)) {
            // A close by the peer or a cancel on stop is an ordinary end and is not logged.
            if (code != NRC_SCLOSED && code != NRC_CMDCAN) note("ended with return code " + std::to_string(code));
            break;
        }
        if (message.size() < kNetbiosFrameSize) {
            note("a message of " + std::to_string(message.size()) + " bytes is no request");
            break;
        }
        device.requests().begin(message);
        NetbiosRequest request{u16_at(message, 0), u16_at(message, 2), u16_at(message, 4), u16_at(message, 6),
                               std::span(message).subspan(kNetbiosFrameSize)};
        const FaultKnobs knobs = device.faults().get();
        // With hangup_after 2, two requests are handled and the session ends on the third.
        if (knobs.netbios.hangup_after && answered >= *knobs.netbios.hangup_after) {
            note("hung up after " + std::to_string(answered) + " requests (fault knob)");
            break;
        }
        const NetbiosHandler* handler = context.dispatcher.netbios(request.code);
        if (handler == nullptr) {
            note("no handler for request " + std::to_string(request.code));
            break;
        }
        // Because || short-circuits, take_fault is not called while drop_answers is on, so the
        // silent count is not used up then.
        const bool silent = knobs.drop_answers ||
                            take_fault(device, request.code, &NetbiosFaults::silent_code, &NetbiosFaults::silent_times);
        // A late answer waits for late_ms plus the device's general answer delay.
        const uint32_t late = take_fault(device, request.code, &NetbiosFaults::late_code, &NetbiosFaults::late_times)
                                  ? knobs.netbios.late_ms
                                  : 0;
        SessionReply reply(station, *session, context.stop, silent, knobs.answer_delay_ms + late);
        const Next next = (*handler)(device, request, reply);
        ++answered;
        if (next == Next::close || reply.broken()) {
            // An end caused by stopping or by the session ending is expected and not logged.
            if (!context.stop.triggered() && !session->ending) note("request " + std::to_string(request.code) + " ended it");
            break;
        }
    }
    // Runs on every exit from the loop, even when the peer already closed.
    hang_up(station.lana(), session->lsn);
    station.close_session(session);
}

}  // namespace kvt::devsim::netbios
