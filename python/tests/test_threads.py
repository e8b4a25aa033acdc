"""The library runs without the GIL: four threads binarize four large
images at least 2.5 times as fast as one thread doing them in turn, and
every entry lets other Python threads run while it works."""

import os
import threading
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

import localthresh
from pages import block_mask, textured

THREADS = 4
SPEED_UP = 2.5


def _cpus():
    return len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 1


def _best_of(rounds, work):
    best = float("inf")
    for _ in range(rounds):
        start = time.perf_counter()
        work()
        best = min(best, time.perf_counter() - start)
    return best


def _large_images(count):
    tile = textured(512, 512, seed=21)
    return [np.roll(np.tile(tile, (8, 8)), i * 37, axis=1) for i in range(count)]  # 4096 x 4096 each


# Each case binarizes image i into outs[i]; the integral case reads integral
# images made beforehand, so that both time the library, not allocation.
def _direct(images, outs, integrals, i):
    localthresh.sauvola(images[i], 25, 0.2, out=outs[i])


def _from_integral_images(images, outs, integrals, i):
    localthresh.binarize_integral(images[i], *integrals[i], window=25, k=0.2, out=outs[i])


@pytest.mark.scaling
@pytest.mark.skipif(_cpus() < THREADS, reason=f"needs {THREADS} CPUs to time {THREADS} threads, "
                                              f"this process may use {_cpus()}")
@pytest.mark.parametrize("case", [_direct, _from_integral_images], ids=["direct", "from-integral-images"])
def test_threads_scale_across_images(case):
    images = _large_images(THREADS)
    outs = [np.empty_like(image) for image in images]
    integrals = [localthresh.integrate(image) for image in images] if case is _from_integral_images else None

    def one(i):
        case(images, outs, integrals, i)

    def in_turn():
        for i in range(THREADS):
            one(i)

    speed_ups = []
    with ThreadPoolExecutor(THREADS) as pool:
        def together():
            list(pool.map(one, range(THREADS)))
        together()  # threads started, pages touched
        # Best of many short rounds, in a few attempts: on a shared machine
        # some rounds find fewer than four cores free; a held GIL would give
        # about 1x in every one.
        for attempt in range(5):
            serial = _best_of(5, in_turn)
            parallel = _best_of(10, together)
            speed_ups.append(serial / parallel)
            print(f"\n{case.__name__.strip('_')}: 4 images of 4096 x 4096, one thread in turn "
                  f"{serial * 1e3:.1f} ms, {THREADS} threads {parallel * 1e3:.1f} ms, "
                  f"speed-up {speed_ups[-1]:.2f}x")
            if speed_ups[-1] >= SPEED_UP:
                return
            time.sleep(0.5)
    figures = ", ".join(f"{s:.2f}x" for s in speed_ups)
    load = os.getloadavg()[0]
    if _cpus() - load < THREADS:
        pytest.skip(f"machine busy (load {load:.1f} on {_cpus()} CPUs): {THREADS} threads reached only {figures}")
    pytest.fail(f"{THREADS} threads only {figures} faster than one")


@pytest.fixture(scope="module")
def entries():
    image = np.tile(textured(256, 256, seed=22), (16, 16))  # 4096 x 4096
    mask = np.tile(block_mask(256, 256, seed=23), (16, 16))
    plain, masked = localthresh.integrate(image), localthresh.integrate(image, mask)
    return {
        "direct": lambda: localthresh.sauvola(image),
        "direct-masked": lambda: localthresh.niblack(image, mask=mask),
        "integrate": lambda: localthresh.integrate(image),
        "integrate-masked": lambda: localthresh.integrate(image, mask),
        "binarize-integral": lambda: localthresh.binarize_integral(image, *plain),
        "binarize-integral-masked": lambda: localthresh.binarize_integral(image, *masked, mask=mask),
        "extended-method": lambda: localthresh.binarize(image, "phansalkar", mask=mask),
    }


@pytest.mark.scaling
@pytest.mark.skipif(_cpus() < 2, reason="needs 2 CPUs to run Python beside a library call")
@pytest.mark.parametrize("entry", ["direct", "direct-masked", "integrate", "integrate-masked", "binarize-integral",
                                   "binarize-integral-masked", "extended-method"])
def test_python_runs_during_every_library_call(entries, entry):
    """While one thread is in the library, this one keeps running: its
    longest pause is a small part of the call's time (holding the GIL, the
    pause would be the whole call)."""
    call = entries[entry]
    alone = _best_of(2, call)
    pauses = []
    for _ in range(3):  # a busy machine may pause this thread anyway; a held GIL pauses it every time
        worker = threading.Thread(target=lambda: [call() for _ in range(2)])
        longest, last = 0.0, time.perf_counter()
        worker.start()
        while worker.is_alive():
            now = time.perf_counter()
            longest, last = max(longest, now - last), now
        worker.join()
        pauses.append(longest)
        if longest < alone / 2:
            return
    pytest.fail(f"paused {', '.join(f'{p * 1e3:.1f}' for p in pauses)} ms during calls of {alone * 1e3:.1f} ms")
