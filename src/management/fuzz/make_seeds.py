#!/usr/bin/env python3
"""Makes the seeds of the management reply fuzzer in the folder given: replies nested past the readers' depth
(JSON 1,001 levels, one past the tree reader's; XML 258, one past libxml2's) and at it, for each reader that reads
a tree, and the two XML replies that cost far more than their size (tools/hostile/hostile_xml.py). An input is
read by FuzzedDataProvider: texts from its front, the reader's choices from its back (the
last byte first), so a seed is a text followed by its choices in reverse."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..', 'tools', 'hostile'))
import hostile_xml  # noqa: E402

JSON_DEPTH = 1000  # CJsonSerializer::kMaxTreeDepth
XML_DEPTH = 257


def arrays(levels):
    return '[' * levels + ']' * levels


def elements(levels):
    return '<a>' * levels + '</a>' * levels


def choices(*values):
    """The choices as the provider takes them, the first from the very end."""
    return bytes(reversed(values))


def seeds(depth_json, depth_xml):
    j, x = depth_json, depth_xml
    return {
        # 0 a login refusal, 1 a database-information body (XML).
        'login_refusal': (('<User><Status>1</Status><Deep>%s</Deep></User>' % elements(x - 2)).encode() +
                          choices(0)),
        'database_list': (('<Result><DBInfo><Deep>%s</Deep></DBInfo></Result>' % elements(x - 3)).encode() +
                          choices(1)),
        # 2 a streamed list: a page (a text ended by a backslash and another byte) whose row holds a nested
        # member: not raw bytes, status 200, a page that is a text, Content-Length as long as the page, given.
        'streamed_page': (('[{"no":"1","deep":%s}]' % arrays(j - 2)).encode() + b'\\x' + choices(2, 1, 0, 0, 2, 1)),
        # 6 a camera list in JSON and in XML.
        'camera_list_json': (('{"CameraList":{"CameraListItem":[{"Key":"1","Deep":%s}]}}' % arrays(j - 4)).encode() +
                             choices(6, 1)),
        'camera_list_xml': (('<CameraListDocument><CameraList><CameraListItem><Deep>%s</Deep></CameraListItem>'
                             '</CameraList></CameraListDocument>' % elements(x - 4)).encode() + choices(6, 0)),
        # 8 a data reply through every reader: a list, and an object (entity, schema, value).
        'data_list': ('[{"no":"1","deep":%s}]' % arrays(j - 2)).encode() + choices(8),
        'data_object': ('{"Value":"1","no":"1","tables":[],"deep":%s}' % arrays(j - 1)).encode() + choices(8),
    }


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for suffix, (depth_json, depth_xml) in (('at', (JSON_DEPTH, XML_DEPTH)), ('past', (JSON_DEPTH + 1, XML_DEPTH + 1))):
        for name, data in seeds(depth_json, depth_xml).items():
            with open(os.path.join(folder, '%s_nested_%s' % (name, suffix)), 'wb') as f:
                f.write(data)
    # The XML replies that cost far more than their size, as a login refusal (0), a database list (1) and a camera
    # list (6, XML).
    for name, body in (('key_path_amplification', hostile_xml.key_path_amplification()),
                       ('many_attributes', hostile_xml.many_attributes())):
        for reader, picks in (('login_refusal', choices(0)), ('database_list', choices(1)),
                              ('camera_list_xml', choices(6, 0))):
            with open(os.path.join(folder, '%s_%s' % (reader, name)), 'wb') as f:
                f.write(body + picks)


if __name__ == '__main__':
    main(sys.argv[1])
