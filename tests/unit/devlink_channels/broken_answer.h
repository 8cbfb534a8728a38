// A device answer the library must refuse or give up on, for the tables of
// the answer stream tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "channels/answer_limits.h"
#include "wire_bytes.h"

namespace kltcp::testing {

struct BrokenAnswer {
    std::string name;
    Bytes answer;
    AnswerLimits limits;
    std::int32_t status;
};

// The test name of a table row.
inline std::string nameOf(const ::testing::TestParamInfo<BrokenAnswer>& row) {
    return row.param.name;
}

}  // namespace kltcp::testing
