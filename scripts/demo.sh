#!/usr/bin/env bash
# The main job on the built-in simulated fleet: installs what is missing,
# builds, starts the default fleet in a private network namespace, runs the
# maintenance tool on it (search, fix what needs it, search again: every
# device that can be fixed reads "OK!"), and stops the fleet.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stage-options.sh
./scripts/setup.sh
./scripts/build.sh build "${demo_options[@]}"
exec ./scripts/isolated.sh ./scripts/demo-fleet.sh build
