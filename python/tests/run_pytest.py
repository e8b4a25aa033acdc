"""Runs pytest over the given arguments for CTest. pytest's exit status 5
(no test collected) is a failure here, said in words: a suite that finds
nothing to run has not passed."""

import sys

import pytest


def main():
    status = pytest.main(["-q", "-rs", "-p", "no:cacheprovider", *sys.argv[1:]])
    if status == pytest.ExitCode.NO_TESTS_COLLECTED:
        print("pytest collected no test: the selection or the test folder is wrong", file=sys.stderr)
        status = 1
    return int(status)


# Guarded: worker processes started by "spawn" import this module again.
if __name__ == "__main__":
    sys.exit(main())
