#!/usr/bin/env python3
"""Makes the seeds of the whole-number and JSON tree fuzzers in the folder given (the whole-number target's when its
name says "whole_number"):
whole numbers as JSON numbers, reals and texts at and past the ranges, trees nested at the reader's depth and one
past it, and the two XML replies that cost far more than their size (tools/hostile/hostile_xml.py), which neither
reader takes. A whole-number input begins with its range: 16 bytes read from the end, then a choice (the last byte
first), so a seed ends with them."""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'hostile'))
import hostile_xml  # noqa: E402

DEPTH = 1000  # CJsonSerializer::kMaxTreeDepth


def number(text, int32_range=True):
    # FuzzedDataProvider takes integers from the end of the input: min, max, then the choice of the int32 range.
    return text.encode() + bytes([1 if int32_range else 0]) + struct.pack('<qq', 0, 0)


def main(folder, kind):
    os.makedirs(folder, exist_ok=True)
    hostile = {'key_path_amplification': hostile_xml.key_path_amplification(),
               'many_attributes': hostile_xml.many_attributes()}
    if kind == 'number':
        seeds = {name: number(text) for name, text in {
            'int': '12', 'negative': '-2147483648', 'past_int': '2147483648', 'text': '" 42 "', 'real': '100000.0',
            'exponent': '1e5', 'fraction': '0.5', 'huge_real': '1e300', 'text_real': '"100000.0"',
            'junk': '"200junk"', 'boolean': 'true', 'null': 'null', 'array': '[1]',
            'int64': '9223372036854775807', 'past_int64': '9223372036854775808',
        }.items()}
        seeds.update({name: data + bytes(17) for name, data in hostile.items()})
    else:
        seeds = {
            'at_depth': ('[' * DEPTH + ']' * DEPTH).encode(),
            'past_depth': ('[' * (DEPTH + 1) + ']' * (DEPTH + 1)).encode(),
            'rows': '[{"no":"1","name":"\\u00e9\\ud83d\\ude00","v":100000.0,"n":null,"b":[true,false]}]'.encode(),
            'object': b'{"a":{"b":{"c":[1,2.5,-3e2,"x"]}},"d":""}',
        }
        seeds.update(hostile)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1], 'number' if 'whole_number' in os.path.basename(sys.argv[1].rstrip('/')) else 'tree')
