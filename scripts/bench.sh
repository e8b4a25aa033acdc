#!/usr/bin/env bash
# Builds the benchmarks (Release, build-bench/) and runs localthresh-bench.
#
#   scripts/bench.sh              a selection that finishes in a few minutes:
#                                 every path at 4096² with windows 15 and 401,
#                                 and at 512² and 8192² with window 15
#   scripts/bench.sh --full       the whole matrix: windows 3, 15, 51, 101, 401
#                                 on pages of 512², 4096² and 8192² (half an
#                                 hour or more; needs about 5 GB of memory)
#   scripts/bench.sh ARGS...      any Google Benchmark arguments instead, e.g.
#                                 --benchmark_filter='window/direct/' or
#                                 --benchmark_format=json
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target localthresh_bench >/dev/null
bench=build-bench/bench/localthresh-bench

if [ $# -eq 0 ]; then
  exec "$bench" --benchmark_min_time=0.2 \
    --benchmark_filter='/size:4096/(window:(15|401)/)?real_time|/size:(512|8192)/(window:15/)?real_time'
fi
[ "$1" = "--full" ] && shift
exec "$bench" "$@"
