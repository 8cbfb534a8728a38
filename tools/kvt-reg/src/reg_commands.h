// The commands of kvt-reg over the registry store.
#pragma once

#include <cstdio>

#include "reg_options.h"

namespace kvtreg {

// Runs the command, printing results to `out` and failures to `err`; returns
// the exit status.
int runCommand(const RegOptions& options, std::FILE* out, std::FILE* err);

}  // namespace kvtreg
