// The administration record of a device that uses the interface parameter
// exchange: the LAN settings of its first interface and its long name.
#include <kltcp20_status.h>

#include <initializer_list>
#include <utility>

#include "admin/admin_data.h"
#include "admin/admin_record.h"
#include "admin/device_param_session.h"

namespace kltcp::admin {
namespace {

constexpr std::size_t FirstInterface = 0;
constexpr std::string_view DhcpTimeout = "5";
constexpr std::string_view FlowControlOff = "off";

// The texts of interface 0 that the record mirrors.
const std::initializer_list<std::pair<std::uint32_t, RecordText>> InterfaceTexts{
    {param::IpAddress, KLTCP_ADMIN_TEXT(ipAddress)},
    {param::SubnetMask, KLTCP_ADMIN_TEXT(subnetMask)},
    {param::Gateway, KLTCP_ADMIN_TEXT(gateway)},
};

// The record of a PPP link on a device that has none to administer.
void emptyPppLink(KLTCP_ADMIN_DATA& record) {
    for (const RecordText field :
         {KLTCP_ADMIN_TEXT(pppLocalAddress), KLTCP_ADMIN_TEXT(pppRemoteAddress),
          KLTCP_ADMIN_TEXT(pppDnsServer), KLTCP_ADMIN_TEXT(pppDomain), KLTCP_ADMIN_TEXT(pppIdentity),
          KLTCP_ADMIN_TEXT(pppPassword), KLTCP_ADMIN_TEXT(baudRate)}) {
        putText(record, field, "");
    }
    putText(record, KLTCP_ADMIN_TEXT(hardwareFlowControl), FlowControlOff);
    putText(record, KLTCP_ADMIN_TEXT(softwareFlowControl), FlowControlOff);
    putScript(record.dialScript, "");
    putScript(record.hangUpScript, "");
}

// Keeps the first failure of a series of steps.
class FirstFailure {
  public:
    void operator+=(std::int32_t code) {
        if (code_ == KLTCP_OK) code_ = code;
    }
    std::int32_t code() const { return code_; }

  private:
    std::int32_t code_ = KLTCP_OK;
};

}  // namespace

std::int32_t getParameterAdminData(const AdminLink& link, KLTCP_ADMIN_DATA& record) {
    if (record.ppp != 0) {
        emptyPppLink(record);
        return KLTCP_OK;
    }
    if (record.lan == 0) return KLTCP_ERR_ARG;
    DatagramParamTransport transport(link.net, link.clock);
    DeviceParamSession session(transport);
    session.bind(link.registration, link.device);
    if (const std::int32_t code = session.load(); code != KLTCP_OK) return code;

    FirstFailure result;
    for (const auto& [id, field] : InterfaceTexts)
        result += session.readText(id, FirstInterface, fieldOf(record, field));
    std::uint32_t dhcp = 0;
    result += session.readNumber(param::Dhcp, FirstInterface, dhcp);
    record.dhcp = static_cast<std::uint8_t>(dhcp);
    putText(record, KLTCP_ADMIN_TEXT(dhcpTimeout), DhcpTimeout);
    result += session.readText(param::LongName, FirstInterface, fieldOf(record, KLTCP_ADMIN_TEXT(longName)));
    return result.code();
}

std::int32_t setParameterAdminData(const AdminLink& link, const KLTCP_ADMIN_DATA& record) {
    if (record.ppp != 0) return KLTCP_OK;
    if (record.lan == 0) return KLTCP_ERR_ARG;
    if (const std::int32_t code = checkRecordAddress(record); code != KLTCP_OK) return code;
    DatagramParamTransport transport(link.net, link.clock);
    DeviceParamSession session(transport);
    session.bind(link.registration, link.device);
    // The interface write carries every parameter of its type: the device's
    // own values go back unchanged where the record has nothing to say.
    if (const std::int32_t code = session.load(); code != KLTCP_OK) return code;

    FirstFailure result;
    result += session.setNumber(param::Interfaces, FirstInterface, 1);
    result += session.setText(param::InterfaceName, FirstInterface, "eth0");
    result += session.setText(param::InterfaceType, FirstInterface, "LAN");
    for (const auto& [id, field] : InterfaceTexts)
        result += session.setText(id, FirstInterface, textOf(record, field));
    result += session.setNumber(param::Dhcp, FirstInterface, record.dhcp);
    result += session.setText(param::LongName, FirstInterface, textOf(record, KLTCP_ADMIN_TEXT(longName)));
    // Nothing goes to the device when a value is refused.
    if (result.code() != KLTCP_OK) return result.code();
    return session.commit();
}

}  // namespace kltcp::admin
