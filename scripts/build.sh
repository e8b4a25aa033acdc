#!/usr/bin/env bash
# Builds everything (Release) into build/ and runs the main job: makes the
# sample page and binarizes it with both formulas.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
out=build/sample
mkdir -p "$out"
./build/tools/sample/localthresh-sample "$out/page.png" >/dev/null
./build/tools/cli/localthresh "$out/page.png" --method niblack -k -0.2 --window 31 \
  -o "$out/page-niblack.png" --compare "$out/compare-niblack.png"
./build/tools/cli/localthresh "$out/page.png" --method sauvola -k 0.3 --window 31 --bilevel \
  -o "$out/page-sauvola.png" --compare "$out/compare-sauvola.png"
echo
echo "sample page:        $out/page.png"
echo "Niblack result:     $out/page-niblack.png  (side by side: $out/compare-niblack.png)"
echo "Sauvola result:     $out/page-sauvola.png  (side by side: $out/compare-sauvola.png)"
echo "the tool:           build/tools/cli/localthresh --help"
