"""Expected values of the tables in exact_seconds_test.cpp: each the exact
value as a fractions.Fraction, rounded once by float(). Run once with
.venv/bin/python and paste the rows; rerun when a case is added."""
import math
from fractions import Fraction

INT64_MIN, INT64_MAX, UINT64_MAX = -2**63, 2**63 - 1, 2**64 - 1

COUNTS = [
    (62_600_000, 10**6), (67_600_000, 10**6), (1_714_989_600_393_000, 10**6), (-1, 10**3), (2500, 10**3),
    (2**53 + 1, 10**3), (-(2**53) - 3, 10**9), (INT64_MAX, 10**9), (INT64_MIN, 10**6), (INT64_MAX, 10**5),
    (7, 1), (1_777_887_000_123_456_789, 10**9),
]
UNSIGNED_COUNTS = [(UINT64_MAX, 10**9), (UINT64_MAX, 10**6), (2**63 + 12345, 10**8), (2**53 + 1, 10**6),
                   (123_456, 10**6)]

# (whole, fraction digits, fraction negative)
FRACTIONS = [
    (1, "14", False), (-2, "86", False), (0, "5", True), (5, "25", True), (1_714_989_600, "393", False),
    (0, "000", False), (-1, "5", False), (INT64_MIN, "5", False), (INT64_MAX, "999999999999999999999", False),
    (98_025, "123", False), (0, "1234567890123456789012345678901234567890", False),
    (3, "0" * 150 + "1", True), (-7, "1" * 200, True),
]

# (whole, number texts) added one after the other
SUMS = [
    (1, ["0.14"]), (14_700, ["06.5e-3"]), (14_700, ["-6.14"]), (0, ["1.5", "-.25", "+2"]),
    (9_007_199_254_740_993, ["1e-99999"]), (9_007_199_254_740_993, ["-1e-99999"]),
    (5, ["1e-99999"]), (-3, ["0.000"]), (1_714_989_600, [".393"]), (1_704_164_645, [".5", ".25"]),
    (1, ["0.1e1", "-2"]), (100, ["-99.99", "-0.01"]), (0, ["123456789e310", "-1.23456789e318"]),
]
SPECIALS = [(1, ["1e400"], "inf"), (1, ["-1e400"], "-inf"), (0, ["inf"], "inf"), (0, ["-infinity"], "-inf"),
            (1, ["nan"], "nan"), (0, ["inf", "-inf"], "nan"), (5, ["1e99999999999999999999"], "inf")]


def exact_number(text):
    text = text.lstrip("+")
    return Fraction(text) if "e" not in text else Fraction(text.split("e")[0] or "0") * Fraction(10) ** int(text.split("e")[1])


def show(v):
    if math.isnan(v):
        return "kNaN"
    if math.isinf(v):
        return "kInf" if v > 0 else "-kInf"
    return repr(v)


def main():
    print("// counts")
    for c, per in COUNTS:
        print(f"    {{{c}LL, {per}, {float(Fraction(c, per))!r}}},")
    print("// unsigned counts")
    for c, per in UNSIGNED_COUNTS:
        print(f"    {{{c}ULL, {per}, {float(Fraction(c, per))!r}}},")
    print("// fractions")
    for w, f, neg in FRACTIONS:
        v = w + (-1 if neg else 1) * Fraction(int(f), 10 ** len(f))
        print(f'    {{{w}LL, "{f}", {"true" if neg else "false"}, {float(v)!r}}},')
    print("// sums")
    for w, texts in SUMS:
        v = w + sum(exact_number(t) for t in texts)
        try:
            shown = show(float(v))
        except OverflowError:
            shown = show(math.inf if v > 0 else -math.inf)
        print(f"    {{{w}LL, {{{', '.join(chr(34) + t + chr(34) for t in texts)}}}, {shown}}},")


if __name__ == "__main__":
    main()
