"""Expected values of the time-text tables in utc_test.cpp, from Python's own
calendar code. Run once with .venv/bin/python and paste the rows; rerun when a
case is added.

Every figure comes from datetime/calendar, never from the C++ code:
- datetime texts: the ISO reader of datetime (after mapping '/' and ':' separators
  to the ISO ones) plus the fraction as an exact decimal;
- calendar labels: datetime.strftime in UTC, the fraction rounded half-up from
  the exact binary value of the double;
- GPS labels: leap seconds from the IERS dates, GPS − UTC = number in effect;
- clock texts: whether re.fullmatch takes the clock pattern, and the seconds of
  its fields;
- exact stamps: the text's seconds as a Fraction (calendar, clock, fraction
  and offset exactly), rounded once by float().
"""
import calendar
import datetime as dt
import math
import re
import time
from decimal import ROUND_HALF_UP, Decimal
from fractions import Fraction

UTC = dt.timezone.utc


def cxx(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def iso_seconds(text):
    """Unix time of 'YYYY?MM?DD?hh:mm:ss[<sep>digits][Z]' as an exact Decimal."""
    base = text[:19]
    base = base[:4] + "-" + base[5:7] + "-" + base[8:10] + "T" + base[11:]
    whole = dt.datetime.fromisoformat(base).replace(tzinfo=UTC)
    digits = ""
    for c in text[20:]:
        if not c.isdigit():
            break
        digits += c
    frac = Decimal("0." + digits) if digits else Decimal(0)
    return Decimal(calendar.timegm(whole.timetuple())) + frac


def unix_label(t, resolution):
    if not (t >= 0 and t < 4294967296):
        return "n/a"
    exact = Decimal(t)  # exact value of the double
    s = int(exact)
    text = lambda s: dt.datetime.fromtimestamp(s, UTC).strftime("%Y-%b-%d %H:%M:%S")
    if resolution >= 1:
        return text(s)
    d = min(abs(math.ceil(math.log10(abs(resolution - math.trunc(resolution))))) + 1, 9)
    f = ((exact - s) * (10**d)).quantize(Decimal(1), rounding=ROUND_HALF_UP)
    if f >= 10**d:
        f -= 10**d
        s += 1
    return text(s) + "." + str(int(f)).rjust(d, "0")


LEAP_DATES = ["1981-07-01", "1982-07-01", "1983-07-01", "1985-07-01", "1988-01-01", "1990-01-01",
              "1991-01-01", "1992-07-01", "1993-07-01", "1994-07-01", "1996-01-01", "1997-07-01",
              "1999-01-01", "2006-01-01", "2009-01-01", "2012-07-01", "2015-07-01", "2017-01-01"]
GPS_EPOCH = dt.datetime(1980, 1, 6, tzinfo=UTC)


def gps_label(g, resolution):
    # UTC instant of each leap second's end, and GPS time then (GPS ran on).
    leaps = 0
    for k, day in enumerate(LEAP_DATES):
        when = dt.datetime.fromisoformat(day).replace(tzinfo=UTC)
        gps_at = (when - GPS_EPOCH).total_seconds() + k
        if g >= gps_at:
            leaps = k + 1
    return unix_label(g + GPS_EPOCH.timestamp() - leaps, resolution)


DATETIME_TEXTS = [
    "2024-01-02 03:04:05.678",
    "2024-01-02 03:04:05",
    "2024-01-02T03:04:05.5",
    "2024-01-02 03:04:05.50",
    "2024-01-02 03:04:05.123456",
    "2024-01-02 03:04:05.678Z",
    "2024-01-02T03:04:05Z",
    "2024-01-02 03:04:05:250",
    "2024/02/29 23:59:59.999",
    "1970-01-01 00:00:00.000",
    "1969-12-31 23:59:59.500",
    "2000-02-29 12:00:00",
    "2100-03-01 00:00:00.001",
    "2038-01-19 03:14:08.000",
]

UNIX_LABELS = [
    (0.0, 1.0), (0.25, 0.1), (4294967295.0, 1.0), (4294967296.0, 1.0), (-1.0, 1.0),
    (-0.5, 0.1), (1704164645.678, 0.01), (1.7, 0.1), (0.29, 0.01), (59.9999, 0.01),
    (951782400.0, 1.0), (2147483648.0, 1.0), (1734104701.0, 2.5), (12.25, 0.5),
    (4102444799.75, 0.1),
]

GPS_LABELS = [
    (0.0, 1.0), (46828799.0, 1.0), (46828800.0, 1.0), (46828801.0, 1.0), (599184011.0, 1.0),
    (599184012.0, 1.0), (599184013.0, 1.0),
    (1167264016.0, 1.0), (1167264017.0, 1.0), (1167264018.0, 1.0), (1388000000.5, 0.1),
    (-315964801.0, 1.0), (3979002513.0, 1.0), (3979002514.0, 1.0),
]

CALENDAR_TEXTS = [
    "2024-Jan-02 03:04:05", "1970-Jan-01 00:00:00", "2000-Feb-29 23:59:59",
    "2106-Feb-07 06:28:15", "2024-dec-13 15:45:01",
]

UTC_STAMPS = [1734104701, 0, 43200, 951825600, 4102444800]

CLOCK_PATTERN = re.compile(r"(\d+:)?\d{1,2}:\d{2}(\.\d+)?", re.ASCII)
CLOCK_TEXTS = [
    "12:34:56", "1:02:03.5", "5:30", "05:30.25", "123:04:05", "0:00:00.000001", "1:2", "12:34:56:78",
    "123:45", "1:02:03.", "1:02:034", " 1:02:03", "1:02:03 ", "-1:02:03", "", "a:bc", ":12:34",
    "1::34", "12:3", "12:34.", "12:34.5e3", "12:34.5.6", "1:234", "00:00", "99:99:99.99",
]


GMTIME = [0, -1, 951782400, 2147483648, 4102444800, -2208988800]

# (text, type) read by to_double; the seconds exactly, then rounded once.
EXACT_TEXTS = [
    ("1970-01-01 00:00:01.14", "datetime"), ("1969-12-31 23:59:58.86", "datetime"),
    ("1970-01-01T00:30:00.25+01:00", "datetime"), ("1969-12-31T23:59:59.9-00:30", "datetime"),
    ("1970-01-01 00:00:00.1234567890123", "datetime"), ("1970-01-01 00:00:03.000000001", "datetime"),
    ("1970-01-01 00:00:00.3Z", "datetime"), ("2024-05-06 10:00:00.393", "datetime"),
    ("2024-05-06T10:00:00.123456789-05:00", "datetime"),
    ("27:13:45.123", "hh_mm_ss_xxx"), ("49:59:59.14", "hh_mm_ss_xxx"), ("04:05:06.5e-3", "hh_mm_ss_xxx"),
    ("04:05:-6.14", "hh_mm_ss_xxx"), ("05:01.14", "mm_ss_xxx"), ("00:01.14", "mm_ss_xxx"),
    ("03:04:05:06.789", "dd_hh_mm_ss_xxx"), ("123:04:05:06.789", "ddd_hh_mm_ss_xxx"),
]
EXACT_CLOCKS = ["27:13:45.123", "1:00:01.14", "0:01.14", "12345678901234567890:00:01.5"]
EXACT_CALENDARS = ["1970-Jan-01 00:00:01.14", "1969-Dec-31 23:59:58.86", "1970-Jan-01 00:00:01.1.04",
                   "2024-May-06 10:00:00.393"]


def exact_datetime(text):
    v = Fraction(iso_seconds(text))
    offset = re.search(r"([+-])(\d\d):?(\d\d)$", text[19:])
    if offset:
        sign = 1 if offset.group(1) == "+" else -1
        v -= sign * (int(offset.group(2)) * 3600 + int(offset.group(3)) * 60)
    return v


def exact_clock(text):
    """[DDD:|DD:]hh:mm:ss.f, hh:mm:ss.f or mm:ss.f; the seconds field any number."""
    parts = text.split(":")
    weights = [86400, 3600, 60][-(len(parts) - 1):]
    return sum(int(p) * w for p, w in zip(parts, weights)) + Fraction(parts[-1])


def exact_calendar(text):
    whole, *pieces = text.split(".")
    return calendar.timegm(time.strptime(whole, "%Y-%b-%d %H:%M:%S")) + sum(Fraction("." + p) for p in pieces)


def main():
    print("// datetime texts")
    for t in DATETIME_TEXTS:
        v = iso_seconds(t)
        print(f"    {{{cxx(t)}, {float(v)!r}}},  // {v}")
    print("// unix labels")
    for t, r in UNIX_LABELS:
        print(f"    {{{t!r}, {r!r}, {cxx(unix_label(t, r))}}},")
    print("// gps labels")
    for g, r in GPS_LABELS:
        print(f"    {{{g!r}, {r!r}, {cxx(gps_label(g, r))}}},")
    print("// calendar texts")
    for t in CALENDAR_TEXTS:
        print(f"    {{{cxx(t)}, {calendar.timegm(time.strptime(t, '%Y-%b-%d %H:%M:%S'))}.0}},")
    print("// clock texts")
    for t in CLOCK_TEXTS:
        ok = CLOCK_PATTERN.fullmatch(t) is not None
        print(f"    {{{cxx(t)}, {'true' if ok else 'false'}, {float(exact_clock(t)) if ok else 0}}},")
    print("// utc stamps")
    for s in UTC_STAMPS:
        text = dt.datetime.fromtimestamp(s, UTC).strftime("%B %d %Y, at %I:%M %p GMT")
        print(f"    {{{s}, {cxx(text)}}},")
    print("// exact texts")
    for t, kind in EXACT_TEXTS:
        v = exact_datetime(t) if kind == "datetime" else exact_clock(t)
        print(f"    {{{cxx(t)}, type_t::{kind}, {float(v)!r}}},")
    print("// exact clocks")
    for t in EXACT_CLOCKS:
        print(f"    {{{cxx(t)}, true, {float(exact_clock(t))!r}}},")
    print("// exact calendars")
    for t in EXACT_CALENDARS:
        print(f"    {{{cxx(t)}, true, {float(exact_calendar(t))!r}}},")
    print("// gmtime: t, year, mon, mday, hour, min, sec, wday, yday")
    for s in GMTIME:
        d = dt.datetime(1970, 1, 1, tzinfo=UTC) + dt.timedelta(seconds=s)
        print(f"    {{{s}, {d.year - 1900}, {d.month - 1}, {d.day}, {d.hour}, {d.minute}, {d.second}, "
              f"{d.isoweekday() % 7}, {d.timetuple().tm_yday - 1}}},")


if __name__ == "__main__":
    main()
