"""The module shares the process with other extension modules: importing it
must not change what they link to (the Arrow libraries carry their own copy of
OpenSSL's functions, which once took over hashlib's)."""
import pytest

from module_api_support import run_python


@pytest.mark.parametrize("code", [
    "import hashlib; assert hashlib.sha256(b'abc').hexdigest().startswith('ba7816bf')",
    "import ssl; ssl.create_default_context()",
    "import numpy as np; np.random.default_rng(7).standard_normal(3)",
    "import pyarrow.parquet, hashlib; hashlib.md5(b'').hexdigest()",
], ids=["hashlib", "ssl", "numpy_random", "pyarrow_then_hashlib"])
def test_other_modules_work_after_import(tmp_path, code):
    result = run_python(f"import ombrix\n{code}\nprint('ok')", tmp_path)
    assert result.stdout.strip().endswith("ok")
