#!/usr/bin/env python3
"""Makes the seeds of the XML parse fuzzer in the folder given: the two replies that cost far more than their size
(tools/hostile/hostile_xml.py), documents at the parse's bounds and one past each, and a settings file in the
Korean code page. The first byte of an input picks the repeat list (odd: the tags a, b and Item repeat): a seed
starts with a blank (none repeat), a tab (they repeat) or its declaration (none)."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'hostile'))
import hostile_xml  # noqa: E402

ELEMENTS = 500000   # kMaxXmlElements
ATTRIBUTES = 256    # kMaxXmlAttributes
DEPTH = 257         # kMaxXmlDepth


def attributes(n):
    return ('<r' + ''.join(' a%d="v"' % i for i in range(1, n + 1)) + '/>').encode()


def main(folder):
    os.makedirs(folder, exist_ok=True)
    seeds = {
        'key_path_amplification': b' ' + hostile_xml.key_path_amplification(),
        'many_attributes': b' ' + hostile_xml.many_attributes(),
        'attributes_at': b' ' + attributes(ATTRIBUTES),
        'attributes_past': b' ' + attributes(ATTRIBUTES + 1),
        'depth_at': b' ' + b'<a>' * DEPTH + b'</a>' * DEPTH,
        'depth_past': b' ' + b'<a>' * (DEPTH + 1) + b'</a>' * (DEPTH + 1),
        'elements_past': b' <r>' + b'<e/>' * ELEMENTS + b'</r>',
        'repeated': b'\t<r><Item k="1">x</Item><Item k="2"><a>y</a><a>z</a></Item><b/></r>',
        'settings_euc_kr': ('<?xml version="1.0" encoding="euc-kr"?>\r\n<Settings v="2"><Buyer><Name>'
                            .encode() + '똠방각하'.encode('cp949') +
                            b'</Name></Buyer><!-- c --><![CDATA[a<b]]><?pi x?></Settings>'),
        'result': b' <Result><Code>-3</Code><Comment>refused &amp; why</Comment></Result>',
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1])
