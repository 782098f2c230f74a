#!/usr/bin/env bash
# Command mode as a user runs it, with no interpreter chosen in the settings:
# the script runs under the project's .venv (its pinned pandas), imports the
# program folder's ombrix and a module of the user's own PYTHONPATH, gets its
# arguments unchanged, and its exit code is the program's. In sanitizer builds
# OMBRIX_SANITIZED_RUN starts the program with the runtime the child needs.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../ui/xvfb.sh"
app=${OMBRIX_APP:?OMBRIX_APP names the ombrix_app program}
source_dir=${OMBRIX_SOURCE_DIR:?OMBRIX_SOURCE_DIR names the source tree}
work=""
_ui_tempdir work
mkdir -p "$work/home/.ombrix" "$work/mine"
printf '{"general": {"log": "Trace"}}' >"$work/home/.ombrix/config.dat"
printf 'WHO = "mine"\n' >"$work/mine/users_module.py"
cat >"$work/it's a script.py" <<'PY'
import os, sys
import ombrix, pandas, users_module
print("args", sys.argv[1:])
print("prefix", os.path.realpath(sys.prefix))
print("pandas", pandas.__version__)
print("ombrix", os.path.realpath(os.path.dirname(ombrix.__file__)))
print("user", users_module.WHO)
sys.stdout.flush()
sys.exit(int(sys.argv[1]))
PY

pandas_version=$(sed -n 's/^pandas==//p' "$source_dir/requirements.txt" | tr -d '\r')
venv=$(cd "$source_dir/.venv" && pwd -P)
bin=$(cd "$(dirname "$app")" && pwd -P)
for code in 0 3; do
  out=$(env -u DISPLAY HOME="$work/home" PYTHONPATH="$work/mine" ${OMBRIX_SANITIZED_RUN:+"$OMBRIX_SANITIZED_RUN"} \
    "$app" "$work/it's a script.py" "$code" "a b" '' \
    2>"$work/stderr")
  got=$?
  [ "$got" = "$code" ] || ui_fail "the script's exit code $code came back as $got: $(cat "$work/stderr")"
  want="args ['$code', 'a b', '']
prefix $venv
pandas $pandas_version
ombrix $bin
user mine"
  [ "$out" = "$want" ] || ui_fail "command mode printed:
$out
expected:
$want
stderr: $(cat "$work/stderr")"
done

# The log names the interpreter and its environment: the .venv the build
# recorded, and, in a program folder without that record, the system's
# python3.11 without one.
app_log_line() { cat "$1"/.ombrix/logs/*.txt 2>/dev/null | grep -E ' ## (info|warn) ## Python runs as '; }
recorded=$(head -n 1 "$bin/python/venv.txt")
line=$(app_log_line "$work/home" | tail -n 1)
[ "$line" != "${line%"## info ## Python runs as '$recorded/bin/python3.11' in the virtual environment '$recorded'"}" ] ||
  ui_fail "the log names the interpreter as: $line"
bare=$work/bare
mkdir -p "$bare/python" "$work/bare-home/.ombrix"
cp "$app" "$bare/"
for lib in "$bin"/lib*.so; do ln -s "$lib" "$bare/"; done
ln -s "$bin/python/libpython3.11.so.1.0" "$bare/python/"
out=$(env -u DISPLAY HOME="$work/bare-home" ${OMBRIX_SANITIZED_RUN:+"$OMBRIX_SANITIZED_RUN"} \
  "$bare/ombrix_app" -c 'import sys; print(sys.prefix)' 2>"$work/stderr")
[ "$out" = /usr ] || ui_fail "without a recorded .venv command mode ran in '$out': $(cat "$work/stderr")"
line=$(app_log_line "$work/bare-home")
[ "$line" != "${line%"## warn ## Python runs as '/usr/bin/python3.11', without a virtual environment"}" ] ||
  ui_fail "without a recorded .venv the log says: '$line'"
echo "command mode: ok"
