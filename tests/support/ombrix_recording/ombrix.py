"""Recording stand-in for the ombrix module, for running generated workspace
scripts in tests: the chart, page and object commands record each call and
refuse names and keywords the module does not take, and the values it does
not accept."""

calls = []

_SERIES_KINDS = ("plot", "boolplot", "crossplot", "xcorrplot", "bode", "fft", "heatmap", "spectrogram")
_NUMBER = (int, float)


def _record(function, kwargs):
    calls.append((function, dict(kwargs)))


def _check(function, kwargs, required, optional):
    missing = [k for k in required if k not in kwargs]
    unknown = [k for k in kwargs if k not in required and k not in optional]
    if missing or unknown:
        raise TypeError(f"{function}(): missing {missing}, unknown {unknown}")


def _series_call(function, kwargs):
    _check(function, kwargs, ("id",), ("name", "obj", "side", "style"))
    if ("name" in kwargs) == ("obj" in kwargs) and "obj" not in kwargs:
        raise TypeError(f"{function}(): name or obj is required")
    if "name" in kwargs and not isinstance(kwargs["name"], str):
        raise TypeError(f"{function}(): name must be a str")
    if kwargs.get("side", "right") != "right":
        raise ValueError(f"{function}(): side must be 'right'")
    if kwargs.get("style", "bool") not in ("bool", "dots"):
        raise ValueError(f"{function}(): style must be 'bool' or 'dots'")
    if not isinstance(kwargs["id"], int):
        raise TypeError(f"{function}(): id must be an int")
    _record(function, kwargs)


def _make_series_function(function):
    def series_function(**kwargs):
        _series_call(function, kwargs)

    series_function.__name__ = function
    return series_function


for _kind in _SERIES_KINDS:
    globals()[_kind] = _make_series_function(_kind)


_SETTING_GROUPS = ({"lmin", "lmax"}, {"rmin", "rmax"}, {"ltick"}, {"rtick"}, {"fit"})


def set_chart(**kwargs):
    _check("set_chart", kwargs, ("id",), ("lmin", "lmax", "rmin", "rmax", "ltick", "rtick", "fit"))
    given = set(kwargs) - {"id"}
    if given not in _SETTING_GROUPS:
        raise TypeError(f"set_chart(): one of {_SETTING_GROUPS} expected, got {sorted(given)}")
    for key in given - {"fit"}:
        if not isinstance(kwargs[key], _NUMBER):
            raise TypeError(f"set_chart(): {key} must be a number")
    if "fit" in kwargs and kwargs["fit"] not in ("exp", "linear", "poly"):
        raise ValueError("set_chart(): fit must be 'exp', 'linear' or 'poly'")
    _record("set_chart", kwargs)


def hist(**kwargs):
    _check("hist", kwargs, ("id", "nbins", "type"), ("name", "obj"))
    _record("hist", kwargs)


def new_page(**kwargs):
    _check("new_page", kwargs, (), ("id", "name"))
    _record("new_page", kwargs)


def set_page(**kwargs):
    _check("set_page", kwargs, ("id",), ("cols",))
    _record("set_page", kwargs)


def legend(**kwargs):
    _check("legend", kwargs, ("chart",), ("x", "y", "visible", "full"))
    _record("legend", kwargs)
