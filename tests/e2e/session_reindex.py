#!/usr/bin/python3
"""A listing without an index: the question declined, then answered, the run, the file it writes.

The menus with no window; File|Open with the question declined writes and shows nothing; File|Open
again, the question's text and buttons, the finished progress dialog (Escape does not close it, OK
does), the index file against the ones zvx builds, the entry list window and Ctrl+C in it.
"""
import os
import subprocess
import sys

from session_support import Scenario, StepFailed, fail, read_index, run, showing, walk, wait_for


class ReindexScenario(Scenario):
    def play(self):
        screen = self.screen
        listing, index_path, reference = self.listing, self.index_path, self.reference
        name = os.path.basename(listing)

        self.step("menu states with no window")
        self.expect_menu("File", "f", {"Open...": True, "Exit": True}, "with no window")
        self.expect_commands(find=False, goto=False, detail=False, situation="with no window")
        self.expect_menu("Help", "h", {"Read me...": True, "About...": True}, "with no window")

        self.step("File|Open, the question declined: nothing is shown, nothing written")
        self.open_listing(name)
        screen.x("key", "Return")
        question = screen.wait_window("Reindex File")
        wait_for("the question on the accessibility bus", lambda: screen.dialog_node("Reindex File"))
        screen.keys("Escape", window=question)
        screen.wait_window_gone("Reindex File")
        # The menu opens only once the viewer has handled the answer: what it did is done by then.
        self.expect_menu("Search", "s", {"Find...": False, "Goto": False},
                         "after the question was declined")
        self.check(screen.child_titles() == [], f"declining shows {screen.child_titles()}")
        self.check(not os.path.exists(index_path), f"declining wrote {index_path}")

        self.step("File|Open through the file dialog")
        self.open_listing(name)
        screen.screenshot("file-dialog")
        screen.x("key", "Return")

        self.step("the reindex question")
        question = screen.wait_window("Reindex File")
        box = wait_for("the question's text on the accessibility bus",
                       lambda: screen.dialog_node("Reindex File"))
        texts = [n["name"] for n in walk(box) if n["role"] == "label" and n["name"]]
        buttons = [n["name"] for n in walk(box) if n["role"] == "push button" and showing(n)]
        self.check(box["role"] == "alert", f"the question is a {box['role']}, not a message box")
        self.check(texts == ["File is not indexed.  OK to proceed?"], f"the question reads {texts}")
        self.check(buttons == ["OK", "Cancel"], f"the question's buttons are {buttons}")
        self.check(not os.path.exists(index_path), f"{index_path} exists before the answer")
        screen.screenshot("reindex-question")
        screen.keys("Return", window=question)

        self.step("the reindex run finishes with OK")
        progress = wait_for("the progress dialog's OK button",
                            lambda: self.finished_dialog("Reindex File"), timeout=60)
        labels = [n["name"] for n in walk(progress) if n["role"] == "label" and showing(n)]
        self.check(labels == [str(reference.count), "100%", "", "# of files", "% of file", ""],
                   f"the finished progress dialog shows {labels}, expected "
                   f"{[str(reference.count), '100%', '', '# of files', '% of file', '']}")
        cancels = [n for n in walk(progress) if n["role"] == "push button"
                   and n["name"] == "Cancel" and showing(n)]
        self.check(not cancels, "the finished progress dialog still shows its Cancel button")
        screen.screenshot("reindex-finished")

        self.step("the index file on disk")
        self.check(os.path.isfile(index_path), f"no index file {index_path} beside the listing")
        length, count, _ = read_index(index_path)
        self.check(length == os.path.getsize(listing),
                   f"{index_path} records a listing of {length} bytes; it has "
                   f"{os.path.getsize(listing)}")
        self.check(count == reference.count,
                   f"{index_path} holds {count} entries; zvx finds {reference.count}")
        with open(index_path, "rb") as written:
            written_bytes = written.read()
        self.check(written_bytes in (reference.large_index, reference.small_index),
                   f"{index_path} differs from the index zvx builds with either slice size")
        checked = subprocess.run([self.options.zvx, "check", listing], capture_output=True,
                                 text=True, timeout=30)
        self.check(checked.returncode == 0 and checked.stdout.strip() == "Done",
                   f"zvx check {listing} answered {checked.returncode}: {checked.stdout.strip()}")

        self.step("Escape leaves the finished dialog, OK shows the entry list window")
        # Escape means Cancel only while the run goes on: the finished dialog waits for OK. The
        # viewer handles keys in order, so the list shows only if the dialog outlived the Escape
        # to take the Return; an Escape that had closed it would end the run with nothing shown.
        screen.keys("Escape", "Return", window=screen.wait_window("Reindex File"))
        try:
            screen.wait_window_gone("Reindex File")
            screen.wait_child(listing)
        except StepFailed as missed:
            fail(f"Escape closed the finished progress dialog, or OK showed no list: after Escape "
                 f"and Return, {missed}; the children are {screen.child_titles()}")
        screen.wait_focused_child(listing)
        screen.screenshot("entry-list")
        # An Escape taken as OK would have shown the list and the Return opened a detail window:
        # the menus, which open once both keys are handled, say which window is active.
        self.expect_commands(find=True, goto=False, detail=True, situation="with the list active")
        self.check(screen.child_titles() == [listing], f"children: {screen.child_titles()}")

        self.step("Ctrl+C in the list copies the selected entry, read back by xclip")
        self.expect_copied("ctrl+c", 0, "the list's first entry")


if __name__ == "__main__":
    sys.exit(run(ReindexScenario))
