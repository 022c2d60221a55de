#!/usr/bin/env python3
"""list-skipped.py BUILD_DIR...: each test that CTest's last run in BUILD_DIR skipped, with the
reason the test gave (GoogleTest's GTEST_SKIP message, or an end-to-end script's "SKIP:" line).
Prints nothing when no test was skipped."""
import os
import re
import sys

BLOCK = re.compile(r'^\d+/\d+ Test: (.+)$')


def skipped(log):
    """(name, reason) for each skipped test in a LastTest.log."""
    name, lines = None, []
    for line in open(log, errors='replace'):
        line = line.rstrip('\n')
        m = BLOCK.match(line)
        if m:
            name, lines = m.group(1), []
            continue
        if name is None:
            continue
        if line.startswith('"%s" end time:' % name):
            reason = reason_of(lines)
            if reason is not None:
                yield name, reason
            name = None
            continue
        lines.append(line)


def reason_of(lines):
    for i, line in enumerate(lines):
        if line.startswith('SKIP: '):
            return line[len('SKIP: '):]
        if line.endswith(': Skipped') and i + 1 < len(lines):
            # GoogleTest: "file:line: Skipped", then the message, until the [  SKIPPED ] line.
            message = []
            for text in lines[i + 1:]:
                if text.startswith('[  SKIPPED ]'):
                    break
                message.append(text.strip())
            return ' '.join(m for m in message if m) or 'no reason given'
    if any(line.startswith('[  SKIPPED ]') for line in lines):
        return 'no reason given'
    if any('Skip regular expression found' in line or 'Skipped' == line.strip() for line in lines):
        return 'no reason given'
    return None


def main():
    found = []
    for build in sys.argv[1:]:
        log = os.path.join(build, 'Testing', 'Temporary', 'LastTest.log')
        if os.path.exists(log):
            found += [(build, n, r) for n, r in skipped(log)]
    if found:
        print('Skipped tests:')
        for build, name, reason in found:
            print('  %s (%s): %s' % (name, os.path.basename(build.rstrip('/')), reason))
    return 0


if __name__ == '__main__':
    sys.exit(main())
