#!/usr/bin/python3
"""The workspace with a child dragged below the frame: it never scrolls, then Ctrl+F4 and Tile.

With the list, two detail windows and a results window open and the active child dragged down until
it reaches below the frame, the keys no window takes and the wheel, in every child, leave every child
where it is; Ctrl+F4 closes the active detail window alone; Window|Tile then stacks the children
full width over the workspace's whole room, each repainted whole.
"""
import os
import sys
import time

from session_support import CLIENT_AREA_ROLES, Scenario, colour_counts, fail, run, walk, wait_for


class WorkspaceScenario(Scenario):
    def play(self):
        screen = self.screen

        self.step("an indexed listing, a detail window, a search and a hit's detail window")
        self.open_indexed_listing()
        _, _, hit_detail = self.open_search_windows()

        self.step("keys no window takes and the wheel never scroll the workspace")
        self.workspace_stays()

        self.step("Ctrl+F4 closes the active detail window alone")
        screen.activate_from_window_menu(hit_detail)
        screen.wait_focused_child(hit_detail)
        before_close = screen.child_titles()
        screen.keys("ctrl+F4")
        wait_for(f'"{hit_detail}" to close', lambda: hit_detail not in screen.child_titles())
        self.check(screen.child_titles() == [t for t in before_close if t != hit_detail],
                   f"Ctrl+F4 on {hit_detail} left {screen.child_titles()}")

        self.step("Window|Tile stacks the children full width, each repainted whole")
        screen.command("w", "t")
        tiled = wait_for("the children to be tiled", lambda: self.tiled(screen.tree()))
        shot = screen.screenshot("tiled")
        print(f"   tiled: {tiled}")
        self.expect_blank_margins(shot)

    def workspace_stays(self):
        """With the active child dragged down until it reaches below the frame, the keys no window
        takes and the wheel, in every child, leave every child where it is on the screen: the
        workspace never scrolls."""
        screen = self.screen
        cx, cy, cw, ch = screen.client_node()["extents"]
        moved = screen.focused_child()
        x, y, w, h = next(n["extents"] for n in screen.children() if n["name"] == moved)
        grab = (x + w // 2, y + 10)
        screen.x("mousemove", str(grab[0]), str(grab[1]), "mousedown", "1")
        for step in (1, 2, 3):
            screen.x("mousemove", str(grab[0]), str(grab[1] + step * ch // 6))
            time.sleep(0.1)
        screen.x("mouseup", "1")

        def reaching_below():
            places = {n["name"]: n["extents"] for n in screen.children()}
            box = places.get(moved)
            return places if box and box[1] + box[3] > cy + ch else None

        places = wait_for(f'"{moved}" to reach below the frame', reaching_below)
        for title in screen.child_titles():
            screen.activate_from_window_menu(title)
            screen.wait_focused_child(title)
            screen.keys("Next", "Next", "Next", "Next", "Next", "Down", "Right", "End", "F5", "Home")
            node = next(n for n in screen.children() if n["name"] == title)
            areas = [n["extents"] for n in walk(node)
                     if n["role"] in CLIENT_AREA_ROLES and n["name"] == title and n["extents"]]
            if areas:
                ax, ay, aw, ah = areas[0]
                screen.x("mousemove", str(ax + aw // 2), str(ay + min(ah, cy + ch - ay) // 2))
                screen.x("click", "--repeat", "3", "5")
                screen.x("keydown", "shift", "click", "5", "keyup", "shift")
                screen.x("click", "4")
            # Once a menu opened now shows, the keys and the wheel above have been handled.
            screen.barrier()
            now = {n["name"]: n["extents"] for n in screen.children()}
            self.check(now == places, f"keys and the wheel in \"{title}\" moved the windows from "
                                      f"{places} to {now}")
        screen.screenshot("workspace-still")
        screen.x("mousemove", "0", "0")

    def expect_blank_margins(self, shot):
        """Every child's client area right of its text shows only the area's background colour
        (its commonest): nothing left over from what was on the screen there before. A margin
        still wrong after a few seconds is a fault."""
        deadline = time.monotonic() + 3.0
        while True:
            stale = []
            for node in self.screen.children():
                areas = [n["extents"] for n in walk(node)
                         if n["role"] in CLIENT_AREA_ROLES and n["name"] == node["name"] and n["extents"]]
                if not areas:
                    fail(f'no client area for "{node["name"]}" on the accessibility bus')
                x, y, w, h = areas[0]
                whole = colour_counts(shot, x, y, w, h)
                background = max(whole, key=whole.get)
                # Rows hold at most 81 cells; the last fifth of a full-width window is beyond them.
                left = x + (w * 4) // 5
                margin = colour_counts(shot, left, y, x + w - left, h)
                if set(margin) != {background}:
                    others = sorted(set(margin) - {background})
                    stale.append(f'"{node["name"]}" (x {left}..{x + w}, y {y}..{y + h} shows '
                                 f'{others} beside the background {background})')
            if not stale:
                return
            if time.monotonic() > deadline:
                self.check(False, f"after Tile, the margin right of the text is not repainted in "
                                  f"{stale}; see {shot}")
                return
            time.sleep(0.3)
            shot = os.path.join(self.options.artifacts, "tiled-latest.png")
            self.screen.capture(shot)

    def tiled(self, tree):
        """The children's places when they are stacked full width top to bottom, else None."""
        client = self.screen.client_node(tree)
        children = self.screen.children(tree)
        if client is None or len(children) < 2 or client["extents"] is None:
            return None
        cx, cy, cw, ch = client["extents"]
        places = sorted((node["extents"], node["name"]) for node in children if node["extents"])
        slack = 2
        top = cy
        for (x, y, w, h), _ in places:
            if abs(x - cx) > slack or abs(w - cw) > slack or abs(y - top) > slack or h <= 0:
                return None
            top = y + h
        if abs(top - (cy + ch)) > slack:
            return None
        return [(name, y, h) for (x, y, w, h), name in places]


if __name__ == "__main__":
    sys.exit(run(WorkspaceScenario))
