// Whether the benchmark runs in the private network namespace of
// scripts/isolated.sh: only there may it open sockets.
#pragma once

namespace kvt::bench {

// True when KVT_ISOLATED is "1", as scripts/isolated.sh sets it.
bool inPrivateNetwork();

}  // namespace kvt::bench
