"""The formulas beyond Niblack and Sauvola, through the library's extended
entry (direct road only): which parameters each reads, and its options
from the caller's values over the defaults."""

from . import _arrays, _defaults, _localthresh

#: Every method binarize() takes; the first two also run from integral images.
METHODS = tuple(_localthresh.METHODS)
CLASSIC = tuple(_localthresh.MODES)

# The parameters beyond window and the output bytes that each method reads.
READS = {
    "niblack": ("k", "min_offset"),
    "sauvola": ("k", "range"),
    "wolf": ("k",),
    "nick": ("k",),
    "phansalkar": ("k", "range", "p", "q"),
    "bradley": ("percent",),
    "mean_c": ("constant",),
}
_KINDS = {"k": _arrays.real, "range": _arrays.real, "p": _arrays.real, "q": _arrays.real,
          "min_offset": _arrays.int32, "percent": _arrays.int32, "constant": _arrays.int32}


def check_method(method):
    if method not in METHODS:
        raise ValueError(f"method must be one of {', '.join(METHODS)}, not {method!r}")


def check_reads(method, given):
    """TypeError for a parameter given (not None) that the method does not read."""
    for name, value in given.items():
        if value is not None and name not in READS[method]:
            raise TypeError(f"method {method!r} does not read {name}; it reads "
                            f"{', '.join(READS[method])}")


def needs_extended_entry(method, given):
    """Niblack and Sauvola with R 128 take the classic entries; any other
    method or range the extended one."""
    return method not in CLASSIC or given.get("range") not in (None, 128, 128.0)


def options(method, window, given, high, low, masked_out):
    """The extended entry's options and the values that word its errors.
    Unset values: the package's defaults where it has them (Niblack,
    Sauvola), else the library's defaults of the method."""
    library = _localthresh.method_defaults(_localthresh.METHODS[method])
    assert isinstance(library, dict), "every listed method has library defaults"
    package = _defaults.BY_METHOD.get(method)
    if package is not None:
        library.update(window=package.window, k=package.k, min_offset=package.min_offset)
    window = _arrays.window_pair(library["window"] if window is None else window)
    values = {name: kind(library[name] if given.get(name) is None else given[name], name)
              for name, kind in _KINDS.items()}
    record = _localthresh.MethodOptions(
        _localthresh.METHODS[method], window[0], window[1], values["k"], values["min_offset"], values["percent"],
        values["range"], values["p"], values["q"], values["constant"], _arrays.byte(high, "high"),
        _arrays.byte(low, "low"), _arrays.byte(masked_out, "masked_out"))
    return record, (window, values["min_offset"])
