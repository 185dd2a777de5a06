#!/usr/bin/env bash
# Builds the Debian package, inspects it, installs it with apt-get, renders the demo with the installed
# tool and removes the package again. It changes the machine, so it runs only in CI (CI=true) as root.
# usage: package-test.sh BUILD_DIR PRODUCT_NAME
set -euo pipefail
build=$1 product=$2

if [ "${CI:-}" != "true" ] || [ "$(id -u)" -ne 0 ]; then
    echo "skipped: installs a package system-wide; runs in CI as root"
    exit 77
fi
if dpkg-query -W -f='${Status}' parlotron 2>/dev/null | grep -q "install ok installed"; then
    echo "skipped: a parlotron package is already installed here"
    exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work" >/dev/null)
deb=$(ls "$work"/parlotron_*.deb)
echo "package: $(basename "$deb"), $(du -h "$deb" | cut -f1)"

contents=$(dpkg-deb -c "$deb")
for f in "./usr/lib/vst3/$product.vst3/Contents/x86_64-linux/$product.so" \
         "./usr/lib/lv2/$product.lv2/manifest.ttl" \
         "./usr/lib/parlotron/parlotron-render" \
         "./usr/bin/parlotron-render" \
         "./usr/share/applications/parlotron.desktop"; do
    grep -qF "$f" <<<"$contents" || fail "package lacks $f"
done
info=$(dpkg-deb -I "$deb")
grep -q "^ Package: parlotron$" <<<"$info" || fail "package name"
grep -q "^ Depends:.*librubberband" <<<"$info" || fail "no Rubber Band dependency"
grep -q "^ Depends:.*libx11-6" <<<"$info" || fail "no X11 dependency"

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends "$deb" >/dev/null || fail "apt-get install"
removed=false
cleanup() {
    $removed || apt-get remove -y -qq parlotron >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

(cd "$work" && HOME="$work" parlotron-render >/dev/null 2>&1) || fail "installed parlotron-render failed"
[ -s "$work/parlotron-demo.wav" ] || fail "no demo written"
[ "$(command -v parlotron-render)" = /usr/bin/parlotron-render ] || fail "parlotron-render not from /usr/bin"

apt-get remove -y -qq parlotron >/dev/null || fail "apt-get remove"
removed=true
[ ! -e /usr/bin/parlotron-render ] && [ ! -e "/usr/lib/vst3/$product.vst3" ] && [ ! -e /usr/lib/parlotron ] \
    || fail "files left after removal"
echo "package OK"
