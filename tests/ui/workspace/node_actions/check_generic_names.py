"""Runs the "Copy Generic Name" texts against the real module.

    check_generic_names.py CSV TABLE BIN_DIR

TABLE lines: "FULL_NAME TEXT" in hex. With the CSV open, every TEXT must
evaluate to the series whose full name is exactly FULL_NAME."""
import sys

csv, table, bin_dir = sys.argv[1], sys.argv[2], sys.argv[3]
sys.path.insert(0, bin_dir)
import ombrix  # noqa: E402

data = ombrix.Container(path=csv)
count = 0
with open(table, "rb") as f:
    for line in f.read().decode("ascii").splitlines():
        full_name, text = (bytes.fromhex(field).decode("utf-8") for field in line.split(" "))
        found = eval(text, {"ombrix": ombrix})
        assert found.get_full_name() == full_name, (text, found.get_full_name(), full_name)
        count += 1
print("ok", count)
