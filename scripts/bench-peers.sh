#!/usr/bin/env bash
# Regenerates the comparison with OpenCV and Leptonica shown in
# docs/performance.md: builds localthresh-bench-peers (Release,
# build-bench/) and prints its Markdown table, also kept in
# build-bench/peers-table.md. A few minutes on one core.
#
# Needs the peers: scripts/install-peers.sh (as root) installs them.
# Arguments go to the program: --rounds N (default 5), --side S (4096),
# --windows 15,51,101,401, --no-sizes (skip the page-size comparison).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench --target localthresh_bench_peers >/dev/null || {
  echo "localthresh-bench-peers did not build: are OpenCV and Leptonica installed?" \
       "(scripts/install-peers.sh)" >&2
  exit 1
}
build-bench/bench/peers/localthresh-bench-peers "$@" | tee build-bench/peers-table.md
