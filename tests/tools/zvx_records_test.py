#!/usr/bin/env python3
"""zvx's JSON Lines and CSV read back with Python's json and csv modules and compared, field by field,
with the entries of a listing of awkward bytes as this script models them: quotes, commas, tabs,
CR LF and lone CRs, bytes 0x80-0xFF, zero bytes, other control bytes, backslashes, a last line
without a line end, and a listing whose path is no valid UTF-8 and holds a quote and a comma.

Usage: zvx_records_test.py ZVX
"""
import csv
import io
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

ZVX = None

# Each line of the fixture and whether it starts an entry (its first "." within its first nine
# characters, before any zero byte), judged by hand.
LINES = [
    (b'Preamble, "quoted" words\tand a tab\r\n', False),
    (b'QUOTE.ZIP  He said "hi", then left\r\n', True),
    (b'  tab\there, comma, "quote" and a lone\rCR\r\n', False),
    (b'HIGH.ARJ\tcaf\x82 \x80\x9a\xe1\xff box \xb0\xb1\xb2\xdb\xc9\xcd\xbb\r\n', True),
    (b'  zero \x00 bytes \x00\x00 inside, and "\xe1"\r\n', False),
    (b'ZERO.TXT\x00 a zero byte right after the name\n', True),
    (b'NUL\x00.TXT  the dot stands after a zero byte\n', False),
    (b'CTRL.DAT  \x01\x02\x1b[0m \x7f \x08\x0c end\r\n', True),
    (b'  back\\slash C:\\DOS\\ and a "\\" quote\r\r\n', False),
    (b'  V1.0 patch, first word after blanks\r\n', True),
    (b'\t.TAB starts after a tab\n', True),
    (b'\r\n', False),
    (b'LAST.TXT  no line end at the end, "quoted", \xfe', True),
]
LISTING = b''.join(line for line, _ in LINES)

# A coloured listing: names behind ANSI and "@X" codes (which do not count toward the nine
# characters), codes in descriptions and inside names, a code that is no colour, a lone ESC, "@X"
# without hex digits, a sequence cut off by the line end, and a code between a CR and its LF.
COLOURED_LINES = [
    (b'\x1b[2J\x1b[1;37;44m Files of the Coloured Board \x1b[0m\r\n', False),
    (b'\x1b[1;33mREADME.TXT\x1b[0m  \x1b[32m1234\x1b[0m  Read "this" first\r\n', True),
    (b'\x1b[0;37m               A description. line\r\n', False),
    (b'@X0EFILENAME.ZIP@X07  @X0A56789@X07  An archive, @X0Cred@X07 words\r\n', True),
    (b'\x1b[10C\x1b[1;35mMOVED.ZIP\x1b[0m  after a cursor movement\r\n', True),
    (b'\x1bNOTES.TXT  a lone ESC is a character\r\n', True),
    (b'@XFILE.ZIP  @X without hex digits, @Xyz and @X1 too\r\n', True),
    (b'  \x1b[1mBL.TXT\x1b[0m first word after blanks and a code\r\n', True),
    (b'\x1b[1;33mHALF\x1b[0m.ZIP  a code inside the name\r\n', True),
    (b'\x1b[1;31mCUT.DAT  a sequence cut by the line end \x1b[1;3\r\n', True),
    (b'\x1b[1;32mCRCODE.TXT  a code between CR and LF\r\x1b[0m\n', True),
    (b'\x1b[1;36m' + b'x' * 70 + b'\x1b[0m a code across the border of a piece\r\n', False),
    (b'\x1b[1;33mLAST.TXT\x1b[0m  no line end at the end \x1b[0m', True),
]
COLOURED = b''.join(line for line, _ in COLOURED_LINES)

CODES = re.compile(rb'\x1b\[[\x30-\x3f]*[\x20-\x2f]*[\x40-\x7e]|@X[0-9A-Fa-f]{2}')


def without_codes(raw):
    """The bytes without ANSI control sequences and "@X" codes, each passed over from the left."""
    return CODES.sub(b'', raw)


def entry_starts(lines=LINES):
    starts, offset = [], 0
    for line, starts_entry in lines:
        if starts_entry:
            starts.append(offset)
        offset += len(line)
    return starts


def decode(raw):
    """Code page 437 to text, each CR LF a line feed."""
    return raw.replace(b'\r\n', b'\n').decode('cp437')


def expected_records(listing_name, data, lines=LINES, raw=False):
    """The fields of each entry of `data`, made of `lines`, as zvx is to give them: without colour
    codes unless `raw`."""
    starts = entry_starts(lines)
    records = []
    for number, start in enumerate(starts):
        last = number + 1 == len(starts)
        end = len(data) if last else starts[number + 1]
        text = data[start:end]
        line_feed = text.find(b'\n')
        line = text if line_feed < 0 else text[:line_feed]
        if not raw:
            text = without_codes(text)
            line = without_codes(line)
        if line_feed >= 0 and line.endswith(b'\r'):
            line = line[:-1]
        stripped = line.lstrip(b' \t')
        name = stripped
        for blank in (b' ', b'\t'):
            cut = name.find(blank)
            if cut >= 0:
                name = name[:cut]
        records.append({
            'listing': listing_name,
            'entry': number,
            'entryStart': start,
            'entryEnd': len(data) if last else end - 1,
            'name': decode(name),
            'line': decode(line),
            'text': decode(text),
        })
    return records


def run(args, cwd, expect=0):
    result = subprocess.run([ZVX] + args, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != expect:
        raise AssertionError('zvx %s: status %d, stderr %r' % (' '.join(args), result.returncode, result.stderr))
    return result.stdout


def json_lines(output):
    """Each line parsed strictly (no raw control character inside a string)."""
    text = output.decode('utf-8')  # strict: the output is valid UTF-8
    assert text.endswith('\n') or text == ''
    return [json.loads(line) for line in text.split('\n')[:-1]]


class RecordsTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix='fylex-records-')
        self.cwd = self.dir.name
        with open(os.path.join(self.cwd, 'awkward.txt'), 'wb') as out:
            out.write(LISTING)
        self.expected = expected_records('awkward.txt', LISTING)

    def tearDown(self):
        self.dir.cleanup()

    def test_index_finds_the_modelled_entries(self):
        self.assertEqual(run(['index', 'awkward.txt'], self.cwd), b'awkward.txt: %d entries\n' % len(self.expected))

    def test_json_lines_export_parses_to_every_field(self):
        output = run(['export', 'awkward.txt'], self.cwd)
        self.assertFalse(any(byte < 0x20 and byte != 0x0A for byte in output), 'raw control bytes in JSON')
        records = json_lines(output)
        self.assertEqual(records, self.expected)
        for record in records:
            self.assertEqual(list(record), ['listing', 'entry', 'entryStart', 'entryEnd', 'name', 'line', 'text'])

    def test_csv_export_reads_back_with_a_header_row(self):
        output = run(['export', '--format', 'csv', 'awkward.txt'], self.cwd)
        self.assertTrue(output.endswith(b'\r\n'))
        rows = list(csv.reader(io.StringIO(output.decode('utf-8'), newline=''), strict=True))
        self.assertEqual(rows[0], ['listing', 'entry', 'entryStart', 'entryEnd', 'name', 'line', 'text'])
        expected = [[str(record[field]) for field in rows[0]] for record in self.expected]
        self.assertEqual(rows[1:], expected)

    def test_show_json_gives_each_entry_as_export_does(self):
        numbers = [str(number) for number in range(len(self.expected))]
        self.assertEqual(json_lines(run(['show', '--json', 'awkward.txt'] + numbers, self.cwd)), self.expected)
        # Without --json, the bytes as they stand but for colour codes; with --raw, with them.
        for record in self.expected:
            end = record['entryEnd'] + (0 if record['entryEnd'] == len(LISTING) else 1)
            shown = run(['show', 'awkward.txt', str(record['entry'])], self.cwd)
            self.assertEqual(shown, without_codes(LISTING[record['entryStart']:end]))
            shown = run(['show', '--raw', 'awkward.txt', str(record['entry'])], self.cwd)
            self.assertEqual(shown, LISTING[record['entryStart']:end])

    def test_json_hits_agree_with_offsets(self):
        for text in ['"', ',', '\t', 'e', 'DOS\\', 'Quote', '\xe1', '\x1b[0m', 'end, "']:
            with self.subTest(text=text):
                pattern = text.encode('latin-1')
                status = None
                offsets = subprocess.run([ZVX, 'search', '--offsets', 'awkward.txt', pattern], cwd=self.cwd,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                status = offsets.returncode
                self.assertIn(status, (0, 1), offsets.stderr)
                hits = json_lines(run(['search', '--json', 'awkward.txt', pattern], self.cwd, status))
                rows = [list(map(int, line.split(b'\t'))) for line in offsets.stdout.splitlines()]
                self.assertEqual([[hit['entry'], hit['entryStart'], hit['entryEnd'], hit['matchOffset'],
                                   hit['matchLength']] for hit in hits], rows)
                for hit in hits:
                    record = self.expected[hit['entry']]
                    self.assertEqual(list(hit), ['listing', 'entry', 'entryStart', 'entryEnd', 'matchOffset',
                                                 'matchLength', 'name', 'line'])
                    self.assertEqual((hit['listing'], hit['name'], hit['line']),
                                     (record['listing'], record['name'], record['line']))
                    self.assertEqual(LISTING[hit['matchOffset']:hit['matchOffset'] + hit['matchLength']].lower(),
                                     pattern.lower())
                count = json_lines(run(['search', '--json', '--count', 'awkward.txt', pattern], self.cwd, status))
                self.assertEqual(count, [{'listing': 'awkward.txt', 'count': len(hits)}])

    def test_large_entries_and_entries_across_the_readers_window(self):
        # The fixture's lines over and over: entries of many kilobytes and more than the reader
        # holds at once, small ones that straddle where its reads end, a CR LF split between reads.
        descriptions = [(line, False) for line, starts_entry in LINES if not starts_entry]
        heads = [(line, True) for line, starts_entry in LINES if starts_entry]
        lines = []
        for head in heads[:3]:
            lines += [head] + descriptions * 2000
        lines += LINES * 1500 + [(b'\r', False)]
        data = b''.join(line for line, _ in lines)
        self.assertGreater(len(data), 2 * 262144)
        with open(os.path.join(self.cwd, 'large.txt'), 'wb') as out:
            out.write(data)
        expected = expected_records('large.txt', data, lines)
        self.assertGreater(max(len(record['text']) for record in expected), 262144)
        self.assertEqual(json_lines(run(['export', 'large.txt'], self.cwd)), expected)
        csv.field_size_limit(len(data) * 2)
        rows = list(csv.reader(io.StringIO(run(['export', '--format', 'csv', 'large.txt'], self.cwd).decode('utf-8'),
                                           newline=''), strict=True))
        self.assertEqual(rows[1:], [[str(record[field]) for field in rows[0]] for record in expected])
        numbers = [str(number) for number in range(0, len(expected), 7)] + [str(len(expected) - 1)]
        self.assertEqual(json_lines(run(['show', '--json', 'large.txt'] + numbers, self.cwd)),
                         [expected[int(number)] for number in numbers])

    def test_many_entries_come_out_in_order_whichever_part_of_the_listing_they_are_in(self):
        # Megabytes of the fixture's entries, so that the export goes through many parts of the
        # listing, each encoded apart from the others; then two listings in one call.
        lines = LINES[:-1] * 12000 + LINES
        data = b''.join(line for line, _ in lines)
        self.assertGreater(len(data), 4 << 20)
        with open(os.path.join(self.cwd, 'many.txt'), 'wb') as out:
            out.write(data)
        expected = expected_records('many.txt', data, lines)
        exported = run(['export', 'many.txt', 'awkward.txt'], self.cwd)
        self.assertEqual(json_lines(exported), expected + self.expected)
        # Each record is, byte for byte, what show --json writes for its entry alone.
        records = exported.split(b'\n')
        numbers = [str(number) for number in range(0, len(expected), 997)] + [str(len(expected) - 1)]
        shown = run(['show', '--json', 'many.txt'] + numbers, self.cwd).split(b'\n')[:-1]
        self.assertEqual(shown, [records[int(number)] for number in numbers])
        rows = list(csv.reader(io.StringIO(run(['export', '--format', 'csv', 'many.txt'], self.cwd).decode('utf-8'),
                                           newline=''), strict=True))
        self.assertEqual(rows[1:], [[str(record[field]) for field in rows[0]] for record in expected])

    def test_spreadsheet_safe_guards_only_cells_that_begin_with_a_formula_character(self):
        # Entries whose name, line and text begin with each of = + - @, one whose line begins with
        # a blank (its name still begins with =), one with = further in, and one larger than a
        # record written in one piece; in a listing whose own name begins with =.
        lines = [
            (b'=1+1.ZIP   adds up\r\n', True),
            (b'+PLUS.ARC  plus\r\n', True),
            (b'-DASH.LZH  dash\r\n', True),
            (b'@LIST.TXT  at\r\n', True),
            (b'  =HI.ZIP  blank first\r\n', True),
            (b'A=B.ZIP    formula character inside\r\n', True),
            (b'=BIG.ZIP   a large entry\r\n', True),
        ] + [(b'  =description line of the large entry, kept as it is\r\n', False)] * 4000
        data = b''.join(line for line, _ in lines)
        name = '=sheet.txt'
        with open(os.path.join(self.cwd, name), 'wb') as out:
            out.write(data)
        expected = expected_records(name, data, lines)
        csv.field_size_limit(len(data) * 2)
        guarded = lambda text: "'" + text if text[:1] in ('=', '+', '-', '@') else text
        cases = [
            (['export', '--format', 'csv', name], lambda text: text),
            (['export', '--format', 'csv', '--spreadsheet-safe', name], guarded),
            (['export', '--spreadsheet-safe', '--format=csv', name], guarded),
        ]
        for args, cell in cases:
            with self.subTest(args=args):
                rows = list(csv.reader(io.StringIO(run(args, self.cwd).decode('utf-8'), newline=''), strict=True))
                self.assertEqual(rows[0], ['listing', 'entry', 'entryStart', 'entryEnd', 'name', 'line', 'text'])
                wanted = [[cell(record[field]) if isinstance(record[field], str) else str(record[field])
                           for field in rows[0]] for record in expected]
                self.assertEqual(rows[1:], wanted)
        self.assertEqual(rows[1][:6], ["'=sheet.txt", '0', '0', '19', "'=1+1.ZIP", "'=1+1.ZIP   adds up"])
        self.assertEqual(rows[5][4:6], ["'=HI.ZIP", '  =HI.ZIP  blank first'])
        # JSON Lines has no such guard, and the option goes with CSV only.
        self.assertEqual(json_lines(run(['export', name], self.cwd)), expected)
        run(['export', '--spreadsheet-safe', name], self.cwd, expect=2)
        run(['export', '--format', 'jsonl', '--spreadsheet-safe', name], self.cwd, expect=2)

    def write_coloured(self, name='coloured.txt', data=COLOURED):
        with open(os.path.join(self.cwd, name), 'wb') as out:
            out.write(data)

    def test_coloured_listing_gives_its_fields_without_codes(self):
        self.write_coloured()
        expected = expected_records('coloured.txt', COLOURED, COLOURED_LINES)
        self.assertEqual(run(['index', 'coloured.txt'], self.cwd), b'coloured.txt: %d entries\n' % len(expected))
        self.assertEqual([record['name'] for record in expected],
                         ['README.TXT', 'FILENAME.ZIP', 'MOVED.ZIP', '\x1bNOTES.TXT', '@XFILE.ZIP', 'BL.TXT',
                          'HALF.ZIP', 'CUT.DAT', 'CRCODE.TXT', 'LAST.TXT'])
        self.assertEqual(json_lines(run(['export', 'coloured.txt'], self.cwd)), expected)
        rows = list(csv.reader(io.StringIO(run(['export', '--format', 'csv', 'coloured.txt'], self.cwd).decode('utf-8'),
                                           newline=''), strict=True))
        self.assertEqual(rows[1:], [[str(record[field]) for field in rows[0]] for record in expected])
        numbers = [str(number) for number in range(len(expected))]
        self.assertEqual(json_lines(run(['show', '--json', 'coloured.txt'] + numbers, self.cwd)), expected)
        for record in expected:
            end = record['entryEnd'] + (0 if record['entryEnd'] == len(COLOURED) else 1)
            shown = run(['show', 'coloured.txt', str(record['entry'])], self.cwd)
            self.assertEqual(shown, without_codes(COLOURED[record['entryStart']:end]))

    def test_raw_keeps_the_codes(self):
        self.write_coloured()
        expected = expected_records('coloured.txt', COLOURED, COLOURED_LINES, raw=True)
        self.assertEqual(json_lines(run(['export', '--raw', 'coloured.txt'], self.cwd)), expected)
        rows = list(csv.reader(io.StringIO(run(['export', '--raw', '--format=csv', 'coloured.txt'], self.cwd)
                                           .decode('utf-8'), newline=''), strict=True))
        self.assertEqual(rows[1:], [[str(record[field]) for field in rows[0]] for record in expected])
        numbers = [str(number) for number in range(len(expected))]
        self.assertEqual(json_lines(run(['show', '--json', '--raw', 'coloured.txt'] + numbers, self.cwd)), expected)
        for record in expected:
            end = record['entryEnd'] + (0 if record['entryEnd'] == len(COLOURED) else 1)
            shown = run(['show', '--raw', 'coloured.txt', str(record['entry'])], self.cwd)
            self.assertEqual(shown, COLOURED[record['entryStart']:end])

    def test_search_lines_leave_the_codes_out_and_match_the_bytes(self):
        self.write_coloured()
        plain = expected_records('coloured.txt', COLOURED, COLOURED_LINES)
        raw = expected_records('coloured.txt', COLOURED, COLOURED_LINES, raw=True)
        # A code inside a word splits it: "HALF.ZIP" is not found, though its entry shows it so.
        for text, entries in [('read', [0]), ('.zip', [1, 2, 4, 6]), ('HALF.ZIP', []),
                              ('\x1b[0m', [0, 2, 5, 6, 8, 9]), ('@X07', [1]), ('zip', [1, 2, 4, 6])]:
            with self.subTest(text=text):
                pattern = text.encode('latin-1')
                offsets = subprocess.run([ZVX, 'search', '--offsets', 'coloured.txt', pattern], cwd=self.cwd,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                self.assertEqual(offsets.returncode, 0 if entries else 1, offsets.stderr)
                found = [int(line.split(b'\t')[0]) for line in offsets.stdout.splitlines()]
                self.assertEqual(found, entries)
                status = 0 if entries else 1
                lines = run(['search', 'coloured.txt', pattern], self.cwd, status)
                self.assertEqual(lines.decode('cp437').split('\n')[:-1], [plain[entry]['line'] for entry in entries])
                raw_lines = run(['search', '--raw', 'coloured.txt', pattern], self.cwd, status)
                self.assertEqual(raw_lines.decode('cp437').split('\n')[:-1],
                                 [raw[entry]['line'] for entry in entries])
                hits = json_lines(run(['search', '--json', 'coloured.txt', pattern], self.cwd, status))
                self.assertEqual([(hit['name'], hit['line']) for hit in hits],
                                 [(plain[entry]['name'], plain[entry]['line']) for entry in entries])
                hits = json_lines(run(['search', '--json', '--raw', 'coloured.txt', pattern], self.cwd, status))
                self.assertEqual([(hit['name'], hit['line']) for hit in hits],
                                 [(raw[entry]['name'], raw[entry]['line']) for entry in entries])

    def test_coloured_entries_across_the_readers_window(self):
        # Entries far longer than the reader holds at once, and short ones that straddle where its
        # reads end, so that codes, names and CR LFs are cut between two reads.
        descriptions = [(line, False) for line, starts_entry in COLOURED_LINES if not starts_entry]
        heads = [(line, True) for line, starts_entry in COLOURED_LINES if starts_entry]
        lines = []
        for head in heads[:3]:
            lines += [head] + descriptions * 3000
        lines += COLOURED_LINES[:-1] * 3000 + COLOURED_LINES
        data = b''.join(line for line, _ in lines)
        self.assertGreater(len(data), 2 * 262144)
        self.write_coloured('large.txt', data)
        for raw in (False, True):
            with self.subTest(raw=raw):
                expected = expected_records('large.txt', data, lines, raw=raw)
                flags = ['--raw'] if raw else []
                self.assertEqual(json_lines(run(['export'] + flags + ['large.txt'], self.cwd)), expected)
                numbers = [str(number) for number in range(0, len(expected), 11)] + [str(len(expected) - 1)]
                self.assertEqual(json_lines(run(['show', '--json'] + flags + ['large.txt'] + numbers, self.cwd)),
                                 [expected[int(number)] for number in numbers])
                hits = json_lines(run(['search', '--json'] + flags + ['large.txt', 'e'], self.cwd))
                self.assertEqual([(hit['name'], hit['line']) for hit in hits],
                                 [(expected[hit['entry']]['name'], expected[hit['entry']]['line']) for hit in hits])

    def test_listing_path_is_given_as_utf8(self):
        name = b'odd "name", caf\xc3\xa9 \xff.txt'
        with open(os.path.join(self.cwd.encode(), name), 'wb') as out:
            out.write(LISTING)
        shown = 'odd "name", caf\u00e9 \ufffd.txt'
        records = json_lines(run(['export', name, 'awkward.txt'], self.cwd))
        self.assertEqual(records, expected_records(shown, LISTING) + self.expected)
        rows = list(csv.reader(io.StringIO(run(['export', '--format=csv', name], self.cwd).decode('utf-8'),
                                           newline=''), strict=True))
        self.assertEqual({row[0] for row in rows[1:]}, {shown})
        checked = json_lines(run(['check', '--json', name, 'awkward.txt'], self.cwd))
        self.assertEqual(checked, [{'listing': shown, 'state': 'Done'}, {'listing': 'awkward.txt', 'state': 'Done'}])


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    ZVX = os.path.abspath(sys.argv.pop(1))
    unittest.main()
