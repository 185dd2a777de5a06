#!/usr/bin/env bash
# Remakes docs/faceplate.png, the README's picture of the editor: the built artwork painted by the
# editor itself at 1920 x 1080, the mouth open and the LEDs lit as while someone sings.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh --target parlotron-editor-snapshot
mkdir -p docs
./build/tools/editor-snapshot/parlotron-editor-snapshot docs/faceplate.png --size 1920x1080 --talkbox-db -8 --output-db -6
