#!/usr/bin/env bash
# Checks an installation of ZEFT where it landed:
#
#   check_install.sh --build BUILD_DIR   installs that build into a temporary prefix, checks it
#   check_install.sh --prefix PREFIX     checks the installation under PREFIX (/usr: the package)
#
# The programs run from there (version, zeft-dump's usage, the window from its library), the
# manual pages format without a warning, the icon is there at every hicolor size, and the README,
# the examples and a valid example desktop entry are in the documentation directory. One line per
# check; the status is 1 when any check failed.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
version=$(sed -n 's/^project(zeft VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")

work=$(mktemp -d "${TMPDIR:-/tmp}/zeft-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
case "${1:-}" in
  --build)
    prefix="$work/prefix"
    cmake --install "$2" --prefix "$prefix" >"$work/install.log" 2>&1 ||
      { cat "$work/install.log"; exit 1; }
    ;;
  --prefix) prefix=$2 ;;
  *) echo "usage: check_install.sh --build BUILD_DIR | --prefix PREFIX" >&2; exit 2 ;;
esac

failures=0
pass() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
# No display, so that the help and version texts go to standard output.
nodisplay() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }

out=$(nodisplay "$prefix/bin/zeft" /VERSION 2>&1) || true
if [ "$out" = "$version" ]; then pass "$prefix/bin/zeft /VERSION prints $version"
else fail "$prefix/bin/zeft /VERSION printed: $out"; fi
out=$(nodisplay "$prefix/bin/zeft-dump" --help 2>&1) || true
if [[ "$out" == Usage:\ zeft-dump* ]]; then pass "$prefix/bin/zeft-dump --help prints its usage"
else fail "$prefix/bin/zeft-dump --help printed: $out"; fi

# zeft links Qt Core and Network only, so that a quiet run maps no widget or GUI library; the
# windows come from a private library, which zeft loads from its own place when it needs them.
gui=$(readelf -d "$prefix/bin/zeft" |
  sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | grep -E 'Qt6(Gui|Widgets)|X11|xcb|EGL|GL\.|fontconfig' || true)
if [ -z "$gui" ]; then pass "$prefix/bin/zeft links no widget or GUI library"
else fail "$prefix/bin/zeft links ${gui//$'\n'/ }"; fi
library=$(find "$prefix/lib" -path '*/zeft/libzeft-window.so' 2>/dev/null || true)
# Debian keeps a private library in the package's directory under the library directory, and
# not executable.
if [ -n "$library" ] && [ "$(stat -c %a "$library")" = 644 ]; then
  pass "the window library ${library#"$prefix"/}, mode 644"
else fail "no window library in $prefix/lib/.../zeft, or not of mode 644: $library"; fi
# The window from the installed place: it loads the library, finds no SYSPATHS.CFG outside a BBS
# directory and ends with status 2 and no word (status 4 and a line when the library is missing).
mkdir -p "$work/empty" "$work/runtime" && chmod 700 "$work/runtime"
status=0
out=$(cd "$work/empty" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen \
  XDG_RUNTIME_DIR="$work/runtime" "$prefix/bin/zeft" 2>&1) || status=$?
if [ "$status" = 2 ] && [ -z "$out" ]; then pass "$prefix/bin/zeft starts its window off screen"
else fail "$prefix/bin/zeft off screen ended with status $status: $out"; fi

for name in zeft zeft-dump; do
  page="$prefix/share/man/man1/$name.1.gz"
  if [ ! -f "$page" ]; then fail "$page is missing"; continue; fi
  warnings=$(zcat "$page" | groff -ww -z -man 2>&1)
  if [ -z "$warnings" ]; then pass "groff -ww -z: $name(1) is clean"
  else fail "groff -ww -z $name(1):"; echo "$warnings" | sed 's/^/     /'; fi
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >"$work/page.txt")
  if [ -z "$warnings" ] && grep -q "EXIT STATUS" "$work/page.txt"; then
    pass "man -l shows $name(1) without warnings"
  else fail "man -l $name(1):"; echo "$warnings" | sed 's/^/     /'; fi
done

missing=""
for size in 16 22 24 32 48 64 128 256; do
  # A PNG's IHDR chunk holds its width and height at bytes 16 to 24.
  python3 -c 'import struct, sys; d = open(sys.argv[1], "rb").read(24)
sys.exit(d[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", d[16:24]) != (int(sys.argv[2]),) * 2)' \
    "$prefix/share/icons/hicolor/${size}x${size}/apps/zeft.png" "$size" 2>/dev/null ||
    missing+=" $size"
done
if [ -z "$missing" ]; then pass "the hicolor icon at every size"
else fail "hicolor icons missing or of the wrong size:$missing"; fi

doc="$prefix/share/doc/zeft"
missing=""
for file in README.md examples/systemd/zeft.service examples/systemd/zeft.timer \
  examples/systemd/user/zeft.service examples/systemd/user/zeft.timer \
  examples/desktop/zeft.desktop examples/demo-bbs/SYSPATHS.CFG examples/feeds/zeft-news.rss; do
  [ -f "$doc/$file" ] || missing+=" $file"
done
if [ -z "$missing" ]; then pass "README and examples in $doc"
else fail "missing from $doc:$missing"; fi
if desktop-file-validate "$doc/examples/desktop/zeft.desktop" >"$work/validate" 2>&1; then
  pass "desktop-file-validate accepts the example desktop entry"
else fail "desktop-file-validate:"; sed 's/^/     /' "$work/validate"; fi
# A launcher in the menu would start in the home directory, where ZEFT ends silently: the
# desktop entry is only an example for the sysop to give a BBS directory.
if [ -e "$prefix/share/applications/zeft.desktop" ]; then
  fail "a desktop entry is installed into the applications menu"
else pass "no desktop entry in the applications menu"; fi

[ "$failures" = 0 ] || { echo "check_install.sh: $failures failures"; exit 1; }
