/*
 * Implements the ChannelLink interface by forwarding each call to the device link's exported
 * functions or the platform tick count, and hands out one shared instance of it. Sessions and
 * connections travel as int32_t and are turned into the unsigned handles the exports take. The two
 * calls that open a connection start their out value at KLTCP_NO_CONNECTION and copy back whatever
 * the export leaves there, together with its status. Tests can replace the whole object with a
 * scripted ChannelLink.
 */
#include "channel_link.h"

#include "kvt/platform.h"

namespace netvan {
namespace {

// A bit-for-bit conversion: -1 becomes 0xFFFFFFFF, and non-negative ids keep their value.
uint32_t handle(int32_t connection) { return static_cast<uint32_t>(connection); }

class DeviceLink final : public ChannelLink {
public:
    int32_t get_status(uint32_t registration, const char* device, void* record) override {
        return KLTCP_GetStatus(registration, device, record, 3, 1500, nullptr);
    }
    int32_t get_attach_id(int32_t session, KLTCP_ATTACH_ANSWER* answer) override {
        return KLTCP_GetAttachID(handle(session), answer, 1, nullptr);
    }
    int32_t call(uint32_t registration, const char* device, const char* port, int32_t* connection) override {
        // Starts at KLTCP_NO_CONNECTION, so the caller sees that value if the export leaves `c`
        // untouched.
        uint32_t c = KLTCP_NO_CONNECTION;
        const int32_t r = KLTCP_Call(registration, device, port, &c);
        *connection = static_cast<int32_t>(c);
        return r;
    }
    int32_t set_connection_type(int32_t connection, KLTCP_CONNECTION_TYPE_ANSWER* block,
                                const char* attach_id) override {
        return KLTCP_SetConnectionType(handle(connection), block, 1, attach_id);
    }
    int32_t activate(int32_t session, uint32_t* port, uint32_t* mode) override {
        return KLTCP_ACTActivate(handle(session), port, mode);
    }
    int32_t net_call(uint32_t registration, const char* device, const char* port, int32_t* connection) override {
        uint32_t c = KLTCP_NO_CONNECTION;
        const int32_t r = NetCall(registration, device, port, &c);
        *connection = static_cast<int32_t>(c);
        return r;
    }
    int32_t hangup(int32_t connection) override { return NetHangup(handle(connection)); }
    int32_t receive(int32_t connection, void* buffer, uint32_t length, uint32_t* received,
                    uint32_t timeout_ms) override {
        return NetReceive(handle(connection), buffer, length, received, timeout_ms);
    }
    int32_t send(int32_t session, const void* data, uint32_t length) override {
        return NetSend(handle(session), data, length);
    }
    int32_t register_channels(int32_t session, uint16_t operation, const void* list) override {
        return KLTCP_ACTRegisterChannelList(handle(session), operation, list);
    }
    int32_t register_process_vars(int32_t session, uint16_t operation, const uint32_t* list) override {
        return KLTCP_ACTRegisterPVVarList(handle(session), operation, list);
    }
    int32_t request_pseudo_channel(int32_t session, uint16_t channel) override {
        return KLTCP_ACTRequestPseudoChannelOnce(handle(session), channel);
    }
    uint32_t tick_ms() override { return GetTickCount(); }
};

}  // namespace

std::shared_ptr<ChannelLink> device_link() {
    // A function-local static, built once even under concurrent first calls; every caller shares
    // the same stateless object.
    static const auto link = std::make_shared<DeviceLink>();
    return link;
}

}  // namespace netvan
