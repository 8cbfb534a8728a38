// Where the registry hives live, and making a hive's file before first use.
#pragma once

#include <string>

#include "kvt/registry.h"

namespace kvt_registry {

// The database file of the hive; empty when it cannot be determined (no
// override, no XDG_CONFIG_HOME and no home folder).
std::string hiveFile(kvt_hive hive);

// Creates the file's missing folders and the file itself (empty) with the
// hive's modes: 0700/0600 for the user hive, 0755/0644 for the machine hive.
// An existing file is left as it is. 0 or an errno value.
int prepareHiveFile(kvt_hive hive, const std::string& file);

}  // namespace kvt_registry
