#!/usr/bin/env python3
"""The end-to-end scenarios' index path rule against the index files zvx writes.

For each listing name of a table (hidden names, names without ".", several dots, dotted folders,
a name with a backslash), zvx index is run on a small listing and the one index file it writes must
be the one the scenarios expect.

Usage: index_path_rule_test.py --zvx ZVX
"""

import argparse
import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written beside the script
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from session_support import index_path_for  # noqa: E402

LISTING = b"ONE.ZIP    A first entry\r\nTWO.ZIP    A second entry\r\n"
# (folder below the scratch folder, file name, index file name the engine writes beside it)
CASES = [
    ("bbs", "FILES.TXT", "FILES.zvx"),
    ("j.doe/bbs.d", "FILES.TXT", "FILES.zvx"),
    ("fylex-0.1", "ALLFILES", "ALLFILES.zvx"),
    (".local/share", ".files", ".files.zvx"),
    ("bbs.d", ".files.bbs", ".files.zvx"),
    ("bbs", "files.tar.txt", "files.zvx"),
    ("bbs", "..files", "..zvx"),
    ("bbs", "files.", "files.zvx"),
    ("bbs", "dos.d\\FILES", "dos.d\\FILES.zvx"),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zvx", required=True)
    options = parser.parse_args()
    failures = 0
    with tempfile.TemporaryDirectory(prefix="fylex-index-path.") as scratch:
        for folder, name, expected in CASES:
            where = os.path.join(scratch, folder)
            os.makedirs(where, exist_ok=True)
            listing = os.path.join(where, name)
            with open(listing, "wb") as text:
                text.write(LISTING)
            before = set(os.listdir(where))
            done = subprocess.run([options.zvx, "index", "--force", listing], capture_output=True,
                                  text=True, timeout=30)
            written = sorted(set(os.listdir(where)) - before)
            wanted = os.path.join(where, expected)
            problems = []
            if done.returncode != 0:
                problems.append(f"zvx answered {done.returncode}: {done.stderr.strip()}")
            if written != [expected]:
                problems.append(f"zvx wrote {written}, expected [{expected!r}]")
            if index_path_for(listing) != wanted:
                problems.append(f"the script expects {index_path_for(listing)}")
            for path in written:
                os.remove(os.path.join(where, path))
            os.remove(listing)
            if problems:
                failures += 1
                print(f"FAIL {folder}/{name}: " + "; ".join(problems))
            else:
                print(f"ok   {folder}/{name} -> {expected}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
