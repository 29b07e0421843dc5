"""What the scripts that drive the real program share: a failure, a bounded
wait, the X display with or without a window manager, xdotool's view of the
windows, ending what was started, and the scripts' common entry point.

The scripts put this folder on sys.path and import it; python3-xlib is not
needed here, so scripts without it can use it too.
"""

import os
import subprocess
import sys
import time

WAIT_SECONDS = 20
DIALOG_CAPTION = "Dravenlok"


class Failure(Exception):
    pass


def wait_for(what, probe, program=None, seconds=WAIT_SECONDS):
    """Polls `probe` until it gives a true value and answers that value;
    fails after `seconds`, or at once when `program` has ended meanwhile."""
    deadline = time.monotonic() + seconds
    while True:
        value = probe()
        if value:
            return value
        if program is not None and program.poll() is not None:
            raise Failure(f"the program ended (status {program.returncode}) while waiting for {what}")
        if time.monotonic() > deadline:
            raise Failure(f"no {what} within {seconds} s")
        time.sleep(0.02)


def xdotool(*args):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=WAIT_SECONDS)
    return result.stdout.split() if result.returncode == 0 else []


def visible_windows(name):
    """The ids of the visible windows titled exactly `name`."""
    return [int(w) for w in xdotool("search", "--onlyvisible", "--name", f"^{name}$")]


def focused_window():
    ids = xdotool("getwindowfocus")
    return int(ids[0]) if ids else None


def start_display(workdir, env):
    """Starts Xvfb on display :0 of this network namespace and sets DISPLAY
    in `env`. It listens on the abstract socket only, which belongs to the
    namespace, and takes no lock file, so no other X server on the machine
    can clash with it. It does not reset when its last client leaves
    (-noreset): the check that it answers is such a client, and a program
    connecting during the reset was refused."""
    log = open(os.path.join(workdir, "xvfb.log"), "w")
    server = subprocess.Popen(
        ["Xvfb", ":0", "-screen", "0", "800x600x24", "-nolisten", "tcp", "-nolisten", "unix", "-nolock",
         "-noreset"],
        stdout=subprocess.DEVNULL, stderr=log)
    env["DISPLAY"] = ":0"

    def answers():
        if server.poll() is not None:
            raise Failure(f"Xvfb ended with status {server.returncode}")
        return subprocess.run(["xdpyinfo"], env=env, capture_output=True).returncode == 0

    wait_for("X display", answers)
    return server


def start_window_manager(workdir, env):
    """Starts openbox on the display in `env` and waits until it manages
    the screen."""
    log = open(os.path.join(workdir, "openbox.log"), "w")
    manager = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=log, stderr=log)

    def managing():
        if manager.poll() is not None:
            log.flush()
            with open(log.name) as text:
                raise Failure(f"openbox ended with status {manager.returncode}:\n{text.read()}")
        result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True, text=True)
        return "window id" in result.stdout

    wait_for("window manager", managing)
    return manager


def stop(processes):
    """Ends what is still running, the last started first."""
    for process in reversed(processes):
        if process is not None and process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def main(argv, run, usage, argument_counts=(1,)):
    """Runs `run` with the script's arguments: status 0, 1 on a failure,
    2 (and `usage`) on a wrong number of arguments."""
    if len(argv) - 1 not in argument_counts:
        print(usage, file=sys.stderr)
        return 2
    try:
        run(*argv[1:])
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    return 0
