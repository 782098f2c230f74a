"""The built flight-data plug-in lets out exactly the reader plug-in
contract's exports (no live-source Start and Stop), and needs only the C
and C++ runtime libraries."""
import subprocess

from conftest import BIN

EXPORTS = {
    "GetConfigCount", "GetConfigHint", "GetConfigKey", "GetConfigType", "GetErrorMessage", "GetInfoMessage",
    "GetParameterCount", "GetParameterName", "GetPluginAuthor", "GetPluginDate", "GetPluginExtension",
    "GetPluginHTML", "GetPluginName", "GetPluginVersion", "Initialize", "IsCompatible", "Load", "Terminate",
}


def test_exports_are_the_contract():
    out = subprocess.run(["nm", "-D", "--defined-only", str(BIN / "fdrdeck.so")], capture_output=True, text=True,
                         check=True).stdout
    assert {line.split()[-1] for line in out.splitlines() if line.strip()} == EXPORTS


def test_links_nothing_of_the_system():
    out = subprocess.run(["readelf", "-d", str(BIN / "fdrdeck.so")], capture_output=True, text=True,
                         check=True).stdout
    needed = {line.split("[")[-1].rstrip("]") for line in out.splitlines() if "(NEEDED)" in line}
    # Sanitizer builds add their runtimes.
    needed = {n for n in needed if not n.startswith(("libasan.", "libubsan."))}
    runtime = {"libstdc++.so.6", "libm.so.6", "libgcc_s.so.1", "libc.so.6", "ld-linux-x86-64.so.2"}
    assert needed <= runtime, needed
