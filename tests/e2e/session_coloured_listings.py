#!/usr/bin/python3
"""Coloured listings in the real viewer: the colours on the screen, the codes off the bus.

The ANSI fixture's rows are list items named by their text without codes, and the screenshot shows
the colours the codes give where they give them: the yellow of a name, the blue background of a
"white on blue". Its last entry's detail window: lines named without codes, the blue background on
two display lines where the wrap cuts it. The listing holds codes, so its windows are on the PC's
screen: black beyond the rows, light grey for text no code colours. View|80 columns shows the codes
as characters and no colour, on the window's white; back to whole lines, the PCBoard fixture's @X
codes colour its rows.
"""
import os
import re
import shutil
import sys

from session_support import CONTROL_GLYPHS, Reference, Scenario, colour_counts, fail, run, wait_for

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
ANSI_LISTING = "coloured-ansi.txt"
PCBOARD_LISTING = "coloured-pcboard.txt"
# ANSI control sequences and PCBoard's @X with two hex digits.
CODE = re.compile(rb"\x1b\[[\x30-\x3f]*[\x20-\x2f]*[\x40-\x7e]|@X[0-9A-Fa-f]{2}")
# The PC palette's colours the checks look for.
BLUE, RED, YELLOW, CYAN = "#0000AA", "#AA0000", "#FFFF55", "#00AAAA"
BLACK, LIGHT_GREY = "#000000", "#AAAAAA"


def shown(line, codes=False):
    """A line's bytes as the viewer draws them: without its colour codes (with them when `codes`),
    code page 437, the control bytes as their glyphs, without the blanks that end it."""
    data = line if codes else CODE.sub(b"", line)
    text = "".join(CONTROL_GLYPHS[b - 1] if 0 < b < 0x20 else bytes([b]).decode("cp437") for b in data)
    return text.rstrip(" ")


def lines_of(data, start, end):
    return [line.rstrip(b"\r") for line in data[start:end].split(b"\n") if line]


def near(counts, colour, tolerance=0x40):
    """The pixels of `counts` whose colour is within `tolerance` of `colour` in each channel: the
    edges of a glyph blend into its background."""
    wanted = [int(colour[i:i + 2], 16) for i in (1, 3, 5)]
    total = 0
    for found, count in counts.items():
        channels = [int(found[i:i + 2], 16) for i in (1, 3, 5)]
        if all(abs(a - b) <= tolerance for a, b in zip(channels, wanted)):
            total += count
    return total


class ColouredListingsScenario(Scenario):
    def start(self):
        self.step("put the coloured fixtures, indexed, in the working folder")
        self.paths = {}
        self.references = {}
        for name in (ANSI_LISTING, PCBOARD_LISTING):
            path = os.path.join(self.folder, name)
            shutil.copyfile(os.path.join(FIXTURES, name), path)
            os.chmod(path, 0o644)
            self.paths[name] = path
            self.references[name] = Reference(self.options.zvx, path, os.path.join(self.scratch, name))
            self.references[name].run("index", path)
        self.start_desktop_and_viewer()

    def open(self, name):
        path = self.paths[name]
        self.open_indexed(path)
        return path

    def items_of(self, title):
        """The list items of the child `title`'s client area, as (name, extents), or None."""
        area = self.screen.client_list(title)
        if area is None:
            return None
        items = [(item["name"], item["extents"]) for item in area["children"] if item["role"] == "list item"]
        return items or None

    def list_extents(self, title):
        """The extents of the child `title`'s list of rows or lines, or None."""
        area = self.screen.client_list(title)
        return area["extents"] if area is not None else None

    def below_rows(self, shot, title, items):
        """{colour: pixels} of the child's list below its last row (None when nothing is below)."""
        x, y, width, height = self.list_extents(title)
        _, last_y, _, last_height = items[-1][1]
        top = last_y + last_height + 2
        if top + 10 > y + height:
            return None
        return colour_counts(shot, x + 2, top, width - 24, y + height - top - 4)

    def first_lines(self, name):
        """The rows the list shows: the header's first line that is not blank, then each entry's first
        line."""
        reference = self.references[name]
        data = reference.text
        rows = [line for line in lines_of(data, 0, reference.offsets[0]) if shown(line).strip()][:1]
        rows += [data[offset:].split(b"\n", 1)[0].rstrip(b"\r") for offset in reference.offsets]
        return rows

    def play(self):
        screen = self.screen

        self.step("the ANSI listing's rows are named without their codes")
        ansi = self.open(ANSI_LISTING)
        rows = self.first_lines(ANSI_LISTING)
        expected = [shown(line) for line in rows]
        items = wait_for("the rows of the ANSI listing", lambda: self.items_of(ansi))
        names = [name for name, _ in items]
        self.check(names == expected[:len(names)] and len(names) == len(expected),
                   f"the rows are named {names}, expected {expected}")
        self.check(not any("\u2190[" in name for name in names), "a row's name holds an ANSI code")

        self.step("the rows show the colours their codes give")
        # Up to the header row, so that no entry row is the selection's bar.
        screen.keys("Up")
        screen.barrier()
        shot = screen.screenshot("ansi-list")
        by_name = {name: extents for name, extents in self.items_of(ansi)}
        filename_row = next((n for n in by_name if n.startswith("FILENAME.ZIP")), None)
        if filename_row is None:
            fail(f"no FILENAME.ZIP row among {list(by_name)}")
        counts = colour_counts(shot, *by_name[filename_row])
        self.check(counts.get(BLUE, 0) > 100, f"the white on blue of {filename_row!r} shows {counts.get(BLUE, 0)} blue pixels")
        self.check(near(counts, YELLOW) > 0, f"the yellow name of {filename_row!r} shows no yellow pixel")
        colours_row = next((n for n in by_name if n.startswith("COLOURS.ARC")), None)
        counts = colour_counts(shot, *by_name[colours_row]) if colours_row else {}
        for colour in (RED, CYAN, YELLOW):
            self.check(near(counts, colour) > 0, f"the row {colours_row!r} shows no {colour} pixel")
        self.check(counts.get(BLUE, 0) < 50, f"the row {colours_row!r} has {counts.get(BLUE, 0)} pixels of a blue background")

        self.step("the coloured listing is on the PC's screen: light grey on black")
        notes_row = next((n for n in by_name if n.startswith("\u2190NOTES.TXT")), None)
        counts = colour_counts(shot, *by_name[notes_row]) if notes_row else {}
        self.check(counts and max(counts, key=counts.get) == BLACK,
                   f"the row {notes_row!r} is not on black: {sorted(counts.items(), key=lambda c: -c[1])[:3]}")
        commonest = sorted(counts, key=counts.get, reverse=True)[:2]
        self.check(commonest[1:] == [LIGHT_GREY],
                   f"the text of the row {notes_row!r} is not light grey: its commonest colours are {commonest}")
        below = self.below_rows(shot, ansi, self.items_of(ansi))
        self.check(below is not None and max(below, key=below.get) == BLACK,
                   f"below the rows the list is not black: {below and sorted(below.items(), key=lambda c: -c[1])[:3]}")

        self.step("the last entry's detail window: lines without codes, the colours carried and wrapped")
        screen.keys("End", "Return")
        detail = "File Detail - SEARCH.DOC"
        screen.wait_child(detail)
        screen.wait_focused_child(detail)
        reference = self.references[ANSI_LISTING]
        entry_lines = [shown(line) for line in lines_of(reference.text, reference.offsets[-1], len(reference.text))]
        lines = wait_for("the detail window's lines", lambda: self.items_of(detail))
        for name, _ in lines:
            self.check(any(name in line for line in entry_lines) and "\u2190[" not in name,
                       f"the detail line {name!r} is no part of {entry_lines}")
        shot = screen.screenshot("ansi-detail")
        blue_lines = [name for name, extents in lines if colour_counts(shot, *extents).get(BLUE, 0) > 50]
        self.check(len(blue_lines) == 2, f"the white on blue shows on the lines {blue_lines}, expected two")
        cyan_lines = [name for name, extents in lines if near(colour_counts(shot, *extents), CYAN) > 0]
        self.check(any(name.strip().startswith("this cyan") for name in cyan_lines)
                   and any(name.strip().startswith("onto the next line") for name in cyan_lines),
                   f"cyan shows on the lines {cyan_lines}: it goes on from one line to the next")

        self.step("View|80 columns shows the codes as characters and no colour")
        screen.command("v", "8")
        raw_first = shown(lines_of(reference.text, reference.offsets[-1], len(reference.text))[0], codes=True)
        wait_for("the detail window's 80-column lines",
                 lambda: any(name == raw_first[:80].rstrip(" ") for name, _ in (self.items_of(detail) or [])))
        screen.barrier()
        shot = screen.screenshot("ansi-detail-80-columns")
        for name, extents in self.items_of(detail):
            counts = colour_counts(shot, *extents)
            self.check(counts.get(BLUE, 0) == 0, f"the 80-column line {name!r} shows blue")
            self.check(max(counts, key=counts.get) != BLACK, f"the 80-column line {name!r} is on black")
        screen.command("v", "8")
        wait_for("the detail window's whole lines again",
                 lambda: not any("\u2190[" in name for name, _ in (self.items_of(detail) or [("\u2190[", None)])))

        self.step("the PCBoard listing's @X codes colour its rows")
        pcboard = self.open(PCBOARD_LISTING)
        expected = [shown(line) for line in self.first_lines(PCBOARD_LISTING)]
        items = wait_for("the rows of the PCBoard listing", lambda: self.items_of(pcboard))
        names = [name for name, _ in items]
        self.check(names == expected[:len(names)] and len(names) == len(expected),
                   f"the rows are named {names}, expected {expected}")
        self.check("@XFILE.ZIP  @X without hex digits is two characters" in names,
                   "@X without two hex digits is not shown as it is")
        screen.keys("Up")
        screen.barrier()
        shot = screen.screenshot("pcboard-list")
        alert = next((extents for name, extents in self.items_of(pcboard) if name.startswith("ALERT.TXT")), None)
        if alert is None:
            fail("no ALERT.TXT row")
        self.check(colour_counts(shot, *alert).get(RED, 0) > 100, "ALERT.TXT's @X4F shows no red background")


if __name__ == "__main__":
    sys.exit(run(ColouredListingsScenario))
