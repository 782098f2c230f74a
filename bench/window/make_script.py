"""Writes a Python script of LINES lines (functions, strings, comments and
numbers, as a user's script has them) for the editor benchmark:
    make_script.py PATH LINES"""
import sys


def lines(count):
    block = [
        "def step_{i}(values, scale=1.5e-3):",
        '    """Scale the values of block {i}."""',
        "    total = 0  # running sum",
        "    for k, v in enumerate(values):",
        "        total += v * scale + k % 7",
        "    return {{'block': {i}, 'total': total, \"name\": 'step_{i}'}}",
        "",
    ]
    out = []
    i = 0
    while len(out) < count:
        out.extend(line.format(i=i) for line in block)
        i += 1
    return out[:count]


if __name__ == "__main__":
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(lines(int(sys.argv[2]))) + "\n")
