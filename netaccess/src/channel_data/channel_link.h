// What the channel data engine asks of the device link and of the clock, as
// one interface, so that tests can hand in a scripted device. The real one
// calls the exports of libkltcp20; every call returns 0 or a status code.
#pragma once

#include <cstdint>
#include <memory>

#include "kltcp20.h"

namespace netvan {

class ChannelLink {
public:
    virtual ~ChannelLink() = default;
    virtual int32_t get_status(uint32_t registration, const char* device, void* record200) = 0;
    virtual int32_t get_attach_id(int32_t session, KLTCP_ATTACH_ANSWER* answer) = 0;
    virtual int32_t call(uint32_t registration, const char* device, const char* port, int32_t* connection) = 0;
    virtual int32_t set_connection_type(int32_t connection, KLTCP_CONNECTION_TYPE_ANSWER* block,
                                        const char* attach_id) = 0;
    virtual int32_t activate(int32_t session, uint32_t* port, uint32_t* mode) = 0;
    virtual int32_t net_call(uint32_t registration, const char* device, const char* port, int32_t* connection) = 0;
    virtual int32_t hangup(int32_t connection) = 0;
    virtual int32_t receive(int32_t connection, void* buffer, uint32_t length, uint32_t* received,
                            uint32_t timeout_ms) = 0;
    virtual int32_t send(int32_t session, const void* data, uint32_t length) = 0;
    virtual int32_t register_channels(int32_t session, uint16_t operation, const void* list) = 0;
    virtual int32_t register_process_vars(int32_t session, uint16_t operation, const uint32_t* list) = 0;
    virtual int32_t request_pseudo_channel(int32_t session, uint16_t channel) = 0;
    virtual uint32_t tick_ms() = 0;
};

// The device link's exports and the system tick count.
std::shared_ptr<ChannelLink> device_link();

}  // namespace netvan
