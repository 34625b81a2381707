#!/usr/bin/env python3
"""Writes one of the sample listings: a BBS file area catalogue with 8.3 names, sizes, dates and
wrapped descriptions, in file areas under banners, with CR LF line ends.

    samples/make_sample_listing.py ENTRIES SEED TITLE > LISTING

The same arguments always give the same bytes. The committed samples were made with
    make_sample_listing.py 1000 1993 "Shareware CD-ROM, volume 3"  > shareware-cd.txt
    make_sample_listing.py   40 1987 "The Utility Shed BBS"          > utility-shed.txt
"""

import random
import sys

AREAS = [
    ("Communications", ["TERM", "MODEM", "ZMOD", "FOSSIL", "DIAL", "KERMIT", "XMDM", "FAX", "BBSLST"]),
    ("Archivers and compression", ["PKZ", "ARJ", "LHA", "ZOO", "PAK", "ARC", "SQZ", "UNZIP", "HAP"]),
    ("Disk and file utilities", ["DSKCPY", "UNDEL", "DEFRAG", "FFIND", "TREE", "SWEEP", "CACHE", "FMT"]),
    ("Programming", ["TPASC", "CLIB", "ASMLIB", "MAKE", "DEBUG", "QBAS", "FORTH", "LINK", "XREF"]),
    ("Games and amusements", ["TETRIS", "CHESS", "EMPIRE", "SOLIT", "TREK", "ADVENT", "LODE", "GOLF"]),
    ("Graphics and pictures", ["GIFVU", "PCXCNV", "PAINT", "FRACT", "VPIC", "CSHOW", "ICONED"]),
    ("Text, editors and printing", ["QEDIT", "SPELL", "TYPE", "LBL", "BANNER", "WP", "PRTSET"]),
    ("BBS software and doors", ["DOOR", "RAMAIL", "QWK", "BLUEWV", "TOSS", "NODE", "LORD"]),
]

EXTENSIONS = [".ZIP"] * 8 + [".ARJ", ".LZH", ".EXE", ".EXE", ".TXT", ".DOC", ".GIF", ".ZOO"]

OPENINGS = [
    "A small and fast", "Shareware", "Freeware", "Menu driven", "Full featured", "Public domain",
    "Registered version of the", "Updated", "Easy to use", "Powerful", "TSR", "Command line",
]
SUBJECTS = [
    "terminal program", "file finder", "archive viewer", "text editor", "disk cache", "door game",
    "mail reader", "picture viewer", "printer utility", "screen saver", "directory lister",
    "virus scanner", "file manager", "calculator", "address book", "modem tester", "font editor",
    "batch file enhancer", "library of routines", "offline reader", "packet tosser",
]
DETAILS = [
    "with mouse support", "for EGA and VGA", "with on-line help", "in under 20K of memory",
    "with ZMODEM and YMODEM-G", "for DOS 3.3 and later", "with source code", "for 286 and up",
    "with a dialing directory", "that runs from floppy", "with macro keys", "for networks",
    "with sound card support", "and a tutorial", "with ANSI colour", "for OS/2 as well",
]
EXTRAS = [
    "Includes documentation and an installer.", "Requires a hard disk.",
    "Upload of the author's latest release.", "Fixes the date bug of the previous version.",
    "Registration is $15; the unregistered copy nags once a day.", "Source in C included.",
    "Works under Windows 3.1 in a DOS box.", "Needs a Hayes compatible modem.",
    "Reviewed in last month's newsletter.", "Sysop recommended.", "Many new features.",
    "Supports long distance dialing prefixes.", "Tested on 8088 machines.",
]

DESCRIPTION_COLUMN = 33
DESCRIPTION_WIDTH = 44


def wrap(words, width):
    lines, line = [], ""
    for word in words:
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = word if not line else line + " " + word
    if line:
        lines.append(line)
    return lines


def description(rng):
    text = f"{rng.choice(OPENINGS)} {rng.choice(SUBJECTS)} {rng.choice(DETAILS)}."
    for _ in range(rng.choice([0, 0, 1, 1, 1, 2, 3])):
        text += " " + rng.choice(EXTRAS)
    return wrap(text.split(), DESCRIPTION_WIDTH)


def file_name(rng, stems, used):
    while True:
        stem = rng.choice(stems)
        digits = 8 - len(stem)
        if digits > 0 and rng.random() < 0.8:
            stem += str(rng.randrange(10 ** (digits - 1), 10 ** digits))[:digits]
        name = stem[:8] + rng.choice(EXTENSIONS)
        if name not in used:
            used.add(name)
            return name


def banner(title, width=72):
    rule = " " + "-" * width
    return [rule, f" {title}", rule]


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    entries, seed, title = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    rng = random.Random(seed)
    lines = [f" {title}", f" {entries} files in {len(AREAS)} areas; lines end in CR LF", ""]
    used = set()
    per_area = [entries // len(AREAS) + (1 if i < entries % len(AREAS) else 0) for i in range(len(AREAS))]
    for number, ((area, stems), count) in enumerate(zip(AREAS, per_area), start=1):
        if count == 0:
            continue
        lines += banner(f"Area {number}: {area}")
        for _ in range(count):
            name = file_name(rng, stems, used)
            size = rng.randrange(2000, 1400000)
            date = f"{rng.randrange(1, 13):02d}-{rng.randrange(1, 29):02d}-{rng.randrange(87, 97):02d}"
            text = description(rng)
            lines.append(f"{name:<13}{size:>8}  {date}  {text[0]}")
            lines += [" " * DESCRIPTION_COLUMN + more for more in text[1:]]
        lines.append("")
    assert all(len(line) < 79 for line in lines)
    sys.stdout.buffer.write("".join(line + "\r\n" for line in lines).encode("ascii"))


if __name__ == "__main__":
    main()
