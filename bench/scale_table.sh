#!/bin/bash
# The table of bench_scale: each case (leveling 20,000 / 100,000 points, plane grid 6,400 / 20,000, strip
# 10,000, every accuracy figure) on one thread, 4 and all cores, each run in a process of its own (a clean
# peak memory; OMP_NUM_THREADS=1 for the one-thread figures), the best wall time of REPS runs.
#   cmake --preset bench && cmake --build build/bench --target bench_scale
#   bench/scale_table.sh [BINARY] [REPS]      (defaults: build/bench/bench/bench_scale, 3)
set -eu
bin=${1:-build/bench/bench/bench_scale}
reps=${2:-3}
all=$(nproc)
printf '%-18s %8s %10s %10s\n' case threads best_s peak_MB
for c in Leveling/20000 Leveling/100000 PlaneGrid/6400 PlaneGrid/20000 PlaneStrip/10000; do
  for t in 1 4 0; do
    best=""; peak=""
    for _ in $(seq "$reps"); do
      omp=$([ "$t" = 1 ] && echo 1 || echo "$all")
      line=$(OMP_NUM_THREADS=$omp "$bin" --benchmark_filter="BM_$c/$t/" 2>/dev/null | grep '^BM_' || true)
      [ -n "$line" ] || { echo "$c/$t: no result" >&2; continue; }
      s=$(echo "$line" | awk '{ v = $2; if ($3 == "ms") v /= 1000; print v }')
      m=$(echo "$line" | grep -o 'peak_MB=[0-9.]*' | cut -d= -f2)
      if [ -z "$best" ] || awk "BEGIN { exit !($s < $best) }"; then best=$s; peak=$m; fi
    done
    printf '%-18s %8s %10s %10s\n' "$c" "$([ "$t" = 0 ] && echo "$all" || echo "$t")" "$best" "$peak"
  done
done
