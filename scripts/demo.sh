#!/usr/bin/env bash
# The main job on the built-in simulated fleet: installs what is missing,
# builds, starts the default fleet in a private network namespace, shows that
# every device answers, and stops the fleet.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh build -DKVT_BUILD_TESTS=OFF
exec ./scripts/isolated.sh ./scripts/demo-fleet.sh build
