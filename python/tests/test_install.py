"""pip installs the package into a venv that sees Debian's packages, with
no package index, and the installed package gives the build tree's bytes."""

import os
import shutil
import subprocess
import sys
import venv
from pathlib import Path

import numpy as np
import pytest

import localthresh
from pages import textured

ROOT = Path(__file__).resolve().parents[2]


@pytest.mark.install
@pytest.mark.skipif(shutil.which("cmake") is None, reason="cmake is not installed")
def test_pip_install_into_a_venv(tmp_path):
    # A copy of the sources, so that pip's in-tree build leaves the checkout alone.
    source = tmp_path / "source"
    shutil.copytree(ROOT, source, symlinks=True,
                    ignore=shutil.ignore_patterns(".git", "build*", "fuzz-work", "*.egg-info", "__pycache__",
                                                  "node_modules"))
    environment = tmp_path / "venv"
    venv.create(environment, system_site_packages=True, with_pip=True, symlinks=True)
    python = environment / "bin" / "python"
    env = {k: v for k, v in os.environ.items() if not k.startswith("PIP_") and k != "PYTHONPATH"}
    env.update(PIP_NO_INDEX="1", CMAKE_BUILD_PARALLEL_LEVEL=str(min(4, os.cpu_count() or 1)))
    subprocess.run([str(python), "-m", "pip", "install", "--no-build-isolation", "--no-index", "-q",
                    str(source / "python")], check=True, env=env, cwd=tmp_path, capture_output=True, timeout=600)
    image = textured(90, 110, seed=40)
    np.save(tmp_path / "image.npy", image)
    script = ("import sys, numpy, localthresh; image = numpy.load(sys.argv[1]); "
              "assert localthresh.__file__.startswith(sys.prefix), localthresh.__file__; "
              "sys.stdout.buffer.write(localthresh.sauvola(image).tobytes())")
    run = subprocess.run([str(python), "-c", script, str(tmp_path / "image.npy")], check=True, env=env,
                         cwd=tmp_path, capture_output=True, timeout=60)
    assert run.stdout == localthresh.sauvola(image).tobytes()
