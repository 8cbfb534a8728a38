#include "xmlrpc_device.h"

#include "kvt/devsim/device_protocol.h"

namespace netvan::test {
namespace {

const char* const Fleet = R"(
[device]
name = Xml1
long_name = Press line 3
type = 24
address = 127.0.0.61
year = 2011
serial = 4711
family = u-Nodyra

[device]
name = Lock1
type = 25
address = 127.0.0.62
password = bay-7

[device]
name = Loop1
type = 25
address = 127.0.0.63
password = bay-7
xmlrpc_challenge_forever = yes
)";

}  // namespace

void XmlRpcDeviceTest::SetUp() {
    SimulatorTest::SetUp();
    // A skipped base setup leaves the simulator unstarted, so nothing more is set up.
    if (IsSkipped()) return;
    kvt::devsim::Dispatcher dispatcher = kvt::devsim::device_protocol();
    service = kvt::devsim::add_xmlrpc_service(dispatcher);
    start(Fleet, std::move(dispatcher));
}

}  // namespace netvan::test
