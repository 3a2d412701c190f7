#!/usr/bin/env python3
"""Print what a Windows shortcut (.lnk) starts: its target's path on the
first line, its working folder on the second (empty when it names none).

Usage: tests/package/shortcut.py FILE.lnk

It reads the Shell Link binary format itself, so that what the package
checks expect never comes from the tools that wrote the shortcut: the
header's flags say which parts follow; the target is the link information's
local base path and common path suffix, the working folder one of the
strings at the end."""

import struct
import sys

HEADER_SIZE = 0x4C
HAS_ID_LIST = 0x01
HAS_LINK_INFO = 0x02
IS_UNICODE = 0x80
# The strings that may follow, in the order they are stored, by flag.
STRINGS = ((0x04, 'name'), (0x08, 'relative path'), (0x10, 'working folder'),
           (0x20, 'arguments'), (0x40, 'icon location'))
# The link information holds a volume and a local base path.
VOLUME_AND_LOCAL_PATH = 0x01


def zero_ended(data, at):
    end = data.index(b'\0', at)
    return data[at:end].decode('cp1252')


def read(data):
    if len(data) < HEADER_SIZE or struct.unpack_from('<I', data, 0)[0] != HEADER_SIZE:
        raise ValueError('not a shortcut: no 76-byte header')
    flags = struct.unpack_from('<I', data, 20)[0]
    at = HEADER_SIZE
    if flags & HAS_ID_LIST:
        at += 2 + struct.unpack_from('<H', data, at)[0]
    target = ''
    if flags & HAS_LINK_INFO:
        size, _, info_flags, _, base, _, suffix = struct.unpack_from('<7I', data, at)
        if info_flags & VOLUME_AND_LOCAL_PATH:
            target = zero_ended(data, at + base) + zero_ended(data, at + suffix)
        at += size
    strings = {}
    for flag, name in STRINGS:
        if not flags & flag:
            continue
        count = struct.unpack_from('<H', data, at)[0]
        at += 2
        width = 2 if flags & IS_UNICODE else 1
        raw = data[at:at + count * width]
        # Some writers count the terminating zero as well.
        strings[name] = raw.decode('utf-16-le' if width == 2 else 'cp1252').rstrip('\0')
        at += count * width
    if not target:
        raise ValueError('the shortcut names no local target')
    return target, strings.get('working folder', '')


def main(argv):
    if len(argv) != 2:
        sys.stderr.write('usage: shortcut.py FILE.lnk\n')
        return 2
    with open(argv[1], 'rb') as f:
        target, folder = read(f.read())
    print(target)
    print(folder)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
