#!/usr/bin/python3
"""A listing on a read-only medium, opened twice, and the status bar as the keys move.

The scenario's listing is seen through a read-only bind mount, as on a CD-ROM. The first opening asks
whether to index it, indexes it into the cache folder and says nothing of an index that could not be
written; the status bar says which entry of how many is selected as Down and End move. After File|Exit
a second run opens it from File|1 without a question, its last selected entry selected again, the
frame where the first run left it.
"""
import os
import subprocess
import sys

from session_support import APPLICATION, Scenario, StepFailed, fail, index_path_for, run, wait_for


class ReadOnlyMediumScenario(Scenario):
    def settled(self, probe):
        """What `probe` answers, or None while the accessibility tree changes under it (the question
        goes as the progress dialog comes, both captioned alike)."""
        try:
            return probe()
        except StepFailed:
            return None

    def play(self):
        screen = self.screen
        files = os.path.join(self.folder, "files")
        medium = os.path.join(self.folder, "medium")
        os.makedirs(files)
        os.makedirs(medium)
        os.replace(self.listing, os.path.join(files, os.path.basename(self.listing)))
        mounted = subprocess.run(["mount", "--bind", files, medium], capture_output=True, text=True)
        if mounted.returncode != 0:
            print(f"SKIPPED: cannot bind-mount a folder here ({mounted.stderr.strip()}); a chmod alone "
                  f"proves nothing to root")
            return
        try:
            self.play_on(medium)
        finally:
            subprocess.run(["umount", "-l", medium], capture_output=True)

    def play_on(self, medium):
        screen = self.screen
        remount = subprocess.run(["mount", "-o", "remount,bind,ro", medium], capture_output=True, text=True)
        if remount.returncode != 0:
            fail(f"cannot make the bind mount read-only: {remount.stderr.strip()}")
        listing = os.path.join(medium, os.path.basename(self.listing))
        count = self.reference.count
        grouped = f"{count:,}"
        cached = index_path_for(os.path.join(screen.env["XDG_CACHE_HOME"], "fylex") + listing)

        self.step("the first opening asks once, indexes into the cache folder and tells nothing more")
        self.open_listing(listing)
        screen.x("key", "Return")
        question = screen.wait_window("Reindex File")
        wait_for("the question on the accessibility bus",
                 lambda: self.settled(lambda: screen.dialog_node("Reindex File")))
        screen.keys("Return", window=question)
        wait_for("the OK button of 'Reindex File'", lambda: self.settled(lambda: self.finished_dialog("Reindex File")),
                 timeout=60)
        screen.keys("Return", window=screen.wait_window("Reindex File"))
        wait_for(f"the list window of {listing}, active",
                 lambda: self.settled(lambda: screen.focused_child() == listing or None))
        screen.barrier()
        self.check(screen.window_named(APPLICATION) is None, "a message followed the build")
        self.check(os.path.isfile(cached), f"no index at {cached}")
        self.check(not os.path.exists(index_path_for(listing)), "an index beside the read-only listing")

        self.step("the status bar follows the keys")
        self.expect_status(f"Entry 1 of {grouped}", "after the opening")
        screen.keys("Down", "Down", "Down")
        self.expect_status(f"Entry 4 of {grouped}", "after Down three times")
        screen.screenshot("status-entry-4")
        screen.keys("End")
        self.expect_status(f"Entry {grouped} of {grouped}", "after End")
        screen.keys("Home", "Down", "Down", "Down", "Down")
        self.expect_status(f"Entry 5 of {grouped}", "after Home and Down four times")

        self.step("File|Exit, and a second run opens it from File|1 without a question")
        screen.command("f", "x")
        status = self.wait_viewer_ended("File|Exit")
        self.check(status == 0, f"the viewer ended with status {status}")
        self.start_viewer()
        screen.command("f", "1")
        screen.wait_child(listing)
        screen.wait_focused_child(listing)
        screen.barrier()
        self.check(screen.window_named("Reindex File") is None, "the second opening asked again")
        self.expect_status(f"Entry 5 of {grouped}", "the second run, the entry selected when it closed")
        screen.screenshot("second-run")
        screen.keys("ctrl+q")
        self.wait_viewer_ended("Ctrl+Q")


if __name__ == "__main__":
    sys.exit(run(ReadOnlyMediumScenario))
