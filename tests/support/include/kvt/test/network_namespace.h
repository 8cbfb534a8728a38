// Whether the test runs in the private network namespace of
// scripts/isolated.sh: only there may a test open sockets, broadcast or
// change the interfaces' addresses.
#pragma once

namespace kvt::test {

// True when KVT_ISOLATED is "1", as scripts/isolated.sh sets it.
bool inPrivateNetwork();

}  // namespace kvt::test
