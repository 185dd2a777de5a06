#!/usr/bin/env bash
# Starts a private JACK server (dummy driver) and a private X display, starts the Standalone as a
# new user would (empty home folder), waits for its ports and plays noise through it.
#
#   standalone-jack-test.sh STANDALONE PROBE CLIENT DELAY_SLACK
set -uo pipefail

app="$1" probe="$2" client="$3" delay_slack="$4"
rate=48000
period=256
port_wait_seconds=30

for tool in jackd jack_lsp Xvfb; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh)"; exit 1; }
done

work=$(mktemp -d)
pids=()
app_pid=""

# Sends a signal and waits up to 5 s for the process to end; kills it if it has not.
end_process() {
    local pid="$1" signal="$2" i
    kill "-$signal" "$pid" 2>/dev/null || return 0
    for i in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
}

stop() {
    local pid
    # The Standalone first (SIGINT makes a JUCE application quit), so it closes its JACK client
    # while the server still runs.
    [ -n "$app_pid" ] && end_process "$app_pid" INT
    for pid in "${pids[@]}"; do end_process "$pid" TERM; done
    rm -rf "$work"
}
trap stop EXIT

fail() {
    echo "FAIL: $*"
    for log in jackd xvfb app; do
        [ -s "$work/$log.log" ] && { echo "--- $log.log"; tail -n 20 "$work/$log.log"; }
    done
    exit 1
}

# The Standalone must find no settings of a previous run and leave none in the real home folder.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"

# A working ALSA default device, as on most desktops: the Standalone must still choose JACK.
echo 'pcm.!default { type null }' >"$HOME/.asoundrc"

export JACK_DEFAULT_SERVER="parlotron-test-$$-$RANDOM"
export JACK_NO_AUDIO_RESERVATION=1
jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p "$period" >"$work/jackd.log" 2>&1 &
pids+=($!)

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)

deadline=$((SECONDS + 10))
while [ "$SECONDS" -lt "$deadline" ]; do
    jack_lsp >/dev/null 2>&1 && [ -s "$work/display" ] && break
    sleep 0.1
done
jack_lsp >/dev/null 2>&1 || fail "the JACK server did not start"
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!

ports=""
deadline=$((SECONDS + port_wait_seconds))
while [ "$SECONDS" -lt "$deadline" ]; do
    ports=$(jack_lsp 2>/dev/null | grep -F "$client:")
    [ "$(echo "$ports" | grep -c ':out_')" -ge 2 ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the Standalone exited"
    sleep 0.1
done
[ -n "$ports" ] || fail "the Standalone has no ports in the JACK session after ${port_wait_seconds} s"

echo "Ports of '$client' in the JACK session:"
jack_lsp -t 2>/dev/null | grep -F -A1 "$client:" | grep -v '^--'

# A first start plays in live mode.
if ! timeout 60 "$probe" "$client" --latency-slack "$delay_slack" --mode live; then
    fail "the Standalone did not pass the voice from its input to its outputs"
fi
echo "PASS: the Standalone joined the JACK session and its outputs carry what its input receives"
