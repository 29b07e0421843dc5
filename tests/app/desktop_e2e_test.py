#!/usr/bin/env python3
"""The real program on an X display with a real window manager, as a person
meets it while a probe waits.

    desktop_e2e_test.py <Dravenlok>

Runs inside a private network namespace (scripts/in-netns.sh) where the test
target host names 127.0.0.1. A server on 127.0.0.1:80 accepts connections
and never answers, so every probe waits. The program runs on its own Xvfb
display under openbox; xdotool types and clicks, python3-xlib looks at the
windows. Checked, in one run of the program:

    at start      button 1000 shows its focus frame: the dialog looks the same
                  before and after Tab, Shift+Tab
    Enter         "Connect With WinInet" starts and waits on the silent server
    while waiting the window manager's ping (_NET_WM_PING) is answered within
                  a second; the dialog repaints after a window covered it; the
                  cursor over it is a busy one; a click on another button
                  starts nothing
    Escape        ends the wait within a second with one message box
    box open      the dialog keeps its look (nothing greyed)
    Enter         closes the box; the server has seen one connection
    Enter, Alt+F4 a second wait, closed through the window manager: the
                  program ends within a second, with status 0 and no box

Every wait has a time limit; nothing sleeps a fixed long time.
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

from Xlib import X, display as xdisplay, protocol

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from e2e import (DIALOG_CAPTION, WAIT_SECONDS, Failure, focused_window, main,  # noqa: E402,F401
                 start_display, start_window_manager, stop, visible_windows, wait_for, xdotool)

PROMPT_SECONDS = 1.0  # what "at once" means to a person


class SilentServer:
    """Accepts connections on 127.0.0.1:80, reads what comes, never answers."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 80))
        self.listener.listen(8)
        self.connections = []
        self.lock = threading.Lock()
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                self.connections.append(connection)

    def count(self):
        with self.lock:
            return len(self.connections)

    def close(self):
        self.listener.close()
        with self.lock:
            for connection in self.connections:
                connection.close()


class Screen:
    """python3-xlib's view of the display: pictures, the cursor, the ping."""

    def __init__(self):
        self.display = xdisplay.Display()
        self.root = self.display.screen().root
        self.depth = self.display.screen().root_depth
        self.display.xfixes_query_version()
        self.wm_protocols = self.display.intern_atom("WM_PROTOCOLS")
        self.ping_atom = self.display.intern_atom("_NET_WM_PING")
        # The client answers a ping by sending it back to the root window
        # (EWMH), with the substructure-redirect mask for the window manager
        # and a notify mask (Qt's choice: structure, not substructure); this
        # connection listens there for both kinds.
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask | X.StructureNotifyMask)
        self.display.sync()

    def rect(self, window_id):
        window = self.display.create_resource_object("window", window_id)
        geometry = window.get_geometry()
        origin = self.root.translate_coords(window, 0, 0)
        return origin.x, origin.y, geometry.width, geometry.height

    def picture(self, rect):
        x, y, width, height = rect
        return self.root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data

    def cursor(self):
        return tuple(self.display.xfixes_get_cursor_image(self.root).cursor_image)

    def ping(self, window_id):
        """Sends _NET_WM_PING and answers the seconds until the reply."""
        window = self.display.create_resource_object("window", window_id)
        stamp = int(time.monotonic() * 1000) & 0x7FFFFFFF
        event = protocol.event.ClientMessage(window=window, client_type=self.wm_protocols,
                                             data=(32, [self.ping_atom, stamp, window_id, 0, 0]))
        sent = time.monotonic()
        window.send_event(event, event_mask=0)
        self.display.flush()
        while time.monotonic() - sent < WAIT_SECONDS:
            while self.display.pending_events():
                reply = self.display.next_event()
                if reply.type == X.ClientMessage and reply.client_type == self.wm_protocols:
                    values = reply.data[1]
                    if values[0] == self.ping_atom and values[1] == stamp and values[2] == window_id:
                        return time.monotonic() - sent
            time.sleep(0.01)
        raise Failure(f"no answer to _NET_WM_PING within {WAIT_SECONDS} s")

    def cover(self, rect, seconds):
        """Covers `rect` with a magenta window for a moment, then uncovers it."""
        x, y, width, height = rect
        cover = self.root.create_window(x - 10, y - 10, width + 20, height + 20, 0, self.depth,
                                        X.InputOutput, X.CopyFromParent,
                                        background_pixel=0xFF00FF, override_redirect=True)
        cover.map()
        self.display.sync()
        time.sleep(seconds)
        cover.unmap()
        cover.destroy()
        self.display.sync()


def start(workdir, env):
    """Xvfb on display :0 of this network namespace, then openbox."""
    server = start_display(workdir, env)
    return server, start_window_manager(workdir, env)


def new_boxes(title, dialog):
    return [w for w in visible_windows(title) if w != dialog]


def run(program_path):
    title = os.path.splitext(os.path.basename(program_path))[0]
    workdir = tempfile.mkdtemp(prefix="dravenlok-desktop-")
    server = SilentServer()
    processes = []
    program = None
    try:
        env = dict(os.environ)
        env.pop("QT_QPA_PLATFORM", None)  # the real X display, not offscreen
        env.pop("WAYLAND_DISPLAY", None)
        env["XDG_RUNTIME_DIR"] = workdir
        env["HOME"] = workdir
        suppressions = os.path.join(workdir, "lsan.supp")
        with open(suppressions, "w") as out:
            out.write("leak:libdbus-1.so\nleak:libfontconfig.so\n")
        env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"), f"suppressions={suppressions}"]))
        processes.extend(start(workdir, env))
        os.environ["DISPLAY"] = env["DISPLAY"]
        screen = Screen()

        program = subprocess.Popen([program_path], env=env)
        processes.append(program)
        dialog = wait_for("dialog window", lambda: visible_windows(DIALOG_CAPTION), program)[0]
        wait_for("keyboard focus on the dialog", lambda: focused_window() == dialog, program)
        rect = screen.rect(dialog)
        x, y, width, height = rect
        # The pointer rests inside the dialog, on no button.
        xdotool("mousemove", str(x + 2), str(y + 2))
        time.sleep(0.3)  # let it settle: the pictures below must not catch a repaint half-way
        start_picture = screen.picture(rect)
        idle_cursor = screen.cursor()

        xdotool("key", "Tab", "shift+Tab")
        wait_for("focus back on button 1000 after Tab, Shift+Tab",
                 lambda: screen.picture(rect) == start_picture, program, PROMPT_SECONDS)
        print("focus frame: the dialog looks the same before and after Tab, Shift+Tab")

        xdotool("key", "Return")
        wait_for("connection from 'Connect With WinInet'", lambda: server.count() == 1, program)
        time.sleep(0.3)  # well inside the wait

        answered = screen.ping(dialog)
        print(f"ping answered after {answered * 1000:.0f} ms while waiting")
        if answered > PROMPT_SECONDS:
            raise Failure(f"the ping took {answered:.2f} s while waiting")

        screen.cover(rect, 0.3)
        wait_for("dialog repainted after being uncovered", lambda: screen.picture(rect) == start_picture,
                 program, PROMPT_SECONDS)
        print("repainted after being covered while waiting")

        busy_cursor = wait_for("busy cursor over the dialog", lambda: screen.cursor() != idle_cursor and screen.cursor(),
                               program, PROMPT_SECONDS)
        print(f"cursor over the dialog while waiting: {len(busy_cursor)} pixels, not the idle one")

        # A click on "Connect WinInet 2" (the second button from the top).
        xdotool("mousemove", str(x + width // 2), str(y + height // 2), "click", "1")
        xdotool("mousemove", str(x + 2), str(y + 2))
        time.sleep(0.3)
        if server.count() != 1:
            raise Failure(f"a click during the wait started another probe ({server.count()} connections)")

        pressed = time.monotonic()
        xdotool("key", "Escape")
        box = wait_for("message box after Escape", lambda: new_boxes(title, dialog), program, PROMPT_SECONDS)[0]
        print(f"Escape ended the wait after {(time.monotonic() - pressed) * 1000:.0f} ms with a box")
        wait_for("idle cursor back", lambda: screen.cursor() == idle_cursor, program, PROMPT_SECONDS)

        # The dialog's look while the box is open, with the box moved off it:
        # the two lower buttons (the focus frame of 1000 goes with the active
        # window) must look as before.
        wait_for("keyboard focus on the box", lambda: focused_window() == box, program)
        xdotool("windowmove", str(box), "0", "0")
        top = height * 2 // 5  # between button 1000 (7 to 24 dialog units of 67) and 1003 (27 on)
        lower = (x, y + top, width, height - top)
        lower_before = start_picture_part(start_picture, rect, lower)
        wait_for("dialog's buttons drawn as usual while the box is open",
                 lambda: not overlaps(screen.rect(box), rect) and screen.picture(lower) == lower_before,
                 program, PROMPT_SECONDS * 3)
        print("the dialog keeps its look while the box is open")

        xdotool("key", "Return")
        wait_for("box to close", lambda: not new_boxes(title, dialog), program)
        wait_for("focus back on the dialog", lambda: focused_window() == dialog, program)
        time.sleep(0.5)
        if new_boxes(title, dialog) or server.count() != 1:
            raise Failure(f"after the cancel: {len(new_boxes(title, dialog))} more boxes, "
                          f"{server.count()} connections (expected none and 1)")

        xdotool("key", "Return")
        wait_for("second connection", lambda: server.count() == 2, program)
        time.sleep(0.3)
        pressed = time.monotonic()
        xdotool("key", "alt+F4")
        try:
            status = program.wait(timeout=PROMPT_SECONDS * 2)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end after Alt+F4 during a wait") from None
        print(f"Alt+F4 during a wait ended the program after {(time.monotonic() - pressed) * 1000:.0f} ms, "
              f"status {status}")
        if status != 0:
            raise Failure(f"the program ended with status {status} after Alt+F4")
    finally:
        stop(processes)
        server.close()
        shutil.rmtree(workdir, ignore_errors=True)


def overlaps(a, b):
    return a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def start_picture_part(picture, rect, part):
    """The rows of `part` cut out of a 32-bit picture of `rect`."""
    row = rect[2] * 4
    first = part[1] - rect[1]
    return b"".join(picture[(first + i) * row:(first + i + 1) * row] for i in range(part[3]))


if __name__ == "__main__":
    sys.exit(main(sys.argv, run, __doc__.strip().splitlines()[3]))
