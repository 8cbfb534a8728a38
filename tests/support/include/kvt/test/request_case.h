// A row of a table of command cases run over a recording link (one that
// keeps what is sent and answers from a script): what the command sends and
// what it makes of the device's answer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvt::test {

// `Link`: the recording link the command runs over; `Bytes`: the test's
// wire bytes.
template <typename Link, typename Bytes>
struct RequestCase {
    std::string name;
    std::function<std::int32_t(Link&)> command;
    Bytes answer;                      // what the device sends
    Bytes request;                     // what must go out
    std::int32_t result;               // what the command returns
    std::vector<std::uint32_t> waits;  // the time-out of each receive
};

}  // namespace kvt::test
