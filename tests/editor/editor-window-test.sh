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

# Points the checker found, in window coordinates, moved to the screen.
point() { awk -v what="$1" -v x="$X" -v y="$Y" '$1 == "point" && $2 == what { print $3 + x, $4 + y }' "$work/check.log"; }
read -r burger_x burger_y <<<"$(point burger)"
read -r knob_x knob_y <<<"$(point eqGain)"
read -r label_x label_y label_w label_h <<<"$(awk -v x="$X" -v y="$Y" '$1 == "label" { print $3 + x, $4 + y, $5, $6 }' "$work/check.log")"
[ -n "$burger_x" ] && [ -n "$label_h" ] || fail "the checker gave no positions"

# Hovering a knob shows its value beside it.
xdotool mousemove "$knob_x" "$knob_y"
label_seen=0
deadline=$((SECONDS + 10))
while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.3
    import -window root "$work/hover.png" 2>>"$work/import.log"
    if "$checker" --label "$work/screen.png" "$work/hover.png" "$label_x" "$label_y" "$label_w" "$label_h" >"$work/label.log" 2>&1; then
        label_seen=1
        break
    fi
done
cp "$work/hover.png" "${screenshot%.png}-label.png"
cat "$work/label.log"
[ "$label_seen" = 1 ] || fail "hovering the eqGain knob shows no label"
echo "PASS: hovering a knob shows its value (${screenshot%.png}-label.png)"

# A click on the burger icon opens the menu under it.
xdotool mousemove "$burger_x" "$burger_y" click 1
menu_seen=0
deadline=$((SECONDS + 10))
while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.3
    import -window root "$work/menu.png" 2>>"$work/import.log"
    if "$checker" --menu "$work/menu.png" "$((burger_x - 10))" "$burger_y" >"$work/menu.log" 2>&1; then
        menu_seen=1
        break
    fi
done
cp "$work/menu.png" "${screenshot%.png}-menu.png"
cat "$work/menu.log"
[ "$menu_seen" = 1 ] || fail "the burger icon opens no menu of seven items"
echo "PASS: the burger menu opens with its seven items (${screenshot%.png}-menu.png)"

# Dragged by its corner past the screen's edge, the window stops where it still fits the screen with its
# title bar.
xdotool key Escape
xdotool windowmove "$window" 0 0
eval "$(xdotool getwindowgeometry --shell "$window")"
start_width=$WIDTH
corner_x=$((X + WIDTH - 2)) corner_y=$((Y + HEIGHT - 2))
read -r screen_width screen_height <<<"$(xdotool getdisplaygeometry)"
xdotool mousemove "$corner_x" "$corner_y" mousedown 1
for step in 1 2 3 4 5 6 7 8; do
    xdotool mousemove "$((corner_x + step * (screen_width - corner_x) / 8))" "$((corner_y + step * (screen_height - corner_y) / 8))"
    sleep 0.1
done
xdotool mousemove "$((screen_width - 1))" "$((screen_height - 1))" mouseup 1
deadline=$((SECONDS + 10))
while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.3
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH" -gt "$start_width" ] && break
done
import -window root "${screenshot%.png}-largest.png" 2>>"$work/import.log"
echo "largest window: ${WIDTH} x ${HEIGHT} at ${X},${Y} on a ${screen_width} x ${screen_height} screen"
[ "$WIDTH" -gt "$start_width" ] || fail "the window did not grow when its corner was dragged"
[ "$((X + WIDTH))" -le "$screen_width" ] && [ "$((Y + HEIGHT))" -le "$screen_height" ] ||
    fail "the largest window does not fit the screen"
echo "PASS: the largest window fits the screen, title bar included (${screenshot%.png}-largest.png)"
