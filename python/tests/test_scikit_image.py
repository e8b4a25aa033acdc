"""Sauvola against scikit-image's threshold_sauvola(window_size, k, r=128).

Both take the mean and standard deviation over the same window, but
scikit-image divides the variance by n (we divide by n - 1, the sample
deviation), pads the border by reflection (we clip the window) and keeps
pixels strictly above the threshold (we keep those at or above it). Away
from the border only the deviation differs: with k > 0 our threshold is
the higher one, so a pixel may come out low here and high there, and only
if it lies between the two thresholds. On a noisy text page that happens
to at most 2 pixels in 10,000 for windows of 15 and more (about 1 in
10,000 at 15, fewer for larger windows).
"""

import numpy as np
import pytest

import localthresh

filters = pytest.importorskip("skimage.filters", reason="scikit-image (python3-skimage) is not installed")

BOUND = 2e-4


@pytest.fixture(scope="module")
def page(sample_page):
    rng = np.random.default_rng(17)
    clean = sample_page(1200, 900).astype(np.float64)
    return np.clip(clean + rng.normal(0, 25, clean.shape), 0, 255).astype(np.uint8)


@pytest.mark.parametrize("window,k", [(15, 0.34), (25, 0.2), (51, 0.5)])
def test_sauvola_matches_scikit_image_away_from_the_border(page, window, k):
    theirs = page > filters.threshold_sauvola(page, window_size=window, k=k, r=128)
    ours = localthresh.sauvola(page, window, k) == 255
    reach = window // 2
    interior = (slice(reach, -reach), slice(reach, -reach))
    differ = ours[interior] != theirs[interior]
    assert differ.mean() <= BOUND, f"{differ.sum()} of {differ.size} interior pixels differ"
    # Each differing pixel lies between the thresholds of the two deviations.
    rows, cols = np.nonzero(differ)
    n = window * window
    for r, c in zip(rows + reach, cols + reach):
        values = page[r - reach: r + reach + 1, c - reach: c + reach + 1].astype(np.float64)
        mean, population = values.mean(), values.std()
        low = mean * (1 + k * (population / 128 - 1))
        high = mean * (1 + k * (population * np.sqrt(n / (n - 1)) / 128 - 1))
        assert low - 1e-9 <= page[r, c] <= high + 1e-9
        assert theirs[r, c] and not ours[r, c]
