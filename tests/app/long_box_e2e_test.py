#!/usr/bin/env python3
"""A long message box read with the keyboard alone, as a person would.

    long_box_e2e_test.py <Dravenlok>

Runs inside a private network namespace (scripts/in-netns.sh) where the test
target host names 127.0.0.1. A server on 127.0.0.1:80 answers every request
with a 200 and a body of some hundred lines, more than the screen can show.
The program runs on its own Xvfb display under openbox (the set-up of
desktop_e2e_test.py); xdotool types. Checked:

    Enter          "Connect With WinInet" shows the body in a box
    Tab            reaches the box's text
    PageDown, End  scroll it: the box's picture changes
    Ctrl+Home      brings back the first page
    Ctrl+A, Ctrl+C put the whole text, unchanged, on the clipboard
    Escape         closes the box; focus goes back to the dialog
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

from Xlib import X

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop_e2e_test as desktop  # noqa: E402  (the shared display set-up)

BODY = "".join(f"line {n:03d} of an answer too long for one screen\n" for n in range(1, 151))


class LongAnswerServer:
    """Answers each request on 127.0.0.1:80 with BODY and closes."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 80))
        self.listener.listen(8)
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        reply = (f"HTTP/1.1 200 OK\r\nContent-Length: {len(BODY)}\r\nConnection: close\r\n\r\n"
                 + BODY).encode()
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with connection:
                request = b""
                while b"\r\n\r\n" not in request:
                    piece = connection.recv(4096)
                    if not piece:
                        break
                    request += piece
                connection.sendall(reply)

    def close(self):
        self.listener.close()


def clipboard_text(screen):
    """The CLIPBOARD selection as UTF-8 text, asked for as any client would."""
    d = screen.display
    window = screen.root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    clipboard = d.intern_atom("CLIPBOARD")
    utf8 = d.intern_atom("UTF8_STRING")
    target = d.intern_atom("DRAVENLOK_CLIPBOARD")
    window.convert_selection(clipboard, utf8, target, X.CurrentTime)
    d.flush()
    deadline = time.monotonic() + desktop.WAIT_SECONDS
    while time.monotonic() < deadline:
        while d.pending_events():
            event = d.next_event()
            if event.type == X.SelectionNotify and event.requestor == window:
                if event.property == X.NONE:
                    raise desktop.Failure("the clipboard holds no text")
                value = window.get_full_property(target, X.AnyPropertyType, sizehint=1 << 20)
                window.destroy()
                data = value.value if value is not None else b""
                return data.decode("utf-8") if isinstance(data, bytes) else str(data)
        time.sleep(0.01)
    raise desktop.Failure(f"no answer from the clipboard's owner within {desktop.WAIT_SECONDS} s")


def run(program_path):
    title = os.path.splitext(os.path.basename(program_path))[0]
    workdir = tempfile.mkdtemp(prefix="dravenlok-long-box-")
    server = LongAnswerServer()
    processes = []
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
        processes.extend(desktop.start(workdir, env))
        os.environ["DISPLAY"] = env["DISPLAY"]
        screen = desktop.Screen()

        program = subprocess.Popen([program_path], env=env)
        processes.append(program)
        dialog = desktop.wait_for("dialog window", lambda: desktop.visible_windows(desktop.DIALOG_CAPTION),
                                  program)[0]
        desktop.wait_for("keyboard focus on the dialog", lambda: desktop.focused_window() == dialog, program)

        desktop.xdotool("key", "Return")
        box = desktop.wait_for("message box with the answer", lambda: desktop.new_boxes(title, dialog),
                               program)[0]
        desktop.wait_for("keyboard focus on the box", lambda: desktop.focused_window() == box, program)
        rect = screen.rect(box)
        if rect[3] >= 600:
            raise desktop.Failure(f"the box is {rect[3]} px high: taller than the 600 px screen")
        time.sleep(0.3)

        desktop.xdotool("key", "Tab")
        time.sleep(0.3)
        first_page = screen.picture(rect)
        desktop.xdotool("key", "Next")
        desktop.wait_for("box scrolled by PageDown", lambda: screen.picture(rect) != first_page, program,
                         desktop.PROMPT_SECONDS)
        after_page_down = screen.picture(rect)
        desktop.xdotool("key", "ctrl+End")
        desktop.wait_for("box scrolled to the end by Ctrl+End", lambda: screen.picture(rect) != after_page_down,
                         program, desktop.PROMPT_SECONDS)
        desktop.xdotool("key", "ctrl+Home")
        desktop.wait_for("first page back after Ctrl+Home", lambda: screen.picture(rect) == first_page, program,
                         desktop.PROMPT_SECONDS)
        print("the long box scrolls by PageDown, Ctrl+End and Ctrl+Home")

        desktop.xdotool("key", "ctrl+a", "ctrl+c")
        time.sleep(0.3)
        copied = clipboard_text(screen)
        if copied.rstrip("\n") != BODY.rstrip("\n"):
            raise desktop.Failure(f"the clipboard holds {len(copied)} characters, not the {len(BODY)} of the "
                                  f"answer (starts {copied[:40]!r})")
        print(f"Ctrl+A, Ctrl+C copied the whole text ({len(copied)} characters)")

        desktop.xdotool("key", "Escape")
        desktop.wait_for("box to close", lambda: not desktop.new_boxes(title, dialog), program)
        desktop.wait_for("focus back on the dialog", lambda: desktop.focused_window() == dialog, program)
        print("Escape closed the box")
    finally:
        desktop.stop(processes)
        server.close()
        shutil.rmtree(workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(desktop.main(sys.argv, run, __doc__.strip().splitlines()[2]))
