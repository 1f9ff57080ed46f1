#!/usr/bin/env bash
# A whole quiet update of 50 feeds served on loopback with 200 ms of delay per answer, and the
# same feeds through rss2email (delivering into a local maildir), side by side in one run.
# Prints wall time, peak memory and the ratio; then the peak memory of an update with one
# 32 MiB feed.
#
#   bench/update.sh [FEEDS] [DELAY_MS]
set -euo pipefail
cd "$(dirname "$0")/.."
feeds="${1:-50}"
delay="${2:-200}"

scripts/setup >/dev/null
if ! command -v r2e >/dev/null; then
  echo "bench/update.sh: installing rss2email" >&2
  apt-get install -y -qq rss2email >/dev/null
fi

build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEFT_BUILD_TESTS=OFF \
  -DZEFT_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target zeft >/dev/null
zeft="$PWD/$build/src/app/zeft"

work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

python3 bench/make_feeds.py "$work/feeds" "$feeds" 20
# Just under the 32 MiB that a fetch accepts.
python3 bench/make_feeds.py "$work/feeds" --large 32 --under
python3 bench/slow_server.py "$work/feeds" "$delay" >"$work/port" &
server_pid=$!
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(head -n 1 "$work/port")

names=()
entries=()
for n in $(seq -f "%02g" 1 "$feeds"); do
  names+=("FEED$n")
  entries+=("http://127.0.0.1:$port/feed$n.xml,FEED$n")
done

# ZEFT: one BBS, one feed list, one quiet update.
python3 bench/make_bbs.py "$work/bbs" "${names[@]}"
(IFS=';'; printf 'feeds=%s\r\n' "${entries[*]}") >"$work/bbs/CONFIG/ZEFT.DAT"
mkdir -p "$work/run"
measure() { # measure DIR LOG COMMAND... -> wall seconds and peak KiB in LOG
  local dir=$1 log=$2
  shift 2
  (cd "$dir" && XDG_RUNTIME_DIR="$work/run" /usr/bin/time -f '%e %M' -o "$log" "$@" >/dev/null 2>&1) || true
}
measure "$work/bbs" "$work/zeft.time" "$zeft" /QUIET
read -r zeft_wall zeft_kib < <(tail -n 1 "$work/zeft.time")
zeft_messages=$(find "$work/bbs/MSGS" -name '*.DAT' -size +0 | wc -l)

# rss2email: the same feeds into a maildir.
mkdir -p "$work/r2e/mail/new" "$work/r2e/mail/cur" "$work/r2e/mail/tmp"
cat >"$work/r2e/config" <<CFG
[DEFAULT]
to = sysop@example.invalid
from = zeft-bench@example.invalid
email-protocol = maildir
maildir-path = $work/r2e
maildir-mailbox = mail
date-header = True
CFG
r2e -c "$work/r2e/config" -d "$work/r2e/db.json" new sysop@example.invalid >/dev/null 2>&1 || true
for n in $(seq -f "%02g" 1 "$feeds"); do
  r2e -c "$work/r2e/config" -d "$work/r2e/db.json" add "feed$n" "http://127.0.0.1:$port/feed$n.xml" >/dev/null 2>&1
done
measure "$work/r2e" "$work/r2e.time" r2e -c "$work/r2e/config" -d "$work/r2e/db.json" run
read -r r2e_wall r2e_kib < <(tail -n 1 "$work/r2e.time")
r2e_messages=$(find "$work/r2e/mail/new" -type f | wc -l)

# One 32 MiB feed, to bound the memory of a large document.
python3 bench/make_bbs.py "$work/large" LARGE
printf 'feeds=http://127.0.0.1:%s/large.xml,LARGE\r\n' "$port" >"$work/large/CONFIG/ZEFT.DAT"
measure "$work/large" "$work/large.time" "$zeft" /QUIET
read -r large_wall large_kib < <(tail -n 1 "$work/large.time")
large_messages=$(find "$work/large/MSGS" -name 'LARGE.DAT' -size +0 | wc -l)

printf '%-34s %10s %12s %10s\n' "run" "wall (s)" "peak (MiB)" "output"
printf '%-34s %10s %12.1f %10s\n' "zeft /QUIET, $feeds feeds" "$zeft_wall" "$(awk "BEGIN{print $zeft_kib/1024}")" "$zeft_messages dbs"
printf '%-34s %10s %12.1f %10s\n' "rss2email run, $feeds feeds" "$r2e_wall" "$(awk "BEGIN{print $r2e_kib/1024}")" "$r2e_messages mails"
printf '%-34s %10s %12.1f %10s\n' "zeft /QUIET, one 32 MiB feed" "$large_wall" "$(awk "BEGIN{print $large_kib/1024}")" "$large_messages dbs"
printf 'speed-up (rss2email wall / zeft wall): %.1fx\n' "$(awk "BEGIN{print $r2e_wall/$zeft_wall}")"
