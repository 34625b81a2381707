#!/usr/bin/python3
"""The listing font: zoom keys, Ctrl with the wheel, View|Font..., and the font of the next run.

With a real listing open in its entry list window: View holds Font..., Zoom In, Zoom Out and Normal
Size with their keys; Ctrl+plus makes the rows taller and fewer of them show (as the accessibility
bus reports the rows and their places); Ctrl with the wheel turned toward the user makes them one
step smaller, the wheel alone scrolls; Ctrl+0 gives the rows of the start back; Font... chooses a
size with the keyboard; the viewer started again shows the rows at the size chosen last.
"""
import os
import sys

from session_support import Scenario, fail, run, walk, wait_for


class ZoomScenario(Scenario):
    def rows(self, title):
        """(name, extents) of the list items the child `title` shows, or None while it shows none."""
        area = self.screen.client_list(title)
        if area is None:
            return None
        items = [(item["name"], item["extents"]) for item in area["children"]
                 if item["role"] == "list item" and item["extents"]]
        return items or None

    def row_height(self, title):
        """The distance in pixels between the list's first two rows on the screen."""
        rows = wait_for(f'two rows of "{title}" on the accessibility bus',
                        lambda: (lambda r: r if r and len(r) >= 2 else None)(self.rows(title)))
        return rows[1][1][1] - rows[0][1][1]

    def wait_row_height(self, title, what, accept):
        """Waits until the list's row height satisfies `accept`, and answers it and the rows shown."""
        def probe():
            rows = self.rows(title)
            if not rows or len(rows) < 2:
                return None
            height = rows[1][1][1] - rows[0][1][1]
            return (height, rows) if accept(height) else None

        return wait_for(what, probe)

    def play(self):
        screen = self.screen
        title = self.listing

        self.step("an indexed listing opens on its entry list window")
        self.open_indexed_listing()
        start_height = self.row_height(title)
        start_rows = self.rows(title)
        print(f"   rows {start_height} px apart, {len(start_rows)} of them shown")
        screen.screenshot("start")

        self.step("View holds Font..., Zoom In, Zoom Out and Normal Size after its items")
        self.expect_menu("View", "v", {"Wrap lines": True, "80 columns": True, "Font...": True,
                                       "Zoom In": True, "Zoom Out": True, "Normal Size": True},
                         "with the list open")

        self.step("Ctrl+plus twice: taller rows, fewer of them")
        screen.keys("ctrl+plus", "ctrl+plus")
        zoomed_height, zoomed_rows = self.wait_row_height(
            title, "taller rows after Ctrl+plus", lambda height: height > start_height)
        print(f"   rows {zoomed_height} px apart, {len(zoomed_rows)} of them shown")
        self.check(len(zoomed_rows) < len(start_rows),
                   f"zoomed in, {len(zoomed_rows)} rows show where {len(start_rows)} did")
        self.check(zoomed_rows[0][0] == start_rows[0][0],
                   f"the top row is {zoomed_rows[0][0]!r}, not {start_rows[0][0]!r} as before")
        screen.screenshot("zoomed-in")

        self.step("Ctrl with the wheel toward the user: one step smaller; the wheel alone scrolls")
        list_box = zoomed_rows[0][1]
        screen.x("mousemove", str(list_box[0] + 40), str(list_box[1] + list_box[3] * 3))
        screen.x("keydown", "ctrl", "click", "5", "keyup", "ctrl")
        wheeled_height, wheeled_rows = self.wait_row_height(
            title, "smaller rows after Ctrl with the wheel",
            lambda height: height < zoomed_height)
        self.check(wheeled_height > start_height,
                   f"one wheel step made the rows {wheeled_height} px apart, down from {zoomed_height}; "
                   f"the start's were {start_height}")
        self.check(wheeled_rows[0][0] == start_rows[0][0],
                   f"Ctrl with the wheel scrolled the list: its top row is {wheeled_rows[0][0]!r}")
        screen.x("click", "5")
        scrolled_height, scrolled_rows = wait_for(
            "the list scrolled by the wheel",
            lambda: (lambda r: (r[1][1][1] - r[0][1][1], r) if r and len(r) >= 2
                     and r[0][0] != start_rows[0][0] else None)(self.rows(title)))
        self.check(scrolled_height == wheeled_height,
                   f"the wheel alone changed the rows' height from {wheeled_height} to {scrolled_height}")
        screen.screenshot("wheeled")

        self.step("Ctrl+0: the rows of the start")
        screen.keys("ctrl+0")
        self.wait_row_height(title, "the start's row height after Ctrl+0",
                             lambda height: height == start_height)
        screen.screenshot("normal-size")

        self.step("View|Font...: the size list chosen with the keyboard, OK with Enter")
        screen.command("v", "f")
        dialog = screen.wait_window("Font")
        box = wait_for("the font dialog on the accessibility bus", lambda: screen.dialog_node("Font"))
        lists = {node["name"]: [item["name"] for item in node["children"] if item["role"] == "list item"]
                 for node in walk(box) if node["role"] == "list"}
        self.check(set(lists) == {"Font", "Size"}, f"the font dialog's lists are {sorted(lists)}")
        faces, sizes = lists.get("Font", []), lists.get("Size", [])
        self.check("DejaVu Sans Mono" in faces and "DejaVu Sans" not in faces,
                   f"the faces offered are {faces}")
        self.check(sizes[:5] == ["6", "7", "8", "9", "10"] and sizes[-1] == "48",
                   f"the sizes offered are {sizes}")
        screen.screenshot("font-dialog")
        # From the face list to the size list, from 10 to 14 points, then OK.
        screen.focus(dialog)
        screen.x("key", "--delay", "80", "Tab", "Down", "Down", "Down", "Return")
        screen.wait_window_gone("Font")
        chosen_height, _ = self.wait_row_height(title, "taller rows in the font chosen",
                                                lambda height: height > zoomed_height)
        screen.screenshot("font-chosen")
        config = os.path.join(screen.env["XDG_CONFIG_HOME"], "fylex", "fylex.conf")
        with open(config, encoding="utf-8", errors="replace") as settings:
            kept = settings.read()
        self.check("Font%20size=@ByteArray(14)" in kept.replace(" ", "%20") or "Font size=14" in kept,
                   f"the settings file does not keep 14 points:\n{kept}")

        self.step("the next run shows the rows in the font chosen last")
        screen.keys("ctrl+q")
        wait_for("the viewer to end after Ctrl+Q", lambda: screen.viewer.poll() is not None)
        self.start_viewer()
        self.open_indexed(self.listing)
        again_height, _ = self.wait_row_height(title, "the rows of the font chosen last",
                                               lambda height: height != start_height)
        self.check(again_height == chosen_height,
                   f"the next run's rows are {again_height} px apart, not {chosen_height} as chosen")
        screen.screenshot("next-run")
        screen.keys("ctrl+0")
        self.wait_row_height(title, "the start's row height after Ctrl+0 in the next run",
                             lambda height: height == start_height)
        if screen.viewer.poll() is not None:
            fail("the viewer ended")


if __name__ == "__main__":
    sys.exit(run(ZoomScenario))
