"""Messages to the user interface, checked through the recording handler of
_ombrix_probe: identifiers, payload fields, the handler holder and refusals."""
import numpy as np
import pytest

from module_api_support import djb2, om, probe, session_home  # noqa: F401 (fixtures)

IDS = {
    "chart2d_bode": 0x28a371ec, "chart2d_bool": 0x28a370ce, "chart2d_cross": 0x3cff593e,
    "chart2d_fft": 0x2fc6f294, "chart2d_heatmap": 0x5490a9c4, "chart2d_hist": 0x28a44086,
    "chart2d_line": 0x28a6716e, "chart3d_line": 0x70f7756f, "chart3d_mesh": 0x70f80332,
    "chart2d_spectro": 0x0c8c01ac, "chart1d_synoptic": 0x7f14d026, "chart2d_xcorr": 0x3e550f34,
    "chart_set": 0x406c0af4, "chart_save": 0x4ded79d7, "page_new_page": 0x2f107799,
    "page_del_page": 0x082afa28, "page_set_page": 0x7a1d0f87, "obj2d_mark": 0x70fb82be,
    "obj2d_flag": 0x70fbf7a7, "obj2d_text": 0x71081a56, "obj2d_rectangle": 0x7d8e52aa,
    "obj2d_datatip": 0x7eab3876, "obj2d_circle": 0x98f88b79, "obj2d_legend": 0x9b8ba22a,
    "misc_bookmark": 0x84577af2, "misc_close": 0x91bf3c78, "misc_reset": 0x92f5119b,
    "misc_set": 0xe4dda76c, "app_info": 0x6a3af575, "app_selfie": 0xd64a1e0b,
    "app_error": 0xb263c3e3, "app_exit": 0x6a40e99b,
}
KEYS = ["win.x", "win.y", "win.width", "win.height", "theme.file", "theme.live", "path", "tab",
        "timeformat", "timelimits", "zoom", "globaltime", "pages", "page", "chart", "flags", "marks",
        "pattern", "default", "hhmmss", "HHMMSS", "unixtime", "gpstime"]


@pytest.mark.parametrize("name", sorted(IDS))
def test_identifier_is_the_name_hash(name):
    assert djb2(name) == IDS[name]


def test_names_and_keys_do_not_collide():
    names = list(IDS) + KEYS
    assert len({djb2(n) for n in names}) == len(names)


def test_hash_sign_extends_high_bytes(om, probe):
    om.close("é")
    assert probe.messages()[0]["key"] == djb2("é") != djb2("e")


def misc(key, arg0, arg1=(10, 0), text=b""):
    return {"key": djb2(key) if isinstance(key, str) else key, "arg": [arg0, arg1], "text": text}


# (call, message name, expected fields)
COMMANDS = [
    (lambda om: om.exit(), "app_exit", {"reserved_zero": True}),
    (lambda om: om.exit(1, 2, 3), "app_exit", {"reserved_zero": True}),
    (lambda om: om.exit(1, 2, foo=3), "app_exit", {"reserved_zero": True}),
    (lambda om: om.exit(code=0), "app_exit", {"reserved_zero": True}),
    (lambda om: om.selfie("/tmp/shot.png"), "app_selfie", misc("path", (10, 0), text=b"/tmp/shot.png")),
    (lambda om: om.selfie(path="a.png"), "app_selfie", misc("path", (10, 0), text=b"a.png")),
    (lambda om: om.bookmark(5, 2), "misc_bookmark", misc(0, (12, 2.0), (12, 5.0))),
    (lambda om: om.bookmark(tini=np.int64(1), tend=3.5), "misc_bookmark", misc(0, (12, 1.0), (12, 3.5))),
    (lambda om: om.close("Page"), "misc_close", misc("Page", (10, 0))),
    (lambda om: om.close("page", 9), "misc_close", misc("page", (10, 9))),
    (lambda om: om.close("chart", id=np.uint64(2**63)), "misc_close", misc("chart", (10, 2**63))),
    (lambda om: om.reset("zoom"), "misc_reset", misc("zoom", (10, 0))),
    (lambda om: om.reset("flags", id=4), "misc_reset", misc("flags", (10, 4))),
    (lambda om: om.set("zoom", 10, 20), "misc_set", misc("timelimits", (12, 10.0), (12, 20.0))),
    (lambda om: om.set("TimeLimits", -1.5, np.float32(2)), "misc_set", misc("timelimits", (12, -1.5), (12, 2.0))),
    (lambda om: om.set("tab", 4), "misc_set", misc("tab", (10, 4), (7, 0))),
    (lambda om: om.set("TAB", np.int16(1)), "misc_set", misc("tab", (10, 1), (7, 0))),
    (lambda om: om.set("timeformat", "hhmmss"), "misc_set", misc("timeformat", (8, djb2("hhmmss")), (7, 0))),
    (lambda om: om.set("globaltime", 12.25), "misc_set", misc("globaltime", (12, 12.25), (7, 0))),
    (lambda om: om.set("globaltime", np.int64(3)), "misc_set", misc("globaltime", (12, 3.0), (7, 0))),
    (lambda om: om.set_page(3), "page_set_page", {"page": 3, "cols": -1}),
    (lambda om: om.set_page(id=3, cols=2), "page_set_page", {"page": 3, "cols": 2}),
    (lambda om: om.new_page(id=7), "page_new_page", {"page": 7, "name": b""}),
    (lambda om: om.new_page("a", name="b", id=8), "page_new_page", {"page": 8, "name": b"b"}),
    (lambda om: om.del_page(), "page_del_page", {"page": 0, "name": b""}),
    (lambda om: om.del_page(5, "x"), "page_del_page", {"page": 5, "name": b"x"}),
]


@pytest.mark.parametrize("call,name,fields", COMMANDS, ids=[f"{c[1]}-{i}" for i, c in enumerate(COMMANDS)])
def test_command_payload(om, probe, call, name, fields):
    result = call(om)
    (message,) = probe.messages()
    assert message["id"] == IDS[name]
    for field, value in fields.items():
        assert message[field] == value, field
    if name == "page_new_page":
        assert result == message["page"]
    else:
        assert result is None


def test_new_page_positional_and_keyword_name_agree(om, probe):
    first = om.new_page("x")
    second = om.new_page(name="x")
    a, b = probe.messages()
    assert (a["name"], b["name"]) == (b"x", b"x")
    assert (a["page"], b["page"]) == (first, second) and first != second and first != 0


# (call, exception, text)
ERRORS = [
    (lambda om: om.set("timelimits", 20, 10), ValueError, "Initial time must be less than final time"),
    (lambda om: om.set("zoom", 1, float("nan")), ValueError, "Initial time must be less than final time"),
    (lambda om: om.set("tab", 5), ValueError, "Second argument must be an integer from 1 to 4"),
    (lambda om: om.set("tab", 2**70), ValueError, "Second argument must be an integer from 1 to 4"),
    (lambda om: om.set("tab", 2.0), TypeError, "Second argument must be an integer"),
    (lambda om: om.set("tab"), ValueError, "Function 'misc_set' takes at least 2 arguments (1 given)"),
    (lambda om: om.set(), ValueError, "Function 'misc_set' takes at least 2 arguments (0 given)"),
    (lambda om: om.set(3, 4), TypeError, "First argument must be a string"),
    (lambda om: om.set("timeformat", 3), TypeError, "Second argument must be a string"),
    (lambda om: om.set("zoom", 1), ValueError, "Function 'misc_set' takes 3 arguments (2 given)"),
    (lambda om: om.set("zoom", "a", 2), TypeError, "must be real number"),
    (lambda om: om.set("globaltime", "soon"), TypeError, "must be real number"),
    (lambda om: om.set("colour", 1), AttributeError, "Unknown attribute"),
    (lambda om: om.close("page", -1), OverflowError, ""),
    (lambda om: om.close("page", 1.5), TypeError, ""),
    (lambda om: om.bookmark("a", 1), TypeError, ""),
    (lambda om: om.set_page(), TypeError, ""),
    (lambda om: om.selfie("p" * 1024), ValueError, "Path is longer than 1023 bytes"),
]


@pytest.mark.parametrize("call,error,text", ERRORS, ids=[str(i) for i in range(len(ERRORS))])
def test_command_errors_send_nothing(om, probe, call, error, text):
    with pytest.raises(error, match=text.replace("(", r"\(").replace(")", r"\)") or None):
        call(om)
    assert probe.messages() == []


@pytest.mark.parametrize("call,name", [
    (lambda om: om.close("pages"), "misc_close"),
    (lambda om: om.reset("zoom"), "misc_reset"),
    (lambda om: om.reset("pattern"), "misc_reset"),
    (lambda om: om.set("tab", 1), "misc_set"),
])
def test_refused_during_real_time(om, probe, call, name):
    probe.set_online(True)
    with pytest.raises(RuntimeError, match=f"Function '{name}' cannot be used while there's an active real-time"):
        call(om)
    assert probe.messages() == []
    om.new_page("still")  # other commands go on
    assert len(probe.messages()) == 1


def test_reset_pattern_sends_nothing(om, probe):
    assert om.reset("PATTERN") is None
    assert om.reset("pattern", 3) is None
    assert probe.messages() == []


@pytest.mark.parametrize("name,field", [("new_page", "name"), ("del_page", "name")])
def test_long_names_are_cut_at_a_character(om, probe, name, field):
    text = "é" * 300  # 600 bytes
    getattr(om, name)(name=text)
    (message,) = probe.messages()
    assert message[field + "_terminated"]
    assert message[field] == ("é" * 255).encode()  # 510 bytes: the 256th would end at 512


def test_callback_refuses_foreign_capsules(om, probe):
    with pytest.raises(TypeError, match="Capsule is not a message handler"):
        om.callback(probe.foreign_capsule("other.name"))
    with pytest.raises(TypeError):
        om.callback(probe.foreign_capsule(None))
    with pytest.raises(TypeError):
        om.callback()
    assert om.callback("not a capsule") is None
    om.exit()  # the recorder stays installed
    assert len(probe.messages()) == 1


def test_no_handler_drops_messages(om, probe):
    om.callback(probe.empty_capsule())
    assert om.exit() is None
    assert om.new_page(id=3) == 3
    om.callback(probe.capsule())
    assert probe.messages() == []


def test_host_installs_the_same_handler(om, probe):
    probe.install_via_host()
    om.set("globaltime", 1)
    assert probe.messages()[0]["id"] == IDS["misc_set"]
