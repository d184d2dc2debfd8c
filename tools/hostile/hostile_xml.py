"""XML replies that cost far more than their size where a reader keeps what it reads in the wrong shape or the
XML library does quadratic work (the same texts as tools/testsupport/HostileXml.h): for the fixtures' hostile
modes and the fuzz targets' seeds."""


def key_path_amplification():
    """224 KB: 250 elements with names of 222 letters nested in one another, and in the innermost 28,000 empty
    elements: kept each under its whole path, 28,000 copies of a 56 KB path (1.5 GB)."""
    names = [chr(ord('a') + level % 26) * 222 for level in range(250)]
    return (''.join('<%s>' % n for n in names) + '<b/>' * 28000 +
            ''.join('</%s>' % n for n in reversed(names))).encode()


def many_attributes():
    """490 KB: one element with 50,000 attributes, whose duplicate check costs the XML library their square."""
    return ('<Result' + ''.join(' a%d=""' % n for n in range(1, 50001)) + '/>').encode()
