#!/usr/bin/env bash
# Configures and builds the project (Release, ccache) into build/. Extra arguments go to the build step.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --parallel "$jobs" "$@"
