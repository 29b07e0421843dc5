#!/usr/bin/env python3
"""The real program on a Wayland compositor, with no X display at all.

    wayland_test.py <Dravenlok>

Runs inside a private network namespace (scripts/in-netns.sh). Debian's
weston runs headless (no screen, no input devices) with its desktop shell;
only WAYLAND_DISPLAY is set, so Qt's own choice of platform must be
Wayland. Checked: the program starts and its window is painted (a picture
of the output differs from the one before it started, where a dialog with
its frame goes: thousands of pixels), and the program ends
when the session ends: on SIGTERM at once, and, should that be missed, when
the compositor goes away, instead of hanging on. weston-screenshooter is
allowed to take pictures by weston's --debug switch.
"""

import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e import WAIT_SECONDS, Failure, main, wait_for  # noqa: E402

SOCKET = "wayland-dravenlok"
PANEL_ROWS = 40  # the desktop shell's panel at the top, with its clock


def png_pixels(path):
    """The rows of an 8-bit RGB or RGBA PNG, each a list of RGB triples."""
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(f"{path} is no PNG")
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour_type not in (2, 6) or interlace:
                raise Failure(f"{path}: unexpected PNG format")
            channels = 3 if colour_type == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    previous = bytearray(stride)
    rows = []
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                row[i] = (row[i] + predictor) & 0xFF
        rows.append([bytes(row[i:i + 3]) for i in range(0, stride, channels)])
        previous = row
    return rows


def changed_pixels(before, after, skip_rows):
    """Pixels that differ between two pictures of the output, below the
    shell's panel (whose clock changes on its own)."""
    return sum(a != b for row_a, row_b in zip(before[skip_rows:], after[skip_rows:]) for a, b in zip(row_a, row_b))


def screenshot(workdir, env):
    for old in os.listdir(workdir):
        if old.startswith("wayland-screenshot"):
            os.remove(os.path.join(workdir, old))
    subprocess.run(["weston-screenshooter"], cwd=workdir, env=env, capture_output=True, timeout=WAIT_SECONDS)
    shots = [name for name in os.listdir(workdir) if name.startswith("wayland-screenshot")]
    return os.path.join(workdir, shots[0]) if shots else None


def run(program_path):
    workdir = tempfile.mkdtemp(prefix="dravenlok-wayland-")
    os.chmod(workdir, 0o700)
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE")}
    env["XDG_RUNTIME_DIR"] = workdir
    env["HOME"] = workdir
    suppressions = os.path.join(workdir, "lsan.supp")
    with open(suppressions, "w") as out:
        out.write("leak:libdbus-1.so\nleak:libfontconfig.so\nleak:libwayland-client.so\n")
    env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"), f"suppressions={suppressions}"]))
    log = open(os.path.join(workdir, "weston.log"), "w")
    compositor = subprocess.Popen(
        ["weston", "--backend=headless-backend.so", "--use-pixman", "--debug",
         f"--socket={SOCKET}", "--width=640", "--height=480", "--idle-time=0"],
        env=env, stdout=log, stderr=log)
    program = None
    try:
        wait_for("Wayland socket", lambda: os.path.exists(os.path.join(workdir, SOCKET)))
        env["WAYLAND_DISPLAY"] = SOCKET
        time.sleep(1)  # the shell's background and panel come up
        empty = png_pixels(wait_for("screenshot of the empty output", lambda: screenshot(workdir, env)))

        program = subprocess.Popen([program_path], env=env)

        def painted():
            if program.poll() is not None:
                raise Failure(f"the program ended with status {program.returncode}")
            shot = screenshot(workdir, env)
            return shot is not None and changed_pixels(empty, png_pixels(shot), PANEL_ROWS) > 5000

        wait_for("picture of the painted dialog", painted)
        print("the dialog is painted on the Wayland output")

        program.send_signal(signal.SIGTERM)
        try:
            status = program.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end on SIGTERM") from None
        print(f"ended on SIGTERM (status {status})")

        # A second run: the compositor goes away under it.
        program = subprocess.Popen([program_path], env=env, stderr=subprocess.DEVNULL)
        wait_for("picture of the painted dialog again", painted)
        compositor.terminate()
        compositor.wait(timeout=WAIT_SECONDS)
        try:
            status = program.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            raise Failure("the program hung on after its compositor had gone") from None
        print(f"ended when the compositor went away (status {status})")
    finally:
        for process in (program, compositor):
            if process is not None and process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv, run, __doc__.strip().splitlines()[2]))
