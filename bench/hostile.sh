#!/usr/bin/env bash
# Hostile feed documents through a whole quiet update, one feed per run, served on loopback:
# for each shape of bench/make_hostile.py a document just under the 32 MiB a fetch accepts.
# Prints wall time, peak memory and the written .BIN against their bounds: peak memory at most
# 4 times the document plus 64 MiB (and under 256 MiB), and a .BIN of at most 8 times the
# document plus 4 KiB per message.
#
#   bench/hostile.sh [MIB] [SHAPE ...]      (MIB default "32-": just under 32 MiB)
#
# ZEFT_BENCH_TEXT=readable imports in the readable rendering (the feed list's text setting).
# ZEFT_BENCH_BUILD names the release build tree (default build/bench); ZEFT_BENCH_ZEFT runs
# another zeft binary instead of building one; ZEFT_BENCH_TIMEOUT limits each run (seconds,
# default 600).
set -euo pipefail
cd "$(dirname "$0")/.."
mib="${1:-32-}"
shift || true
shapes=("$@")
[ ${#shapes[@]} -eq 0 ] && read -r -a shapes < <(python3 bench/make_hostile.py --list)
limit="${ZEFT_BENCH_TIMEOUT:-600}"

zeft="${ZEFT_BENCH_ZEFT:-}"
if [ -z "$zeft" ]; then
  build="${ZEFT_BENCH_BUILD:-build/bench}"
  scripts/setup >/dev/null
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEFT_BUILD_TESTS=OFF \
    -DZEFT_BUILD_BENCH=ON >/dev/null
  cmake --build "$build" -j2 --target zeft >/dev/null
  zeft="$PWD/$build/src/app/zeft"
fi

work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

python3 bench/make_hostile.py "$work/feeds" "$mib" "${shapes[@]}"
python3 bench/slow_server.py "$work/feeds" 0 >"$work/port" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/port")
mkdir -p "$work/run"

printf '%-22s %9s %9s %10s %11s %8s %11s %11s  %s\n' shape "doc MiB" "wall s" "peak MiB" \
  "bound MiB" messages ".BIN MiB" "bound MiB" verdict
failed=0
for shape in "${shapes[@]}"; do
  bbs="$work/bbs-$shape"
  python3 bench/make_bbs.py "$bbs" HOSTILE
  printf 'feeds=http://127.0.0.1:%s/%s.xml,HOSTILE\r\ntext=%s\r\n' "$port" "$shape" \
    "${ZEFT_BENCH_TEXT:-classic}" >"$bbs/CONFIG/ZEFT.DAT"
  status=0
  (cd "$bbs" && XDG_RUNTIME_DIR="$work/run" timeout "$limit" /usr/bin/time -f '%e %M' \
    -o "$work/$shape.time" "$zeft" /QUIET >/dev/null 2>&1) || status=$?
  doc=$(stat -c %s "$work/feeds/$shape.xml")
  bin=0
  dat=0
  [ -f "$bbs/MSGS/HOSTILE.BIN" ] && bin=$(stat -c %s "$bbs/MSGS/HOSTILE.BIN")
  [ -f "$bbs/MSGS/HOSTILE.DAT" ] && dat=$(stat -c %s "$bbs/MSGS/HOSTILE.DAT")
  messages=$((dat / 582))
  bound=$((8 * doc + 4096 * messages))
  peak_bound=$((4 * doc + 64 * 1048576))
  [ "$peak_bound" -gt $((256 * 1048576)) ] && peak_bound=$((256 * 1048576))
  if [ "$status" -eq 124 ] || [ ! -s "$work/$shape.time" ]; then
    wall=">$limit"
    kib=0
    verdict="TIMEOUT"
  else
    read -r wall kib < <(tail -n 1 "$work/$shape.time")
    verdict=""
    [ $((kib * 1024)) -gt "$peak_bound" ] && verdict="memory over bound; "
    [ "$bin" -gt "$bound" ] && verdict="${verdict}.BIN over bound; "
    verdict="${verdict:-ok}"
  fi
  [ "$verdict" = "ok" ] || failed=1
  printf '%-22s %9.1f %9s %10.1f %11.1f %8d %11.1f %11.1f  %s\n' "$shape" \
    "$(awk "BEGIN{print $doc/1048576}")" "$wall" "$(awk "BEGIN{print $kib/1024}")" \
    "$(awk "BEGIN{print $peak_bound/1048576}")" "$messages" "$(awk "BEGIN{print $bin/1048576}")" "$(awk "BEGIN{print $bound/1048576}")" \
    "$verdict"
  rm -rf "$bbs"
done
exit "$failed"
