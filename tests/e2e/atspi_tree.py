#!/usr/bin/python3
"""Prints the accessibility tree of one running application as JSON, the way a screen reader sees it.

Usage: atspi_tree.py APPLICATION_NAME

Each node is {"role", "name", "states", "text", "extents", "children"}; "text" is the start of a text
node's contents, "extents" [x, y, width, height] in screen pixels for windows, panes, fillers and
lists (an MDI child's client area is the one named by its caption: a list of the rows it shows, each
a list item, in the viewer's own windows), list items, scroll bars and buttons.
Prints null when no application of that name is registered on the accessibility bus. Run in a fresh
process for every look: a long-lived AT-SPI client keeps cached states that go stale without an
event loop.
"""
import json
import sys

import pyatspi

# The states the end-to-end test asks about.
STATES = {
    pyatspi.STATE_ACTIVE: "active",
    pyatspi.STATE_CHECKED: "checked",
    pyatspi.STATE_ENABLED: "enabled",
    pyatspi.STATE_FOCUSED: "focused",
    pyatspi.STATE_SELECTED: "selected",
    pyatspi.STATE_SENSITIVE: "sensitive",
    pyatspi.STATE_SHOWING: "showing",
    pyatspi.STATE_VISIBLE: "visible",
}
WITH_EXTENTS = {pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT, pyatspi.ROLE_LAYERED_PANE,
                pyatspi.ROLE_FILLER, pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_SCROLL_BAR,
                pyatspi.ROLE_PUSH_BUTTON}
TEXT_PREFIX = 400
MAX_DEPTH = 14


def describe(accessible, depth):
    node = {"role": accessible.getRoleName(), "name": accessible.name or "", "states": [],
            "text": "", "extents": None, "children": []}
    try:
        present = accessible.getState().getStates()
        node["states"] = sorted(STATES[s] for s in present if s in STATES)
    except Exception:  # a node that went away while it was read
        return node
    try:
        text = accessible.queryText()
        node["text"] = text.getText(0, min(text.characterCount, TEXT_PREFIX))
    except NotImplementedError:
        pass
    except Exception:
        pass
    if accessible.getRole() in WITH_EXTENTS:
        try:
            box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            node["extents"] = [box.x, box.y, box.width, box.height]
        except Exception:
            pass
    if depth < MAX_DEPTH:
        for index in range(accessible.childCount):
            child = accessible.getChildAtIndex(index)
            if child is not None:
                node["children"].append(describe(child, depth + 1))
    return node


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: atspi_tree.py APPLICATION_NAME\n")
        return 2
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and application.name == sys.argv[1]:
            json.dump(describe(application, 0), sys.stdout)
            return 0
    json.dump(None, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
