#!/usr/bin/python3
"""The recent listings: a second run of the viewer lists the listings the first one showed.

The first run opens the scenario's listing and then a sample with a valid index and ends with
File|Exit; the second run's File menu lists the sample first, File|1 opens it without the file
dialog, and File|2, whose listing has been removed meanwhile, says so and drops it; Ctrl+Q ends it.
"""
import os
import sys

from session_support import APPLICATION, WAIT_SECONDS, Scenario, fail, run, walk, wait_for


class RecentListingsScenario(Scenario):
    def play(self):
        screen = self.screen
        listing = self.listing

        self.step("the first run shows the listing, then the indexed sample")
        self.open_indexed_listing()
        sample_copy, _ = self.copy_indexed_sample()
        self.open_listing(sample_copy, shortcut=True)
        screen.x("key", "Return")
        wait_for(f"the list window of {sample_copy} alone",
                 lambda: screen.child_titles() == [sample_copy])
        screen.wait_focused_child(sample_copy)

        self.step("File|Exit ends the viewer")
        screen.command("f", "x")
        status = self.wait_viewer_ended("File|Exit")
        self.check(status == 0, f"the viewer ended with status {status}")

        self.step("a second run lists the listings shown, the last one first")
        self.start_viewer()
        recent = [f"1 {sample_copy}", f"2 {listing}"]
        items = screen.menu_states("File", "f")
        self.check([name for name in items if name not in ("Open...", "Exit")] == recent,
                   f"the File menu of the second run lists {sorted(items)}, expected {recent}")
        screen.screenshot("recent-listings")

        self.step("File|1 opens the last listing without the file dialog")
        screen.command("f", "1")
        screen.wait_child(sample_copy)
        screen.wait_focused_child(sample_copy)
        self.check(screen.window_named("Open") is None, "File|1 showed the file dialog")

        self.step("a recent listing that no longer exists is reported and dropped")
        os.remove(listing)
        screen.command("f", "2")
        told = screen.wait_window(APPLICATION)
        box = wait_for("the message on the accessibility bus", lambda: screen.dialog_node(APPLICATION))
        texts = [n["name"] for n in walk(box) if n["role"] == "label" and n["name"]]
        folder, name = os.path.split(listing)
        wanted = f"The listing {name} no longer exists in {folder}. It has been taken off the recent listings."
        self.check(texts == [wanted], f"the message reads {texts}, expected {[wanted]}")
        screen.screenshot("vanished-listing")
        screen.keys("Return", window=told)
        screen.wait_window_gone(APPLICATION)
        items = screen.menu_states("File", "f")
        self.check([name for name in items if name not in ("Open...", "Exit")] == [f"1 {sample_copy}"],
                   f"after the vanished listing the File menu lists {sorted(items)}")
        self.check(screen.child_titles() == [sample_copy],
                   f"after the vanished listing the children are {screen.child_titles()}")

        self.step("Ctrl+Q ends the viewer")
        screen.keys("ctrl+q")
        status = self.wait_viewer_ended("Ctrl+Q")
        self.check(status == 0, f"the second run ended with status {status}")


if __name__ == "__main__":
    sys.exit(run(RecentListingsScenario))
