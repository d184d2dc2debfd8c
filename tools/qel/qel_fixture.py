#!/usr/bin/env python3
# Analytics-server fixture for the tests: the own analytics server's HTTP configuration API, its status
# stream, the control port of model uploads and restarts, the file-analysis and water-level requests, and an
# AI camera taking JSON PUTs. Standard library only; test code, never part of a deliverable.
#
#   qel_fixture.py --control-port PORT [--cert PEM --key PEM] [--log WIRE_LOG] [--meta-sql-command COMMAND]
#
# The control port speaks plain HTTP with JSON:
#   POST   /session             body: the session's settings (below); answer {"id", "web", "control", "camera",
#                                "ogq"}
#   GET    /session/<id>/log    every request the session's listeners took, in order: {"records": [...]}
#   POST   /session/<id>/close  closes the session's listeners
#   GET    /health              "ok"
# A session has listeners of its own on fresh ports (or on "web_port" when given), so that tests running
# side by side never see each other's requests. Every request is also appended to WIRE_LOG as one JSON line.
#
# Session settings (all optional):
#   auth        "none" | "basic" | "digest" | "query"   how the web listener checks logins (default "digest")
#   tls         true: the web listener speaks TLS with --cert/--key
#   algorithm   "MD5" | "SHA-256"                        the Digest challenges' algorithm (default "MD5")
#   users       [[id, password], ...]                    accepted logins (default [["qeladmin", "qel-pass"]])
#   web_port    a fixed port for the web listener (a killed fixture comes back on the same one)
#   information "xml" | "empty" | "text"                  the system-information reply
#   result_code {path: code}   200 replies carrying "<Result><Code>code</Code>" for that path
#   http_status {path: status} replies with that HTTP status
#   status      {"kind": "stream" | "need_sync" | "unauthorized", "parts": n, "interval_ms": ms,
#                "after": "hold" | "close", "garbage": bool}   a polling request gets one message in a plain reply
#   manager     {"code": n or text, "bad_mark": bool, "big_reply": bool}   the control port's reply
#   capability  "full" | "bare";  analysis_start "pid" | "code404" | "none"
#   waterlevel  {"status": n}
#   meta        {"parts": [text, ...], "repeat": n, "interval_ms": ms, "status": n, "after": "hold" | "close"}
#               POST /stream/meta.cgi (own and XunAI servers): the reply head, then one "--1234567890" part
#               per text, each with its Content-Length (and a CR LF after the body with "crlf": true), the
#               list sent `repeat` times; "status" other than 200 answers with that status instead. A part given as
#               {"status": n, "text": t} is sent with the status line "HTTP/1.1 n Error" in place of the boundary
#               line (a server that reports an error inside the stream). A connection served
#               and then held stays silent until the client goes ("hold"), or is closed ("close").
#               With "live": {"channels": [n, ...], "first_s": s, "every_s": s, "frames": n, "interval_ms": ms}
#               (the demo) the stream goes on until the client goes: `first_s` after the connection and then every
#               `every_s`, a person (class 1) walks through region 1 of the next channel in turn, `frames` records
#               stamped with the local time now: the first raises the event ("N") and carries the walk's snapshot
#               (a PNG, in the image trailer), the others carry it on ("E"). See qel_walks.py.
#               With --meta-sql-command, each walk's rows go into the day tables of the database that SQL client
#               opens, as an analytics server stores them (the day's tables are made from the base tables first):
#               the snapshot (TBL_QelThumbnail), the event (TBL_QelMeta), the person as object, object event and
#               colour rows (TBL_QelMetaObject, TBL_QelMetaObjectEvent, TBL_QelMetaColor), now and then a face or a
#               plate (TBL_QelMetaAdditional), and the action record waiting for the operator
#               (TBL_QelEventActionHistory, unprocessed). More "live" settings for the rows:
#                 "history_s": s       the walks of the last s seconds (every `every_s`) are stored when the
#                                      session opens, as if the server had run that long
#                 "devices": {"channel": [QelDeviceID, DeviceID]}   a channel's analytics device and camera
#                                      (by default both the channel's number, as in the demo)
#                 "face_every": n      every n-th walk also stores the walker's face
#                 "plate_channels": [n, ...]   walks on these channels also store a car's plate read meanwhile
#   ogq         {"frames": [[kind, text], ...], "interval_ms": ms, "after": "hold" | "close"}
#               the "ogq" listener (plain TCP, or TLS with "tls"): on each connection, the frames as
#               16-byte big-endian headers (0, kind, body length, 0) and bodies, without any request
#   Every connection a meta or ogq listener takes is logged as {"listener": ..., "event": "connect"}.
#
# Framing the client's requests carry, tolerated here: the body announced 4 bytes longer and followed by
# "\r\n\r\n", "Connection: Keep-Alive" on one-request connections, "User-Agent: OVIX".
import argparse
import base64
import hashlib
import http.server
import json
import os
import re
import secrets
import socket
import socketserver
import ssl
import shlex
import struct
import subprocess
import sys
import threading
import time
import urllib.parse

import qel_walks

REALM = 'zem qel'
BOUNDARY = b'--1234567890'
FRAME_MARK = 0x87654321
MAX_HEAD = 65536
MAX_BODY = 64 * 1024 * 1024

wire_log_lock = threading.Lock()
WIRE_LOG = None
TLS_CONTEXT = None
META_SQL_COMMAND = None


def wire_log(record):
    if not WIRE_LOG:
        return
    with wire_log_lock:
        with open(WIRE_LOG, 'a') as f:
            f.write(json.dumps(record) + '\n')


class Closed(Exception):
    pass


class Reader:
    """Buffered reads from a socket (plain or TLS)."""

    def __init__(self, conn):
        self.conn = conn
        self.buf = b''

    def fill(self):
        data = self.conn.recv(65536)
        if not data:
            raise Closed()
        self.buf += data

    def head(self):
        while b'\r\n\r\n' not in self.buf:
            if len(self.buf) > MAX_HEAD:
                raise Closed()
            self.fill()
        end = self.buf.index(b'\r\n\r\n') + 4
        head, self.buf = self.buf[:end], self.buf[end:]
        return head

    def exact(self, n):
        while len(self.buf) < n:
            self.fill()
        data, self.buf = self.buf[:n], self.buf[n:]
        return data

    def stream(self, n, sink, piece=65536):
        """Hands n bytes to sink in pieces, never holding more than one piece."""
        left = n
        if self.buf:
            take = self.buf[:left]
            self.buf = self.buf[len(take):]
            sink(take)
            left -= len(take)
        while left > 0:
            data = self.conn.recv(min(piece, left))
            if not data:
                raise Closed()
            sink(data)
            left -= len(data)


def parse_head(head):
    lines = head.decode('latin-1').split('\r\n')
    parts = lines[0].split(' ')
    if len(parts) != 3:
        raise Closed()
    headers = []
    for line in lines[1:]:
        if not line:
            continue
        name, _, value = line.partition(':')
        headers.append([name.strip(), value.strip()])
    return parts[0], parts[1], parts[2], headers


def header(headers, name):
    for k, v in headers:
        if k.lower() == name.lower():
            return v
    return None


def reply(conn, status, reason, body=b'', extra=b'', content_type=b'text/xml'):
    if isinstance(body, str):
        body = body.encode()
    head = b'HTTP/1.1 %d %s\r\n' % (status, reason.encode())
    if body or content_type:
        head += b'Content-Type: ' + content_type + b'\r\n'
    head += extra + b'Content-Length: %d\r\n\r\n' % len(body)
    conn.sendall(head + body)


def result_xml(code, comment):
    return '<?xml version="1.0" encoding="euc-kr"?>\r\n<Result>\r\n\t<Code>%d</Code>\r\n\t<Comment>%s</Comment>\r\n' \
           '</Result>\r\n' % (code, comment)


def status_xml(index):
    return ('<StatusStream>\r\n\t<StartDate>2024-05-06</StartDate>\r\n\t<StartTime>07:08:09</StartTime>\r\n'
            '\t<CurrentDate>2024-05-06</CurrentDate>\r\n\t<CurrentTime>07:08:%02d</CurrentTime>\r\n'
            '\t<Status>\r\n\t\t<TotalStatus>\r\n\t\t\t<Version>2.1.0</Version>\r\n\t\t\t<CPU>%d</CPU>\r\n'
            '\t\t\t<GPUCount>1</GPUCount>\r\n\t\t\t<GPUItem>\r\n\t\t\t\t<ID>1</ID>\r\n'
            '\t\t\t\t<ModelName>Test GPU</ModelName>\r\n\t\t\t\t<UsagePercent>%d</UsagePercent>\r\n'
            '\t\t\t</GPUItem>\r\n\t\t</TotalStatus>\r\n\t\t<ChannelStatus>\r\n\t\t\t<ChannelStatusItem>\r\n'
            '\t\t\t\t<Channel>1</Channel>\r\n\t\t\t\t<StreamConnection>1</StreamConnection>\r\n'
            '\t\t\t</ChannelStatusItem>\r\n\t\t</ChannelStatus>\r\n\t</Status>\r\n</StatusStream>\r\n'
            % (index % 60, 10 + index, 20 + index))


# The walks' rows, as an analytics server keeps them in its database: SQL written to the SQL client that
# --meta-sql-command names. The walks a session stores at its start (its "history_s") are written through a client of
# their own, so that they are stored when the session's answer goes out; the live walks' statements go to one client
# started at the first of them (started again should it have ended), ended with the fixture.
META_SQL = None
META_SQL_LOCK = threading.Lock()
META_DAYS = set()


def walk_sql(walks):
    """The statements of the walks, with each new day's tables made first, as one transaction."""
    sql = ['START TRANSACTION;']
    for walk in walks:
        day, statements = walk.statements()
        if day not in META_DAYS:
            META_DAYS.add(day)
            sql.extend(qel_walks.day_tables(day))
        sql.extend(statements)
    sql.append('COMMIT;')
    return ('\n'.join(sql) + '\n').encode()


def store_walks(walks, wait=False):
    global META_SQL
    if not META_SQL_COMMAND or not walks:
        return
    with META_SQL_LOCK:
        text = walk_sql(walks)
        try:
            if wait:
                done = subprocess.run(META_SQL_COMMAND, input=text, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.PIPE, timeout=120)
                if done.returncode != 0:
                    print('qel fixture: the walks were not stored: %s' % done.stderr.decode(errors='replace'),
                          flush=True)
                return
            if META_SQL is None or META_SQL.poll() is not None:
                META_SQL = subprocess.Popen(META_SQL_COMMAND, stdin=subprocess.PIPE)
            META_SQL.stdin.write(text)
            META_SQL.stdin.flush()
        except (OSError, subprocess.SubprocessError) as error:
            print('qel fixture: the walk of channel %d was not stored: %s' % (walks[-1].channel, error), flush=True)


class Session:
    def __init__(self, sid, settings):
        self.id = sid
        self.settings = settings
        self.auth = settings.get('auth', 'digest')
        self.algorithm = settings.get('algorithm', 'MD5')
        self.users = {u: p for u, p in settings.get('users', [['qeladmin', 'qel-pass']])}
        self.records = []
        self.lock = threading.Lock()
        self.nonces = {}
        self.servers = []
        self.closing = threading.Event()
        self.walks = 0  # walks streamed or stored so far (the next one's number)

    # ---- records
    def record(self, rec):
        rec['session'] = self.id
        rec['time'] = time.time()
        with self.lock:
            self.records.append(rec)
        wire_log(rec)

    # ---- authentication
    def challenge_value(self):
        nonce = secrets.token_hex(16)
        with self.lock:
            self.nonces[nonce] = 0
        return 'Digest realm="%s", nonce="%s", qop="auth", algorithm=%s' % (REALM, nonce, self.algorithm)

    def hash(self, text):
        h = hashlib.sha256 if self.algorithm.upper().startswith('SHA-256') else hashlib.md5
        return h(text.encode('utf-8')).hexdigest()

    def check_digest(self, method, target, value):
        if not value or not value.startswith('Digest '):
            return None
        params = dict((k, v1 or v2) for k, v1, v2 in
                      re.findall(r'(\w+)\s*=\s*(?:"((?:[^"\\]|\\.)*)"|([^,\s]+))', value[7:]))
        user = params.get('username')
        nonce = params.get('nonce', '')
        with self.lock:
            if nonce not in self.nonces:
                return None
            nc = int(params.get('nc', '0'), 16)
            if nc <= self.nonces[nonce]:
                return None
            self.nonces[nonce] = nc
        if user not in self.users or params.get('uri') != target or params.get('realm') != REALM:
            return None
        ha1 = self.hash('%s:%s:%s' % (user, REALM, self.users[user]))
        ha2 = self.hash('%s:%s' % (method, target))
        if params.get('qop'):
            expect = self.hash('%s:%s:%s:%s:%s:%s' % (ha1, nonce, params.get('nc'), params.get('cnonce'),
                                                   params.get('qop'), ha2))
        else:
            expect = self.hash('%s:%s:%s' % (ha1, nonce, ha2))
        return user if params.get('response') == expect else None

    def check_basic(self, value):
        if not value or not value.startswith('Basic '):
            return None
        try:
            user, _, password = base64.b64decode(value[6:]).decode('utf-8').partition(':')
        except Exception:
            return None
        return user if self.users.get(user) == password else None

    def check_query(self, target):
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(target).query, keep_blank_values=True)
        user = query.get('id', [None])[0]
        password = query.get('password', [None])[0]
        return user if user in self.users and self.users[user] == password else None

    def authenticate(self, conn, method, target, headers, rec):
        """The accepted user (or "" for an open request); None after a 401 was sent."""
        path = urllib.parse.urlsplit(target).path
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(target).query)
        if self.auth == 'none':
            return ''
        # The administrator is created before any login exists.
        if path == '/system/admin.cgi' and query.get('method') == ['add']:
            return ''
        # The water-level request carries its login in the query whatever the server's mode.
        if path == '/api/waterlevel.cgi' or self.auth == 'query':
            user = self.check_query(target)
            if user is None:
                rec['auth'] = 'denied'
                reply(conn, 401, 'Unauthorized', result_xml(401, 'Unauthorized'))
            return user
        if self.auth == 'basic':
            user = self.check_basic(header(headers, 'Authorization'))
            if user is None:
                rec['auth'] = 'challenge'
                reply(conn, 401, 'Unauthorized', result_xml(401, 'Unauthorized'),
                      b'WWW-Authenticate: Basic realm="%s"\r\n' % REALM.encode())
            return user
        user = self.check_digest(method, target, header(headers, 'Authorization'))
        if user is None:
            rec['auth'] = 'challenge'
            reply(conn, 401, 'Unauthorized', result_xml(401, 'Unauthorized'),
                  b'WWW-Authenticate: ' + self.challenge_value().encode() + b'\r\n')
        return user

    # ---- the web listener
    def serve_web(self, conn):
        reader = Reader(conn)
        while not self.closing.is_set():
            head = reader.head()
            method, target, version, headers = parse_head(head)
            length = header(headers, 'Content-Length')
            length = int(length) if length is not None else 0
            if length < 0 or length > MAX_BODY:
                raise Closed()
            body = reader.exact(length)
            rec = {'listener': 'web', 'method': method, 'target': target, 'version': version,
                   'headers': headers, 'body': base64.b64encode(body).decode(), 'auth': 'ok'}
            user = self.authenticate(conn, method, target, headers, rec)
            rec['user'] = user
            self.record(rec)
            if user is None:
                continue
            if not self.answer_web(conn, method, target, body):
                return

    def answer_web(self, conn, method, target, body):
        """Answers one request; False when the connection is to end."""
        s = self.settings
        parts = urllib.parse.urlsplit(target)
        path = parts.path
        query = urllib.parse.parse_qs(parts.query, keep_blank_values=True)
        if path in s.get('http_status', {}):
            code = int(s['http_status'][path])
            reply(conn, code, 'Error', result_xml(code, 'Error'))
            return True
        if path in s.get('result_code', {}):
            code = int(s['result_code'][path])
            reply(conn, 200, 'OK', result_xml(code, 'Scripted failure'))
            return True
        if path == '/system/information.cgi':
            kind = s.get('information', 'xml')
            if kind == 'empty':
                reply(conn, 200, 'OK', b'', content_type=b'')
            elif kind == 'text':
                reply(conn, 200, 'OK', b'this is no xml', content_type=b'text/plain')
            else:
                reply(conn, 200, 'OK', '<?xml version="1.0" encoding="euc-kr"?>\r\n<System>\r\n\t<Information>\r\n'
                      '\t\t<Version>2.1.0</Version>\r\n\t\t<Model>QEL-TEST</Model>\r\n'
                      '\t\t<SerialNumber>SN-0001</SerialNumber>\r\n\t</Information>\r\n</System>\r\n')
            return True
        if path == '/stream/status.cgi':
            return self.stream_status(conn, body)
        if path == '/stream/meta.cgi':
            return self.stream_meta(conn)
        if path == '/file/analysis_capability.cgi':
            if s.get('capability', 'full') == 'bare':
                xml = '<File><AnalysisCapability><Available>1</Available></AnalysisCapability></File>'
            else:
                xml = ('<File><AnalysisCapability><Available>1</Available><FTPPort>2121</FTPPort>'
                       '<ConcurrentAnalysisCount>4</ConcurrentAnalysisCount></AnalysisCapability></File>')
            reply(conn, 200, 'OK', xml)
            return True
        if path == '/file/analysis_start.cgi':
            kind = s.get('analysis_start', 'pid')
            if kind == 'code404':
                reply(conn, 200, 'OK', result_xml(404, 'Not Found'))
            elif kind == 'none':
                reply(conn, 200, 'OK', '<File></File>')
            else:
                reply(conn, 200, 'OK', '<File><AnalysisStart><PID>4321</PID></AnalysisStart></File>')
            return True
        if path == '/file/analysis_status.cgi':
            pid = query.get('pid', ['0'])[0]
            source = '' if s.get('status_source') == 'empty' else '/data/in.mp4'
            reply(conn, 200, 'OK', '<File><AnalysisStatus><PID>%s</PID><Progress>55</Progress><ExitCode>3</ExitCode>'
                  '<SourcePath>%s</SourcePath></AnalysisStatus></File>' % (pid, source))
            return True
        if path == '/api/waterlevel.cgi':
            return self.water_level(conn, body)
        reply(conn, 200, 'OK', result_xml(200, 'OK'))
        return True

    def stream_status(self, conn, body):
        st = self.settings.get('status', {})
        kind = st.get('kind', 'stream')
        form = urllib.parse.parse_qs(body.decode('latin-1').strip())
        if kind == 'need_sync':
            reply(conn, 401, 'Unauthorized', result_xml(401, 'Administrator Password Setup Required'))
            return False
        if kind == 'unauthorized':
            reply(conn, 401, 'Unauthorized', result_xml(401, 'Unauthorized'))
            return False
        if form.get('polling') == ['1']:
            # One status message in a plain reply.
            reply(conn, 200, 'OK', status_xml(0))
            return True
        conn.sendall(b'HTTP/1.1 200 OK\r\n\r\n')
        count = int(st.get('parts', 3))
        interval = int(st.get('interval_ms', 20)) / 1000.0
        for i in range(count):
            if self.closing.wait(interval):
                return False
            xml = b'this is not xml' if st.get('garbage') else status_xml(i).encode()
            conn.sendall(BOUNDARY + b'\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n\r\n' % len(xml) + xml)
        if st.get('after', 'hold') == 'close':
            return False
        # Held open without parts until the client goes or the session ends.
        self.hold(conn)
        return False

    def hold(self, conn):
        """Keeps the connection open without data until the client goes or the session ends."""
        conn.settimeout(0.2)
        while not self.closing.is_set():
            try:
                if not conn.recv(4096):
                    break
            except (socket.timeout, TimeoutError):
                continue
            except OSError:
                break

    def hold_or_close(self, conn, after):
        """Keeps a served connection silent until the client goes or the session ends."""
        if after != 'close':
            self.hold(conn)
        return False

    def stream_meta(self, conn):
        st = self.settings.get('meta', {})
        self.record({'listener': 'web', 'event': 'connect'})
        status = int(st.get('status', 200))
        if status != 200:
            reply(conn, status, 'Error', result_xml(status, 'Error'))
            return False
        conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=1234567890\r\n\r\n')
        if st.get('live'):
            return self.stream_live_meta(conn, st['live'])
        interval = int(st.get('interval_ms', 0)) / 1000.0
        tail = b'\r\n' if st.get('crlf') else b''
        for _ in range(int(st.get('repeat', 1))):
            for part in st.get('parts', []):
                if interval and self.closing.wait(interval):
                    return False
                # A part given as {"status": n, "text": ...} comes with a status line instead of the boundary.
                first = BOUNDARY
                if isinstance(part, dict):
                    first = b'HTTP/1.1 %d Error' % int(part.get('status', 500))
                    part = part.get('text', '')
                body = part.encode()
                conn.sendall(first + b'\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n'
                             % len(body) + body + tail)
        return self.hold_or_close(conn, st.get('after', 'hold'))

    def next_walk(self, live, when):
        with self.lock:
            number = self.walks
            self.walks += 1
        return qel_walks.Walk(number, live, when)

    def store_history(self):
        """The walks of the last `history_s` seconds, every `every_s`, as if the server had run that long."""
        live = self.settings.get('meta', {}).get('live')
        if not live or float(live.get('history_s', 0)) <= 0:
            return
        every = float(live.get('every_s', 20))
        count = int(float(live['history_s']) // every)
        now = time.time()
        store_walks([self.next_walk(live, now - (count - j) * every) for j in range(count)], wait=True)

    def stream_live_meta(self, conn, live):
        frames = int(live.get('frames', 30))
        interval = int(live.get('interval_ms', 100)) / 1000.0
        wait = float(live.get('first_s', 1))
        try:
            while not self.closing.wait(wait):
                walk = self.next_walk(live, time.time())
                store_walks([walk])
                for i in range(frames):
                    body = walk.record(i, frames)
                    conn.sendall(BOUNDARY + b'\r\nContent-Type: application/json\r\nContent-Length: %d\r\n\r\n'
                                 % len(body) + body + b'\r\n')
                    if self.closing.wait(interval):
                        return False
                wait = float(live.get('every_s', 20))
        except OSError:
            pass
        return False

    def serve_ogq(self, conn):
        st = self.settings.get('ogq', {})
        self.record({'listener': 'ogq', 'event': 'connect'})
        interval = int(st.get('interval_ms', 10)) / 1000.0
        for kind, text in st.get('frames', []):
            if self.closing.wait(interval):
                return
            body = text.encode()
            conn.sendall(struct.pack('>IIII', 0, int(kind), len(body), 0) + body)
        self.hold_or_close(conn, st.get('after', 'hold'))

    def water_level(self, conn, body):
        st = self.settings.get('waterlevel', {})
        status = int(st.get('status', 200))
        if status != 200:
            reply(conn, status, 'Error', result_xml(status, 'Error'))
            return False
        if len(body) < 16:
            reply(conn, 400, 'Bad Request', result_xml(400, 'Short body'))
            return False
        kind, length, v1, v2 = struct.unpack_from('<IIii', body, 0)
        data = body[16:16 + length]
        region = None
        if kind == 3:
            size, = struct.unpack_from('<I', body, 16 + length)
            region = struct.unpack_from('<8i', body, 20 + length)
            if size != 32:
                region = None
        # A mask the test can foresee: every input byte inverted; the values moved by 1 and 2; the level the
        # mean of the region values.
        mask = bytes(b ^ 0xFF for b in data)
        out = struct.pack('<Iiii', 0, len(mask), v1 + 1, v2 + 2) + mask
        if region is not None:
            out += struct.pack('<d', sum(region) / 8.0)
        conn.sendall(b'HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: %d\r\n\r\n'
                     % len(out) + out)
        return False

    # ---- the control port (ManagerAPI frames)
    def serve_control(self, conn):
        reader = Reader(conn)
        mark, length = struct.unpack('<II', reader.exact(8))
        xml = reader.exact(length).decode('latin-1') if length <= 65536 else ''
        rec = {'listener': 'control', 'mark': mark, 'xml': xml}
        command = re.search(r'<Command>(.*?)</Command>', xml)
        action = re.search(r'<Action>(.*?)</Action>', xml)
        rec['command'] = command.group(1) if command else ''
        rec['action'] = action.group(1) if action else ''
        if mark == FRAME_MARK and rec['command'] == 'dnn_data' and rec['action'] == 'upload':
            size = re.search(r'<Size>(-?\d+)</Size>', xml)
            size = int(size.group(1)) if size else 0
            digest = hashlib.sha256()
            received = [0]

            def sink(data):
                digest.update(data)
                received[0] += len(data)

            if size > 0:
                reader.stream(size, sink)
            rec['received'] = received[0]
            rec['sha256'] = digest.hexdigest()
        self.record(rec)
        st = self.settings.get('manager', {})
        code = str(st.get('code', 200))  # a text too, for codes no sound server sends ("200junk")
        reply_xml = ('<?xml version="1.0" encoding="euc-kr"?>\r\n<ManagerAPI>\r\n\t<Res>\r\n\t\t<Code>%s</Code>\r\n'
                     '\t</Res>\r\n</ManagerAPI>\r\n' % code).encode()
        if st.get('big_reply'):
            reply_xml += b'<!--' + b'x' * 4096 + b'-->'
        mark_out = 0x12345678 if st.get('bad_mark') else FRAME_MARK
        conn.sendall(struct.pack('<II', mark_out, len(reply_xml)) + reply_xml)

    # ---- the AI camera (Digest PUTs)
    def serve_camera(self, conn):
        reader = Reader(conn)
        while not self.closing.is_set():
            method, target, version, headers = parse_head(reader.head())
            length = int(header(headers, 'Content-Length') or 0)
            if length < 0 or length > MAX_BODY:
                raise Closed()
            body = reader.exact(length)
            rec = {'listener': 'camera', 'method': method, 'target': target, 'version': version,
                   'headers': headers, 'body': base64.b64encode(body).decode()}
            user = self.check_digest(method, target, header(headers, 'Authorization'))
            if user is None:
                rec['auth'] = 'challenge'
                self.record(rec)
                reply(conn, 401, 'Unauthorized', b'', b'WWW-Authenticate: ' + self.challenge_value().encode() +
                      b'\r\n', content_type=b'')
                continue
            rec['auth'] = 'ok'
            rec['user'] = user
            self.record(rec)
            reply(conn, 200, 'OK', b'{"result": "ok"}', content_type=b'application/json')

    # ---- listeners
    def listen(self, kind, port, tls):
        session = self

        class Handler(socketserver.BaseRequestHandler):
            def handle(self):
                conn = self.request
                try:
                    if tls:
                        conn = TLS_CONTEXT.wrap_socket(conn, server_side=True)
                    getattr(session, 'serve_' + kind)(conn)
                except (Closed, ConnectionError, ssl.SSLError, OSError, ValueError, struct.error):
                    pass
                finally:
                    try:
                        conn.close()
                    except OSError:
                        pass

        class Server(socketserver.ThreadingTCPServer):
            allow_reuse_address = True
            daemon_threads = True

        server = Server(('127.0.0.1', port), Handler)
        threading.Thread(target=server.serve_forever, kwargs={'poll_interval': 0.1}, daemon=True).start()
        self.servers.append(server)
        return server.server_address[1]

    def close(self):
        self.closing.set()
        for server in self.servers:
            server.shutdown()
            server.server_close()


sessions = {}
sessions_lock = threading.Lock()
next_id = [1]


class Control(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def send_json(self, status, value):
        body = json.dumps(value).encode()
        self.send_response(status)
        self.send_header('Content-Type', 'application/json')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def session_of(self):
        m = re.match(r'^/session/(\d+)(/log|/close)?$', self.path)
        if not m:
            return None, None
        with sessions_lock:
            return sessions.get(int(m.group(1))), m.group(2)

    def do_GET(self):
        if self.path == '/health':
            self.send_json(200, 'ok')
            return
        session, log = self.session_of()
        if session is None or log != '/log':
            self.send_json(404, {'error': 'no such session'})
            return
        with session.lock:
            records = list(session.records)
        self.send_json(200, {'records': records})

    def do_POST(self):
        length = int(self.headers.get('Content-Length', '0'))
        text = self.rfile.read(length)
        session, action = self.session_of()
        if session is not None and action == '/close':
            with sessions_lock:
                sessions.pop(session.id, None)
            session.close()
            self.send_json(200, 'closed')
            return
        settings = json.loads(text.strip() or b'{}')
        if self.path != '/session':
            self.send_json(404, {'error': 'unknown'})
            return
        tls = bool(settings.get('tls'))
        if tls and TLS_CONTEXT is None:
            self.send_json(400, {'error': 'no certificate given to the fixture'})
            return
        with sessions_lock:
            sid = next_id[0]
            next_id[0] += 1
        session = Session(sid, settings)
        try:
            web = session.listen('web', int(settings.get('web_port', 0)), tls)
            control = session.listen('control', 0, False)
            camera = session.listen('camera', 0, False)
            ogq = session.listen('ogq', 0, tls)
        except OSError as e:
            session.close()
            self.send_json(500, {'error': str(e)})
            return
        session.store_history()
        with sessions_lock:
            sessions[sid] = session
        self.send_json(200, {'id': sid, 'web': web, 'control': control, 'camera': camera,
                                 'ogq': ogq})


def main():
    global WIRE_LOG, TLS_CONTEXT, META_SQL_COMMAND
    parser = argparse.ArgumentParser()
    parser.add_argument('--control-port', type=int, required=True)
    parser.add_argument('--cert')
    parser.add_argument('--key')
    parser.add_argument('--log')
    parser.add_argument('--meta-sql-command', help='the SQL client the live events\' rows are written to')
    args = parser.parse_args()
    WIRE_LOG = args.log
    META_SQL_COMMAND = shlex.split(args.meta_sql_command) if args.meta_sql_command else None
    if args.cert and args.key:
        TLS_CONTEXT = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        TLS_CONTEXT.load_cert_chain(args.cert, args.key)

    class ControlServer(http.server.ThreadingHTTPServer):
        allow_reuse_address = True
        daemon_threads = True

    server = ControlServer(('127.0.0.1', args.control_port), Control)
    print('qel fixture: control on 127.0.0.1:%d' % args.control_port, flush=True)
    server.serve_forever(poll_interval=0.1)


if __name__ == '__main__':
    sys.exit(main())
