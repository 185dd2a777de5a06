#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh
cd build
ctest --output-on-failure -j2 --timeout 900

# CI also runs the sanitizer builds and the fuzzers (scripts/sanitize.sh), after the normal suite.
if [ "${CI:-}" = "true" ]; then
    cd ..
    bash scripts/sanitize.sh
fi
