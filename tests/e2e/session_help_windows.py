#!/usr/bin/python3
"""The help windows, an idle modal dialog, a listing with a valid index, and closing.

With a listing open: Help|Read me shows README.TXT beside the binary, once however often it is
asked for; Help|About, whose box left idle uses no processor time; File|Open of a listing whose
index is valid asks nothing, rewrites nothing and replaces every window; Ctrl+F4 on a list closes
its whole listing; Window|Close All closes every window and grays the commands.
"""
import os
import subprocess
import sys
import time

from session_support import (IDLE_CPU_LIMIT, IDLE_SAMPLE_SECONDS, Scenario, cpu_ticks, fail, run,
                             walk, wait_for)


class HelpWindowsScenario(Scenario):
    def play(self):
        screen = self.screen

        self.step("an indexed listing opens on its entry list window")
        self.open_indexed_listing()

        self.step("Help|Read me shows README.TXT beside the binary, once")
        readme = self.readme_path()
        with open(readme, "rb") as text:
            readme_text = text.read().decode("cp437").replace("\r\n", "\n")
        screen.keys("F1")
        screen.wait_child(readme)
        screen.wait_focused_child(readme)

        def readme_shown():
            for node in self.screen.children():
                if node["name"] == readme:
                    shown = [n["text"] for n in walk(node) if n["role"] == "text" and n["text"]]
                    return shown[0] if shown else None
            return None

        shown = " ".join(wait_for("the Read me window's text", readme_shown).split())
        self.check(len(shown) >= 40 and " ".join(readme_text.split()).startswith(shown),
                   f"the Read me window shows {shown[:120]!r}, not the start of {readme}")
        screen.screenshot("readme")
        self.expect_commands(find=True, goto=False, detail=True,
                             situation="with the Read me window active")
        screen.command("h", "r")
        screen.wait_focused_child(readme)
        screen.barrier("h", "Help")  # a second window, if any, is made before the menu opens
        self.check(screen.child_titles().count(readme) == 1,
                   f"Read me twice gives the children {screen.child_titles()}")

        self.step("Help|About, and an idle modal dialog uses no processor time")
        screen.command("h", "a")
        about = screen.wait_window("About Fylex")
        box = wait_for("the About box on the accessibility bus",
                       lambda: screen.dialog_node("About Fylex"))
        about_buttons = [n["name"] for n in walk(box) if n["role"] == "push button" and n["name"]]
        about_texts = [n["name"] for n in walk(box) if n["role"] == "label" and n["name"]]
        self.check(about_buttons == ["OK"], f"the About box's named buttons are {about_buttons}")
        self.check(len(about_texts) == 4 and all(about_texts),
                   f"the About box's four text lines are {about_texts}")
        # The box is painted (the screenshot shows it) and its accessibility queries are answered
        # (the tree above was read whole): what the viewer does from here on is idling.
        screen.screenshot("about")
        clock = os.sysconf("SC_CLK_TCK")
        start_ticks, start_time = cpu_ticks(screen.viewer.pid), time.monotonic()
        time.sleep(IDLE_SAMPLE_SECONDS)
        used = (cpu_ticks(screen.viewer.pid) - start_ticks) / clock
        share = used / (time.monotonic() - start_time)
        print(f"   processor use with the About box open: {share * 100:.1f} % of one core")
        self.check(share < IDLE_CPU_LIMIT,
                   f"with the About box idle the viewer used {share * 100:.1f} % of a core")
        screen.keys("Return", window=about)
        screen.wait_window_gone("About Fylex")

        self.step("File|Open of a listing with a valid index: no question, all windows replaced")
        sample_copy, copy_index = self.copy_indexed_sample()
        checked = subprocess.run([self.options.zvx, "check", sample_copy], capture_output=True,
                                 text=True, timeout=30)
        self.check(checked.stdout.strip() == "Done",
                   f"the samples' index is not valid for the sample ({checked.stdout.strip()})")
        with open(copy_index, "rb") as before:
            index_before = before.read()
        self.open_listing(sample_copy, shortcut=True)
        screen.x("key", "Return")

        def sample_shown():
            if screen.window_named("Reindex File") is not None:
                screen.screenshot("unexpected-question")
                fail(f"opening {sample_copy} with its valid index asked a question")
            return screen.child_titles() == [sample_copy]

        wait_for(f"the list window of {sample_copy} alone", sample_shown)
        with open(copy_index, "rb") as after:
            self.check(after.read() == index_before, f"opening {sample_copy} rewrote its index")
        screen.wait_focused_child(sample_copy)
        screen.screenshot("sample-list")

        self.step("Ctrl+F4 on the list closes the whole listing")
        screen.keys("F1")
        screen.wait_child(readme)
        screen.activate_from_window_menu(sample_copy)
        screen.wait_focused_child(sample_copy)
        screen.keys("ctrl+F4")
        wait_for("no child after Ctrl+F4 on the list", lambda: screen.child_titles() == [])

        self.step("Window|Close All closes every window and grays the commands")
        screen.command("h", "r")
        screen.wait_child(readme)
        screen.command("w", "a")
        wait_for("no child window after Close All", lambda: screen.child_titles() == [])
        screen.screenshot("closed-all")
        self.expect_commands(find=False, goto=False, detail=False, situation="after Close All")


if __name__ == "__main__":
    sys.exit(run(HelpWindowsScenario))
