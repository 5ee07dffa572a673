#!/usr/bin/python3
"""What a large file costs to send: the real program connected to a pseudo-terminal, "Send File…"
from the transmit window's context menu through its dialog, a file of SIZE MB, read at the far end
as fast as it comes. Prints the program's peak memory (VmHWM) before and after, the time, and
whether every byte arrived in order.

Run under Xvfb with a session bus, as tests/atspi_xvfb.sh runs the AT-SPI drive:
  xvfb-run -a dbus-run-session -- /usr/bin/python3 bench/send_file_memory.py build/serivox [SIZE_MB]
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time
import tty

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from atspi_drive import Atspi, application, find, wait_for  # noqa: E402  the AT-SPI drive's own


def peak_kb(pid):
    with open("/proc/%d/status" % pid) as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def main():
    binary = sys.argv[1]
    size_mb = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "large.bin")
    block = os.urandom(1 << 20)
    with open(path, "wb") as out:
        for _ in range(size_mb):
            out.write(block)
    peer, device = pty.openpty()
    tty.setraw(peer)
    Atspi.get_desktop(0).get_child_count()
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    program = subprocess.Popen([binary, "--connect", os.ttyname(device)], env=environment)
    try:
        app = wait_for("Serivox on the accessibility bus", lambda: application(program.pid))
        main_window = wait_for("main window", lambda: find(app, "Serivox", "frame"))
        wait_for('"CONNECTED"', lambda: find(app, "CONNECTED", "push button"))
        time.sleep(1)
        before = peak_kb(program.pid)
        transmit = wait_for("the transmit window",
                            lambda: find(main_window, "Transmit window", "text"))
        box = transmit.get_extents(Atspi.CoordType.SCREEN)
        subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2),
                        str(box.y + box.height // 2), "click", "3"], check=True)
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "Up", "Return"], check=True)
        wait_for("the Send File dialog", lambda: find(app, "Send File", "dialog"))
        time.sleep(0.5)
        subprocess.run(["xdotool", "type", "--delay", "20", path], check=True)
        started = time.monotonic()
        subprocess.run(["xdotool", "key", "Return"], check=True)
        expected = size_mb << 20
        got = 0
        same = True
        with open(path, "rb") as source:
            while got < expected and time.monotonic() < started + 600:
                ready, _, _ = select.select([peer], [], [], 1.0)
                if ready:
                    piece = os.read(peer, 1 << 16)
                    same = same and piece == source.read(len(piece))
                    got += len(piece)
        seconds = time.monotonic() - started
        after = peak_kb(program.pid)
        print("size_mb %d  arrived %d of %d  in_order %s  seconds %.1f  MB/s %.1f" %
              (size_mb, got, expected, same, seconds, got / (1 << 20) / seconds))
        print("peak memory (VmHWM): %.1f MB before, %.1f MB after, %.1f MB more" %
              (before / 1024, after / 1024, (after - before) / 1024))
    finally:
        program.kill()
        program.wait()
        shutil.rmtree(folder)


main()
