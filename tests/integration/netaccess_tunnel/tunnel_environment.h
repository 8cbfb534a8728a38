// One settings environment for the whole test program, made before the first
// test: the remote access initialisation and the settings store look at it
// once per process. The installation file names the tunnel program of the
// test program (KVT_TUNNEL_PROGRAM). A process started with
// KVT_TUNNEL_TEST_COMMON set (and the registry variables of its parent) uses
// its parent's environment instead.
#pragma once

#include <string>

namespace netvan::test {

struct TunnelEnvironment {
    std::string commonFolder;  // the common application-data folder
    std::string reportFolder;  // where the tunnel writes its report
};

const TunnelEnvironment& tunnelEnvironment();

}  // namespace netvan::test
