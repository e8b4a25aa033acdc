#!/bin/sh
# Every symbol a vector kernel object defines for the linker must carry its
# target's tag (localThresh_avx2, localThresh_avx512): an untagged inline
# function or template instance compiled with vector flags could be the copy
# the linker keeps for a scalar caller, and fault on a CPU without them.
# Arguments: the object files of the library's folders; those named
# kernels_<target> are checked.
set -eu
checked=0
for object in "$@"; do
  case "$object" in
    *kernels_avx2.cpp.o) tag=localThresh_avx2 ;;
    *kernels_avx512.cpp.o) tag=localThresh_avx512 ;;
    *) continue ;;
  esac
  checked=$((checked + 1))
  # Global and weak definitions only; local (lower-case) ones never link
  # across units. DW.ref.* are the compiler's pointers to the exception
  # personality routine, data that is the same in every unit.
  untagged=$(nm --defined-only -P "$object" | awk '$2 ~ /^[A-Zu]$/ {print $1}' |
             grep -v -e "$tag" -e '^DW\.ref\.' || true)
  if [ -n "$untagged" ]; then
    echo "$object defines symbols outside $tag:" >&2
    printf '%s\n' "$untagged" | c++filt >&2
    exit 1
  fi
done
if [ "$checked" -eq 0 ]; then
  echo "no vector kernel object was given" >&2
  exit 1
fi
echo "$checked vector kernel objects define only symbols of their target"
