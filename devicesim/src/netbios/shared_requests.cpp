// NetBIOS requests answered from state the TCP connections share: the
// trigger configuration (0x0F keeps it as command 15 does, 0x0E reads it
// back: the words as kept, or parameter 3 words when it is not 0), PAI commands (0x27, the packed record of command 39) and the
// firmware update validity query (0x28, eight words, as command 40).
#include <algorithm>
#include <vector>

#include "../command_channels/command_channels.h"
#include "../command_channels/pai_run.h"
#include "../file_commands/file_commands.h"
#include "kvt/devsim/device.h"
#include "netbios_requests.h"
#include "request_data.h"

namespace kvt::devsim::netbios {
namespace {

constexpr size_t kPaiRecordSize = 30;
constexpr size_t kValidityWords = 8;
constexpr uint16_t kMaxTriggerWords = 0x4000;

Next pai_command(Device& device, const NetbiosRequest& request, NetbiosReply& out) {
    const auto result = channels::run_pai_record(device.memory(), request.data);
    if (!result) return Next::close;
    memory::AnswerBytes answer;
    answer.u16(static_cast<uint16_t>(result->result)).u32(result->words);
    return reply(out, answer.view());
}

}  // namespace

void add_shared_requests(Dispatcher& dispatcher, const SharedState& shared) {
    dispatcher.on_netbios(0x27, pai_command);
    if (shared.channels) {
        dispatcher.on_netbios(0x0F, [channels = shared.channels](Device& device, const NetbiosRequest& request,
                                                                  NetbiosReply&) {
            const auto words = request.param3 <= kMaxTriggerWords ? data_words(request, request.param3) : std::nullopt;
            if (!words) return Next::close;
            channels->keep_trigger_config(device, *words);
            return Next::serve;
        });
        dispatcher.on_netbios(0x0E, [channels = shared.channels](Device& device, const NetbiosRequest& request,
                                                                  NetbiosReply& out) {
            // The caller knows the length: the words as kept, or as many as parameter 3 asks.
            std::vector<uint16_t> words = channels->trigger_config(device).value_or(std::vector<uint16_t>{});
            if (request.param3 > kMaxAnswerWords) return Next::close;
            if (request.param3 != 0) words.resize(request.param3, 0);
            return reply_words(out, words);
        });
    }
    if (shared.files) {
        dispatcher.on_netbios(0x28, [files = shared.files](Device& device, const NetbiosRequest& request,
                                                           NetbiosReply& out) {
            if (request.data.size() < 2 * kValidityWords) return Next::close;
            memory::AnswerBytes frame;
            frame.u16(request.code).u16(request.param1).u16(request.param2).u16(request.param3);
            frame.bytes(request.data.first(2 * kValidityWords));
            files->note(device, {request.code, {frame.view().begin(), frame.view().end()}, {}});
            return reply_u16(out, static_cast<uint16_t>(files->update_validity_answer(device)));
        });
    }
}

void add_netbios_requests(Dispatcher& dispatcher, const SharedState& shared) {
    add_memory_requests(dispatcher);
    add_flash_requests(dispatcher);
    add_device_requests(dispatcher);
    add_stream_requests(dispatcher);
    add_shared_requests(dispatcher, shared);
}

}  // namespace kvt::devsim::netbios
