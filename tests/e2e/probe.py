"""Starting tests/tools/platform_probe on a Desktop (shared by the test_platform_* tests)."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))


def probe_path():
    build = os.environ.get("ZOL_BUILD_DIR") or os.path.join(HERE, "..", "..", "build")
    path = os.path.join(build, "tests", "tools", "platform_probe")
    if not os.access(path, os.X_OK):
        raise FileNotFoundError("platform_probe not built at " + path)
    return path


def start_probe(desktop, *options, path=None, env=None):
    """Starts the probe and waits for its "ready" line (a busy lock ends it before)."""
    p = desktop.start([path or probe_path()] + list(options), env=env)
    p.wait_line(r"^(ready|lock busy)$", 15)
    return p


def hotkey_count(p):
    return sum(1 for line in p.lines if line.startswith("hotkey "))
