# The playback half of the recording-server fixture (recorder_fixture.py): the calendar searches and the
# playback streams. Test code, never shipped.
#
# Recordings: every channel 1..16 recorded RECORDING_START .. RECORDING_END (local time; with --recorded-around-now
# from yesterday's start to tomorrow's end instead) at 25 frames a second,
# the pictures cut from an H.264 file made by the ffmpeg CLI at start-up (2 s, a key frame at every second; with
# --gop N, N seconds with one key frame, play answers then starting at the key frame at or before their start;
# --size sets the pictures' size).
#
#   GET /playback/search.cgi?use=..&method=get_calendar|get_hour|get_first|get_last&type=255&channel=1,3[&cond]
#       a small XML document; a plain HTTP reply.
#   GET /playback/playback.cgi?...   answered, as the recorder does, with frames only (no HTTP head): each a
#       72-byte little-endian header and its payload, the last frame of an answer with the end-of-response mark:
#     method=preview            one frame per channel: the key frame stamped start_date/start_time
#     method=forward|backward   --play-seconds seconds from the start (backward: whole seconds going back, the
#                               frames of each second in order), stopping at end_date/end_time; paced at
#                               --pace times real time; with refresh=0 a play in the same direction (at
#                               another speed too) goes on where the connection's last answer stopped
#     method=fastforward|fastbackward   one key frame per second, five seconds
#     method=goppreview|gopforward|gopbackward   the second (GOP) of the condition, the next or the previous
#     method=clear              no reply; a streaming answer in progress ends with its next frame
#     keepalive=1               no reply
#   Past the recording's end an answer ends with an end-of-playback frame (type 6).
#   Unauthenticated requests get the Digest/Basic 401 challenge (an HTTP reply), as every CGI of the fixture.
#
# Scenarios (the login id's part before the first "."):
#   frames3    every play answer is 3 frames of the start second, with the recorder's own milliseconds 500,
#              520, 540 (the client stamps them anew)
#   frames27   every play answer is 27 frames of the start second
#   late       previews deliver the frame one second after the one asked for
#   badframe   every play answer is a header of type 9 and then the frames of frames3
#   gap        nothing is recorded from 00:10:00 to 00:15:00 of the first day (GAP): a play answer asked
#              inside it starts where the recording goes on in its direction (00:15:00, or 00:09:59 backward)
#
# Wire log lines (besides "request"): "<login> answer <method> frames=<n> first=<YYYYmmddHHMMSS.mmm>",
# "<login> keepalive", "<login> clear".
import os
import select
import struct
import subprocess
import sys
import shutil
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'hitron'))
from hitron_fixture import access_units  # noqa: E402

FPS = 25
CHANNELS = 16
HEADER = struct.Struct('<Iii8xIi8H8xiBB2xHBxII')
TYPE_VIDEO, TYPE_ENDED = 1, 6
CODEC_H264 = 1
WIDTH, HEIGHT = 160, 120
GOP = 1  # seconds from one key frame to the next
CLIP = 2  # seconds of pictures, repeated
RECORDING_START = (2024, 1, 31, 0, 0, 0)
RECORDING_END = (2024, 2, 1, 23, 59, 59)
ENDED = [(0, None, 0, 0, 0)]  # the one end-of-playback frame of an answer (it names no channel)
GAP = (600, 900)  # seconds after RECORDING_START not recorded in the "gap" scenario, end excluded

options = None
fx = None  # the fixture module: admit, send_reply, check_common, log
units = []
pictures_ready = threading.Event()


def local_seconds(fields):
    return int(time.mktime(tuple(fields) + (0, 0, -1)))


def log(login, event, details=''):
    fx.log(login, event, details)


def setup(opts, fixture):
    """Takes the fixture's options and module, and makes the pictures in the background (the other CGIs are
    served at once; playback answers wait for the pictures)."""
    global options, fx, WIDTH, HEIGHT, GOP, CLIP
    options, fx = opts, fixture
    WIDTH, HEIGHT = (int(n) for n in getattr(opts, 'size', '160x120').split('x'))
    GOP = max(1, getattr(opts, 'gop', 1))
    CLIP = max(2, GOP)
    if getattr(opts, 'recorded_around_now', False):
        # Recordings around the present (the demo plays back moments just seen live): yesterday to tomorrow.
        global RECORDING_START, RECORDING_END
        today = time.localtime()
        RECORDING_START = time.localtime(local_seconds((today.tm_year, today.tm_mon, today.tm_mday - 1, 0, 0, 0)))[:6]
        RECORDING_END = time.localtime(local_seconds((today.tm_year, today.tm_mon, today.tm_mday + 1, 23, 59, 59)))[:6]
    threading.Thread(target=make_pictures, daemon=True).start()


def make_pictures():
    global units
    folder = tempfile.mkdtemp(prefix='recorder-playback-')
    path = os.path.join(folder, 'gop25.h264')
    try:
        rate = ['-b:v', '4M'] if WIDTH * HEIGHT > 640 * 480 else []
        subprocess.run(['ffmpeg', '-nostdin', '-v', 'error', '-y', '-f', 'lavfi', '-i',
                        'testsrc2=size=%dx%d:rate=%d' % (WIDTH, HEIGHT, FPS), '-t', str(CLIP), '-c:v', 'libx264',
                        '-preset', 'ultrafast', '-bf', '0', '-g', str(FPS * GOP), '-sc_threshold', '0'] + rate +
                       ['-pix_fmt', 'yuv420p', '-f', 'h264', path], check=True)
        units = access_units(path)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        pictures_ready.set()


def frame_header(kind, channel, length, end, seconds, ms, key=0, sub=0):
    t = time.localtime(seconds)
    fields = (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec) if kind == TYPE_VIDEO else (0,) * 6
    return HEADER.pack(0, kind, channel, length, end, *fields, ms, sub, CODEC_H264 if kind == TYPE_VIDEO else 0, key, 0, FPS, 0, WIDTH, HEIGHT)


def picture(seconds, index):
    """The access unit shown at frame `index` of the second: a key frame at index 0 of every GOP-th second."""
    if len(units) >= CLIP * FPS:
        return units[(seconds % CLIP) * FPS + index][0]
    return units[index % len(units)][0]


def is_key(seconds, index):
    return index == 0 and seconds % GOP == 0


def stamp_text(seconds, ms):
    return time.strftime('%Y%m%d%H%M%S', time.localtime(seconds)) + '.%03d' % ms


def parse_time(req, date_name, time_name):
    date, clock = req.param(date_name), req.param(time_name)
    if not date or not clock or len(date) != 8 or len(clock) != 6 or not (date + clock).isdigit():
        return None
    return local_seconds((int(date[:4]), int(date[4:6]), int(date[6:]), int(clock[:2]), int(clock[2:4]),
                          int(clock[4:])))


def channels_of(req):
    out = []
    for part in (req.param('channel') or '').split(','):
        if part.isdigit() and 1 <= int(part) <= CHANNELS:
            out.append(int(part) - 1)
    return out


# ---- request checks

def check_playback(req, names):
    if req.method != 'GET' or req.body:
        return 'method'
    problem = fx.check_common(req, 'GET')
    if problem:
        return problem
    got = [n for n, _ in req.pairs]
    login = ['id', 'password'] if req.auth == 'query' else []
    if got[:len(login)] != login or ('id' in got[len(login):] or 'password' in got[len(login):]):
        return 'login-in-url' if not login else 'login-not-first'
    if names is not None and got[len(login):len(login) + len(names)] != names:
        return 'query-order=%s' % ','.join(got)
    return 'ok'


# ---- search

def calendar_document(req, method):
    start, end = local_seconds(RECORDING_START), local_seconds(RECORDING_END)
    channels = req.param('channel') or ''
    out = ['<?xml version="1.0" encoding="UTF-8"?><Search method="%s" channel="%s">' % (method, channels)]
    if method == 'get_calendar':
        day = start
        while day <= end:
            out.append('<Day>%s</Day>' % time.strftime('%Y%m%d', time.localtime(day)))
            day += 86400
    elif method == 'get_first':
        out.append('<Day>%s</Day>' % time.strftime('%Y%m%d', time.localtime(start)))
    elif method == 'get_last':
        out.append('<Day>%s</Day>' % time.strftime('%Y%m%d', time.localtime(end)))
    elif method == 'get_hour':
        out.append('<Hour>%s</Hour>' % ','.join(str(h) for h in range(24)))
    out.append('</Search>')
    return ''.join(out)


def serve_search(conn, req):
    if not fx.admit(conn, req, lambda r: check_playback(r, ['use', 'method', 'type', 'channel'])):
        return req.auth == 'none'
    method = req.param('method') or ''
    if method not in ('get_calendar', 'get_hour', 'get_first', 'get_last'):
        fx.send_reply(conn, '400 Bad Request', '<Result><Code>400</Code></Result>')
        return True
    fx.send_reply(conn, '200 OK', calendar_document(req, method))
    return True


# ---- playback

class Stream:
    """One playback connection: what it streams and where its GOP walk stands."""

    def __init__(self, conn, login):
        self.conn = conn
        self.login = login
        self.gop = None  # the second of the last GOP sent
        self.resume = None  # (method, second) where the last play answer stopped: refresh=0 goes on from there

    def clear_waiting(self):
        """True when a clear request waits in the connection (read without blocking)."""
        sock = self.conn.sock
        while True:
            ready = getattr(sock, 'pending', lambda: 0)() > 0 or select.select([sock], [], [], 0)[0]
            if not ready:
                break
            self.conn.fill()
        return b'method=clear' in self.conn.buffer

    def send_frames(self, method, frames, pace):
        """frames: (channel, seconds, index, ms, sub) in sending order; the last gets the end mark. With pace,
        the frames of one instant go together, 1/(25 pace) s apart. A waiting clear ends the answer early."""
        sent = 0
        first = None
        start = time.monotonic()
        for n, (channel, seconds, index, ms, sub) in enumerate(frames):
            if pace > 0 and n > 0:
                due = start + (n // max(1, self.per_instant)) / (FPS * pace)
                delay = due - time.monotonic()
                if delay > 0:
                    time.sleep(delay)
            last = n == len(frames) - 1 or (pace > 0 and self.clear_waiting())
            if seconds is None:
                self.conn.send(frame_header(TYPE_ENDED, channel, 0, 1 if last else 0, 0, 0))
            else:
                data = picture(seconds, index)
                self.conn.send(frame_header(TYPE_VIDEO, channel, len(data), 1 if last else 0, seconds, ms,
                                            1 if is_key(seconds, index) else 0, sub) + data)
                if first is None:
                    first = stamp_text(seconds, ms)
            sent += 1
            if last:
                break
        log(self.login, 'answer', '%s frames=%d first=%s' % (method, sent, first or '-'))

    def second_frames(self, channels, seconds, indexes, ms_of=lambda i: i * 1000 // FPS):
        return [(ch, seconds, i, ms_of(i), 0) for i in indexes for ch in channels]

    def answer(self, req):
        scenario = req.login.split('.', 1)[0] if req.login else ''
        method = req.param('method') or ''
        channels = channels_of(req)
        self.per_instant = max(1, len(channels))
        first, last = local_seconds(RECORDING_START), local_seconds(RECORDING_END)
        start = parse_time(req, 'start_date', 'start_time')
        end = parse_time(req, 'end_date', 'end_time')
        if method == 'preview':
            at = start if start is not None else first
            if scenario == 'late':
                at += 1
            frames = [(ch, at, 0, 0, 0) for ch in channels] if first <= at <= last else ENDED
            self.send_frames(method, frames or ENDED, 0)
            return
        if method.startswith('gop'):
            if method == 'goppreview' or self.gop is None:
                self.gop = start if start is not None else first
            else:
                self.gop += 1 if method == 'gopforward' else -1
            frames = self.second_frames(channels, self.gop, range(FPS)) if first <= self.gop <= last else []
            self.send_frames(method, frames or ENDED, 0)
            return
        if start is None or not channels:
            self.send_frames(method, ENDED, 0)
            return
        if scenario == 'badframe':
            self.conn.send(HEADER.pack(0, 9, 0, 0, 0, *(0,) * 8, 0, 0, 0, 0, 0, 0, 0))
            log(self.login, 'answer', '%s bad-type' % method)
        if scenario in ('frames3', 'badframe'):
            self.send_frames(method, self.second_frames(channels, start, range(3), lambda i: 500 + 20 * i), 0)
            return
        if scenario == 'frames27':
            frames = self.second_frames(channels, start, range(FPS)) + [(ch, start, FPS - 1, 999, s)
                                                                         for s in (1, 2) for ch in channels]
            self.send_frames(method, frames, options.pace)
            return
        fast = method.startswith('fast')
        backward = 'backward' in method
        step = -1 if backward else 1
        count = 5 if fast else options.play_seconds
        frames = []
        at = max(first, start) if not backward else min(last, start)
        if not backward and not fast:
            at -= (at - first) % GOP  # from the key frame at or before the start
        if req.param('refresh') == '0' and self.resume is not None and ('backward' in self.resume[0]) == backward:
            at = self.resume[1]  # a play in the same direction goes on where its last answer stopped
        for _ in range(count):
            if scenario == 'gap' and first + GAP[0] <= at < first + GAP[1]:
                at = first + GAP[1] if not backward else first + GAP[0] - 1
            if at < first or at > last or (end is not None and not backward and at > end):
                break
            frames += self.second_frames(channels, at, [0] if fast else range(FPS))
            at += step
        self.resume = (method, at)
        if at < first or at > last or not frames:
            frames += ENDED  # the recording ends here
        self.send_frames(method, frames, options.pace)


def serve_playback(conn, req):
    keepalive = req.param('keepalive') == '1'
    method = req.param('method') or ''
    names = ['keepalive'] if keepalive else ['use', 'type', 'method'] if method == 'clear' else None
    if not fx.admit(conn, req, lambda r: check_playback(r, names)):
        return req.auth == 'none'
    if keepalive:
        log(req.login, 'keepalive')
        return True
    if method == 'clear':
        log(req.login, 'clear')
        return True
    pictures_ready.wait(60)
    if not units:
        raise OSError('the fixture has no pictures (ffmpeg failed)')
    stream = getattr(conn, 'playback', None)
    if stream is None:
        stream = conn.playback = Stream(conn, req.login)
    stream.login = req.login
    stream.answer(req)
    return True


ROUTES = {
    '/playback/search.cgi': serve_search,
    '/playback/playback.cgi': serve_playback,
}
