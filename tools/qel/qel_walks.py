# The demo's walks, as the analytics-server fixture streams and stores them: a person (class 1) walking left to
# right through region 1 of a channel, the snapshot taken when the walk raises its event, and the rows an analytics
# server keeps of it in its day tables. Standard library only; test code, never part of a deliverable.
#
# Each walk k (0, 1, 2 ...) is fixed by its number: its channel (the k-th of the session's channels, in turn), its
# track id (k + 1), its colours (upper and lower, in turn from COLOURS), and now and then a face (every
# `face_every`-th walk) or a car with a plate passing the gate (walks on a channel of `plate_channels`).
import base64
import json
import struct
import time
import zlib

FRAME_W, FRAME_H = 640, 360
# The person's box when the walk raises its event, and how far it walks to the right over the walk's records.
BOX_LEFT, BOX_TOP, BOX_W, BOX_H = 120, 100, 80, 180
WALK_SPAN = 300
CONFIDENCE = 90
PERSON, FACE, PLATE, CAR = 1, 2, 21, 22
# (upper colour id, lower colour id) of the walks in turn: ids of the demo's colour catalogue (ColorDef.xml).
COLOURS = [(8, 1), (4, 3), (2, 1), (6, 8), (7, 10)]
# The colour catalogue's colours (id: red, green, blue), for the snapshot.
RGB = {1: (20, 20, 20), 2: (235, 235, 235), 3: (128, 128, 128), 4: (200, 30, 30), 5: (240, 140, 20),
       6: (230, 210, 40), 7: (40, 160, 60), 8: (40, 70, 200), 9: (130, 50, 160), 10: (110, 70, 40)}
# The test cameras' picture: colour bars (white, yellow, cyan, green, magenta, red, blue).
BARS = [(191, 191, 191), (191, 191, 0), (0, 191, 191), (0, 191, 0), (191, 0, 191), (191, 0, 0), (0, 0, 191)]
THUMB_W, THUMB_H = 160, 90
# The base day tables a walk's rows go to (made per day as the server does, from the base tables' layout).
DAY_TABLES = ['TBL_QelThumbnail', 'TBL_QelMeta', 'TBL_QelMetaObject', 'TBL_QelMetaObjectEvent', 'TBL_QelMetaColor',
              'TBL_QelMetaAdditional', 'TBL_QelEventActionHistory']


def box_at(i, frames):
    """The person's box (left, top, width, height) in record i of a walk of `frames` records."""
    return BOX_LEFT + (WALK_SPAN * i) // max(1, frames - 1), BOX_TOP, BOX_W, BOX_H


def png(width, height, pixel):
    """A PNG picture (RGB, 8 bits) whose pixel (x, y) is pixel(x, y)."""
    rows = b''.join(b'\x00' + b''.join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))


_snapshots = {}


def snapshot(colours):
    """The walk's snapshot (PNG): the camera's picture with the person in its colours where it raised the event."""
    if colours not in _snapshots:
        scale_x, scale_y = THUMB_W / FRAME_W, THUMB_H / FRAME_H
        left, top = int(BOX_LEFT * scale_x), int(BOX_TOP * scale_y)
        right, bottom = int((BOX_LEFT + BOX_W) * scale_x), int((BOX_TOP + BOX_H) * scale_y)
        middle = (top + bottom) // 2
        upper, lower = RGB.get(colours[0], RGB[3]), RGB.get(colours[1], RGB[3])

        def pixel(x, y):
            if left <= x < right and top <= y < bottom:
                return upper if y < middle else lower
            return BARS[x * len(BARS) // THUMB_W]

        _snapshots[colours] = png(THUMB_W, THUMB_H, pixel)
    return _snapshots[colours]


# The walkers' faces, person 0, 1 and 2 in turn: a face drawn as the operator's picture of that person would show it
# (background, face, hair, eyes and mouth; its centre, half width and half height; where the hair ends, from the top
# of the face).
FACE_W, FACE_H = 120, 160
FACES = [
    dict(bg=(40, 70, 140), skin=(235, 200, 170), hair=(30, 25, 20), eyes=(0, 0, 0), mouth=(170, 40, 40),
         cx=60, cy=88, rx=38, ry=50, hairline=18),
    dict(bg=(225, 225, 205), skin=(150, 100, 70), hair=(200, 160, 60), eyes=(20, 60, 20), mouth=(90, 30, 30),
         cx=60, cy=80, rx=46, ry=44, hairline=16),
    dict(bg=(200, 120, 60), skin=(200, 190, 200), hair=(20, 20, 40), eyes=(30, 30, 90), mouth=(200, 80, 90),
         cx=60, cy=100, rx=40, ry=54, hairline=28),
]


def face_pixel(person):
    """The colour of pixel (x, y) of the person's face picture."""
    f = FACES[person % len(FACES)]
    cx, cy, rx, ry = f['cx'], f['cy'], f['rx'], f['ry']

    def pixel(x, y):
        dx, dy = (x - cx) / rx, (y - cy) / ry
        if dx * dx + dy * dy > 1:
            hx, hy = (x - cx) / (rx + 6), (y - cy + 4) / (ry + 8)
            return f['hair'] if y < cy and hx * hx + hy * hy <= 1 else f['bg']
        if y < cy - ry + f['hairline']:
            return f['hair']
        eye_y = cy - ry * 0.15
        for eye_x in (cx - rx * 0.4, cx + rx * 0.4):
            if (x - eye_x) ** 2 / 36 + (y - eye_y) ** 2 / 16 <= 1:
                return f['eyes']
        if abs(y - (cy + ry * 0.5)) <= 3 and abs(x - cx) <= rx * 0.35:
            return f['mouth']
        return f['skin']

    return pixel


def face_picture(person):
    """The person's face picture (PNG)."""
    return png(FACE_W, FACE_H, face_pixel(person))


_features = {}


def face_feature(person):
    """The feature (128 floats in Base64) the face library finds in the person's face picture, as the stand-in library
    (tools/fakeinsightface) computes it: the mean luma of the picture's 8 x 8 cells, then their mean red less blue,
    each channel less its mean over the cells, the whole scaled to length 1."""
    person %= len(FACES)
    if person not in _features:
        pixel, cells = face_pixel(person), 8
        luma, warmth = [], []
        for cy in range(cells):
            for cx in range(cells):
                x0, x1 = cx * FACE_W // cells, (cx + 1) * FACE_W // cells
                y0, y1 = cy * FACE_H // cells, (cy + 1) * FACE_H // cells
                y_sum = w_sum = 0.0
                for y in range(y0, y1):
                    for x in range(x0, x1):
                        r, g, b = pixel(x, y)
                        y_sum += 0.299 * r + 0.587 * g + 0.114 * b
                        w_sum += r - b
                count = 255.0 * (x1 - x0) * (y1 - y0)
                luma.append(y_sum / count)
                warmth.append(w_sum / count)
        values = []
        for channel in (luma, warmth):
            mean = sum(channel) / len(channel)
            values.extend(v - mean for v in channel)
        length = sum(v * v for v in values) ** 0.5
        _features[person] = base64.b64encode(struct.pack('<128f', *(v / length for v in values))).decode()
    return _features[person]


class Walk:
    def __init__(self, number, settings, when):
        channels = settings.get('channels') or [1]
        self.number = number
        self.channel = int(channels[number % len(channels)])
        self.when = when
        self.track = number + 1
        self.colours = tuple(COLOURS[number % len(COLOURS)])
        # The analytics device of the channel and its camera: [QelDeviceID, DeviceID] (the demo's are the channel's).
        device = (settings.get('devices') or {}).get(str(self.channel), [self.channel, self.channel])
        self.device, self.camera = int(device[0]), int(device[1])
        self.region = self.device
        face_every = int(settings.get('face_every', 0))
        self.face = face_every > 0 and number % face_every == face_every - 1
        self.plate = self.channel in [int(c) for c in settings.get('plate_channels', [])]

    def image(self):
        return snapshot(self.colours)

    def statements(self):
        """The SQL an analytics server writes for the walk: its snapshot, its event, the person as object, object
        event and colour rows, a face or a plate now and then, and the action record waiting for the operator."""
        local = time.localtime(self.when)
        day, detected = time.strftime('%Y%m%d', local), time.strftime('%Y-%m-%d %H:%M:%S', local)
        sync = (int(self.when * 1000) % 1000) * 10000
        left, top, width, height = box_at(0, 2)
        right, bottom = left + width, top + height
        upper, lower = self.colours
        data = base64.b64encode(self.image()).decode()
        d = {'day': day, 'detected': detected, 'sync': sync, 'device': self.device, 'camera': self.camera,
             'region': self.region, 'track': self.track, 'upper': upper, 'lower': lower, 'conf': CONFIDENCE,
             'l': left, 't': top, 'r': right, 'b': bottom, 'w': FRAME_W, 'h': FRAME_H, 'size': len(self.image()),
             'data': data, 'person': PERSON}
        sql = [
            "INSERT INTO TBL_QelThumbnail_%(day)s (DateTimeDetected, Size, Data) VALUES ('%(detected)s', %(size)d, "
            "'%(data)s');" % d,
            "SET @thumbnail = LAST_INSERT_ID();",
            "INSERT INTO TBL_QelMeta_%(day)s (QelDeviceID, QelIntelligentEventID, QelThumbnailID, DateTimeDetected, "
            "SyncPoint, DetectionTrigger, BaseWidth, BaseHeight, ClassList, ClassListEvent, IsAlarm) VALUES "
            "(%(device)d, 1, @thumbnail, '%(detected)s', %(sync)d, 1, %(w)d, %(h)d, '%(person)d', '%(person)d', 1);"
            % d,
            "SET @meta = LAST_INSERT_ID();",
            "INSERT INTO TBL_QelMetaObject_%(day)s (QelMetaID, DateTimeDetected, DetectionTrigger, ObjectCount, Rects, "
            "ClassID, Top1Info, ColorID) VALUES (@meta, '%(detected)s', 1, 1, '%(l)d|%(t)d|%(r)d|%(b)d', %(person)d, "
            "'%(track)d|%(person)d|%(conf)d|%(upper)d|%(lower)d|%(track)d|0', %(upper)d);" % d,
            "INSERT INTO TBL_QelMetaObjectEvent_%(day)s (QelMetaID, QelThumbnailID, DateTimeDetected, QelDeviceID, "
            "DeviceID, ClassID, Confidence, BoundingBox) VALUES (@meta, @thumbnail, '%(detected)s', %(device)d, "
            "%(camera)d, %(person)d, %(conf)d, '%(l)d,%(t)d,%(r)d,%(b)d,%(w)d,%(h)d');" % d,
            "INSERT INTO TBL_QelMetaColor_%(day)s (QelMetaID, QelThumbnailID, QelDeviceID, DateTimeDetected, ClassID, "
            "Confidence, ColorID1, ColorID2, BoundingBox) VALUES (@meta, @thumbnail, %(device)d, '%(detected)s', "
            "%(person)d, %(conf)d, %(upper)d, %(lower)d, '%(l)d|%(t)d|%(r)d|%(b)d|%(w)d|%(h)d');" % d,
        ]
        if self.face:
            # The walker's face, under the head of the box.
            f = dict(d, feature=face_feature(self.number % 3), fl=left + 25, ft=top + 5, fr=left + 55, fb=top + 40)
            sql.append(
                "INSERT INTO TBL_QelMetaAdditional_%(day)s (QelMetaID, QelThumbnailID, QelDeviceID, DateTimeDetected, "
                "AdditionalType, AdditionalString, AdditionalInteger, AdditionalDetail1) VALUES (@meta, @thumbnail, "
                "%(device)d, '%(detected)s', 1, '%(feature)s', 0, 'BBOX=%(fl)d|%(ft)d|%(fr)d|%(fb)d|%(w)d|%(h)d,"
                "CONFIDENCE=0.93');" % f)
        if self.plate:
            # A car passing the gate meanwhile, its plate read (recognised: 1), the car as the plate's object.
            p = dict(d, plate='ZEM%03d' % (self.number % 1000), car=CAR, cl=360, ct=160, cr=600, cb=330, pl=450, pt=280,
                     pr=520, pb=305)
            sql.append(
                "INSERT INTO TBL_QelMetaAdditional_%(day)s (QelMetaID, QelThumbnailID, QelDeviceID, DateTimeDetected, "
                "AdditionalType, AdditionalString, AdditionalInteger, AdditionalDetail1, AdditionalDetail2) VALUES "
                "(@meta, @thumbnail, %(device)d, '%(detected)s', 2, '%(plate)s', 1, "
                "'BBOX=%(pl)d|%(pt)d|%(pr)d|%(pb)d|%(w)d|%(h)d', 'OBJINF=%(car)d|%(cl)d|%(ct)d|%(cr)d|%(cb)d|90|1');"
                % p)
        sql.append(
            "INSERT INTO TBL_QelEventActionHistory_%(day)s (QelMetaID, QelDeviceID, ClassID, QelIntelligentEventID, "
            "DateTimeDetected, DeviceID, SyncPoint, QelROIID, QelThumbnailID, IsAlarm, IsProcessed) VALUES (@meta, "
            "%(device)d, %(person)d, 1, '%(detected)s', %(camera)d, %(sync)d, %(region)d, @thumbnail, 1, 0);" % d)
        return day, sql

    def record(self, i, frames):
        """Record i of the walk as the metadata stream sends it: the first raises the event ("N") and carries the
        snapshot after the record (the image trailer), the others carry the track on in the region ("E")."""
        now = self.when if i == 0 else time.time()
        local = time.localtime(now)
        stamp = time.strftime('%Y%m%d%H%M%S', local) + '%03d_0' % (int(now * 1000) % 1000)
        left, top, width, height = box_at(i, frames)
        record = {'T': 'a', 'w': FRAME_W, 'h': FRAME_H, 'C': self.channel, 'S': stamp,
                  'DO': [{'tid': self.track, 'o': [PERSON], 'c': [CONFIDENCE / 100.0], 'oR': [1],
                          'b': {'l': left, 't': top, 'w': width, 'h': height}}],
                  'N' if i == 0 else 'E': [{'o': PERSON, 't': self.track, 'e': [1]}]}
        body = json.dumps(record, separators=(',', ':')).encode()
        if i == 0:
            image = base64.b64encode(self.image())
            body = body[:-1] + b',"i":"' + image + b'","t_size":%d}' % len(image)
        return body


def day_tables(day):
    """The SQL that makes a day's tables the first time the server writes to that day."""
    return ['CREATE TABLE IF NOT EXISTS %s_%s LIKE %s;' % (base, day, base) for base in DAY_TABLES]


if __name__ == '__main__':
    # qel_walks.py faces FOLDER: the walkers' face pictures (face-0.png, face-1.png, face-2.png), the pictures an
    # operator searches the stored faces with, and beside each the feature stored with that face (face-N.txt).
    import os
    import sys
    if len(sys.argv) != 3 or sys.argv[1] != 'faces':
        sys.exit('usage: qel_walks.py faces FOLDER')
    os.makedirs(sys.argv[2], exist_ok=True)
    for person in range(len(FACES)):
        name = os.path.join(sys.argv[2], 'face-%d' % person)
        with open(name + '.png', 'wb') as out:
            out.write(face_picture(person))
        with open(name + '.txt', 'w') as out:
            out.write(face_feature(person))
