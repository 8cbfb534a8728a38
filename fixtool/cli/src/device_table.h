// The device list as a table on the terminal: one row per device with its
// name, network name, state and whether it is checked. Empty cells show "-",
// so that every row splits into the same fields at blanks (only the state
// holds blanks, and "checked" is the last field).
#ifndef FIXWELL_DEVICE_TABLE_H
#define FIXWELL_DEVICE_TABLE_H

#include <cstdio>

#include "fixtool/memory_device_list.h"

namespace fixwell::cli {

void printDeviceTable(const fixtool::MemoryDeviceList& devices, std::FILE* out);

}  // namespace fixwell::cli

#endif
