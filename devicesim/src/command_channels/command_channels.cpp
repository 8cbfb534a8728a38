/*
 * Registers the command channel handlers on the dispatcher, binds one shared state to the handlers
 * that need it, and returns that state for inspection.
 */
#include "command_channels.h"

#include "channel_handlers.h"

namespace kvt::devsim {

std::shared_ptr<CommandChannels> add_command_channels(Dispatcher& dispatcher) {
    using namespace channels;
    auto state = std::make_shared<CommandChannels>();
    dispatcher.on_command(kPaiCommand, serve_pai);
    // Both block codes go to one handler together with the shared state; the result codes get a
    // handler without state.
    for (const uint16_t code : {kDifEchoCode, kDifReverseCode}) {
        dispatcher.on_command(code, state, serve_dif_blocks);
    }
    for (const uint16_t code : kDifResultCodes) dispatcher.on_command(code, serve_dif_result);
    dispatcher.on_command(kUnifiedCommand, serve_unified);
    dispatcher.on_command(kSystemCommand, state, serve_system);
    dispatcher.on_command(kTriggerConfigCommand, state, serve_trigger_config);
    dispatcher.on_command(kBroadcastConfigCommand, state, serve_broadcast_config);
    return state;
}

}  // namespace kvt::devsim
