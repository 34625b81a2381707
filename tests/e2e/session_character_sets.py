#!/usr/bin/python3
"""Character sets, and what a screen reader reads of the viewer's windows.

The real CP866 listing opens for the first time in code page 437: its entry list is a list on the
accessibility bus whose items are the visible rows, named by their text as drawn, the first selected
and focused. View|Character Set|Code page 866 reads it as Cyrillic: a Cyrillic search finds the CP866
bytes, its results and detail windows list what they show, and a "€" search is refused with the
set's message. A UTF-8 listing opens in UTF-8, its tabs widened, its title a header row on the bus; code page 850 and Windows-1252
listings open in code page 437 and read right once their set is chosen; the CP866 listing opens
again in the set chosen for it.
"""
import os
import shutil
import subprocess
import sys

from session_support import Scenario, fail, run, showing, walk, wait_for

CP866_LISTING = "superhackerdocs-files.bbs"
UTF8_LISTING = "unicode-files.txt"
# A title before the first entry, which the list shows as its header row.
UTF8_HEADER = "\u2552\u2550 Unicode\tfiles \u2550\u2555"
UTF8_TEXT = ("\n" + UTF8_HEADER + "\n\n"
             "ROCKET.TXT\t\U0001F680 launch pad\n"
             "CAFE.TXT    caf\u00e9 cr\u00e8me, \u00fcber alles\n"
             "   a description line\n"
             "RUS.TXT     \u041f\u0440\u0438\u0432\u0435\u0442 \u2014 \u0444\u0430\u0439\u043b\n")
CYRILLIC_WORD = "\u043f\u0440\u043e\u0442\u043e\u043a\u043e\u043b\u043e\u0432"  # "протоколов"
REFUSAL = "The text holds characters that cannot appear in a listing in code page 866."
# Listings of the Western sets, which open in code page 437 and are read right once their set is
# chosen: (file name, menu item, Python codec, text).
WESTERN_LISTINGS = [
    ("western-850.lst", "Code page 850 (DOS Western)", "cp850",
     "NORD.ZIP    \u00d8sterbro, K\u00f8benhavn \u00a9 1993\r\nSUD.ZIP     \u00e0 la fa\u00e7on\r\n"),
    ("western-1252.txt", "Windows-1252", "cp1252",
     "EURO.TXT    5 \u20ac \u201cquoted\u201d \u2013 na\u00efve\r\nNEXT.TXT    \u0160ibenik\r\n"),
]


def first_lines(data, encoding, offsets):
    """The first line of each entry as a row shows it: decoded, tabs widened to multiples of 8,
    without its line end and the blanks that end it."""
    lines = []
    for offset in offsets:
        line = data[offset:].split(b"\n", 1)[0].rstrip(b"\r")
        lines.append(line.decode(encoding, errors="replace").expandtabs(8).rstrip(" "))
    return lines


def entry_offsets(data):
    """Where the entries of a small listing of short lines begin: at each line whose first "."
    stands within its first nine characters."""
    offsets, at = [], 0
    for line in data.split(b"\n"):
        dot = line.find(b".")
        if 0 <= dot < 9:
            offsets.append(at)
        at += len(line) + 1
    return offsets


class CharacterSetsScenario(Scenario):
    def start(self):
        self.step("put the CP866 listing and UTF-8, code page 850 and Windows-1252 ones, indexed, in the working folder")
        source = os.path.join(self.options.listings, CP866_LISTING)
        if not os.path.isfile(source):
            fail(f"no {CP866_LISTING} in FYLEX_LISTINGS_DIR '{self.options.listings}'")
        self.cp866 = os.path.join(self.folder, CP866_LISTING)
        shutil.copyfile(source, self.cp866)
        self.utf8 = os.path.join(self.folder, UTF8_LISTING)
        with open(self.utf8, "wb") as listing:
            listing.write(UTF8_TEXT.encode("utf-8"))
        with open(self.cp866, "rb") as listing:
            self.cp866_data = listing.read()
        self.western = []
        for name, item, codec, text in WESTERN_LISTINGS:
            path = os.path.join(self.folder, name)
            with open(path, "wb") as listing:
                listing.write(text.encode(codec))
            self.western.append((path, item, codec, text.encode(codec)))
        self.zvx("index", self.cp866, self.utf8, *(path for path, _, _, _ in self.western))
        self.start_desktop_and_viewer()

    def zvx(self, *arguments):
        done = subprocess.run([self.options.zvx, *arguments], capture_output=True, timeout=60)
        if done.returncode != 0:
            fail(f"zvx {' '.join(arguments)} answered {done.returncode}: {done.stderr.decode(errors='replace')}")
        return done.stdout

    def type_search(self, text):
        """Opens Find and types `text` into its input box, again until the box holds it: xdotool
        types a character beyond the keyboard's map by remapping a key, which now and then drops
        one."""
        screen = self.screen
        screen.keys("ctrl+f")
        ask = screen.wait_window("Search")
        wait_for("the input box on the accessibility bus", lambda: screen.dialog_node("Search"))

        def typed():
            box = screen.dialog_node("Search")
            texts = [n["text"] for n in walk(box or {"children": []}) if n["role"] == "text"]
            return texts[0] if texts else None

        for _ in range(4):
            screen.focus(ask)
            screen.x("key", "ctrl+a", "BackSpace")
            screen.x("type", "--delay", "120", text)
            if wait_for("the typed text in the input box", lambda: typed() is not None) == text:
                break
        self.check(typed() == text, f"the input box holds {typed()!r}, not {text!r}")
        screen.x("key", "Return")

    def items_of(self, title):
        """The list items of the child `title`'s client area: (name, states) of each, or None
        while the area is no list."""
        area = self.screen.client_list(title)
        if area is None:
            return None
        return [(item["name"], item["states"]) for item in area["children"] if item["role"] == "list item"]

    def expect_rows(self, title, expected, situation, selected=0):
        """The child's list items are the first of `expected`, as many as it shows, the one at
        `selected` selected and focused (none for None)."""
        def listed():
            items = self.items_of(title)
            return items if items else None

        items = wait_for(f'the list items of "{title}"', listed)
        names = [name for name, _ in items]
        self.check(len(names) <= len(expected) and names == expected[:len(names)],
                   f"{situation}: the items are {names[:6]}..., expected {expected[:6]}...")
        for index, (name, states) in enumerate(items):
            wanted = index == selected
            if ("selected" in states) != wanted or ("focused" in states) != wanted:
                self.check(False, f"{situation}: item {index} ({name!r}) has the states {states}")
        return names

    def character_set_items(self):
        """{name: checked} of View|Character Set's items, read while the popup shows."""
        screen = self.screen
        screen.keys("alt+v")
        screen.x("key", "c")

        def popup_items():
            for node in walk(screen.frame_node()):
                if node["role"] == "menu item" and node["name"] == "Character Set":
                    for popup in node["children"]:
                        if popup["role"] == "popup menu" and showing(popup):
                            return {item["name"]: "checked" in item["states"] for item in popup["children"]
                                    if item["role"] == "menu item"}
            return None

        items = wait_for("the Character Set popup", popup_items)
        return items

    def choose_character_set(self, name):
        items = self.character_set_items()
        names = list(items)
        expected = ["Code page 437 (DOS)", "Code page 850 (DOS Western)", "Code page 866 (DOS Cyrillic)",
                    "Windows-1252", "ISO 8859-1", "UTF-8"]
        self.check(names == expected, f"View|Character Set holds {names}")
        current = next((n for n, checked in items.items() if checked), None)
        moves = names.index(name) - (names.index(current) if current in names else 0)
        self.screen.x("key", "--delay", "60", *(["Down"] * moves if moves > 0 else ["Up"] * -moves), "Return")

    def checked_character_set(self):
        items = self.character_set_items()
        self.screen.close_menus("View")
        return [name for name, checked in items.items() if checked]

    def play(self):
        screen = self.screen
        offsets = entry_offsets(self.cp866_data)
        shown_437 = first_lines(self.cp866_data, "cp437", offsets)

        self.step("the CP866 listing opens in code page 437; its rows are list items")
        self.open_indexed(self.cp866)
        self.check(self.checked_character_set() == ["Code page 437 (DOS)"],
                   "a listing of no UTF-8 does not open in code page 437")
        names = self.expect_rows(self.cp866, shown_437, "the entry list")
        self.check(len(names) > 10, f"the entry list shows {len(names)} rows on the bus")
        screen.keys("Down", "Down")
        self.expect_rows(self.cp866, shown_437, "the entry list after two Downs", selected=2)
        screen.screenshot("cp437-list")

        self.step("View|Character Set|Code page 866, and a Cyrillic search")
        self.choose_character_set("Code page 866 (DOS Cyrillic)")
        self.check(self.checked_character_set() == ["Code page 866 (DOS Cyrillic)"],
                   "the chosen set is not the one checked")
        self.type_search(CYRILLIC_WORD)
        caption = f'Search for "{CYRILLIC_WORD}"'
        wait_for(f"the OK button of '{caption}'", lambda: self.finished_dialog(caption), timeout=60)
        screen.keys("Return", window=screen.wait_window(caption))
        screen.wait_window_gone(caption)
        results = f"Search Results - {CYRILLIC_WORD}"
        screen.wait_child(results)
        screen.wait_focused_child(results)
        printed = self.zvx("search", "--encoding", "cp866", self.cp866, CYRILLIC_WORD).decode("utf-8")
        hit_lines = [line.rstrip(" ") for line in printed.splitlines()]
        self.check(len(hit_lines) == 1, f"zvx finds {hit_lines} for the Cyrillic word")
        self.expect_rows(results, hit_lines, "the results window")
        name = hit_lines[0].split(" ", 1)[0]
        detail = f"File Detail - {name}"
        screen.keys("Return")
        screen.wait_child(detail)
        screen.wait_focused_child(detail)
        entry = self.zvx("show", "--encoding", "cp866", self.cp866,
                         str(offsets.index(self.cp866_data.find(name.encode("cp866"))))).decode("utf-8")
        lines = [line.expandtabs(8).rstrip(" ") for line in entry.rstrip("\n").split("\n")]
        self.expect_rows(detail, lines, "the detail window", selected=None)
        self.check(any(CYRILLIC_WORD in line for line in (n for n, _ in self.items_of(detail) or [])),
                   "the detail window's lines hold no Cyrillic")
        screen.screenshot("cp866-detail")

        self.step("a search for a character code page 866 has not is refused")
        self.type_search("\u20ac")
        box = wait_for("the refusal", lambda: screen.dialog_node("Fylex"))
        texts = [n["name"] for n in walk(box) if n["role"] == "label" and n["name"]]
        self.check(REFUSAL in texts, f"the refusal says {texts}")
        screen.screenshot("refused")
        screen.keys("Return", window=screen.wait_window("Fylex"))
        screen.wait_window_gone("Fylex")
        screen.barrier()
        self.check(screen.child_titles().count(results) == 1 and len(screen.child_titles()) == 3,
                   f"after the refusal the children are {screen.child_titles()}")

        self.step("a UTF-8 listing opens in UTF-8, tabs widened")
        self.open_indexed(self.utf8)
        self.check(self.checked_character_set() == ["UTF-8"], "the UTF-8 listing is not read in UTF-8")
        data = UTF8_TEXT.encode("utf-8")
        # The header row first, then the entries' rows, the first of them selected.
        self.expect_rows(self.utf8, [UTF8_HEADER.expandtabs(8)] + first_lines(data, "utf-8", entry_offsets(data)),
                         "the UTF-8 list", selected=1)
        screen.screenshot("utf8-list")

        for path, item, codec, data in self.western:
            self.step(f"{os.path.basename(path)} opens in code page 437 and reads right in {item}")
            self.open_indexed(path)
            self.check(self.checked_character_set() == ["Code page 437 (DOS)"],
                       f"{path} does not open in code page 437")
            self.choose_character_set(item)
            self.expect_rows(path, first_lines(data, codec, entry_offsets(data)), f"{path} in {item}")
            screen.screenshot(f"{codec}-list")

        self.step("the CP866 listing opens again in code page 866")
        self.open_indexed(self.cp866)
        self.check(self.checked_character_set() == ["Code page 866 (DOS Cyrillic)"],
                   "the set chosen for the listing is not kept")


if __name__ == "__main__":
    sys.exit(run(CharacterSetsScenario))
