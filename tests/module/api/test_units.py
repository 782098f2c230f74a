"""ombrix.convert over its table of units: every ordered pair with its
constants, every accepted name, round trips and the refusals."""
import numpy as np
import pytest

from module_api_support import om, probe, session_home  # noqa: F401 (fixtures)

NAMES = {
    "degree": ["degree", "degrees", "deg"],
    "radian": ["radian", "radians", "rad"],
    "foot": ["foot", "feet", "ft"],
    "inch": ["inch", "inches", "in"],
    "kilometer": ["kilometer", "kilometers", "km"],
    "meter": ["meter", "meters", "m"],
    "mile": ["mile", "miles"],
    "nautical mile": ["nauticalmile", "nauticalmiles", "nautical mile", "nautical miles", "nm"],
    "kilogram": ["kilogram", "kilograms", "kilo", "kg"],
    "pound": ["pound", "pounds", "lbs", "lb"],
    "knot": ["knot", "knots", "kn", "kt"],
    "km/h": ["km/h", "kph", "kilometers per hour"],
    "mile/h": ["mile/h", "mph", "miles per hour"],
    "m/s": ["m/s", "mps", "meters per second"],
    "celsius": ["celsius", "c"],
    "fahrenheit": ["fahrenheit", "f"],
    "kelvin": ["kelvin", "k"],
}

# (from, to, a, b, c): out = (y + a) * b + c
TABLE = [
    ("degree", "radian", 0, 0.017453292519943295, 0),
    ("radian", "degree", 0, 57.29577951308232, 0),
]
for src, row in [
    ("foot", [("inch", 12), ("kilometer", 0.0003047999902464003), ("meter", 0.3048), ("mile", 0.0001893939393939394),
              ("nautical mile", 0.00016458196181698485)]),
    ("inch", [("foot", 0.08333333333333333), ("kilometer", 2.539998628400741e-05), ("meter", 0.0254),
              ("mile", 1.5782828282828283e-05), ("nautical mile", 1.3714902807775312e-05)]),
    ("kilometer", [("foot", 3280.84), ("inch", 39370.1), ("meter", 1000), ("mile", 0.621371192237334),
                   ("nautical mile", 0.5399568034557235)]),
    ("meter", [("foot", 3.280839895013123), ("inch", 39.37007874015748), ("kilometer", 0.001),
               ("mile", 0.0006213711922373339), ("nautical mile", 0.0005399568034557236)]),
    ("mile", [("foot", 5280), ("inch", 63360), ("kilometer", 1.609344), ("meter", 1609.344),
              ("nautical mile", 0.868976)]),
    ("nautical mile", [("foot", 6076.12), ("inch", 72913.4), ("kilometer", 1.852), ("meter", 1852),
                       ("mile", 1.15078)]),
    ("kilogram", [("pound", 2.20462262185)]),
    ("pound", [("kilogram", 0.4535923699997481)]),
    ("knot", [("km/h", 1.852), ("mile/h", 1.15078), ("m/s", 0.5144456333854638)]),
    ("km/h", [("knot", 0.5399568034557235), ("mile/h", 0.621371192237334), ("m/s", 0.2777777777777778)]),
    ("mile/h", [("knot", 0.868976), ("km/h", 1.609344), ("m/s", 0.4470392589877243)]),
    ("m/s", [("knot", 1.94384), ("km/h", 3.6), ("mile/h", 2.23694)]),
]:
    TABLE += [(src, dst, 0, b, 0) for dst, b in row]
TABLE += [
    ("celsius", "fahrenheit", 0, 1.8, 32),
    ("celsius", "kelvin", 0, 1, 273.15),
    ("fahrenheit", "celsius", -32, 0.5555555555555556, 0),
    ("fahrenheit", "kelvin", -32, 0.5555555555555556, 273.15),
    ("kelvin", "celsius", 0, 1, -273.15),
    ("kelvin", "fahrenheit", -273.15, 1.8, 32),
]

Y = [-40.0, 0.0, 1.0, 100.0, 12345.678]


def converted(om, src, dst, y=Y):
    return om.convert(om.TimeSeries(list(range(len(y))), y), src, dst)


def test_table_covers_every_pair_of_a_quantity():
    assert len(TABLE) == 52


@pytest.mark.parametrize("src, dst, a, b, c", TABLE)
def test_pair_constants(om, src, dst, a, b, c):
    ts = converted(om, src, dst)
    assert ts.xdata.to_list() == [0.0, 1.0, 2.0, 3.0, 4.0]
    assert ts.ydata.to_list() == [(y + a) * b + c for y in Y]


@pytest.mark.parametrize("src, dst, a, b, c", TABLE)
def test_round_trip(om, src, dst, a, b, c):
    there = converted(om, src, dst)
    back = om.convert(there, dst, src)
    np.testing.assert_allclose(back.ydata.to_list(), Y, rtol=5e-5, atol=1e-9)  # the table rounds some factors to six digits


@pytest.mark.parametrize("unit, name", [(u, n) for u, names in NAMES.items() for n in names])
def test_every_name_and_any_case(om, unit, name):
    src, dst, a, b, c = next(row for row in TABLE if row[0] == unit)
    for text in (name, name.upper(), name.title()):
        assert converted(om, text, dst).ydata.to_list() == [(y + a) * b + c for y in Y]


@pytest.mark.parametrize(
    "src, dst, y, expected",
    [("Meters", "FT", [2.0], [2.0 * 3.280839895013123]), ("c", "f", [100.0], [212.0]), ("k", "c", [0.0], [-273.15])],
)
def test_named_cases(om, src, dst, y, expected):
    assert converted(om, src, dst, y).ydata.to_list() == expected


def test_result_name(om):
    source = om.TimeSeries([0.0], [1.0])
    ts = om.convert(source, "m", "ft")
    assert ts.get_script() == f"ombrix.convert({source.get_script()}, m, ft)"


@pytest.mark.parametrize(
    "src, dst, error, text",
    [
        ("m", "meter", ValueError, "Cannot convert 'm' into 'meter'"),
        ("m", "kg", ValueError, "Cannot convert 'm' into 'kg'"),
        ("C", "celsius", ValueError, "Cannot convert 'C' into 'celsius'"),
        ("m ", "ft", ValueError, "Unknown unit 'm '"),
        ("parsec", "lightyear", ValueError, "Unknown unit 'parsec'"),
        ("m", " ft", ValueError, "Unknown unit ' ft'"),
    ],
)
def test_refusals(om, src, dst, error, text):
    with pytest.raises(error, match=f"^{text}$"):
        converted(om, src, dst)


def test_argument_refusals(om):
    with pytest.raises(TypeError, match="Argument must be a ombrix.TimeSeries object"):
        om.convert([1.0], "m", "ft")
    with pytest.raises(TypeError):
        om.convert(om.TimeSeries([0], [1]), "m")
    with pytest.raises(TypeError):
        om.convert(om.TimeSeries([0], [1]), 3, "ft")


def test_refused_while_online(om, probe):
    probe.set_online(True)
    with pytest.raises(RuntimeError, match="Function 'convert' cannot be used while there's an active real-time"):
        converted(om, "m", "ft")
    probe.set_online(False)
    assert converted(om, "m", "ft", [1.0]).ydata.to_list() == [3.280839895013123]
