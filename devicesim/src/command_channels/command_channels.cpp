#include "command_channels.h"

#include "channel_handlers.h"

namespace kvt::devsim {

std::shared_ptr<CommandChannels> add_command_channels(Dispatcher& dispatcher) {
    using namespace channels;
    auto state = std::make_shared<CommandChannels>();
    dispatcher.on_command(kPaiCommand, serve_pai);
    for (const uint16_t code : {kDifEchoCode, kDifReverseCode}) {
        dispatcher.on_command(code, [state](Device& device, Request& request) {
            return serve_dif_blocks(device, request, *state);
        });
    }
    for (const uint16_t code : kDifResultCodes) dispatcher.on_command(code, serve_dif_result);
    dispatcher.on_command(kUnifiedCommand, serve_unified);
    dispatcher.on_command(kSystemCommand, [state](Device& device, Request& request) {
        return serve_system(device, request, *state);
    });
    dispatcher.on_command(kTriggerConfigCommand, [state](Device& device, Request& request) {
        return serve_trigger_config(device, request, *state);
    });
    dispatcher.on_command(kBroadcastConfigCommand, [state](Device& device, Request& request) {
        return serve_broadcast_config(device, request, *state);
    });
    return state;
}

}  // namespace kvt::devsim
