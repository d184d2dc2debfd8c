#!/usr/bin/env python3
# Fake Hitron network video recorder for the playback device's tests. Standard library only; test code,
# never shipped.
#
#   hitron_fixture.py --port P --password PW --media FILE.h264 --log WIRE_LOG [--tz-offset SECONDS]
#                     [--port-file FILE]
#
# It speaks the recorder's TCP interface as the client must see it: little-endian packets of a 36-byte
# header and a payload, a 76-byte preamble (0xA53F0000, the login key, zeros) in front of the first packet
# of every connection. Quirks of the real recorder copied here:
#   - a playback control request is read as its 36-byte control block and then the channel entries its
#     count announces, whatever its header says (a preview announces 36 although entries follow);
#   - a timeline query is read as 60 bytes although its header announces 36.
# Any login id is taken with the fixture's password; its part before the first "." picks a scenario:
#   wrongkind   the login is answered with the device-information kind
#   longinfo    the device information announces 5000 bytes (and sends them)
#   nokeepalive keep-alives are answered by closing the connection
#   slowpayload the first playback start of the login sends one frame whose payload comes 3.5 s after its
#               header, and that payload holds a whole frame packet of its own (stamped 100000 s later)
#   hugestatus  the first playback start of the login is answered with a status packet of 2,621,435
#               channel entries (10 MiB) before its frames
# Playback connections take the scenario of the login whose key they carry.
# Connections other than the login's must carry the key of an earlier login in their preamble, or they
# are closed.
#
# Recordings (recorder clock; --tz-offset is the recorder time minus UTC, 32400 by default) are fixed:
#   channel 1  bits 0x01  2024-03-15 10:00:00 - 10:29:59     channel 1  bits 0x08  2024-03-03 (all day)
#   channel 2  bits 0x06  2024-03-15 10:20:00 - 10:44:59     channel 3  bits 0x20  2024-03-20 08:00 - 08:59:59
#   channel 4  bits 0x04  2024-03-15 23:30:00 - 23:59:59
# Disk 0 spans 2024-03-01 00:00:00 - 2024-03-15 10:44:59, disk 1 2024-03-15 23:30:00 - 2024-03-20 08:59:59.
#
# A playback start streams every access unit of the H.264 file once, for each channel of its list, as
# frames stamped from the start time on at 25 frames a second (channel index in the frame header, key
# frames flagged), sent without pacing after a playback status packet; pause holds the stream until
# resume; stop ends it.
# A preview sends the first key frame of each listed channel at the instant, then a status packet.
#
# Every packet is a line of WIRE_LOG: "<connection> <event> <details>", e.g.
#   3 preamble key=KEY-1
#   3 request kind=00003000 header=48 code=0000 time=1710496800 dir=0 speed=1/1 channels=00200000,00200002
#   3 timeline first=.. last=.. slot=60
#   3 frames 30 channel=0
#   3 closed
import argparse
import calendar
import socket
import struct
import sys
import threading
import time

MAGIC = 0xA53F0000
HEADER = struct.Struct('<IIIIBxxBIIII')
API_REQUEST_LOGIN = 0x00000001
API_RESPONSE_LOGIN = 0x80000001
API_REQUEST_DEVICE_INFO = 0x00000002
API_RESPONSE_DEVICE_INFO = 0x80000002
API_REQUEST_KEEPALIVE = 0x00000004
API_RESPONSE_KEEPALIVE = 0x80000004
API_REQUEST_DISK_INFO = 0x00004100
API_RESPONSE_DISK_INFO = 0x80004100
API_REQUEST_PLAYBACK_CONTROL = 0x00003000
API_RESPONSE_PLAYBACK_CONTROL = 0x80003000
API_RESPONSE_PB_FRAME = 0x80001001
API_REQUEST_TIMELINE = 0x00002000
PB_START, PB_PAUSE, PB_RESUME, PB_TIME, PB_DIR, PB_SPEED, PB_STEP, PB_PREVIEW, PB_STOP = (
    0x0000, 0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0100, 0x0200, 0x8000)
FPS = 25


def clock(text):
    return calendar.timegm(time.strptime(text, '%Y-%m-%d %H:%M:%S'))


RECORDINGS = [
    (1, 0x01, clock('2024-03-15 10:00:00'), clock('2024-03-15 10:29:59')),
    (1, 0x08, clock('2024-03-03 00:00:00'), clock('2024-03-03 23:59:59')),
    (2, 0x06, clock('2024-03-15 10:20:00'), clock('2024-03-15 10:44:59')),
    (3, 0x20, clock('2024-03-20 08:00:00'), clock('2024-03-20 08:59:59')),
    (4, 0x04, clock('2024-03-15 23:30:00'), clock('2024-03-15 23:59:59')),
]
DISKS = [(clock('2024-03-01 00:00:00'), clock('2024-03-15 10:44:59')),
         (clock('2024-03-15 23:30:00'), clock('2024-03-20 08:59:59'))]
CHANNELS = 4

options = None
log_lock = threading.Lock()
keys_lock = threading.Lock()
keys = {}  # key -> login id
first_starts = set()  # logins whose first playback start was served
connection_ids = iter(range(1, 1 << 30))


def log(conn, event, details=''):
    with log_lock:
        with open(options.log, 'a') as f:
            f.write('%s %s %s\n' % (conn, event, details))


def header(kind, length):
    return HEADER.pack(kind, length, 0, 4, 0, 0, 0, length, 0, 0)


def access_units(path):
    """The access units of an Annex B stream, each (bytes, key), one picture (one slice) each."""
    data = open(path, 'rb').read()
    starts = []
    i = 0
    while True:
        i = data.find(b'\x00\x00\x01', i)
        if i < 0:
            break
        starts.append(i - 1 if i > 0 and data[i - 1] == 0 else i)
        i += 3
    units, pending, key = [], b'', False
    for n, s in enumerate(starts):
        nal = data[s:starts[n + 1] if n + 1 < len(starts) else len(data)]
        if not nal.startswith(b'\x00\x00\x00\x01'):
            nal = b'\x00' + nal
        kind = nal[4] & 0x1F
        if kind == 9:
            continue
        pending += nal
        key = key or kind == 5
        if kind in (1, 5):
            units.append((pending, key))
            pending, key = b'', False
    return units


def slot_bits(channel, first, last):
    bits = 0
    for ch, b, start, end in RECORDINGS:
        if ch == channel and start <= last and end >= first:
            bits |= b
    return bits


class Connection:
    def __init__(self, sock):
        self.sock = sock
        self.id = next(connection_ids)
        self.send_lock = threading.Lock()
        self.stream = None
        self.paused = threading.Event()
        self.stopped = threading.Event()
        self.login = ''

    def recv(self, n):
        out = b''
        while len(out) < n:
            part = self.sock.recv(n - len(out))
            if not part:
                raise EOFError
            out += part
        return out

    def send(self, kind, payload=b'', announced=None):
        with self.send_lock:
            self.sock.sendall(header(kind, len(payload) if announced is None else announced) + payload)

    def scenario(self):
        return self.login.split('.', 1)[0]

    def run(self):
        try:
            self.serve()
        except (EOFError, OSError):
            pass
        finally:
            self.stopped.set()
            log(self.id, 'closed')
            try:
                self.sock.close()
            except OSError:
                pass

    def serve(self):
        magic, = struct.unpack('<I', self.recv(4))
        key = self.recv(40).split(b'\x00', 1)[0].decode('latin-1')
        self.recv(32)
        log(self.id, 'preamble', 'magic=%08X key=%s' % (magic, key or '-'))
        if magic != MAGIC:
            return
        first = True
        while True:
            kind, length = struct.unpack('<II', self.recv(36)[:8])
            if kind != API_REQUEST_LOGIN and first and key:
                with keys_lock:
                    if key not in keys:
                        log(self.id, 'refused', 'unknown key')
                        return
                    self.login = keys[key]
            first = False
            if kind == API_REQUEST_LOGIN:
                self.on_login(self.recv(length))
            elif kind == API_REQUEST_DEVICE_INFO:
                self.recv(length)
                log(self.id, 'request', 'kind=%08x header=%d' % (kind, length))
                if self.scenario() == 'longinfo':
                    self.send(API_RESPONSE_DEVICE_INFO, b'\x00' * 5000)
                else:
                    info = bytearray(300)
                    struct.pack_into('<i', info, 272, options.tz_offset)
                    self.send(API_RESPONSE_DEVICE_INFO, bytes(info))
            elif kind == API_REQUEST_KEEPALIVE:
                self.recv(length)
                log(self.id, 'request', 'kind=%08x header=%d' % (kind, length))
                if self.scenario() == 'nokeepalive':
                    return
                self.send(API_RESPONSE_KEEPALIVE)
            elif kind == API_REQUEST_DISK_INFO:
                self.recv(length)
                log(self.id, 'request', 'kind=%08x header=%d' % (kind, length))
                table = bytearray(24 + 168 * len(DISKS))
                struct.pack_into('<H', table, 2, len(DISKS))
                for i, (start, end) in enumerate(DISKS):
                    struct.pack_into('<ii', table, 184 + 168 * i, start, end)
                self.send(API_RESPONSE_DISK_INFO, bytes(table))
            elif kind == API_REQUEST_PLAYBACK_CONTROL:
                self.on_control(length)
            elif kind == API_REQUEST_TIMELINE:
                self.on_timeline(length, self.recv(60))
            else:
                log(self.id, 'unknown', 'kind=%08x header=%d' % (kind, length))
                return

    def on_login(self, block):
        self.login = block[4:36].split(b'\x00', 1)[0].decode('latin-1')
        password = block[36:68].split(b'\x00', 1)[0].decode('latin-1')
        log(self.id, 'login', 'id=%s block=%d ok=%d' % (self.login, len(block), password == options.password))
        if password != options.password:
            self.send(API_RESPONSE_LOGIN | 0x100)
            return
        if self.scenario() == 'wrongkind':
            self.send(API_RESPONSE_DEVICE_INFO, b'NOKEY\x00')
            return
        key = 'KEY-%d' % self.id
        with keys_lock:
            keys[key] = self.login
        self.send(API_RESPONSE_LOGIN, key.encode() + b'\x00')

    def on_control(self, announced):
        block = self.recv(36)
        code, when = struct.unpack_from('<II', block, 4)
        direction, den, num = block[28], block[29], block[30]
        count, = struct.unpack_from('<I', block, 32)
        entries = []
        if code in (PB_START, PB_PREVIEW):
            entries = list(struct.unpack('<%dI' % count, self.recv(4 * count)))
        log(self.id, 'request', 'kind=%08x header=%d code=%04x time=%d dir=%d speed=%d/%d channels=%s' % (
            API_REQUEST_PLAYBACK_CONTROL, announced, code, when, direction, num, den,
            ','.join('%08x' % e for e in entries) or '-'))
        channels = [e & ~0x00200000 for e in entries]
        if code == PB_START:
            with keys_lock:
                first_start = self.login not in first_starts
                first_starts.add(self.login)
            if first_start and self.scenario() == 'slowpayload':
                self.slow_payload(channels[0] if channels else 0, when)
                return
            if first_start and self.scenario() == 'hugestatus':
                total = 2621435
                payload = struct.pack('<III', 1, 0, when) + bytes([0, direction, den, num]) + struct.pack('<I', total)
                self.send(API_RESPONSE_PLAYBACK_CONTROL, payload + b'\x00' * (4 * total))
                log(self.id, 'status', 'entries=%d' % total)
            self.status(0, when, direction, den, num)
            self.start_stream(channels, when)
        elif code == PB_PREVIEW:
            for ch in channels:
                self.frame(ch, when, 0, UNITS[0][0], True)
            log(self.id, 'preview', 'channels=%s' % ','.join(str(c) for c in channels))
            self.status(4, when, 0, 0, 0)
        elif code == PB_PAUSE:
            self.paused.set()
        elif code == PB_RESUME:
            self.paused.clear()
        elif code == PB_STOP:
            self.stopped.set()

    def status(self, state, when, direction, den, num):
        payload = struct.pack('<III', 1, state, when) + bytes([0, direction, den, num])
        payload += struct.pack('<I', CHANNELS) + b''.join(struct.pack('<I', 0x100 + i) for i in range(CHANNELS))
        self.send(API_RESPONSE_PLAYBACK_CONTROL, payload)

    def slow_payload(self, channel, when):
        # The inner packet is what a reader that lost step would take for the next frame.
        inner_head = bytearray(124)
        struct.pack_into('<II', inner_head, 4, when + 100000, 0)
        struct.pack_into('<I', inner_head, 28, channel)
        struct.pack_into('<III', inner_head, 40, 64, 64, 1)
        inner_head[52] = 1
        inner_head[53] = FPS
        data = UNITS[0][0]
        struct.pack_into('<I', inner_head, 104, len(data))
        payload = header(API_RESPONSE_PB_FRAME, 124 + len(data)) + bytes(inner_head) + data
        with self.send_lock:
            self.sock.sendall(header(API_RESPONSE_PB_FRAME, len(payload)))
        log(self.id, 'slowpayload', 'header bytes=%d' % len(payload))
        time.sleep(3.5)
        log(self.id, 'slowpayload', 'payload sent')
        with self.send_lock:
            self.sock.sendall(payload)

    def frame(self, channel, seconds, micros, data, key):
        head = bytearray(124)
        struct.pack_into('<II', head, 4, seconds, micros)
        struct.pack_into('<I', head, 28, channel)
        struct.pack_into('<III', head, 40, 64, 64, 1)
        head[52] = 1 if key else 0
        head[53] = FPS
        struct.pack_into('<I', head, 104, len(data))
        self.send(API_RESPONSE_PB_FRAME, bytes(head) + data)

    def start_stream(self, channels, when):
        self.stopped.set()
        if self.stream:
            self.stream.join()
        self.stopped.clear()
        self.paused.clear()

        def run():
            try:
                for n, (data, key) in enumerate(UNITS):
                    while self.paused.is_set() and not self.stopped.is_set():
                        time.sleep(0.01)
                    if self.stopped.is_set():
                        return
                    for ch in channels:
                        self.frame(ch, when + n // FPS, (n % FPS) * (1000000 // FPS), data, key)
                for ch in channels:
                    log(self.id, 'frames', '%d channel=%d' % (len(UNITS), ch))
            except OSError:
                pass

        self.stream = threading.Thread(target=run, daemon=True)
        self.stream.start()

    def on_timeline(self, announced, query):
        slot, first, last = struct.unpack_from('<III', query, 8)
        log(self.id, 'timeline', 'header=%d first=%d last=%d slot=%d' % (announced, first, last, slot))
        slots = (last - first + 1) // slot if slot else 0
        table = bytearray(56 + 2 * slots * CHANNELS)
        struct.pack_into('<II', table, 24, slots, CHANNELS)
        for i in range(CHANNELS):
            for j in range(slots):
                start = first + j * slot
                struct.pack_into('<h', table, 56 + 2 * (i * slots + j), slot_bits(i + 1, start, start + slot - 1))
        self.send(API_REQUEST_TIMELINE | 0x80000000, bytes(table))


def main():
    global options, UNITS
    parser = argparse.ArgumentParser()
    parser.add_argument('--port', type=int, required=True)
    parser.add_argument('--password', required=True)
    parser.add_argument('--media', required=True)
    parser.add_argument('--log', required=True)
    parser.add_argument('--tz-offset', type=int, default=32400)
    parser.add_argument('--port-file')
    options = parser.parse_args()
    UNITS = access_units(options.media)
    if not UNITS:
        sys.exit('no access units in %s' % options.media)
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(('127.0.0.1', options.port))
    server.listen(16)
    if options.port_file:
        with open(options.port_file, 'w') as f:
            f.write(str(server.getsockname()[1]))
    while True:
        sock, _ = server.accept()
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=Connection(sock).run, daemon=True).start()


if __name__ == '__main__':
    main()
