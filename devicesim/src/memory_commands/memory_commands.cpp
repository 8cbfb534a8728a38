/*
 * Registers the handlers of every memory command family on one dispatcher, each family through its
 * own add function.
 */
#include "kvt/devsim/memory_commands.h"

#include "memory_handlers.h"

namespace kvt::devsim {

void add_memory_commands(Dispatcher& dispatcher) {
    memory::add_word_commands(dispatcher);
    memory::add_disk_commands(dispatcher);
    memory::add_i2c_commands(dispatcher);
    memory::add_control_commands(dispatcher);
    memory::add_long_name_commands(dispatcher);
    memory::add_program_command(dispatcher);
}

}  // namespace kvt::devsim
