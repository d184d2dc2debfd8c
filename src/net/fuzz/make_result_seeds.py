#!/usr/bin/env python3
"""Makes the seeds of the parsed-reply fuzzer in the folder given: replies with and without a status line, result
codes in and past the range, and the two XML replies that cost far more than their size
(tools/hostile/hostile_xml.py), as a body with its length and as a whole text."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'hostile'))
import hostile_xml  # noqa: E402


def reply(status, body, length=True):
    head = b'HTTP/1.1 %d X\r\n' % status
    if length:
        head += b'Content-Length: %d\r\n' % len(body)
    return head + b'\r\n' + body


def main(folder):
    os.makedirs(folder, exist_ok=True)
    result = b'<?xml version="1.0" encoding="EUC-KR"?>\r\n<Result><Code>%s</Code><Comment>%s</Comment></Result>'
    seeds = {
        'code': reply(200, result % (b'-3 left', b'refused')),
        'code_past_int': reply(200, result % (b'2147483648', b'x')),
        'password_setup': reply(200, result % (b'401', b'Administrator Password Setup Required')),
        'no_length': reply(500, result % (b'7', b'x'), length=False),
        'no_status_line': result % (b'9', b'whole text'),
        'json': reply(200, b'{"Value":"57"}'),
    }
    for name, body in (('key_path_amplification', hostile_xml.key_path_amplification()),
                       ('many_attributes', hostile_xml.many_attributes())):
        seeds[name] = reply(500, body)
        seeds[name + '_whole'] = body
    for name, data in seeds.items():
        with open(os.path.join(folder, name), 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main(sys.argv[1])
