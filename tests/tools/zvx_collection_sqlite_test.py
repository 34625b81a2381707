#!/usr/bin/env python3
"""Runs the shell commands of the README's "Searching a collection" section as they are written, on a
copy of the samples, then checks the SQLite database they built: a LIKE '%word%' query over the
entries' text counts, listing by listing, what `zvx search --count` counts, and FTS5's word match finds
a subset of those entries.

Usage: zvx_collection_sqlite_test.py ZVX SOURCE_DIR
"""
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile

SECTION = '## Searching a collection'
# Words with hits in every sample, inside longer words, in upper and lower case, and none at all.
WORDS = ['modem', 'ZIP', 'disk', 'the', 'bbs', 'version', 'Kermit', '1.0', 'qqqzzz']


def section_commands(readme):
    start = readme.index(SECTION + '\n')
    end = readme.find('\n## ', start + len(SECTION))
    text = readme[start:end if end >= 0 else len(readme)]
    blocks = re.findall(r'```sh\n(.*?)```', text, flags=re.S)
    if len(blocks) < 2:
        raise SystemExit('the section holds %d sh blocks, not the two expected' % len(blocks))
    return '\n'.join(blocks)


def fail(message):
    print('FAIL: ' + message)
    sys.exit(1)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    zvx = os.path.abspath(sys.argv[1])
    source = os.path.abspath(sys.argv[2])
    if shutil.which('sqlite3') is None:
        fail('sqlite3 is not installed (scripts/install-deps.sh installs it)')
    with open(os.path.join(source, 'README.md'), encoding='utf-8') as readme:
        commands = section_commands(readme.read())

    with tempfile.TemporaryDirectory(prefix='fylex-collection-') as top:
        shutil.copytree(os.path.join(source, 'samples'), os.path.join(top, 'samples'))
        env = dict(os.environ, PATH=os.path.dirname(zvx) + os.pathsep + os.environ.get('PATH', ''))
        # As a reader would paste them: in one shell, stopping at the first command that fails.
        run = subprocess.run(['bash', '-e', '-o', 'pipefail', '-c', commands], cwd=top, env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        print(run.stdout, end='')
        if run.returncode != 0:
            fail('the README commands ended with status %d:\n%s' % (run.returncode, run.stderr))
        if 'modem' not in run.stdout.lower():
            fail('the README queries printed no entry mentioning "modem"')

        collection = os.path.join(top, 'collection')
        listings = sorted(name for name in os.listdir(collection) if name.endswith(('.txt', '.bbs')))
        database = sqlite3.connect(os.path.join(collection, 'entries.db'))
        total = database.execute('SELECT count(*) FROM entries').fetchone()[0]
        exported = sum(1 for _ in open(os.path.join(collection, 'entries.jsonl'), encoding='utf-8'))
        if total != exported or total == 0:
            fail('%d rows in SQLite for %d exported entries' % (total, exported))

        for word in WORDS:
            like = dict(database.execute(
                "SELECT listing, count(*) FROM entries WHERE text LIKE '%' || ? || '%' GROUP BY listing", (word,)))
            search = subprocess.run([zvx, 'search', '--count'] + listings + [word], cwd=collection,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            if search.returncode not in (0, 1):
                fail('zvx search --count %s: status %d, %s' % (word, search.returncode, search.stderr))
            counted = {}
            for line in search.stdout.splitlines():
                listing, count = line.rsplit(':', 1)
                counted[listing] = int(count)
            expected = {listing: like.get(listing, 0) for listing in listings}
            if counted != expected:
                fail('"%s": zvx search --count gives %s, LIKE gives %s' % (word, counted, expected))
            print('"%s": %s' % (word, counted))

        # FTS5 finds whole words: each of its hits is one of LIKE's, and "ZMODEM" alone is no "modem".
        matched = set(database.execute("SELECT rowid FROM entries WHERE text MATCH 'modem'"))
        liked = set(database.execute("SELECT rowid FROM entries WHERE text LIKE '%modem%'"))
        inside_only = set(database.execute(
            "SELECT rowid FROM entries WHERE text LIKE '%zmodem%'"
            " AND rowid NOT IN (SELECT rowid FROM entries WHERE text MATCH 'modem')"))
        if not matched or not matched <= liked:
            fail('MATCH modem found %d entries, not a non-empty part of LIKE\'s %d' % (len(matched), len(liked)))
        if not inside_only or inside_only & matched:
            fail('no entry holds "ZMODEM" without the word "modem", or MATCH found one')
        print('MATCH modem: %d entries, LIKE %%modem%%: %d' % (len(matched), len(liked)))
    print('PASS')


if __name__ == '__main__':
    main()
