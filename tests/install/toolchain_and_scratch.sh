# Sourced by the install checks with the four arguments that follow their
# first: GENERATOR MAKE_PROGRAM C_COMPILER CXX_COMPILER, the toolchain of the
# build under test, which every CMake run of the check uses so that nothing
# beyond what that build needed is assumed. Sets generator, make_program, cc
# and cxx, and work: a scratch folder removed when the check exits.
generator=$1
make_program=$2
cc=$3
cxx=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
