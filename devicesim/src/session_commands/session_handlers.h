// The handlers behind add_session_commands.
#pragma once

#include "kvt/devsim/dispatch.h"
#include "session_commands.h"

namespace kvt::devsim::session {

Next serve_connection_type(Device& device, Request& request, SessionCommands& commands);
Next serve_activate(Device& device, Request& request, SessionCommands& commands);
Next serve_channel_list(Device& device, Request& request, SessionCommands& commands);
Next serve_process_variables(Device& device, Request& request, SessionCommands& commands);
Next serve_pseudo_channel(Device& device, Request& request, SessionCommands& commands);
Next serve_attach_id(Device& device, Request& request, SessionCommands& commands);

// The text a request carries inline from offset 12 (its length at offset 8),
// up to its terminator.
std::string request_text(const Request& request);
// An answer whose head ends with the length of the text behind it; the text
// goes with its terminator (nothing for an empty text when `empty_as_none`).
std::vector<uint8_t> text_answer(std::span<const uint8_t> head, const std::string& text, bool empty_as_none);

}  // namespace kvt::devsim::session
