#!/usr/bin/python3
"""Drives the real program over AT-SPI, as a screen reader would, on the display it is given.

atspi_drive.py BINARY controls       lists the controls, presses "DISCONNECTED" (connected to a
                                     pseudo-terminal given as DEVICE), reads "CONNECTED"
atspi_drive.py BINARY help-and-back  presses "Help", then "Kilépés", then "Exit"
atspi_drive.py BINARY find           connected to a pseudo-terminal that sends four lines, reads
                                     them back through the receive window's text interface and
                                     its text-changed events (coalesced, not one per byte), finds
                                     in the receive window with the keys (Ctrl+F, typing, Enter,
                                     Shift+Enter, Escape) and copies the match with Ctrl+C
atspi_drive.py BINARY send-file      connected, "Send File…" from the transmit window's context
                                     menu sends a file of every byte value through its dialog
atspi_drive.py BINARY times          the same with --times: Ctrl+A and Ctrl+C in the receive
                                     window copy each received line with its time of arrival

Either way the program must end by "Exit" with nothing on standard error. Needs a session bus
(dbus-run-session) and python3-gi with the Atspi typelib.
"""
import os
import re
import select
import shutil
import pty
import subprocess
import sys
import tempfile
import time
import tty
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

warnings.simplefilter("ignore", DeprecationWarning)  # the interface getters, fine on Debian 12


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def wait_for(what, probe, seconds=15.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        found = probe()
        if found:
            return found
        time.sleep(0.1)
        # events from the bus (text-changed and the like) are delivered here
        while GLib.MainContext.default().iteration(False):
            pass
    fail("no " + what + " within %g s" % seconds)


def application(pid):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(node, depth=0):
    yield node, depth
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield from walk(child, depth + 1)


def showing(node):
    return node.get_state_set().contains(Atspi.StateType.SHOWING)


def find(app, name, role=None):
    # a menu's items are there to press while the menu is closed
    for node, _ in walk(app):
        if node.get_name() == name and (role is None or node.get_role_name() == role) \
                and (showing(node) or role == "menu item"):
            return node
    return None


def press(app, name, role=None):
    node = wait_for('"%s"' % name, lambda: find(app, name, role))
    action = node.get_action_iface()
    if action is None:
        fail('"%s" has no actions' % name)
    names = [action.get_action_name(i) for i in range(action.get_n_actions())]
    if "Press" not in names and "press" not in names:
        fail('"%s" offers no Press, only %s' % (name, names))
    index = names.index("Press") if "Press" in names else names.index("press")
    print('pressing "%s" (%s)' % (name, node.get_role_name()))
    if not action.do_action(index):
        fail('"%s" refused Press' % name)


def controls(app):
    main = wait_for("main window", lambda: find(app, "Serivox", "frame"))
    rows = []
    for node, depth in walk(main):
        if not showing(node):
            continue
        role = node.get_role_name()
        name = node.get_name()
        described = node.get_description()
        rows.append((role, name))
        print("%s%s(%d) %r%s" % ("  " * depth, role, node.get_role(), name,
                             " = %r" % described if described and described != name else ""))
    # Qt's bridge has no toggle-button role: a switch is a push button that can be checked
    expected = [("push button", "DISCONNECTED"), ("push button", "Receive"),
                ("push button", "Transmit"), ("push button", "DTR"), ("push button", "RTS"),
                ("push button", "TRANSMIT"), ("text", "RECEIVE"), ("text", "Transmit window"),
                ("text", "Rec Timeout"), ("text", "Tran.Timeout"), ("radio button", "Char"),
                ("radio button", "Num"), ("menu item", "Help"), ("label", "Busy")]
    missing = [row for row in expected if row not in rows]
    if missing:
        fail("controls without their role and name: %s" % missing)
    labels = set()
    for node, _ in walk(main):
        if node.get_role_name() == "combo box":
            for relation in node.get_relation_set():
                if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
                    labels.add(relation.get_target(0).get_name())
    if labels != {"Port", "Baud", "Databits", "Stopbits", "Parity"}:
        fail("the lists are labelled %s" % sorted(labels))
    for name in ("Exit", "Save Setup", "Load Setup"):
        if find(app, name, "menu item") is None:
            fail('no menu item "%s"' % name)
    unnamed = [role for role, name in rows
               if not name and role in ("push button", "combo box", "text", "radio button",
                                        "menu item", "check box")]
    if unnamed:
        fail("controls without a name: %s" % unnamed)

    dtr = find(app, "DTR", "push button")
    if dtr.get_description() != "-U" or dtr.get_state_set().contains(Atspi.StateType.CHECKED):
        fail("DTR reads %r, checked %s" % (dtr.get_description(),
                                          dtr.get_state_set().contains(Atspi.StateType.CHECKED)))
    press(app, "DISCONNECTED", "push button")
    switch = wait_for('"CONNECTED"', lambda: find(app, "CONNECTED", "push button"))
    if not switch.get_state_set().contains(Atspi.StateType.CHECKED):
        fail('"CONNECTED" is not checked')
    print('read "CONNECTED"')
    press(app, "CONNECTED", "push button")
    wait_for('"DISCONNECTED" again', lambda: find(app, "DISCONNECTED", "push button"))


def fits_work_area(window):
    # WORK_AREA=WIDTHxHEIGHT: the window fills it and stays within it
    if not os.environ.get("WORK_AREA"):
        return
    width, height = (int(n) for n in os.environ["WORK_AREA"].split("x"))
    size = wait_for("a laid-out main window", lambda: window.get_size()
                    if window.get_size().y > 0 else None)
    print("main window %dx%d in a work area of %dx%d" % (size.x, size.y, width, height))
    # what a title bar and a frame may take of the work area
    slack = 64
    if not (width - slack <= size.x <= width and height - slack <= size.y <= height):
        fail("the main window does not fill the work area")


def help_and_back(app):
    main = wait_for("main window", lambda: find(app, "Serivox", "frame"))
    time.sleep(1)
    fits_work_area(main)
    press(main, "Help", "menu item")
    help_window = wait_for("help window", lambda: find(app, "HELP", "frame"))
    if find(app, "Serivox", "frame"):
        fail("the main window still shows beside the help window")
    press(help_window, "Kilépés", "menu item")
    main = wait_for("main window again", lambda: find(app, "Serivox", "frame"))
    time.sleep(1)
    fits_work_area(main)
    if find(app, "HELP", "frame"):
        fail("the help window still shows beside the main window")


def keys(*names):
    subprocess.run(["xdotool", "key", "--delay", "80"] + list(names), check=True)


def clipboard():
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                          text=True).stdout


class Insertions:
    """What a screen reader is told as text is added: the receive window's text-changed events.
    Registered before the program starts: a program learns of a listener registered later only
    after a round trip to the registry, and the bytes may come first."""

    def __init__(self):
        self.inserted = []
        self.listener = Atspi.EventListener.new(self.on_insert)
        self.listener.register("object:text-changed:insert")

    def on_insert(self, event):
        if event.source is not None and event.source.get_name() == "RECEIVE":
            self.inserted.append(event.any_data)

    def start_afresh(self):
        """Forgets what was told so far (the starting text), once it has had a moment to come."""
        end = time.monotonic() + 0.5
        while time.monotonic() < end:
            while GLib.MainContext.default().iteration(False):
                pass
            time.sleep(0.05)
        self.inserted.clear()

    def stop(self):
        self.listener.deregister("object:text-changed:insert")


def find_in_receive_window(app, peer, insertions):
    main = wait_for("main window", lambda: find(app, "Serivox", "frame"))
    wait_for('"CONNECTED"', lambda: find(app, "CONNECTED", "push button"))
    receive = wait_for("the receive window", lambda: find(main, "RECEIVE", "text"))
    # what a screen reader is told as bytes come: text-changed events from the receive window,
    # holding what was appended, a few per arrival (never one per byte)
    insertions.start_afresh()
    inserted = insertions.inserted
    arrived = b"alpha one\r\nbeta two\r\nBETA three\r\nbeta four\r\n"
    os.write(peer, arrived)
    # the received bytes read back as a screen reader reads them, through the text interface
    text = receive.get_text_iface()
    if text is None:
        fail("the receive window has no text interface")
    shown = wait_for("the received lines over AT-SPI", lambda: (
        lambda all_text: all_text if all_text.endswith("beta four\r\n") else None)(
            text.get_text(0, text.get_character_count())))
    if shown != "Tvmbm,nbalpha one\r\nbeta two\r\nBETA three\r\nbeta four\r\n":
        fail("the receive window reads %r over AT-SPI" % shown)
    print("read back over AT-SPI: %r" % shown)
    wait_for("text-changed events for the received lines",
             lambda: "".join(inserted).endswith(arrived.decode()))
    insertions.stop()
    if "".join(inserted) != arrived.decode() or len(inserted) > 8:
        fail("text-changed events told %r" % inserted)
    print("announced in %d text-changed event(s)" % len(inserted))
    box = receive.get_extents(Atspi.CoordType.SCREEN)
    subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2),
                    str(box.y + box.height // 2), "click", "1"], check=True)
    keys("ctrl+f")
    wait_for("the find field", lambda: find(main, "Find", "text"))
    subprocess.run(["xdotool", "type", "--delay", "80", "beta"], check=True)
    keys("Return", "Return", "shift+Return")
    time.sleep(0.5)
    keys("Escape", "ctrl+c")
    copied = wait_for("the match on the clipboard", lambda: clipboard() or None)
    if copied != "BETA":
        fail("Ctrl+C after the find copied %r, not 'BETA'" % copied)
    print("found and copied %r" % copied)


def click_receive_window(main):
    receive = wait_for("the receive window", lambda: find(main, "RECEIVE", "text"))
    box = receive.get_extents(Atspi.CoordType.SCREEN)
    subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2),
                    str(box.y + box.height // 2), "click", "1"], check=True)


def copy_with_times(app, peer):
    main = wait_for("main window", lambda: find(app, "Serivox", "frame"))
    wait_for('"CONNECTED"', lambda: find(app, "CONNECTED", "push button"))
    os.write(peer, b"one\r\n")
    time.sleep(0.3)
    os.write(peer, b"two\nthree\r\n")
    time.sleep(1)
    click_receive_window(main)
    keys("ctrl+a", "ctrl+c")
    copied = wait_for("the lines on the clipboard", lambda: clipboard() or None)
    stamp = r"\d\d:\d\d:\d\d\.\d\d\d "
    # the starting text is a row of its own without a time; the first line received starts a
    # row with its time; "two" and "three" came in one piece and share its time
    pattern = "Tvmbm,nb\n(%s)one\n(%s)two\n(%s)three\n$" % (stamp, stamp, stamp)
    match = re.match(pattern, copied)
    if not match or match.group(2) != match.group(3) or match.group(1) == match.group(2):
        fail("Select All and Copy with times gave %r" % copied)
    print("copied %r" % copied)


def send_file(app, peer):
    main = wait_for("main window", lambda: find(app, "Serivox", "frame"))
    wait_for('"CONNECTED"', lambda: find(app, "CONNECTED", "push button"))
    folder = tempfile.mkdtemp()
    path = os.path.join(folder, "every-byte.bin")
    content = bytes(range(256)) * 64
    with open(path, "wb") as out:
        out.write(content)
    transmit = wait_for("the transmit window", lambda: find(main, "Transmit window", "text"))
    box = transmit.get_extents(Atspi.CoordType.SCREEN)
    subprocess.run(["xdotool", "mousemove", str(box.x + box.width // 2),
                    str(box.y + box.height // 2), "click", "3"], check=True)
    time.sleep(0.5)
    keys("Up", "Return")  # the menu's last entry
    wait_for("the Send File dialog", lambda: find(app, "Send File", "dialog"))
    time.sleep(0.5)
    subprocess.run(["xdotool", "type", "--delay", "20", path], check=True)
    keys("Return")
    got = b""
    end = time.monotonic() + 15
    while len(got) < len(content) and time.monotonic() < end:
        ready, _, _ = select.select([peer], [], [], 0.5)
        if ready:
            got += os.read(peer, 65536)
    shutil.rmtree(folder)
    if got != content:
        fail("the peer got %d bytes of the %d sent, the same: %s"
             % (len(got), len(content), got == content[:len(got)]))
    print("the peer got the file's %d bytes" % len(got))


def main():
    binary, scenario = sys.argv[1], sys.argv[2]
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    arguments = [binary]
    if scenario in ("controls", "find", "times", "send-file"):
        # a pseudo-terminal as the device: never a real port
        peer, device = pty.openpty()
        tty.setraw(peer)
        arguments.append(os.ttyname(device))
    if scenario in ("find", "times", "send-file"):
        arguments.insert(1, "--connect")
    if scenario == "times":
        arguments.insert(1, "--times")
    # the accessibility bus and its registry up before the program looks for them
    Atspi.get_desktop(0).get_child_count()
    insertions = Insertions() if scenario == "find" else None
    program = subprocess.Popen(arguments, env=environment, stderr=subprocess.PIPE)
    try:
        app = wait_for("Serivox on the accessibility bus", lambda: application(program.pid))
        if scenario == "controls":
            controls(app)
        elif scenario == "find":
            find_in_receive_window(app, peer, insertions)
        elif scenario == "times":
            copy_with_times(app, peer)
        elif scenario == "send-file":
            send_file(app, peer)
        else:
            help_and_back(app)
        press(wait_for("main window", lambda: find(app, "Serivox", "frame")), "Exit", "menu item")
        try:
            program.wait(10)
        except subprocess.TimeoutExpired:
            fail("Exit did not end the program")
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    errors = program.stderr.read().decode(errors="replace")
    if errors:
        fail("standard error:\n" + errors)
    if program.returncode != 0:
        fail("exit code %d" % program.returncode)
    print("ok: %s" % scenario)


if __name__ == "__main__":
    main()
