#!/usr/bin/env bash
# Installs the build into a scratch prefix, then builds and runs two small
# consumers against the installed tree only: one with CMake's
# find_package, one with pkg-config and the C compiler. Also checks that the
# shared library exports nothing but the public interface.
set -euo pipefail
build_dir=$1
source_dir=$(cd "$(dirname "$0")" && pwd)
cc=${2:-cc}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
lib=$(find "$work/prefix" -name 'liblocalthresh.so.*.*' | head -n 1)

unexpected=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v -E '^(xip_|ximg_|xsys_|xfault_)' || true)
if [ -n "$unexpected" ]; then
  echo "the shared library exports internal symbols:" >&2
  echo "$unexpected" >&2
  exit 1
fi
readelf -d "$lib" | grep -q 'SONAME.*liblocalthresh\.so\.0' || { echo "no SONAME" >&2; exit 1; }

cmake -S "$source_dir/consumer" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_C_COMPILER="$cc" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
LD_LIBRARY_PATH="$work/prefix/lib" "$work/cmake-build/consumer_shared"
"$work/cmake-build/consumer_static"

pcdir=$(dirname "$(find "$work/prefix" -name localthresh.pc | head -n 1)")
export PKG_CONFIG_PATH="$pcdir"
# shellcheck disable=SC2046
"$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror -o "$work/pc-consumer" "$source_dir/consumer/consumer.c" \
  $(pkg-config --cflags --libs localthresh)
LD_LIBRARY_PATH="$work/prefix/lib" "$work/pc-consumer"
echo "install consumers: 3 passed, 0 failed"
