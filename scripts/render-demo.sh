#!/usr/bin/env bash
# Builds the plug-in and the render tool, then renders the demo voice and MIDI into parlotron-demo.wav.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh --target Parlotron_All parlotron-render
./build/tools/render/parlotron-render "$@"
