#!/usr/bin/env python3
"""Makes the seeds of the list reader fuzzer in the folder given: lists nested past the tree reader's depth (1,001
levels) and at it, whole and as a member of a row. The first byte of an input picks an event for the handler to
refuse (200 and above: none)."""

import os
import sys

DEPTH = 1000  # CJsonSerializer::kMaxTreeDepth


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for suffix, depth in (('at', DEPTH), ('past', DEPTH + 1)):
        texts = {
            'list': '[' * depth + ']' * depth,
            'row_member': '[{"no":"1","deep":%s}]' % ('[' * (depth - 2) + ']' * (depth - 2)),
        }
        for name, text in texts.items():
            with open(os.path.join(folder, '%s_nested_%s' % (name, suffix)), 'wb') as f:
                f.write(b'\xff' + text.encode())


if __name__ == '__main__':
    main(sys.argv[1])
