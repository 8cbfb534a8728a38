// The handler families of the memory commands, added by add_memory_commands.
#pragma once

#include "kvt/devsim/dispatch.h"

namespace kvt::devsim::memory {

void add_word_commands(Dispatcher& dispatcher);       // 1, 2, 3, 4, 16, 17, 23, 34, 36
void add_disk_commands(Dispatcher& dispatcher);       // 26
void add_i2c_commands(Dispatcher& dispatcher);        // 13
void add_control_commands(Dispatcher& dispatcher);    // 20, 28, 60
void add_long_name_commands(Dispatcher& dispatcher);  // 8, 4352
void add_program_command(Dispatcher& dispatcher);     // 41

}  // namespace kvt::devsim::memory
