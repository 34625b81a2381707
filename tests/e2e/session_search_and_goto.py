#!/usr/bin/python3
"""Detail, Find, results and Goto on an indexed listing, then the children stepped through.

The detail window of the second entry and Ctrl+Insert in it; Ctrl+F for a common word, the finished
search dialog's numbers, the results window and Ctrl+C in it, Enter on a hit; Ctrl+G and Goto from
the results' last row; Ctrl+F6, Ctrl+Tab and Ctrl+Shift+Tab.
"""
import sys

from session_support import Scenario, StepFailed, run, showing, walk, wait_for


class SearchAndGotoScenario(Scenario):
    def play(self):
        screen = self.screen
        listing, reference, word, hits = self.listing, self.reference, self.word, self.hits

        self.step("an indexed listing opens on its entry list window")
        self.open_indexed_listing()

        self.step("Down and Enter open the second entry's detail window")
        second = "File Detail - " + reference.name(1)
        screen.keys("Down", "Return")
        screen.wait_child(second)
        screen.wait_focused_child(second)
        screen.screenshot("entry-detail")
        self.expect_commands(find=True, goto=True, detail=False,
                             situation="with a detail window active")
        self.expect_copied("ctrl+Insert", 1, "the detail window of the second entry")

        self.step(f'Ctrl+F: Search|Find for "{word}"')
        screen.keys("ctrl+f")
        ask = screen.wait_window("Search")
        box = wait_for("the input box on the accessibility bus", lambda: screen.dialog_node("Search"))
        prompts = [n["name"] for n in walk(box) if n["role"] == "label" and showing(n)]
        self.check(prompts == ["Enter text to search for."], f"the input box's prompt is {prompts}")
        screen.type(word, ask)
        screen.screenshot("find-input")
        screen.x("key", "Return")

        self.step("the search run finishes with OK")
        caption = f'Search for "{word}"'
        screen.wait_window(caption)
        progress = wait_for(f"the OK button of '{caption}'", lambda: self.finished_dialog(caption),
                            timeout=60)
        labels = [n["name"] for n in walk(progress) if n["role"] == "label" and showing(n)]
        wanted = [str(reference.count), "100%", str(len(hits)), "# of files", "% of file",
                  "# of hits"]
        self.check(labels == wanted, f"the finished search dialog shows {labels}, expected {wanted}")
        screen.screenshot("search-finished")
        screen.keys("Return", window=screen.wait_window(caption))
        screen.wait_window_gone(caption)

        self.step("the results window")
        results = f"Search Results - {word}"
        screen.wait_child(results)
        screen.wait_focused_child(results)
        screen.screenshot("search-results")
        self.expect_commands(find=True, goto=True, detail=True,
                             situation="with a results window active")
        self.expect_copied("ctrl+c", hits[0], "the results window's first hit")

        self.step("Enter on the first hit opens its detail window")
        hit_detail = "File Detail - " + reference.name(hits[0])
        screen.keys("Return")
        screen.wait_child(hit_detail)
        screen.wait_focused_child(hit_detail)
        screen.screenshot("hit-detail")
        before_goto = screen.child_titles()
        self.check(before_goto == [listing, second, results, hit_detail],
                   f"children before Goto: {before_goto}")

        self.step("Ctrl+G: Search|Goto brings the list forward on the hit's entry")
        screen.keys("ctrl+g")
        screen.wait_focused_child(listing)
        self.expect_commands(find=True, goto=False, detail=True,
                             situation="with the list active after Goto")
        screen.screenshot("goto-list")
        # Enter on the list's selection: the hit's detail window, already open, comes forward.
        screen.keys("Return")
        screen.wait_focused_child(hit_detail)
        self.check(screen.child_titles() == before_goto,
                   f"Enter after Goto changed the children to {screen.child_titles()}")

        if (len(hits) > 1 and reference.name(hits[-1])
                and reference.name(hits[-1]) not in (reference.name(hits[0]), reference.name(1))):
            self.step("Goto from the results window's last row")
            last_detail = "File Detail - " + reference.name(hits[-1])
            screen.activate_from_window_menu(results)
            screen.wait_focused_child(results)
            screen.keys("End")
            screen.command("s", "g")
            screen.wait_focused_child(listing)
            # The list now stands on the last hit's entry: Enter opens that entry's detail window.
            screen.keys("Return")
            screen.wait_child(last_detail)
            screen.wait_focused_child(last_detail)
            self.check(screen.child_titles() == before_goto + [last_detail],
                       f"children after Goto from the results: {screen.child_titles()}")

        self.step("Ctrl+F6, Ctrl+Tab and Ctrl+Shift+Tab step through the children")
        self.step_through_children()

    def step_through_children(self):
        """Ctrl+F6 and Ctrl+Tab activate the next child in the order they were made, round the end;
        Ctrl+Shift+Tab the previous one."""
        screen = self.screen
        titles = screen.child_titles()
        at = titles.index(screen.focused_child())
        for keys, step in (("ctrl+F6", 1), ("ctrl+Tab", 1), ("ctrl+shift+Tab", -1),
                           ("ctrl+shift+Tab", -1)):
            at = (at + step) % len(titles)
            screen.keys(keys)
            try:
                screen.wait_focused_child(titles[at])
            except StepFailed as missed:
                self.check(False, f"{keys}: {missed}; the active child is {screen.focused_child()}")
                at = titles.index(screen.focused_child())


if __name__ == "__main__":
    sys.exit(run(SearchAndGotoScenario))
