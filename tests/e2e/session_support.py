#!/usr/bin/python3
"""What the end-to-end scenarios share: the real viewer in a real X window, driven as a person would.

Each scenario (a session_*.py beside this file) gets its own Xvfb (found with -displayfd) with the
openbox window manager, a session bus and the accessibility bus, and runs the viewer binary in a
fresh folder that holds a copy of a real listing. It drives the viewer from outside: windows
activated through the window manager and keys typed with xdotool, what is on the screen read through
the accessibility tree (tests/e2e/atspi_tree.py) and the window titles, what the viewer copied read
back from the clipboard with xclip, index files checked on disk against the zvx tool. Screenshots of
every step are kept in the scenario's own artefacts folder.

A scenario is a subclass of Scenario whose play() takes the steps, ending in
`sys.exit(run(TheScenario))`; tests/e2e/CMakeLists.txt names it once with fylex_add_e2e_scenario.
Every scenario takes: --viewer FYLEX --zvx ZVX --listings DIR --samples DIR --artifacts DIR

Exit status 0 when every step passed, 1 when one failed: each wrong result is named on stderr with
its step, and a step that could not go on ends the scenario there.
"""
import argparse
import json
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ATSPI_TREE = os.path.join(HERE, "atspi_tree.py")
SYSTEM_PYTHON = "/usr/bin/python3"
SCREEN = "1280x1024x24"
APPLICATION = "Fylex"
# What an MDI child's client area is on the accessibility bus: a list of the rows or lines it shows
# (the entry list, results and detail windows), a filler otherwise.
CLIENT_AREA_ROLES = ("list", "filler")
WAIT_SECONDS = 20.0
# How often a text is typed before the scenario gives up, and how long each try may take to arrive.
TYPING_ATTEMPTS = 3
TYPED_SECONDS = 5.0
POLL_SECONDS = 0.1
# Real listings whose entries have distinct names and whose text holds common words, tried first;
# any other listing of the folder serves when none of them is there.
PREFERRED_LISTINGS = ["computer-country-ra-allfiles.lst", "textfiles-liberty-bell.txt",
                      "walnut-cpm-arc-lbr-files.bbs"]
SEARCH_WORDS = ["modem", "game", "utility", "disk", "music", "file", "the"]
SAMPLE_LISTING = "sample-files.bbs"
# The sample committed with its index file, which must open without a question.
INDEXED_SAMPLE = "utility-shed.txt"
# An idle modal dialog must leave the processor alone: well under a tenth of one core.
IDLE_CPU_LIMIT = 0.10
IDLE_SAMPLE_SECONDS = 2.0
NEEDED_TOOLS = {
    "Xvfb": "xvfb", "openbox": "openbox", "xdotool": "xdotool", "xclip": "xclip", "xprop": "x11-utils",
    "import": "imagemagick", "convert": "imagemagick",
    "dbus-launch": "dbus-x11", "dbus-send": "dbus-bin",
    "/usr/libexec/at-spi-bus-launcher": "at-spi2-core",
}


# How the viewer shows the control bytes of code page 437 (0x01 to 0x1F, then 0x7F); a copied entry
# keeps its tabs and line feeds and drops the carriage return of a CR LF.
CONTROL_GLYPHS = ("\u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A"
                  "\u266B\u263C\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192"
                  "\u2190\u221F\u2194\u25B2\u25BC")


def clipboard_text(entry_bytes):
    """The text the viewer puts on the clipboard for an entry's bytes."""
    shown = []
    data = entry_bytes.replace(b"\r\n", b"\n")
    for byte in data:
        if byte in (0x09, 0x0A):
            shown.append(chr(byte))
        elif byte == 0:
            shown.append(" ")
        elif byte < 0x20:
            shown.append(CONTROL_GLYPHS[byte - 1])
        elif byte == 0x7F:
            shown.append("\u2302")
        else:
            shown.append(bytes([byte]).decode("cp437"))
    return "".join(shown)


class StepFailed(Exception):
    pass


def fail(message):
    raise StepFailed(message)


def wait_for(what, probe, timeout=WAIT_SECONDS):
    """Calls probe() until it answers something true and answers that; fails naming `what`."""
    deadline = time.monotonic() + timeout
    while True:
        answer = probe()
        if answer:
            return answer
        if time.monotonic() > deadline:
            fail(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(POLL_SECONDS)


# --- processes -----------------------------------------------------------------------------------

def children_of():
    """Maps each process id to the ids of its children, from /proc."""
    tree = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        tree.setdefault(int(fields[1]), []).append(int(entry))
    return tree


def with_descendants(pid):
    tree = children_of()
    found, pending = [], [pid]
    while pending:
        current = pending.pop()
        found.append(current)
        pending.extend(tree.get(current, []))
    return found


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def end_processes(pids):
    """SIGTERM, then SIGKILL after a grace period, to exactly these processes."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in pids:
            if alive(pid):
                try:
                    os.kill(pid, sig)
                except OSError:
                    pass
        deadline = time.monotonic() + 3.0
        while time.monotonic() < deadline and any(alive(pid) for pid in pids):
            time.sleep(0.05)
        if not any(alive(pid) for pid in pids):
            return


def cpu_ticks(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


# --- the index file ------------------------------------------------------------------------------

def index_path_for(listing_path):
    """The index file beside a listing, as the engine names it: the file name cut at its first "."
    (a hidden name's leading "." kept) with ".zvx" in place of the rest, or ".zvx" appended to a
    name without one. Folders' dots do not count; a backslash ends a folder's name as "/" does."""
    name_start = max(listing_path.rfind("/"), listing_path.rfind("\\")) + 1
    dot = listing_path.find(".", name_start + 1)
    return (listing_path if dot < 0 else listing_path[:dot]) + ".zvx"


def read_index(path):
    """(listing length, count, offsets) of an index file; fails when its size does not add up."""
    with open(path, "rb") as index:
        data = index.read()
    if len(data) < 8:
        fail(f"{path} holds {len(data)} bytes, fewer than its 8-byte header")
    length, count = struct.unpack("<ii", data[:8])
    if len(data) != 8 + 4 * count:
        fail(f"{path} holds {len(data)} bytes; a count of {count} needs 8 + 4 * {count} = "
             f"{8 + 4 * count}")
    return length, count, list(struct.unpack(f"<{count}i", data[8:]))


def entry_name(listing_bytes, offset):
    """The detail window's name for the entry at `offset`: up to 12 bytes, stopping before a blank.
    Entries whose first line starts with a blank answer "", and the scenarios avoid them."""
    name = listing_bytes[offset:offset + 12].split(b" ", 1)[0]
    return name.decode("cp437")


class Reference:
    """What the engine says about a listing, from zvx run on a private copy of it."""

    def __init__(self, zvx, listing, scratch):
        os.makedirs(scratch, exist_ok=True)
        self.zvx = zvx
        self.copy = os.path.join(scratch, os.path.basename(listing))
        shutil.copyfile(listing, self.copy)
        with open(self.copy, "rb") as text:
            self.text = text.read()
        self.index_path = index_path_for(self.copy)
        self.run("index", "--force", self.copy)
        with open(self.index_path, "rb") as built:
            self.large_index = built.read()
        self.run("index", "--force", "--small-slices", self.copy)
        with open(self.index_path, "rb") as built:
            self.small_index = built.read()
        self.run("index", "--force", self.copy)
        _, self.count, self.offsets = read_index(self.index_path)

    def run(self, *arguments, allowed=(0,)):
        done = subprocess.run([self.zvx, *arguments], capture_output=True, timeout=60)
        if done.returncode not in allowed:
            fail(f"zvx {' '.join(arguments)} answered {done.returncode}: "
                 f"{done.stderr.decode(errors='replace').strip()}")
        return done.stdout.decode("cp437")

    def hits(self, word):
        """The entry numbers of the hits of `word`, in order."""
        lines = self.run("search", "--offsets", self.copy, word, allowed=(0, 1)).splitlines()
        return [int(line.split("\t")[0]) for line in lines if line]

    def name(self, entry):
        return entry_name(self.text, self.offsets[entry])


def colour_counts(png, x, y, width, height):
    """{colour: number of pixels} of that rectangle of a screenshot."""
    done = subprocess.run(["convert", png, "-crop", f"{width}x{height}+{x}+{y}", "+repage",
                           "-format", "%c", "histogram:info:-"],
                          capture_output=True, text=True, timeout=30)
    counts = {}
    for line in done.stdout.splitlines():
        found = re.match(r"\s*(\d+):.*?(#[0-9A-Fa-f]{6,})", line)
        if found:
            counts[found.group(2).upper()] = counts.get(found.group(2).upper(), 0) + int(found.group(1))
    if done.returncode != 0 or not counts:
        fail(f"ImageMagick could not read {png}: {done.stderr.strip()}")
    return counts


# --- the accessibility tree ----------------------------------------------------------------------

def walk(node):
    if node is None:
        return
    yield node
    for child in node["children"]:
        yield from walk(child)


def showing(node):
    return "showing" in node["states"]


def enabled(node):
    return "enabled" in node["states"]


class Screen:
    """The X display, the two buses and the viewer, and the ways to look at them and type into them."""

    def __init__(self, artifacts):
        self.artifacts = artifacts
        self.env = None
        self.started = []  # process ids to end, with their descendants
        self.popens = []  # the Popen objects among them, reaped at the end
        self.viewer = None
        self.viewer_log = None
        self.frame_window = None
        self.shots = []

    # --- start and stop ---

    def start_display(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN,
                                 "-nolisten", "tcp", "-noreset"],
                                pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(self.artifacts, "xvfb.log"), "w"),
                                start_new_session=True)
        os.close(write_end)
        self.started.append(xvfb.pid)
        self.popens.append(xvfb)
        number = b""
        deadline = time.monotonic() + WAIT_SECONDS
        while not number.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or xvfb.poll() is not None:
                fail("Xvfb did not start (see xvfb.log in the artefacts)")
            ready, _, _ = select.select([read_end], [], [], remaining)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    fail("Xvfb closed its display pipe without naming a display")
                number += chunk
        os.close(read_end)
        display = ":" + number.decode().strip()
        runtime = tempfile.mkdtemp(prefix="fylex-e2e-runtime-")
        os.chmod(runtime, 0o700)
        self.env = dict(os.environ)
        for name in ("QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                     "NO_AT_BRIDGE", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        # A home and runtime folder of the scenario's own: the file dialog's settings and the
        # accessibility bus's socket stay out of the user's.
        self.env.update(DISPLAY=display, XDG_RUNTIME_DIR=runtime, HOME=runtime,
                        XDG_CONFIG_HOME=os.path.join(runtime, "config"),
                        XDG_CACHE_HOME=os.path.join(runtime, "cache"), QT_QPA_PLATFORM="xcb",
                        QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        self.runtime = runtime
        print(f"display {display} (Xvfb {xvfb.pid})")

    def start_window_manager(self):
        """openbox on the private display, as users have one; windows are then activated through it."""
        manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdout=subprocess.DEVNULL,
                                   stderr=open(os.path.join(self.artifacts, "openbox.log"), "w"),
                                   start_new_session=True)
        self.started.append(manager.pid)
        self.popens.append(manager)

        def managed():
            if manager.poll() is not None:
                fail("openbox ended at start (see openbox.log in the artefacts)")
            asked = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env,
                                   capture_output=True, text=True, timeout=10)
            return asked.returncode == 0 and "window id" in asked.stdout

        wait_for("openbox to manage the display", managed)

    def start_buses(self):
        launched = subprocess.run(["dbus-launch", "--sh-syntax"], env=self.env, capture_output=True,
                                  text=True, timeout=30)
        address = re.search(r"DBUS_SESSION_BUS_ADDRESS='([^']*)'", launched.stdout)
        pid = re.search(r"DBUS_SESSION_BUS_PID=(\d+)", launched.stdout)
        if launched.returncode != 0 or address is None or pid is None:
            fail(f"dbus-launch did not start a session bus: {launched.stderr.strip()}")
        self.started.append(int(pid.group(1)))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address.group(1)
        launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    env=self.env, stdout=subprocess.DEVNULL,
                                    stderr=open(os.path.join(self.artifacts, "atspi.log"), "w"),
                                    start_new_session=True)
        self.started.append(launcher.pid)
        self.popens.append(launcher)

        def accessibility_bus():
            asked = subprocess.run(["dbus-send", "--session", "--print-reply",
                                    "--dest=org.a11y.Bus", "/org/a11y/bus",
                                    "org.a11y.Bus.GetAddress"],
                                   env=self.env, capture_output=True, text=True, timeout=10)
            return asked.returncode == 0 and "string" in asked.stdout

        wait_for("the accessibility bus (at-spi-bus-launcher)", accessibility_bus)

    def start_viewer(self, binary, folder):
        self.viewer_log = open(os.path.join(self.artifacts, "viewer.log"), "w")
        self.viewer = subprocess.Popen([binary], cwd=folder, env=self.env, stdout=self.viewer_log,
                                       stderr=subprocess.STDOUT, start_new_session=True)
        self.started.append(self.viewer.pid)
        self.popens.append(self.viewer)

    def stop(self):
        # The viewer first, then the buses, the display last; each with whatever it started.
        finished = {child.pid for child in self.popens if child.poll() is not None}
        for pid in reversed(self.started):
            if pid not in finished:  # a reaped process's id may already name another process
                end_processes(with_descendants(pid))
        for child in self.popens:
            try:
                child.wait(timeout=5)
            except subprocess.TimeoutExpired:
                pass
        if self.viewer_log is not None:
            self.viewer_log.close()
        shutil.rmtree(getattr(self, "runtime", ""), ignore_errors=True)

    # --- X windows ---

    def x(self, *arguments, check=True, timeout=15):
        done = subprocess.run(["xdotool", *arguments], env=self.env, capture_output=True, text=True,
                              timeout=timeout)
        if check and done.returncode != 0:
            fail(f"xdotool {' '.join(arguments)} failed: {done.stderr.strip()}")
        return done.stdout

    def expect_viewer_running(self):
        if self.viewer is not None and self.viewer.poll() is not None:
            fail(f"the viewer ended unexpectedly with status {self.viewer.returncode} "
                 f"(see viewer.log in the artefacts)")

    def top_level_windows(self):
        """(id, name) of every mapped top-level window."""
        self.expect_viewer_running()
        found = self.x("search", "--onlyvisible", "--name", ".", check=False).split()
        windows = []
        for window in found:
            name = self.x("getwindowname", window, check=False).rstrip("\n")
            windows.append((window, name))
        return windows

    def window_named(self, name):
        for window, title in self.top_level_windows():
            if title == name and window != self.frame_window:
                return window
        return None

    def wait_window(self, name):
        return wait_for(f'a top-level window named "{name}"', lambda: self.window_named(name))

    def wait_window_gone(self, name):
        wait_for(f'the window "{name}" to close', lambda: self.window_named(name) is None)

    def focus(self, window):
        """Activates the window through the window manager, as a click on it would."""
        self.x("windowactivate", "--sync", window)

    def keys(self, *names, window=None):
        self.focus(window or self.frame_window)
        self.x("key", "--delay", "40", *names)

    def type(self, text, window):
        """Types `text` into the focused control of `window` and waits until a text control of that
        window holds it. xdotool can lose the first characters of a text whose letters it must first
        map to spare keys (a loaded machine makes it likelier): a text that did not arrive whole is
        selected and typed again."""
        title = self.x("getwindowname", window).rstrip("\n")

        def arrived():
            for top in (self.tree() or {"children": []})["children"]:
                if top["name"] == title and any(n["role"] == "text" and n["text"] == text for n in walk(top)):
                    return True
            return False

        for attempt in range(TYPING_ATTEMPTS):
            self.focus(window)
            if attempt > 0:
                self.x("key", "ctrl+a")
            self.x("type", "--delay", "20", text)
            try:
                wait_for(f'"{text}" in the text control of "{title}"', arrived, timeout=TYPED_SECONDS)
                return
            except StepFailed:
                print(f'   "{text}" did not arrive whole in "{title}"; typed again', flush=True)
        fail(f'"{text}" typed {TYPING_ATTEMPTS} times never arrived whole in "{title}"')

    def clipboard(self):
        """The clipboard's text, read by another program (xclip) as a paste would read it."""
        done = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.env,
                              capture_output=True, timeout=15)
        return done.stdout.decode("utf-8", errors="replace") if done.returncode == 0 else None

    def wait_clipboard(self, accept, timeout=WAIT_SECONDS / 2):
        """The clipboard's text once accept(text) holds, or as it reads when `timeout` has passed:
        the caller checks what it got."""
        deadline = time.monotonic() + timeout
        text = self.clipboard()
        while not accept(text) and time.monotonic() < deadline:
            time.sleep(POLL_SECONDS)
            text = self.clipboard()
        return text

    def capture(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, capture_output=True,
                       timeout=30, check=False)
        return os.path.exists(path)

    def screenshot(self, name):
        """A numbered screenshot kept among the artefacts."""
        path = os.path.join(self.artifacts, f"{len(self.shots) + 1:02d}-{name}.png")
        if self.capture(path):
            self.shots.append(path)
        return path

    # --- the accessibility tree ---

    def tree(self):
        self.expect_viewer_running()
        done = subprocess.run([SYSTEM_PYTHON, ATSPI_TREE, APPLICATION], env=self.env,
                              capture_output=True, text=True, timeout=30)
        if done.returncode != 0:
            fail(f"atspi_tree.py failed: {done.stderr.strip()}")
        return json.loads(done.stdout)

    def frame_node(self, tree=None):
        tree = tree if tree is not None else self.tree()
        for node in (tree or {"children": []})["children"]:
            if node["role"] == "frame" and node["name"] == APPLICATION:
                return node
        return None

    def client_node(self, tree=None):
        frame = self.frame_node(tree)
        for node in (frame or {"children": []})["children"]:
            if node["role"] == "layered pane":
                return node
        return None

    def children(self, tree=None):
        """The MDI children (caption, states, extents) in the window tree's order."""
        client = self.client_node(tree)
        return [node for node in (client or {"children": []})["children"] if node["role"] == "frame"]

    def child_titles(self, tree=None):
        return [node["name"] for node in self.children(tree)]

    def focused_child(self, tree=None):
        for node in self.children(tree):
            if "focused" in node["states"]:
                return node["name"]
        return None

    def client_list(self, title, tree=None):
        """The list of rows or lines that the child `title` shows as its client area (named as the
        child is), or None while it shows none."""
        for node in self.children(tree):
            if node["name"] != title:
                continue
            for area in walk(node):
                if area["role"] == "list" and area["name"] == title:
                    return area
        return None

    def dialog_node(self, name, tree=None):
        """The showing top-level dialog or message box of that caption."""
        tree = tree if tree is not None else self.tree()
        for node in (tree or {"children": []})["children"]:
            if node["role"] in ("dialog", "alert") and node["name"] == name and showing(node):
                return node
        return None

    def wait_child(self, title):
        return wait_for(f'an MDI child window titled "{title}"',
                        lambda: title in self.child_titles())

    def wait_focused_child(self, title):
        self.focus(self.frame_window)
        return wait_for(f'the MDI child "{title}" to be the active one',
                        lambda: self.focused_child() == title)

    def menu_states(self, menu, key):
        """Opens `menu` with Alt+key, answers {item: enabled} while it shows, and closes it again."""
        self.keys(f"alt+{key}")

        def popup_items():
            frame = self.frame_node()
            for node in walk(frame):
                if node["role"] == "menu item" and node["name"] == menu:
                    for popup in node["children"]:
                        if popup["role"] == "popup menu" and showing(popup):
                            return {item["name"]: enabled(item) for item in popup["children"]
                                    if item["role"] == "menu item" and showing(item)}
            return None

        items = wait_for(f'the "{menu}" menu to open', popup_items)
        self.close_menus(menu)
        return items

    def close_menus(self, menu):
        """Escape out of the popup and then out of the menu bar's keyboard mode."""

        def menu_item():
            for node in walk(self.frame_node()):
                if node["role"] == "menu item" and node["name"] == menu:
                    return node
            fail(f'the menu bar has no "{menu}" menu')

        for _ in range(3):
            self.x("key", "Escape")
            time.sleep(0.15)
            item = menu_item()
            popup_open = any(showing(p) for p in item["children"] if p["role"] == "popup menu")
            if not popup_open and "focused" not in item["states"]:
                return
        fail(f'the "{menu}" menu did not close on Escape')

    def activate_from_window_menu(self, title):
        """Brings the child `title` forward through its numbered item in the Window menu."""
        self.keys("alt+w")

        def numbered_item():
            for node in walk(self.frame_node()):
                if node["role"] == "menu item" and node["name"] == "Window":
                    for popup in node["children"]:
                        if popup["role"] == "popup menu" and showing(popup):
                            for item in popup["children"]:
                                number, _, caption = item["name"].partition(" ")
                                if caption == title and number.isdigit() and showing(item):
                                    return number
                            fail(f'the Window menu lists no "{title}"')
            return None

        number = wait_for(f'the Window menu listing "{title}"', numbered_item)
        if len(number) != 1:
            fail(f'"{title}" is child number {number}, which has no one-key mnemonic')
        self.x("key", number)

    def command(self, menu_key, item_key):
        """Chooses a menu item through its mnemonics, as a person does with the keyboard."""
        self.keys(f"alt+{menu_key}")
        time.sleep(0.2)
        self.x("key", item_key)

    def barrier(self, key="f", menu="File"):
        """Answers once the viewer has handled every key and click sent before: it handles input in
        order, so a menu opened by a key typed now shows only after all of them. A check that
        something did not happen comes after this, never after a pause. The frame must take keys
        (no modal dialog open)."""
        self.menu_states(menu, key)


# --- the scenarios -------------------------------------------------------------------------------

class Scenario:
    """One scenario: its own display, buses and viewer, started by run() before play() and ended
    after it whatever happened. Subclasses implement play()."""

    def __init__(self, options):
        self.options = options
        self.screen = Screen(options.artifacts)
        self.step_name = "start"
        self.folder = None
        self.scratch = None
        self.faults = []
        # Set by start(): the listing in the working folder, its index path, the word searched for,
        # zvx's view of the listing and the entry numbers of the word's hits.
        self.listing = None
        self.index_path = None
        self.word = None
        self.reference = None
        self.hits = None

    def play(self):
        raise NotImplementedError

    def step(self, name):
        self.step_name = name
        print(f"-- {name}", flush=True)

    def check(self, condition, message):
        """A wrong result is recorded with a screenshot and the scenario goes on, so that one fault
        does not hide the next; a step that cannot go on fails at once (fail)."""
        if not condition:
            shot = self.screen.screenshot("fault") if self.screen.env is not None else None
            self.faults.append(f"step '{self.step_name}': {message}"
                               + (f" (screenshot {os.path.basename(shot)})" if shot else ""))
            print(f"   FAULT: {message}", flush=True)

    def expect_menu(self, menu, key, expected, situation):
        items = self.screen.menu_states(menu, key)
        for item, wanted in expected.items():
            if item not in items:
                fail(f'{situation}: the "{menu}" menu has no item "{item}" (it has {sorted(items)})')
            self.check(items[item] == wanted,
                       f'{situation}: "{menu}|{item}" is {"enabled" if items[item] else "grayed"}, '
                       f'expected {"enabled" if wanted else "grayed"}')

    def expect_commands(self, find, goto, detail, situation):
        self.expect_menu("Search", "s", {"Find...": find, "Goto": goto}, situation)
        self.expect_menu("Window", "w", {"Detail": detail, "Cascade": True, "Tile": True,
                                         "Arrange icons": True, "Close All": True}, situation)

    def make_folder(self):
        """A working folder with a "." in its path, as many users' are (~/.local, j.doe, bbs.d):
        each index file still goes beside its listing."""
        return tempfile.mkdtemp(prefix="fylex-e2e.", dir="/tmp")

    def choose_listing(self, folder, preferred, scratch):
        """The first listing of `folder` (those named in `preferred` first) that the scenario can use:
        at least three entries, and a word whose first hit is neither entry 1 nor shares its name,
        so that each detail window a scenario opens has a title of its own. Answers the path, the
        word, the engine's view of the listing and the hits, or None."""
        if not folder or not os.path.isdir(folder):
            return None
        names = sorted(os.listdir(folder))
        ordered = [n for n in preferred if n in names] + [n for n in names if n not in preferred]
        for name in ordered:
            path = os.path.join(folder, name)
            if (not os.path.isfile(path) or name.endswith((".zvx", ".md")) or "." not in name
                    or name.startswith(".")):
                continue
            reference = Reference(self.options.zvx, path, os.path.join(scratch, "reference"))
            if reference.count < 3 or not reference.name(1):
                continue
            for word in SEARCH_WORDS:
                hits = reference.hits(word)
                if (hits and hits[0] != 1 and reference.name(hits[0])
                        and reference.name(hits[0]) != reference.name(1)):
                    return path, word, reference, hits
        return None

    def start(self):
        """Chooses the listing and the word, copies the listing into the working folder (without an
        index), and starts the display, the buses and the viewer, which must show no child."""
        options = self.options
        screen = self.screen
        self.step("choose the listing and the word")
        chosen = self.choose_listing(options.listings, PREFERRED_LISTINGS, self.scratch)
        if chosen is None:
            print(f"SKIPPED the real listing: no usable listing in FYLEX_LISTINGS_DIR "
                  f"'{options.listings}'; the scenario runs on a listing of {options.samples}",
                  flush=True)
            chosen = self.choose_listing(options.samples, [SAMPLE_LISTING], self.scratch)
            if chosen is None:
                fail(f"no usable listing in {options.samples} either")
        source, self.word, self.reference, self.hits = chosen
        self.listing = os.path.join(self.folder, os.path.basename(source))
        shutil.copyfile(source, self.listing)
        os.chmod(self.listing, 0o644)
        self.index_path = index_path_for(self.listing)
        print(f"listing {source}: {self.reference.count} entries; \"{self.word}\" in "
              f"{len(self.hits)} of them; working folder {self.folder}")

        self.start_desktop_and_viewer()
        self.check(screen.child_titles() == [], f"children at start-up: {screen.child_titles()}")
        screen.screenshot("started")

    def start_desktop_and_viewer(self):
        """Starts the display, the window manager and the buses, then the viewer, whose frame must
        be the only top-level window named Fylex."""
        screen = self.screen
        self.step("start Xvfb with openbox, the session bus and the accessibility bus")
        screen.start_display()
        screen.start_window_manager()
        screen.start_buses()
        self.step("start the viewer")
        self.start_viewer(check_single_frame=True)

    def wait_viewer_ended(self, how):
        """Waits for the viewer to end after `how` (the command or keys just given) and answers its
        exit status; the scenario fails when it does not end."""
        try:
            return self.screen.viewer.wait(timeout=WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            fail(f"the viewer did not end after {how}")

    def start_viewer(self, check_single_frame=False):
        """Starts the viewer in the working folder and waits for its frame on the accessibility bus."""
        screen = self.screen
        screen.start_viewer(os.path.realpath(self.options.viewer), self.folder)
        frames = wait_for(f'the frame window "{APPLICATION}"',
                          lambda: [w for w, t in screen.top_level_windows() if t == APPLICATION])
        if check_single_frame:
            self.check(len(frames) == 1, f"{len(frames)} top-level windows named Fylex at start-up")
        screen.frame_window = frames[0]
        wait_for("the viewer on the accessibility bus", lambda: screen.frame_node() is not None)

    def open_listing(self, typed, shortcut=False):
        """File|Open (or Ctrl+O): `typed` entered into the file dialog and confirmed."""
        if shortcut:
            self.screen.keys("ctrl+o")
        else:
            self.screen.command("f", "o")
        dialog = self.screen.wait_window("Open")
        self.screen.type(typed, dialog)
        return dialog

    def open_indexed(self, path):
        """A listing of the working folder that has its index, opened by its name through the file
        dialog: no question, its entry list window the active child."""
        self.open_listing(os.path.basename(path))
        self.screen.x("key", "Return")
        self.screen.wait_child(path)
        self.screen.wait_focused_child(path)

    def open_indexed_listing(self):
        """The scenario's listing indexed by zvx beforehand, then opened through the file dialog."""
        self.reference.run("index", self.listing)
        self.open_indexed(self.listing)

    def open_search_windows(self):
        """From the list of the open listing: the second entry's detail window, a Find for the word
        with its results window, and the first hit's detail window; answers their titles."""
        screen = self.screen
        second = "File Detail - " + self.reference.name(1)
        screen.keys("Down", "Return")
        screen.wait_child(second)
        screen.wait_focused_child(second)
        screen.keys("ctrl+f")
        ask = screen.wait_window("Search")
        wait_for("the input box on the accessibility bus", lambda: screen.dialog_node("Search"))
        screen.type(self.word, ask)
        screen.x("key", "Return")
        caption = f'Search for "{self.word}"'
        wait_for(f"the OK button of '{caption}'", lambda: self.finished_dialog(caption), timeout=60)
        screen.keys("Return", window=screen.wait_window(caption))
        screen.wait_window_gone(caption)
        results = f"Search Results - {self.word}"
        screen.wait_child(results)
        screen.wait_focused_child(results)
        hit_detail = "File Detail - " + self.reference.name(self.hits[0])
        screen.keys("Return")
        screen.wait_child(hit_detail)
        screen.wait_focused_child(hit_detail)
        return second, results, hit_detail

    def finished_dialog(self, caption):
        """The progress dialog of that caption once its run has finished (its OK button shows)."""
        node = self.screen.dialog_node(caption)
        if node is None or node["role"] != "dialog":
            return None
        ok = [n for n in walk(node) if n["role"] == "push button" and n["name"] == "OK"
              and showing(n)]
        return node if ok else None

    def status(self):
        """The status bar's text, as a screen reader reads it."""
        frame = self.screen.frame_node()
        bars = [n for n in walk(frame) if n["name"] == "Status"] if frame else []
        labels = [n["name"] for bar in bars for n in walk(bar) if n["role"] == "label" and n is not bar]
        return labels[0] if labels else ""

    def expect_status(self, wanted, situation, ending=False):
        """Waits a while for the status bar to read `wanted` (to end with it when `ending`), then
        checks that it does."""
        def matches(text):
            return text.endswith(wanted) if ending else text == wanted

        try:
            wait_for(f'a status ending "{wanted}"' if ending else f'the status "{wanted}"',
                     lambda: matches(self.status()), timeout=WAIT_SECONDS / 2)
        except Exception:
            pass
        self.check(matches(self.status()),
                   f"{situation}: the status bar reads {self.status()!r}, expected "
                   + (f"it to end {wanted!r}" if ending else f"{wanted!r}"))

    def expect_copied(self, keys, entry, situation):
        """`keys` in the active window put the whole of entry `entry` on the clipboard, as another
        program pastes it."""
        reference = self.reference
        offsets = reference.offsets
        end = offsets[entry + 1] if entry + 1 < len(offsets) else len(reference.text)
        wanted = clipboard_text(reference.text[offsets[entry]:end])
        self.screen.x("key", "--clearmodifiers", "--delay", "40", keys)
        copied = self.screen.wait_clipboard(lambda text: text == wanted)
        self.check(copied == wanted, f"{situation}: {keys} copied {copied!r}, expected entry "
                                     f"{entry}: {wanted!r}")

    def copy_indexed_sample(self):
        """The sample committed with its index file, both copied into a folder of their own in the
        working folder; answers the copies' paths (listing, index)."""
        indexed = os.path.join(self.folder, "indexed")
        os.makedirs(indexed, exist_ok=True)
        sample = os.path.join(self.options.samples, INDEXED_SAMPLE)
        sample_index = index_path_for(sample)
        for path in (sample, sample_index):
            shutil.copyfile(path, os.path.join(indexed, os.path.basename(path)))
        return (os.path.join(indexed, INDEXED_SAMPLE),
                os.path.join(indexed, os.path.basename(sample_index)))

    def readme_path(self):
        return os.path.join(os.path.dirname(os.path.realpath(self.options.viewer)), "README.TXT")

    def finish(self, failure):
        shutil.rmtree(self.folder or "", ignore_errors=True)
        shutil.rmtree(self.scratch or "", ignore_errors=True)
        print(f"screenshots and logs: {self.options.artifacts}")
        for shot in self.screen.shots:
            print(f"   {os.path.basename(shot)}")
        for fault in self.faults:
            print(f"FAULT at {fault}", file=sys.stderr, flush=True)
        if failure is not None:
            print(f"FAILED at step '{self.step_name}': {failure}", file=sys.stderr, flush=True)
            return 1
        if self.faults:
            print(f"FAILED: {len(self.faults)} fault(s), listed above", file=sys.stderr, flush=True)
            return 1
        print("PASSED: every step of the scenario")
        return 0


def terminated(signal_number, frame):
    raise StepFailed(f"terminated by signal {signal_number}")


def run(scenario_class):
    """Parses the common arguments, plays one scenario between start and stop, and answers the exit
    status."""
    parser = argparse.ArgumentParser(description=(scenario_class.__doc__ or "").split("\n")[0])
    parser.add_argument("--viewer", required=True)
    parser.add_argument("--zvx", required=True)
    parser.add_argument("--listings", default="")
    parser.add_argument("--samples", required=True)
    parser.add_argument("--artifacts", required=True)
    options = parser.parse_args()
    os.makedirs(options.artifacts, exist_ok=True)
    for old in os.listdir(options.artifacts):
        if old.endswith((".png", ".log", ".json")):
            os.remove(os.path.join(options.artifacts, old))

    scenario = scenario_class(options)
    failure = None
    # CTest ends a test that runs over its time with SIGTERM: tidy up then too.
    signal.signal(signal.SIGTERM, terminated)
    try:
        missing = [f"{tool} (package {package})" for tool, package in NEEDED_TOOLS.items()
                   if shutil.which(tool) is None and not os.access(tool, os.X_OK)]
        if missing:
            fail("missing: " + ", ".join(missing) + "; run scripts/install-deps.sh")
        if not os.access(options.viewer, os.X_OK):
            fail(f"no viewer binary at {options.viewer}")
        scenario.folder = scenario.make_folder()
        scenario.scratch = tempfile.mkdtemp(prefix="fylex-e2e.reference-", dir="/tmp")
        scenario.start()
        scenario.play()
    except StepFailed as error:
        failure = str(error)
    except Exception as error:  # a fault of the test itself: still name the step and tidy up
        failure = f"{type(error).__name__}: {error}"
    if failure is not None and scenario.screen.env is not None:
        try:
            scenario.screen.screenshot("failure")
            with open(os.path.join(options.artifacts, "failure-tree.json"), "w") as dump:
                json.dump(scenario.screen.tree(), dump, indent=1)
        except Exception:
            pass
    scenario.screen.stop()
    return scenario.finish(failure)
