// Arbitrary bytes as a device's response file to the reconfiguration
// command: the reading never fails other than by its result, and a result is
// only reported for a "Result" member that read as an integer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fixtool/reconfigure_command.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The tool reads at most this many bytes of a response.
    const std::size_t used = size < fixtool::kResponseCapacity ? size : fixtool::kResponseCapacity;
    const std::string_view text(reinterpret_cast<const char*>(data), used);
    const fixtool::SelfstartResponse response = fixtool::readSelfstartResponse(text);
    switch (response.kind) {
        case fixtool::SelfstartResponse::Kind::Invalid:
            require(response.result == 0 && response.errorText.empty());
            break;
        case fixtool::SelfstartResponse::Kind::Result:
            require(text.find("<value>") != std::string_view::npos);
            break;
        case fixtool::SelfstartResponse::Kind::XmlRpcError:
            require(response.result < 0 && !response.errorText.empty());
            break;
    }
    return 0;
}
