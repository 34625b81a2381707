#!/usr/bin/env python3
"""fylex where no display can be had: it says so on stderr, with how to run it, and exits 2, never
aborting; --help and --version need no display; the offscreen platform needs none either.

Usage: viewer_without_display_test.py FYLEX
"""
import os
import subprocess
import sys
import tempfile
import unittest

FYLEX = None
MESSAGE = 'fylex: cannot open a display (%s); run it on a desktop or under xvfb-run\n'


def unused_display():
    """An X display number no server listens on here."""
    for number in range(917, 1000):
        if not os.path.exists('/tmp/.X11-unix/X%d' % number) and not os.path.exists('/tmp/.X%d-lock' % number):
            return ':%d' % number
    raise unittest.SkipTest('every display number is taken')


def run(args, environment):
    env = {key: value for key, value in os.environ.items()
           if key not in ('DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM')}
    env.update(environment)
    # A hang guard only: every case here ends at once.
    return subprocess.run([FYLEX] + args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)


class WithoutDisplayTest(unittest.TestCase):
    def test_each_way_of_having_no_display_is_said_and_exits_2(self):
        with tempfile.TemporaryDirectory(prefix='fylex-nodisplay-') as folder:
            listing = os.path.join(folder, 'list.txt')
            with open(listing, 'wb') as out:
                out.write(b'README.TXT  about it\r\n')
            absent = unused_display()
            cases = [
                ('nothing set', [], {}, 'DISPLAY is not set'),
                ('a listing named', [listing], {}, 'DISPLAY is not set'),
                ('X chosen, no DISPLAY', [], {'QT_QPA_PLATFORM': 'xcb'}, 'DISPLAY is not set'),
                ('empty DISPLAY', [], {'DISPLAY': ''}, 'DISPLAY is not set'),
                ('a DISPLAY with no server', [], {'DISPLAY': absent}, None),
            ]
            for name, args, environment, reason in cases:
                with self.subTest(name):
                    result = run(args, environment)
                    self.assertEqual(result.returncode, 2, result.stderr)
                    err = result.stderr.decode()
                    if reason is not None:
                        self.assertEqual(err, MESSAGE % reason)
                    else:
                        self.assertTrue(err.startswith('fylex: cannot open a display ('), err)
                        self.assertTrue(err.endswith('); run it on a desktop or under xvfb-run\n'), err)
                        self.assertIn(absent, err)
                        self.assertEqual(err.count('\n'), 1, err)
                    self.assertEqual(result.stdout, b'')
                    # Nothing is written beside the listing.
                    self.assertEqual(os.listdir(folder), ['list.txt'])

    def test_help_and_version_need_no_display(self):
        for args, start in ((['--help'], b'Usage: fylex [--] [LISTING]'), (['--version'], b'fylex ')):
            with self.subTest(args[0]):
                result = run(args, {})
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(result.stdout.startswith(start), result.stdout)
                self.assertEqual(result.stderr, b'')

    def test_a_wrong_command_line_is_said_before_the_display_is_looked_for(self):
        result = run(['--bogus'], {})
        self.assertEqual(result.returncode, 2)
        self.assertIn("unknown option '--bogus'", result.stderr.decode())
        self.assertNotIn('display', result.stderr.decode())


if __name__ == '__main__':
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    FYLEX = os.path.abspath(sys.argv.pop(1))
    unittest.main()
