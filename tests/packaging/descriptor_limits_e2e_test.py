#!/usr/bin/env python3
"""The real program started with few file descriptors, used with the keyboard.

    descriptor_limits_e2e_test.py <Dravenlok>

Inside a private network namespace (scripts/in-netns.sh), with the
recording web server on 127.0.0.1:80 and the program on its own Xvfb
display, as keyboard_e2e_test.py sets them up. For each open-files limit
around the point where a probe's first socket can no longer be made, the
three buttons are clicked in turn with the keyboard: each must bring up one
message box that takes Enter and closes, giving the focus back to the
dialog. Then the limit of the running program is raised and one more click
must reach the server: the program works again once descriptors are free.
Escape must end the program normally, and in the sanitizer build nothing
may be reported on its error output.
"""

import os
import resource
import shutil
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from keyboard_e2e_test import RecordingServer  # noqa: E402
from e2e import (DIALOG_CAPTION, WAIT_SECONDS, Failure, focused_window, main, start_display,  # noqa: E402
                 visible_windows, wait_for, xdotool)

# The program needs ten free descriptors to start (fewer: it says so and
# ends); up to about 20 a probe finds none for its sockets beside the
# internet layer's reserve.
LIMITS = [13, 17, 19, 20, 21, 23]
KEYS = [[], ["Tab"], ["Tab"]]  # the three buttons in tab order
SANITIZER_WORDS = ("runtime error", "AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer")


def click_and_close(keys, title, dialog, program, what):
    """Clicks a button and closes each box it brings (the framework probe
    shows its failure and then the status line: two boxes) until the
    dialog has the focus again. Answers the number of boxes."""
    xdotool("key", *keys, "Return")
    boxes = 0
    while True:
        def box_or_dialog():
            others = [w for w in visible_windows(title) if w != dialog]
            if others:
                return others
            return ["dialog"] if boxes > 0 and focused_window() == dialog else None
        found = wait_for(f"message box after {what}", box_or_dialog, program)[0]
        if found == "dialog":
            return boxes
        boxes += 1
        wait_for(f"keyboard focus on box {boxes} after {what}", lambda: focused_window() == found, program)
        xdotool("key", "Return")
        wait_for(f"box {boxes} after {what} to close", lambda: found not in visible_windows(title), program)


def run_at(limit, program_path, env, server, workdir):
    title = os.path.splitext(os.path.basename(program_path))[0]
    errors_path = os.path.join(workdir, f"stderr-{limit}.txt")
    _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    with open(errors_path, "w") as errors:
        program = subprocess.Popen(
            [program_path], env=env, stderr=errors, close_fds=True,
            preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (limit, hard)))
    try:
        dialog = wait_for("dialog window", lambda: visible_windows(DIALOG_CAPTION), program)[0]
        wait_for("keyboard focus on the dialog", lambda: focused_window() == dialog, program)
        before = len(server.recorded())
        for number, keys in enumerate(KEYS, start=1):
            click_and_close(keys, title, dialog, program, f"button {number} at limit {limit}")
        reached = len(server.recorded()) - before

        resource.prlimit(program.pid, resource.RLIMIT_NOFILE, (1024, hard))
        click_and_close([], title, dialog, program, f"the last button again, limit raised from {limit}")
        if len(server.recorded()) != before + reached + 1:
            raise Failure(f"with the limit raised from {limit}, the click did not reach the server")

        xdotool("key", "Escape")
        try:
            status = program.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            raise Failure(f"limit {limit}: the program did not end within {WAIT_SECONDS} s of Escape") from None
        if status != 0:
            raise Failure(f"limit {limit}: the program ended with status {status}")
    except Failure:
        with open(errors_path) as errors:
            sys.stderr.write(errors.read())
        raise
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    with open(errors_path) as errors:
        reported = [line for line in errors if any(word in line for word in SANITIZER_WORDS)]
    if reported:
        raise Failure(f"limit {limit}: reported on the error output: {reported[0].strip()}")
    print(f"limit {limit}: {reached} of 3 clicks reached the server; every box closed")


def run(program_path):
    workdir = tempfile.mkdtemp(prefix="dravenlok-fd-")
    server = RecordingServer()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    display = None
    try:
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)
        env["XDG_RUNTIME_DIR"] = workdir
        suppressions = os.path.join(workdir, "lsan.supp")
        with open(suppressions, "w") as out:
            out.write("leak:libdbus-1.so\nleak:libfontconfig.so\n")
        env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"), f"suppressions={suppressions}"]))
        display = start_display(workdir, env)
        os.environ["DISPLAY"] = env["DISPLAY"]
        # The X server resets when its last client leaves, and refuses
        # connections meanwhile: one connection stays open between runs.
        keeper = subprocess.Popen(["xprop", "-root", "-spy"], env=env, stdout=subprocess.DEVNULL)
        try:
            for limit in LIMITS:
                run_at(limit, program_path, env, server, workdir)
        finally:
            keeper.terminate()
            keeper.wait()
    finally:
        if display is not None:
            display.terminate()
            display.wait()
        server.shutdown()
        server.server_close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv, run, __doc__.strip().splitlines()[2]))
