#!/usr/bin/env bash
# Remakes Resources/Demo/demo-voice.wav: a spoken phrase from espeak-ng, at 44.1 kHz, peak -9 dBFS.
# The file is committed so that renders do not depend on the speech synthesiser's version.
set -euo pipefail
cd "$(dirname "$0")/.."

raw=$(mktemp --suffix=.wav)
trap 'rm -f "$raw"' EXIT
espeak-ng -v en-us -s 135 -p 45 -w "$raw" "Hello, I am the talking machine. Do you hear my voice? Sing with me, all night long."
sox "$raw" -r 44100 -b 16 Resources/Demo/demo-voice.wav gain -n -9 pad 0.25 0.5
