// The handlers of the administration datagrams, one per request type.
#pragma once

#include "admin_datagrams.h"

namespace kvt::devsim::admin {

using AdminHandler = void (*)(AdminDatagrams& control, Device& device, const Datagram& request,
                              DatagramOut& out);

// All seven handlers share the AdminHandler signature, so add_admin_datagrams registers them from
// one table of request types; each receives the single AdminDatagrams control that every
// registered lambda shares.
void answer_entry_write(AdminDatagrams& control, Device& device, const Datagram& request, DatagramOut& out);
void answer_entry_read(AdminDatagrams& control, Device& device, const Datagram& request, DatagramOut& out);
void answer_small_file(AdminDatagrams& control, Device& device, const Datagram& request, DatagramOut& out);
// Registered for type 14; drops all pending network-file changes of the device and counts a soft
// boot before answering.
void answer_soft_boot(AdminDatagrams& control, Device& device, const Datagram& request, DatagramOut& out);
void answer_set_long_name(AdminDatagrams& control, Device& device, const Datagram& request, DatagramOut& out);
void answer_get_long_name(AdminDatagrams& control, Device& device, const Datagram& request, DatagramOut& out);
void answer_parameters(AdminDatagrams& control, Device& device, const Datagram& request, DatagramOut& out);

}  // namespace kvt::devsim::admin
