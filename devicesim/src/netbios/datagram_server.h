// The datagrams of the devices in NetBIOS mode: each device takes the
// datagrams to its own name (status, cancel, search acknowledgement, a search
// sent to it directly); the group's datagrams (search) reach every device of
// the simulator on that adapter.
#pragma once

#include <vector>

#include "search_answers.h"
#include "session_server.h"
#include "station.h"

namespace kvt::devsim::netbios {

// Until the simulator stops. `neighbours`: the other devices on the adapter
// (the status decoys answer from one of them).
void serve_device_datagrams(Station& station, const std::vector<Station*>& neighbours, SearchAnswers& searches,
                            const ServiceContext& context, Ready& ready);
void serve_group_datagrams(uint8_t lana, uint8_t group_number, const std::vector<Station*>& members,
                           SearchAnswers& searches, const ServiceContext& context, Ready& ready);

}  // namespace kvt::devsim::netbios
