"""Test images and Netpbm files."""

import numpy as np


def write_pgm(path, pixels):
    height, width = pixels.shape
    with open(path, "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (width, height))
        f.write(np.ascontiguousarray(pixels).tobytes())


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = data.split(maxsplit=4)
    assert fields[0] == b"P5" and fields[3] == b"255"
    width, height = int(fields[1]), int(fields[2])
    return np.frombuffer(fields[4][: width * height], dtype=np.uint8).reshape(height, width)


def textured(height, width, seed):
    """Smooth shading with strokes and noise: thresholds spread over the
    whole range, many pixels near them."""
    rng = np.random.default_rng(seed)
    rows, cols = np.mgrid[0:height, 0:width]
    shade = 140 + 60 * np.sin(rows / 17.0) * np.cos(cols / 23.0)
    strokes = (((rows // 3 + cols // 5) % 7) == 0) * -90
    noise = rng.normal(0, 12, (height, width))
    return np.clip(shade + strokes + noise, 0, 255).astype(np.uint8)


def block_mask(height, width, seed):
    """A mask of 0 and 255 with a margin, a hole and scattered excluded
    pixels."""
    rng = np.random.default_rng(seed)
    mask = np.full((height, width), 255, dtype=np.uint8)
    mask[:, :3] = 0
    mask[height // 3: height // 2, width // 4: width // 2] = 0
    mask[rng.random((height, width)) < 0.05] = 0
    return mask
