#!/usr/bin/env bash
# Instructions per host block of an engine benchmark, counted by callgrind: the worst block, the
# 99.9th and 99th percentiles, the median and the mean (which the real-time share follows), for
# each benchmark the filter selects. Unlike a timed worst block these counts do not depend on how
# busy the machine is, so a block that stands out here is a burst of our own work; one that stands
# out only in time is the machine's.
#
# Usage: tools/bench/block-instructions.sh BENCHMARK FILTER
#   e.g. tools/bench/block-instructions.sh build/bench/bench_TrackReplaysBench 'mode:2/block:64'
# Every call of pliven::Engine::render is one block. Needs valgrind.
set -euo pipefail

bench=${1:?benchmark program}
filter=${2:?benchmark filter}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

command -v valgrind > /dev/null || { echo "valgrind is not installed (apt-get install valgrind)" >&2; exit 1; }

# Callgrind's dump trigger takes the full name (its collection toggle takes a pattern).
render=$(nm -C "$bench" | sed -n 's/^[0-9a-f]* [tT] \(pliven::Engine::render(.*)\)$/\1/p' | head -1)
[ -n "$render" ] || { echo "$bench has no pliven::Engine::render" >&2; exit 1; }

valgrind --tool=callgrind --dump-instr=no --compress-strings=no --callgrind-out-file="$work/blocks.%p" \
    --collect-atstart=no --toggle-collect="$render" --dump-after="$render" \
    "$bench" --benchmark_filter="$filter" --benchmark_min_time=0.01 > "$work/log" 2>&1 \
    || { tail -20 "$work/log" >&2; exit 1; }

# One dump per render call; its totals line holds the instructions of that block (the dump at
# the program's end holds none).
grep -h '^totals:' "$work"/blocks.* | awk '$2 > 0 { print $2 }' | sort -n > "$work/counts"
python3 - "$work/counts" <<'PY'
import sys
counts = [int(line) for line in open(sys.argv[1]) if line.strip()]
if not counts:
    sys.exit("no blocks were counted")
def at(q):
    return counts[min(len(counts) - 1, int(q * (len(counts) - 1)))]
print(f"blocks {len(counts)}  mean {sum(counts) // len(counts):,}  median {at(0.5):,}  p99 {at(0.99):,}  p99.9 {at(0.999):,}  worst {counts[-1]:,}"
      f"  worst/median {counts[-1] / max(1, at(0.5)):.1f}")
PY
