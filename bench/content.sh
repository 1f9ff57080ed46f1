#!/usr/bin/env bash
# The content pipeline side by side with the peer's: ZEFT (decode, extract, build every message
# text, encode) against feedparser with html2text (what rss2email runs), on the same generated
# 1 MiB and 8 MiB feeds of 100 items each. Prints milliseconds per MiB and the ratio; then how the
# time of hostile documents grows from 256 KiB to 8 MiB; then the whole import of the 8 MiB feed
# served on 127.0.0.1 (bench/import_peers.py): `zeft /QUIET /MP=100` into a fresh BBS beside
# `newsboat -x reload` into a fresh cache and the feedparser pipeline on the file, medians of 5
# runs, and how ZEFT's median grows on a 16 MiB feed (at most 2.1 times, else status 1).
#
#   bench/content.sh
#
# ZEFT_BENCH_ZEFT=/path/to/zeft imports with that binary (a baseline, say) instead of building
# one; the benchmark programs and zeft-dump are still built in build/bench.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup >/dev/null
if ! /usr/bin/python3 -c "import feedparser, html2text" 2>/dev/null; then
  echo "bench/content.sh: installing the peer (python3-feedparser, python3-html2text)" >&2
  apt-get install -y -qq python3-feedparser python3-html2text >/dev/null
fi
if ! command -v newsboat >/dev/null; then
  echo "bench/content.sh: installing the peer (newsboat)" >&2
  apt-get install -y -qq newsboat >/dev/null
fi

build=build/bench
targets=(bench_pipeline bench_content zeft-dump)
zeft_binary="${ZEFT_BENCH_ZEFT:-}"
if [ -z "$zeft_binary" ]; then
  targets+=(zeft)
elif [ ! -x "$zeft_binary" ]; then
  echo "bench/content.sh: ZEFT_BENCH_ZEFT=$zeft_binary is no program" >&2
  exit 2
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEFT_BUILD_TESTS=OFF \
  -DZEFT_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}" >/dev/null
zeft_binary=$(realpath "${zeft_binary:-$build/src/app/zeft}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for mib in 1 8 16; do
  /usr/bin/python3 bench/make_feeds.py "$work" --large "$mib" 100
  mv "$work/large.xml" "$work/feed-${mib}MiB.xml"
done

ZEFT_BENCH_FILES="$work/feed-1MiB.xml:$work/feed-8MiB.xml" \
  "$build/bench/bench_pipeline" --benchmark_filter='wholeFeed' \
  --benchmark_format=json --benchmark_out="$work/zeft.json" >/dev/null

printf '%-16s %16s %16s %8s\n' "document" "zeft (ms/MiB)" "peer (ms/MiB)" "ratio"
for mib in 1 8; do
  file="$work/feed-${mib}MiB.xml"
  zeft=$(/usr/bin/python3 - "$work/zeft.json" "feed-${mib}MiB.xml" "$file" <<'PY'
import json, os, sys
data = json.load(open(sys.argv[1]))
size = os.path.getsize(sys.argv[3]) / 1048576.0
for b in data["benchmarks"]:
    if b["name"].endswith(sys.argv[2]):
        # cpu_time is in the benchmark's unit (ms)
        print(f"{b['cpu_time'] / size:.2f}")
PY
)
  peer=$(/usr/bin/python3 bench/content_peer.py "$file" 2)
  peer_ms=$(awk "BEGIN{printf \"%.2f\", $peer*1000}")
  printf '%-16s %16s %16s %7.1fx\n' "${mib} MiB" "$zeft" "$peer_ms" "$(awk "BEGIN{print $peer_ms/$zeft}")"
done
echo
"$build/bench/bench_content" --benchmark_filter='pipeline<rss2Document>' 2>/dev/null | grep -E 'pipeline|BigO|RMS' || true

# Hostile shapes at doubling sizes: the time must about double with the document (2x), where a
# search from every position would make it four times (4x).
echo
"$build/bench/bench_content" \
  --benchmark_filter='pipeline<(numericRefs|hexRefs|ampersands|ampBeforeLetters|unclosedTags|unclosedDescriptions|oneHugeItem|hugeChannelTitle|guidsInOpenLink)>' \
  --benchmark_format=json --benchmark_out="$work/hostile.json" >/dev/null 2>&1
/usr/bin/python3 - "$work/hostile.json" <<'PY'
import json, re, sys
times = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    m = re.match(r"pipeline<(\w+)>/(\d+)$", b["name"])
    if m:
        times.setdefault(m.group(1), []).append((int(m.group(2)), b["cpu_time"]))
print(f"{'hostile shape':<22} {'ms at 256 KiB':>14} {'ms at 8 MiB':>12} {'time growth per doubling':>26}")
for shape, rows in times.items():
    rows.sort()
    ratios = [t2 / t1 for (_, t1), (_, t2) in zip(rows, rows[1:])]
    print(f"{shape:<22} {rows[0][1]:>14.1f} {rows[-1][1]:>12.1f} "
          f"{min(ratios):>12.2f}x .. {max(ratios):.2f}x")
PY

# The whole import beside the peers, on the 8 MiB feed and, for ZEFT, the 16 MiB one.
echo
/usr/bin/python3 bench/import_peers.py "$zeft_binary" "$build/tools/zeft-dump" \
  "$work/feed-8MiB.xml" "$work/feed-16MiB.xml"
