"""The settings file and the per-user folder in odd states, each in a child
interpreter with a HOME of its own: start-up either works on defaults or fails
with one clear message; set_config never reports success for a value it did
not store; saving keeps what this version does not know."""
import json
import os
import subprocess
import sys

import pytest

SHOW = """
import json, ombrix
print(json.dumps({"memory": ombrix.get_config("memory"), "width": ombrix.get_config("width", "window")}))
"""

STORE = """
import ombrix
ombrix.set_config("55", "memory")
print(ombrix.get_config("memory"))
"""


def run(code, home, timeout=60):
    env = dict(os.environ, HOME=str(home))
    try:
        return subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        pytest.fail("the child interpreter hangs")


def dotombrix(home):
    folder = home / ".ombrix"
    folder.mkdir(exist_ok=True)
    return folder


def a_file_in_place_of_the_folder(home):
    (home / ".ombrix").write_text("not a folder")
    return str(home / ".ombrix"), "it is a file, not a folder"


def a_file_in_place_of_logs(home):
    (dotombrix(home) / "logs").write_text("not a folder")
    return str(home / ".ombrix" / "logs"), "it is a file, not a folder"


def home_below_a_file(home):
    (home / "plain").write_text("")
    return str(home / "plain" / ".ombrix"), "a part of its path is a file"


def read_only_folder(home):
    if os.geteuid() == 0:
        pytest.skip("root writes into read-only folders")
    folder = dotombrix(home)
    folder.chmod(0o555)
    return str(folder), "it is read-only"


@pytest.mark.parametrize("make", [a_file_in_place_of_the_folder, a_file_in_place_of_logs, home_below_a_file,
                                  read_only_folder], ids=lambda f: f.__name__)
def test_an_unusable_folder_fails_the_import_with_one_clear_message(tmp_path, make):
    folder, why = make(tmp_path)
    home = tmp_path / "plain" if make is home_below_a_file else tmp_path
    result = run("import ombrix", home)
    assert result.returncode != 0
    last = result.stderr.strip().splitlines()[-1]
    assert last == f"ImportError: Per-user folder '{folder}' cannot be used: {why}" or (
        last.startswith(f"ImportError: Per-user folder '{folder}' cannot be used: {why}"))


def fifo(config):
    os.mkfifo(config)


def link_to_dev_zero(config):
    config.symlink_to("/dev/zero")


def too_large(config):
    with open(config, "wb") as f:
        f.write(b'{"general": {"memory": "' + b"1" * (17 << 20) + b'"}}')


@pytest.mark.parametrize("make", [fifo, link_to_dev_zero, too_large], ids=lambda f: f.__name__)
def test_a_settings_file_that_is_not_a_small_regular_file_is_set_aside(tmp_path, make):
    config = dotombrix(tmp_path) / "config.dat"
    make(config)
    shown = run(SHOW, tmp_path)
    assert shown.returncode == 0, shown.stderr
    assert json.loads(shown.stdout) == {"memory": "80", "width": 1600}
    stored = run(STORE, tmp_path)
    assert stored.returncode == 0, stored.stderr
    assert stored.stdout.split() == ["55"]
    assert config.is_file() and not config.is_symlink()
    kept = [p for p in config.parent.iterdir() if p.name.startswith("config.dat.bad-")]
    assert len(kept) == 1


def test_a_folder_named_like_the_settings_file_is_an_error(tmp_path):
    config = dotombrix(tmp_path) / "config.dat"
    config.mkdir()
    result = run(STORE, tmp_path)
    assert result.returncode != 0
    assert "ValueError" in result.stderr and "is a folder; nothing was stored" in result.stderr
    assert config.is_dir()


@pytest.mark.parametrize("value, key, group, why", [
    (1.5, "memory", "general", "Setting 'memory' of group 'general' cannot take a value of type 'float'"),
    (5, "memory", "general", "Setting 'memory' of group 'general' cannot take a value of type 'int'"),
    ("text", "width", "window_", "Setting 'width' of group 'window_' is unknown"),
    (True, "memory", "general", "Setting 'memory' of group 'general' cannot take a value of type 'bool'"),
    ([1], "log", "general", "Setting 'log' of group 'general' cannot take a value of type 'list'"),
    ("x", "no-such-key", "general", "Setting 'no-such-key' of group 'general' is unknown"),
    (3, "wheel_lock", "tweaks", "Setting 'wheel_lock' of group 'tweaks' is unknown"),
])
def test_a_value_the_store_cannot_take_is_an_error(tmp_path, value, key, group, why):
    code = f"""
import ombrix
try:
    ombrix.set_config({value!r}, {key!r}, {group!r})
except ValueError as e:
    print("ValueError", str(e) == {why!r})
print(ombrix.get_config("memory"))
"""
    result = run(code, tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["ValueError", "True", "80"]


@pytest.mark.parametrize("key", ["tags", "unpack", "fdr.deck"])
def test_a_preset_key_set_on_a_new_machine_is_stored(tmp_path, key):
    code = f"""
import ombrix
ombrix.set_config("/x/tables.tsv", {key!r}, "presets")
print(ombrix.get_config({key!r}, "presets"))
"""
    assert not (tmp_path / ".ombrix" / "config.dat").exists()
    result = run(code, tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["/x/tables.tsv"]
    stored = json.loads((tmp_path / ".ombrix" / "config.dat").read_text())
    assert stored["presets"] == {"default": {key: "/x/tables.tsv"}}
    assert stored["general"]["preset"] == "default"


def test_saving_keeps_keys_this_version_does_not_know(tmp_path):
    config = dotombrix(tmp_path) / "config.dat"
    config.write_text(json.dumps({
        "general": {"memory": "50", "future-key": [1, 2]},
        "window": {"width": 800, "docked": True},
        "mine": {"anything": {"deep": 1}},
        "presets": {"default": {"tags": "t.tsv"}},
        "settings": {"memory": "10"},
        "version": {"hexcode": 1, "extra": 2},
    }))
    result = run(STORE, tmp_path)
    assert result.returncode == 0, result.stderr
    saved = json.loads(config.read_text())
    assert saved["general"]["memory"] == "55"
    assert saved["general"]["future-key"] == [1, 2]
    assert saved["window"] == {"width": 800, "height": 900, "maximized": 0, "docked": True}
    assert saved["mine"] == {"anything": {"deep": 1}}
    assert saved["presets"] == {"default": {"tags": "t.tsv"}}
    assert "settings" not in saved
    assert saved["version"] == {"hexcode": 0x180C00, "major": 24, "minor": 12, "patch": 0}


def nested_arrays(config):
    config.write_text('{"general": {"memory": "60"}, "mine": ' + "[" * 100000 + "]" * 100000 + "}")


def nested_objects(config):
    config.write_text('{"mine": ' + '{"a": ' * 100000 + "1" + "}" * 100000 + "}")


@pytest.mark.parametrize("make", [nested_arrays, nested_objects], ids=lambda f: f.__name__)
def test_a_settings_file_nested_too_deeply_is_set_aside_at_the_first_store(tmp_path, make):
    config = dotombrix(tmp_path) / "config.dat"
    make(config)
    original = config.read_bytes()
    stored = run(STORE, tmp_path)
    assert stored.returncode == 0, stored.stderr
    assert stored.stdout.split() == ["55"]
    kept = [p for p in config.parent.iterdir() if p.name.startswith("config.dat.bad-")]
    assert len(kept) == 1 and kept[0].read_bytes() == original
    assert json.loads(config.read_text())["general"]["memory"] == "55"
    logs = "".join(p.read_text() for p in (tmp_path / ".ombrix" / "logs").iterdir())
    assert "JSON text nested deeper than 512 levels" in logs


@pytest.mark.parametrize("section, bad", [
    ("general", {"preset": 123}),
    ("general", {"memory": 60}),
    ("window", {"width": "wide"}),
    ("tweaks", {"wheel-lock": 1}),
])
def test_one_value_of_the_wrong_type_takes_its_default_alone(tmp_path, section, bad):
    config = dotombrix(tmp_path) / "config.dat"
    content = {
        "general": {"preset": "fdr", "log": "Info"},
        "window": {"height": 700},
        "presets": {"fdr": {"Arinc 717 Data Frame": "/tables/fdr.tsv", "tags": "/tables/tags.tsv"}},
    }
    content.setdefault(section, {}).update(bad)
    config.write_text(json.dumps(content))
    code = """
import ombrix
ombrix.set_config("55", "memory")
print(ombrix.get_config("Arinc 717 Data Frame", "presets"), ombrix.get_config("log"),
      ombrix.get_config("height", "window"))
"""
    result = run(code, tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["/tables/fdr.tsv", "Info", "700"]
    saved = json.loads(config.read_text())
    assert saved["presets"] == content["presets"]
    assert not [p for p in config.parent.iterdir() if p.name.startswith("config.dat.bad-")]
    key = next(iter(bad))
    logs = "".join(p.read_text() for p in (tmp_path / ".ombrix" / "logs").iterdir())
    assert logs.count(f'key "{section}"."{key}"') == 1


def relative_link(config):
    (config.parent / "mine").mkdir()
    (config.parent / "mine" / "settings.json").write_text(json.dumps({"general": {"memory": "50"}}))
    config.symlink_to(os.path.join("mine", "settings.json"))
    return config.parent / "mine" / "settings.json"


def absolute_link_elsewhere(config):
    real = config.parent.parent / "dotfiles" / "ombrix.json"
    real.parent.mkdir()
    real.write_text(json.dumps({"general": {"memory": "50"}}))
    config.symlink_to(real)
    return real


def link_to_a_file_not_yet_there(config):
    config.symlink_to("fresh.json")
    return config.parent / "fresh.json"


@pytest.mark.parametrize("make", [relative_link, absolute_link_elsewhere, link_to_a_file_not_yet_there],
                         ids=lambda f: f.__name__)
def test_a_linked_settings_file_is_stored_through_its_link(tmp_path, make):
    config = dotombrix(tmp_path) / "config.dat"
    real = make(config)
    leads_to = os.readlink(config)
    stored = run(STORE, tmp_path)
    assert stored.returncode == 0, stored.stderr
    assert stored.stdout.split() == ["55"]
    assert config.is_symlink() and os.readlink(config) == leads_to
    assert json.loads(real.read_text())["general"]["memory"] == "55"
    assert [p.name for p in config.parent.iterdir() if ".tmp-" in p.name] == []


def gone_pid():
    child = subprocess.Popen([sys.executable, "-c", "pass"])
    child.wait()
    return child.pid


# The settings store's own leftovers: those of processes that are gone go at
# start-up and at the next store; those of live processes stay.
@pytest.mark.parametrize("when", ["start", "store"])
def test_leftovers_of_killed_stores_go_when_their_process_is_gone(tmp_path, when):
    folder = dotombrix(tmp_path)
    (folder / "config.dat").write_text(json.dumps({"general": {"memory": "50"}}))
    gone = folder / f"config.dat.tmp-{gone_pid()}-0"
    live = folder / f"config.dat.tmp-{os.getpid()}-1"
    other = folder / f"other.dat.tmp-{gone_pid()}-0"
    if when == "start":
        for p in (gone, live, other):
            p.write_text('{"general": {')
        code = SHOW
    else:
        # Made after start-up, so that only the store can remove them.
        code = "import ombrix\n" + "".join(f"open({str(p)!r}, 'w').write('{{')\n" for p in (gone, live, other)) + STORE
    result = run(code, tmp_path)
    assert result.returncode == 0, result.stderr
    assert (gone.exists(), live.exists(), other.exists()) == (False, True, True)
    assert json.loads((folder / "config.dat").read_text())["general"]["memory"] == ("55" if when == "store" else "50")
