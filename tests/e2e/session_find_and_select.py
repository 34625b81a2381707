#!/usr/bin/python3
"""Finding again and selecting text in a detail window of a real listing, under openbox.

A Find for a common word and Enter on the hit whose entry holds the word most often: Search offers
Find Next and Find Previous; the status bar (read through the accessibility bus) says "Match 1 of
N"; F3 moves the match on (the status says "Match 2 of N" and the window's pixels change), Shift+F3
brings it back (the same pixels as before). A drag with the mouse from the start of the first
display line past its end (and, where the entry has more lines, to the start of the second), and a
double-click on the entry's file name, are copied with Ctrl+C and read back with xclip.
"""
import hashlib
import subprocess
import sys

from session_support import Scenario, clipboard_text, fail, run, wait_for


def places(entry, word):
    """How often `word` occurs in `entry`, each place after the one before, letters a to z folding
    case (as bytes.upper folds only them)."""
    return entry.upper().count(word.upper())


class FindAndSelectScenario(Scenario):
    def rows(self, title):
        """The display lines the child `title` shows, as (name, extents)."""
        area = self.screen.client_list(title)
        if area is None:
            return []
        return [(item["name"], item["extents"]) for item in area["children"]
                if item["role"] == "list item" and item["extents"]]

    def pixels(self, rows):
        """A digest of the screen's pixels over the rows shown."""
        shot = self.screen.screenshot("pixels")
        left = min(extents[0] for _, extents in rows)
        top = min(extents[1] for _, extents in rows)
        right = max(extents[0] + extents[2] for _, extents in rows)
        bottom = max(extents[1] + extents[3] for _, extents in rows)
        done = subprocess.run(["convert", shot, "-crop", f"{right - left}x{bottom - top}+{left}+{top}",
                               "+repage", "rgb:-"], capture_output=True, timeout=30)
        if done.returncode != 0 or not done.stdout:
            fail(f"ImageMagick could not crop {shot}")
        return hashlib.sha256(done.stdout).hexdigest()

    def copy(self):
        """Ctrl+C in the active window, and what another program then pastes (once it changed)."""
        before = self.screen.clipboard()
        self.screen.x("key", "--clearmodifiers", "ctrl+c")
        return self.screen.wait_clipboard(lambda text: text != before)

    def play(self):
        screen = self.screen
        reference, word, hits = self.reference, self.word, self.hits
        offsets = reference.offsets

        def entry_bytes(entry):
            end = offsets[entry + 1] - 1 if entry + 1 < len(offsets) else len(reference.text)
            return reference.text[offsets[entry]:end]

        self.step("an indexed listing, a Find and the results window")
        self.open_indexed_listing()
        second, results, first_detail = self.open_search_windows()
        taken = {reference.name(1), reference.name(hits[0])}
        # The hit whose entry holds the word most often, of a name no window has yet.
        candidates = [(places(entry_bytes(hit), word.encode()), -row, hit) for row, hit in enumerate(hits)
                      if row == 0 or reference.name(hit) not in taken]
        count, row, hit = max(candidates)
        row = -row
        title = "File Detail - " + reference.name(hit)
        if row > 0:
            screen.activate_from_window_menu(results)
            screen.wait_focused_child(results)
            screen.keys(*(["Down"] * row), "Return")
            screen.wait_child(title)
        screen.wait_focused_child(title)
        print(f"   entry {hit + 1} ({reference.name(hit)}) holds \"{word}\" {count} times")
        shown = wait_for("the detail window's lines on the accessibility bus", lambda: self.rows(title))
        screen.screenshot("hit-detail")

        self.step("the status bar says which match of how many")
        grouped = f"{hit + 1:,}"
        self.expect_status(f"; Match 1 of {count:,}", "the detail window of a hit", ending=True)
        self.check(self.status().startswith(f"Entry {grouped}, lines 1-"), f"the status is {self.status()!r}")
        before = self.pixels(shown)

        self.step("Search offers Find Next and Find Previous in the detail window")
        self.expect_menu("Search", "s", {"Find...": True, "Goto": True, "Find Next": True,
                                         "Find Previous": True}, "with a detail window active")
        screen.wait_focused_child(title)

        self.step("F3 moves the match on, Shift+F3 back")
        screen.keys("F3")
        self.expect_status(f"; Match {2 if count > 1 else 1} of {count:,}", "after F3", ending=True)
        screen.screenshot("after-f3")
        if count > 1:
            moved = self.pixels(self.rows(title))
            self.check(moved != before, "F3 left the detail window's pixels as they were")
        screen.keys("shift+F3")
        self.expect_status(f"; Match 1 of {count:,}", "after Shift+F3", ending=True)
        back = self.rows(title)
        if back == shown:
            self.check(self.pixels(back) == before, "Shift+F3 did not bring back the window as it was")

        self.step("a drag from the first display line's start past its end, copied")
        shown = self.rows(title)
        first_name, first_box = shown[0]
        first_line = entry_bytes(hit).split(b"\n", 1)[0].rstrip(b"\r")
        middle = first_box[1] + first_box[3] // 2
        screen.x("mousemove", "--sync", str(first_box[0] + 1), str(middle))
        screen.x("mousedown", "1")
        screen.x("mousemove", "--sync", str(first_box[0] + first_box[2] // 2), str(middle))
        screen.x("mousemove", "--sync", str(first_box[0] + first_box[2] - 4), str(middle))
        screen.x("mouseup", "1")
        screen.screenshot("dragged")
        whole = clipboard_text(first_line)
        text = self.copy() or ""
        if first_name == whole.expandtabs(8).rstrip(" "):
            self.check(text == whole, f"a drag over the whole first line copied {text!r}, expected {whole!r}")
        else:
            self.check(text.expandtabs(8).rstrip(" ") == first_name and whole.startswith(text),
                       f"a drag over the first row of a wrapped line copied {text!r}; the row shows "
                       f"{first_name!r}")
        if len(shown) >= 2 and first_name == whole.expandtabs(8).rstrip(" "):
            self.step("a drag from the first line's start to the second's takes in the line end")
            second_middle = shown[1][1][1] + shown[1][1][3] // 2
            screen.x("mousemove", "--sync", str(first_box[0] + 1), str(middle))
            screen.x("mousedown", "1")
            screen.x("mousemove", "--sync", str(first_box[0] + 40), str(second_middle))
            screen.x("mousemove", "--sync", str(first_box[0] + 1), str(second_middle))
            screen.x("mouseup", "1")
            text = self.copy()
            self.check(text == whole + "\n", f"a drag to the second line's start copied {text!r}")

        self.step("a double-click on the file name selects it")
        name = reference.name(hit)
        screen.x("mousemove", "--sync", str(first_box[0] + 4), str(first_box[1] + first_box[3] // 2))
        screen.x("click", "--repeat", "2", "--delay", "60", "1")
        screen.screenshot("word")
        text = self.copy()
        if all(c.isalnum() or c in "._-" for c in name):
            self.check(text == name, f"a double-click on the entry's name copied {text!r}, expected {name!r}")
        else:
            self.check(bool(text) and text in name, f"a double-click on {name!r} copied {text!r}")
        if screen.viewer.poll() is not None:
            fail("the viewer ended")


if __name__ == "__main__":
    sys.exit(run(FindAndSelectScenario))
