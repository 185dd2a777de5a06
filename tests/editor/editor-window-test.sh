#!/usr/bin/env bash
# Starts the Standalone on a private X display as a new user would (empty home folder, a null
# sound device), takes a screenshot of its window and checks the editor in it.
#
#   editor-window-test.sh STANDALONE CHECKER RESOURCES TITLE SCREENSHOT
set -uo pipefail

if [ "${1:-}" != "--inside" ]; then
    for tool in xvfb-run Xvfb import xdotool; do
        command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/install-deps.sh)"; exit 1; }
    done
    # One display of our own; -a takes the first free display number.
    exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" bash "$0" --inside "$@"
fi
shift

app="$1" checker="$2" resources="$3" title="$4" screenshot="$5"
window_wait_seconds=30
paint_wait_seconds=30

work=$(mktemp -d)
app_pid=""

stop() {
    local i
    if [ -n "$app_pid" ] && kill -INT "$app_pid" 2>/dev/null; then
        for i in $(seq 50); do
            kill -0 "$app_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$app_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap stop EXIT

fail() {
    echo "FAIL: $*"
    [ -s "$work/app.log" ] && { echo "--- app.log"; tail -n 20 "$work/app.log"; }
    exit 1
}

# No settings of an earlier run, none left in the real home folder, and no sound card needed.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
echo 'pcm.!default { type null }' >"$HOME/.asoundrc"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!

window=""
deadline=$((SECONDS + window_wait_seconds))
while [ "$SECONDS" -lt "$deadline" ]; do
    window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the Standalone exited"
    sleep 0.2
done
[ -n "$window" ] || fail "no window titled '$title' after ${window_wait_seconds} s"

# The window is on screen; the faceplate is there once a screenshot matches the editor's painting.
passed=0
deadline=$((SECONDS + paint_wait_seconds))
while :; do
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root "$work/screen.png" 2>>"$work/import.log" || fail "import could not take a screenshot"
    if "$checker" "$work/screen.png" "$X" "$Y" "$WIDTH" "$HEIGHT" "$resources" "$work/expected.png" >"$work/check.log" 2>&1; then
        passed=1
        break
    fi
    [ "$SECONDS" -lt "$deadline" ] || break
    sleep 1
done

mkdir -p "$(dirname "$screenshot")"
cp "$work/screen.png" "$screenshot"
cp "$work/expected.png" "${screenshot%.png}-expected.png" 2>/dev/null
cat "$work/check.log"
echo "Screenshot: $screenshot"
[ "$passed" = 1 ] || fail "the editor in the Standalone's window is not as it paints itself"
echo "PASS: the Standalone shows the faceplate editor, 16:9 below its title bar"
