#!/usr/bin/env bash
# The Debian package holds the plug-ins, the programs, the desktop entry and the icon where the
# system's hosts and desktops look; it depends on runtime packages only; lintian finds no error
# in it; and unpacked into a scratch root, its VST3 bundle loads through the VST3 test host,
# reports itself, renders as the build's renderer does, and its editor shows the page.
# Usage: package.test.sh PACKAGE.deb HOST_TESTS HOSTED_EDITOR_TESTS
set -uo pipefail

deb=$1 host_tests=$2 editor_tests=$3
failed=0
fail() { echo "FAILED: $*"; failed=1; }

[[ -f "$deb" ]] || { echo "no package at $deb"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root" || exit 1

for path in \
  usr/lib/vst3/Marvokin.vst3/Contents/x86_64-linux/Marvokin.so \
  usr/lib/lv2/Marvokin.lv2/manifest.ttl \
  usr/bin/Marvokin \
  usr/bin/marvokin-render \
  usr/share/applications/marvokin.desktop \
  usr/share/icons/hicolor/scalable/apps/marvokin.svg \
  usr/share/doc/marvokin/copyright; do
  [[ -f "$scratch/root/$path" ]] || fail "the package has no /$path"
done
lv2_binary=$(sed -n 's/.*lv2:binary *<\([^>]*\)>.*/\1/p' "$scratch/root/usr/lib/lv2/Marvokin.lv2/manifest.ttl" | head -n1)
[[ -n "$lv2_binary" && -f "$scratch/root/usr/lib/lv2/Marvokin.lv2/$lv2_binary" ]] \
  || fail "the LV2 bundle lacks the binary its manifest names ($lv2_binary)"
grep -qx 'Exec=Marvokin' "$scratch/root/usr/share/applications/marvokin.desktop" \
  || fail "the desktop entry does not start the application"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for runtime in libwebkit2gtk-4.1-0 libjavascriptcoregtk-4.1-0 libsoup-3.0-0 libgtk-3-0 libglib2.0-0 libx11-6 libc6; do
  [[ ", $depends," == *", $runtime "* || ", $depends," == *", $runtime,"* ]] || fail "Depends lacks $runtime"
done
[[ "$depends" != *-dev* ]] || fail "Depends names a development package"

echo "lintian:"
lintian --fail-on error --display-level '>=warning' "$deb" || fail "lintian reports errors"

"$scratch/root/usr/bin/marvokin-render" --list-presets >/dev/null || fail "the packaged renderer does not run"

bundle=$scratch/root/usr/lib/vst3/Marvokin.vst3
MARVOKIN_VST3_BUNDLE=$bundle "$host_tests" --gtest_filter='HostIdentity.*:HostRender.BundleMatchesTheInProcessRenderer' \
  || fail "the packaged bundle through the VST3 test host"
MARVOKIN_VST3_BUNDLE=$bundle "$editor_tests" --gtest_filter='HostedEditor.TheBundlesEditorShowsThePage' \
  || fail "the packaged bundle's editor"

exit $failed
