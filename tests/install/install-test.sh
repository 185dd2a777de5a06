#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks the tree as a host and a musician meet it.
# usage: install-test.sh BUILD_DIR HOST_TEST UNIT_TEST PRODUCT_NAME LV2_URI
set -euo pipefail
build=$1 host_test=$2 unit_test=$3 product=$4 uri=$5

work=$(mktemp -d)
# Installing rewrites the build's install manifest: keep the user's own for uninstalling.
manifest="$build/install_manifest.txt"
[ -e "$manifest" ] && cp -p "$manifest" "$work/manifest.saved"
restore() {
    if [ -e "$work/manifest.saved" ]; then cp -p "$work/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
    rm -rf "$work"
}
trap restore EXIT
DESTDIR="$work/dest" cmake --install "$build" --prefix /usr >/dev/null
root="$work/dest/usr"

fail() { echo "FAIL: $*" >&2; exit 1; }

expected=(
    "lib/vst3/$product.vst3/Contents/x86_64-linux/$product.so"
    "lib/vst3/$product.vst3/Contents/Resources/Presets"
    "lib/lv2/$product.lv2/lib$product.so"
    "lib/lv2/$product.lv2/manifest.ttl"
    "lib/lv2/$product.lv2/Resources/Presets"
    "lib/parlotron/$product"
    "lib/parlotron/parlotron-render"
    "lib/parlotron/Resources/Presets"
    "bin/parlotron"
    "bin/parlotron-render"
    "share/applications/parlotron.desktop"
    "share/icons/hicolor/scalable/apps/parlotron.svg"
    "share/doc/parlotron/README.md"
    "share/doc/parlotron/LICENSE"
)
for f in "${expected[@]}"; do
    [ -e "$root/$f" ] || fail "missing $f"
done
for f in bin/parlotron bin/parlotron-render; do
    [ -x "$root/$f" ] || fail "$f does not resolve to an executable"
done
# Every shipped folder carries the same resources.
for r in "lib/vst3/$product.vst3/Contents/Resources" "lib/lv2/$product.lv2/Resources"; do
    diff -rq "$root/lib/parlotron/Resources" "$root/$r" >/dev/null || fail "$r differs from lib/parlotron/Resources"
done
[ -z "$(find "$work/dest" -path "$root" -prune -o -print | grep -v "^$work/dest\$")" ] || fail "files outside the prefix"

desktop-file-validate "$root/share/applications/parlotron.desktop" || fail "desktop entry does not validate"

# The installed LV2 bundle, read by lilv from its installed folder only.
info=$(LV2_PATH="$root/lib/lv2" HOME="$work" lv2info "$uri") || fail "lv2info cannot read $uri"
grep -q "Name: *$product" <<<"$info" || fail "lv2info: wrong name"
grep -A1 "atom#AtomPort" <<<"$info" | grep -q "InputPort" || fail "lv2info: no event input port"
grep -q "midi#MidiEvent\|midi:MidiEvent" "$root/lib/lv2/$product.lv2/dsp.ttl" || fail "the event input does not take MIDI"
[ "$(grep -c "http://lv2plug.in/ns/lv2core#AudioPort" <<<"$info")" -ge 4 ] || fail "lv2info: expected 2 audio inputs and 2 outputs"
grep -q "Bundle: *file://$root/lib/lv2/" <<<"$info" || fail "lv2info did not read the installed bundle"

# The installed plug-ins through JUCE's hosting, and the resources rule from inside each installed bundle.
mkdir -p "$work/home"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" PARLOTRON_INSTALLED_PREFIX="$root" \
    "$host_test" --gtest_filter='*HostContract*' --gtest_brief=1
PARLOTRON_INSTALLED_PREFIX="$root" PARLOTRON_STAGED_RESOURCES="$build/staged-resources" \
    "$unit_test" --gtest_filter='InstalledTree.*' --gtest_brief=1

# The installed command renders the demo.
(cd "$work" && HOME="$work/home" "$root/bin/parlotron-render" >/dev/null 2>&1) || fail "installed parlotron-render failed"
[ -s "$work/parlotron-demo.wav" ] || fail "installed parlotron-render wrote no demo"
# Started through PATH, it still finds every factory preset in its own Resources.
presets=$(cd "$work" && PATH="$root/bin:$PATH" HOME="$work/home" parlotron-render --list-presets | grep -c .)
[ "$presets" -eq "$(find "$build/staged-resources/Presets" -name '*.parl' | wc -l)" ] \
    || fail "parlotron-render from PATH lists $presets presets"
[ -s "$root/lib/parlotron/Resources/Manual/Manual.html" ] || fail "the manual is not installed"
# A per-user prefix puts the plug-ins where hosts scan for a user, and the manifest removes everything again.
user="$work/user"
mkdir -p "$user"
HOME="$user" cmake --install "$build" --prefix "$user/.local" >/dev/null
[ -e "$user/.vst3/$product.vst3/Contents/x86_64-linux/$product.so" ] || fail "~/.local prefix: no ~/.vst3 bundle"
[ -e "$user/.lv2/$product.lv2/manifest.ttl" ] || fail "~/.local prefix: no ~/.lv2 bundle"
[ -L "$user/.local/bin/parlotron-render" ] || fail "~/.local prefix: no command in ~/.local/bin"
xargs -d '\n' rm -f < "$build/install_manifest.txt"
[ -z "$(find "$user" -type f -o -type l)" ] || fail "files left after removing the manifest's list"
echo "install tree OK"
