"""Recording stand-in for the ombrix module, for running generated workspace
scripts in tests: the chart, page and object commands record each call and
refuse names and keywords the module does not take, and the values it does
not accept."""

import builtins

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
    given = builtins.set(kwargs) - {"id"}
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
    if not isinstance(kwargs["chart"], int):
        raise TypeError("legend(): chart must be an int")
    _record("legend", kwargs)


_RGB = ("red", "green", "blue")


def _numbers(function, kwargs, keys, kinds=_NUMBER):
    for key in keys:
        if key in kwargs and (isinstance(kwargs[key], bool) or not isinstance(kwargs[key], kinds)):
            raise TypeError(f"{function}(): {key} must be {'an int' if kinds is int else 'a number'}")
    for key in _RGB:
        if key in kwargs and (not isinstance(kwargs[key], int) or not 0 <= kwargs[key] <= 255):
            raise ValueError(f"{function}(): {key} must be an int 0..255")


def _texts(function, kwargs, keys):
    for key in keys:
        if key in kwargs and not isinstance(kwargs[key], str):
            raise TypeError(f"{function}(): {key} must be a str")


def _object_function(function, required, optional, numbers=(), texts=(), ints=()):
    def object_function(**kwargs):
        _check(function, kwargs, required, optional + _RGB)
        _numbers(function, kwargs, numbers)
        _numbers(function, kwargs, ints, int)
        _texts(function, kwargs, texts)
        _record(function, kwargs)

    object_function.__name__ = function
    return object_function


circle = _object_function("circle", ("chart", "xcenter", "ycenter", "diameter"), (),
                          numbers=("xcenter", "ycenter", "diameter"), ints=("chart",))
rectangle = _object_function("rectangle", ("chart", "xcenter", "ycenter", "height", "width"), (),
                             numbers=("xcenter", "ycenter", "height", "width"), ints=("chart",))
text = _object_function("text", ("chart", "x", "y", "text"), (), numbers=("x", "y"), texts=("text",),
                        ints=("chart",))
flag = _object_function("flag", (), ("chart", "x", "y", "text"), numbers=("x", "y"), texts=("text",),
                        ints=("chart",))
mark = _object_function("mark", ("x", "width", "text"), (), numbers=("x", "width"), texts=("text",))
datatip = _object_function("datatip", ("chart", "name", "x"), (), numbers=("x",), texts=("name",), ints=("chart",))
synoptic = _object_function("synoptic", (), ("id", "obj", "name", "x", "y", "width", "min", "max"),
                            numbers=("min", "max"), texts=("name",), ints=("id", "x", "y", "width"))
bookmark = _object_function("bookmark", ("tini", "tend"), (), numbers=("tini", "tend"))

_SET_OPTIONS = {"timeformat": (str,), "timelimits": _NUMBER}


def set(option, *values):  # noqa: A001 - the module's own name
    kinds = _SET_OPTIONS.get(option)
    if kinds is None or not values or not all(isinstance(v, kinds) for v in values):
        raise TypeError(f"set(): bad option {option!r} or values {values!r}")
    if option == "timeformat" and values != ("hhmmss",) and values != ("unixtime",) and values != ("gpstime",):
        raise ValueError(f"set(): unknown time format {values!r}")
    if option == "timelimits" and len(values) != 2:
        raise TypeError("set(): timelimits takes two numbers")
    calls.append(("set", {"option": option, "values": values}))


def plot3d(**kwargs):
    _check("plot3d", kwargs, ("id",), ("name", "obj"))
    _series_call("plot3d", kwargs)


def mesh(*args, **kwargs):
    given = list(args) + ([kwargs.pop("obj")] if "obj" in kwargs else [])
    if kwargs or len(given) != 1:
        raise TypeError("mesh(): takes exactly one mesh object")
    _record("mesh", {"obj": given[0]})
    # As the module: the new chart's id.
    return 0x5E000 + len(calls)


# Data functions and objects of the workspace: each call records its name,
# the series it got (as "series") and its keywords, and makes a new series.


class TimeSeries:
    def __init__(self, full_name=""):
        self.full_name = full_name

    def _made(self, function, kwargs):
        calls.append((function, dict(kwargs, series=self)))
        return TimeSeries(f"{function}({self.full_name})")

    def inspect(self):
        calls.append(("inspect", {"series": self}))

    def slice(self, **kwargs):
        _check("slice", kwargs, ("tini", "tend"), ())
        _numbers("slice", kwargs, ("tini", "tend"))
        return self._made("slice", kwargs)


class Container:
    def split(self, **kwargs):
        _check("split", kwargs, ("event", "prefix"), ())
        if not isinstance(kwargs["event"], TimeSeries):
            raise TypeError("split(): event must be a TimeSeries")
        _texts("split", kwargs, ("prefix",))
        calls.append(("split", dict(kwargs, container=self)))


def _series_function(function, required=(), numbers=(), ints=(), texts=(), positional=0):
    def series_function(series, *args, **kwargs):
        if not isinstance(series, TimeSeries):
            raise TypeError(f"{function}(): a TimeSeries is required")
        if len(args) != positional or any(not isinstance(a, str) for a in args):
            raise TypeError(f"{function}(): {positional} texts expected after the series")
        _check(function, kwargs, required, ())
        _numbers(function, kwargs, numbers)
        _numbers(function, kwargs, ints, int)
        _texts(function, kwargs, texts)
        if args:
            kwargs = dict(kwargs, args=args)
        return series._made(function, kwargs)

    series_function.__name__ = function
    return series_function


accumulate = _series_function("accumulate")
diff = _series_function("diff")
derivative = _series_function("derivative")
integral = _series_function("integral")
drop = _series_function("drop", ("lim1", "lim2"), numbers=("lim1", "lim2"))
lowpass = _series_function("lowpass", ("tau",), numbers=("tau",))
stale = _series_function("stale", ("pers",), numbers=("pers",))
unpack = _series_function("unpack", ("msb", "lsb", "base", "gain", "bias", "type"), numbers=("gain", "bias"),
                          ints=("msb", "lsb", "base"), texts=("type",))
convert = _series_function("convert", positional=2)


def find(pattern):
    if not isinstance(pattern, str):
        raise TypeError("find(): a str is required")
    calls.append(("find", {"pattern": pattern}))
