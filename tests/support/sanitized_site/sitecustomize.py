# Loaded by sanitized-run only. The programs this interpreter starts
# (compilers, X servers, further interpreters) inherit the sanitizer runtime
# through LD_PRELOAD; a leak check there would judge their memory, not ours.
import os

os.environ["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
