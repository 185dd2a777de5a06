#!/usr/bin/env bash
# Builds the benchmarks and runs them: the memory of one instance first, in a process of its own, then every
# speed benchmark. Extra arguments go to the second run (e.g. --benchmark_filter=reverb).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh --target parlotron-benchmarks parlotron-benchmarks-resources
./build/benchmarks/parlotron-benchmarks --benchmark_filter=instanceMemory
./build/benchmarks/parlotron-benchmarks --benchmark_filter=-instanceMemory "$@"
