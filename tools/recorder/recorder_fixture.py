#!/usr/bin/env python3
# Recording-server fixture for the recorder services' tests. Standard library only; test code, never shipped.
#
#   recorder_fixture.py --port P [--tls-port T --tls-host ADDRESS --cert PEM --key PEM] --password PW
#                       --log WIRE_LOG [--storage-interval SECONDS] [--play-seconds N] [--pace FACTOR]
#                       [--recorded-around-now]
#
# Plain HTTP listens on 127.0.0.1, TLS on --tls-host (127.0.0.1 by default).
#
# It speaks the recorder's HTTP interface byte for byte as the client must see it (so no http.server: the
# status stream's parts follow each other without a CRLF between body and boundary):
#   GET  /system/information.cgi?method=get           the System/Information document
#   GET  /event/manual_trigger.cgi?method=set&...     a Result document with code 0
#   POST /stream/event.cgi                            a head, then an EventStream part every `interval`
#                                                     seconds (with polling=1 one reply carrying one document)
#   GET  /record/storage.cgi?method=get               a head, then a Records part every --storage-interval s
#   POST /meta/meta.cgi?method=get                    Digest first, then "200 OK" and the parts are read
# Any login id is accepted with the fixture's password, carried as the recorder expects it: "id" and
# "password" in the query, or a Basic or Digest (MD5, qop auth) Authorization header. A request without any
# gets a 401 offering Digest and Basic; a wrong password a 401 Result document.
#
# The login id also picks the scenario: its part before the first "." when that names one, else "normal":
#   setup        the status subscription is answered 401 "Administrator Password Setup Required"
#   setuplower   the same with the comment in lower case
#   busy         the status subscription is answered 503 Service Unavailable
#   badxml       the second part of every status stream is not XML
#   badboundary  the parts start "--1234567890x"
#   oversize     the first part announces a Content-Length of 5 MiB
#   infoerror    the system information is answered 200 with a Result document of code 5
#   slowinfo     the system information is answered 3 s after its request (a busy recorder)
#
# Every request is checked against the exact bytes the recorder expects (request line, header order, Host
# without port, Content-Length = body + 4 with the body followed by CRLF CRLF, the subscription's parameter
# order) and appended to WIRE_LOG as one line "<login> <event> <details>" ("-" for an unknown login), the
# password shown as "***":
#   <login> request <METHOD> <target> auth=<query|basic|digest|none> check=<ok|what differs>
#   <login> body <subscription body>   (of a subscription whose login was taken)
#   <login> part <n> <kind>            a status or storage part sent
#   <login> meta <length> <text>       a metadata part received (text with \r, \n and blanks escaped)
#   <login> closed                     the client closed a stream
#
# The playback CGIs (calendar searches, frame streams) are in recorder_playback.py, with their own scenarios and
# log lines. To serve more CGIs, add a handler to ROUTES: it gets the Request and the connection and returns
# True to keep the connection for a further request.
import argparse
import base64
import hashlib
import re
import secrets
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

import recorder_playback

BOUNDARY = b'--1234567890'
REALM = 'recorder fixture'
SCENARIOS = {'setup', 'setuplower', 'busy', 'badxml', 'badboundary', 'oversize', 'infoerror', 'slowinfo'}
SLOW_INFO_SECONDS = 3.0
SETUP_COMMENT = 'Administrator Password Setup Required'
SYSTEM_PARAMS = ['fulltext', 'status', 'record', 'videoloss', 'channel']
EVENT_PARAMS = ['record', 'alarm', 'motion', 'videoloss', 'textin', 'disktemperature', 'disksmart', 'diskbad',
                'rest', 'color', 'analysis', 'ptz']

options = None
log_lock = threading.Lock()
nonces = set()
nonces_lock = threading.Lock()


log_file = None


def log(login, event, details=''):
    # One open file, each line flushed as written: readers see every line at once, and a wall of streams does not
    # open and close the file for each of its lines.
    global log_file
    with log_lock:
        if log_file is None:
            log_file = open(options.log, 'a')
        log_file.write('%s %s %s\n' % (login or '-', event, details))
        log_file.flush()


def escape_text(text):
    return text.replace('\\', '\\\\').replace('\r', '\\r').replace('\n', '\\n').replace(' ', '\\s')


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def scenario_of(login):
    head = (login or '').split('.', 1)[0]
    return head if head in SCENARIOS else 'normal'


class Closed(Exception):
    pass


class Connection:
    """A client connection (plain or TLS) with a read buffer."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = b''

    def fill(self):
        data = self.sock.recv(65536)
        if not data:
            raise Closed()
        self.buffer += data

    def read_until(self, marker, limit=65536):
        while marker not in self.buffer:
            if len(self.buffer) > limit:
                raise Closed()
            self.fill()
        end = self.buffer.index(marker) + len(marker)
        data, self.buffer = self.buffer[:end], self.buffer[end:]
        return data

    def read_exact(self, n):
        while len(self.buffer) < n:
            self.fill()
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def send(self, data):
        if isinstance(data, str):
            data = data.encode()
        self.sock.sendall(data)


class Request:
    def __init__(self, head, body):
        self.head = head
        lines = head.decode('latin-1').split('\r\n')
        parts = lines[0].split(' ')
        self.method, self.target, self.version = parts if len(parts) == 3 else ('', '', '')
        self.headers = []
        for line in lines[1:]:
            if not line:
                continue
            name, _, value = line.partition(':')
            self.headers.append((name, value.strip()))
        self.body = body
        self.path, _, self.query = self.target.partition('?')
        self.pairs = [tuple(p.split('=', 1)) if '=' in p else (p, '') for p in self.query.split('&') if p]
        self.login = None
        self.auth = 'none'

    def header(self, name):
        for n, v in self.headers:
            if n.lower() == name.lower():
                return v
        return None

    def param(self, name):
        for n, v in self.pairs:
            if n == name:
                return urllib.parse.unquote_plus(v)
        return None

    def masked_target(self):
        return re.sub(r'(password=)[^&]*', r'\1***', self.target)


def read_request(conn):
    head = conn.read_until(b'\r\n\r\n', 16384)
    length = 0
    for line in head.decode('latin-1').split('\r\n')[1:]:
        name, _, value = line.partition(':')
        if name.strip().lower() == 'content-length':
            length = int(value.strip())
    body = conn.read_exact(length) if length > 0 else b''
    return Request(head, body)


# ---- authentication

def check_login(req):
    """Fills req.login and req.auth; True when the credentials are right."""
    authorization = req.header('Authorization')
    if authorization and authorization.startswith('Basic '):
        req.auth = 'basic'
        try:
            user, _, password = base64.b64decode(authorization[6:]).decode().partition(':')
        except ValueError:
            return False
        req.login = user
        return password == options.password
    if authorization and authorization.startswith('Digest '):
        req.auth = 'digest'
        params = dict((k, v.strip('"')) for k, v in re.findall(r'(\w+)=("[^"]*"|[^,\s]*)', authorization[7:]))
        req.login = params.get('username')
        with nonces_lock:
            known = params.get('nonce') in nonces
        if not known or params.get('uri') != req.target:
            return False
        ha1 = md5('%s:%s:%s' % (params.get('username', ''), REALM, options.password))
        ha2 = md5('%s:%s' % (req.method, params.get('uri', '')))
        expected = md5(':'.join([ha1, params.get('nonce', ''), params.get('nc', ''), params.get('cnonce', ''),
                                 params.get('qop', ''), ha2]))
        return params.get('response') == expected
    if req.param('id') is not None or req.param('password') is not None:
        req.auth = 'query'
        req.login = req.param('id')
        return req.param('password') == options.password
    return False


def challenge():
    nonce = secrets.token_hex(16)
    with nonces_lock:
        nonces.add(nonce)
    return ('WWW-Authenticate: Digest realm="%s", nonce="%s", qop="auth", algorithm=MD5\r\n'
            'WWW-Authenticate: Basic realm="%s"\r\n' % (REALM, nonce, REALM))


def result_document(code, comment):
    return '<?xml version="1.0" encoding="UTF-8"?><Result><Code>%d</Code><Comment>%s</Comment></Result>' % (
        code, comment)


def send_reply(conn, status, body='', extra='', close=False):
    body = body.encode() if isinstance(body, str) else body
    conn.send('HTTP/1.1 %s\r\n%sContent-Type: text/xml\r\nContent-Length: %d\r\n%s\r\n' % (
        status, extra, len(body), 'Connection: close\r\n' if close else ''))
    conn.send(body)


def admit(conn, req, check):
    """Takes the login, checks the request's bytes with check(req) (after the login: it needs the mode) and
    logs the request. True when the login was taken; otherwise the refusal is sent: a challenge when no login
    came (the connection stays), else a 401 Result document (it closes)."""
    logged = check_login(req)
    log(req.login, 'request', '%s %s auth=%s check=%s' % (req.method, req.masked_target(), req.auth, check(req)))
    if not logged:
        if req.auth == 'none':
            send_reply(conn, '401 Unauthorized', result_document(401, 'Unauthorized'), challenge())
        else:
            send_reply(conn, '401 Unauthorized', result_document(401, 'Unauthorized'), close=True)
    return logged


# ---- request checks: what differs from the bytes the recorder expects, or "ok"

def expected_head(req, method, content_length=None):
    host = req.header('Host') or ''
    auth = req.header('Authorization')
    head = '%s %s HTTP/1.1\r\nAccept: */*\r\nUser-Agent: OVIX\r\nHost: %s\r\n' % (method, req.target, host)
    if auth is not None:
        head += 'Authorization: %s\r\n' % auth
    if content_length is not None:
        head += 'Content-Length: %d\r\n' % content_length
    return head + 'Connection: Keep-Alive\r\n\r\n'


def check_common(req, method, content_length=None):
    host = req.header('Host') or ''
    if not host or ':' in host:
        return 'host=%s' % host
    if req.head.decode('latin-1') != expected_head(req, method, content_length):
        return 'head'
    return None


def check_query(req, names):
    """The query's names in this order, then the login pair in the query mode (check_login first)."""
    got = [n for n, _ in req.pairs]
    if req.auth == 'query':
        names = names + ['id', 'password']
    elif 'id' in got or 'password' in got:
        return 'login-in-url'
    if got != names:
        return 'query-order=%s' % ','.join(got)
    return None


def check_subscription(req):
    if req.method != 'POST':
        return 'method'
    raw = req.body
    problem = check_common(req, 'POST', len(raw))
    if problem:
        return problem
    if not raw.endswith(b'\r\n\r\n'):
        return 'no-crlfcrlf'
    if req.auth == 'query':
        if not re.fullmatch(r'id=[^&]*&password=[^&]*&', req.query):
            return 'target'
    elif req.target != '/stream/event.cgi':
        return 'target'
    pairs = [tuple(p.split('=', 1)) for p in raw[:-4].decode().split('&')]
    names = [n for n, _ in pairs]
    values = dict(pairs)
    if values.get('polling') not in ('0', '1'):
        return 'polling'
    expected = ['polling'] + (['interval'] if values['polling'] == '0' else [])
    expected += SYSTEM_PARAMS if 'fulltext' in values else EVENT_PARAMS
    if names != expected:
        return 'body-order=%s' % ','.join(names)
    if 'interval' in values and not values['interval'].isdigit():
        return 'interval'
    for name in expected:
        if name not in ('polling', 'interval', 'channel') and values[name] != '1':
            return name
    if 'channel' in values and not re.fullmatch(r'\d+((,|%2[cC])\d+)*', values['channel']):
        return 'channel=%s' % values['channel']
    return 'ok'


def check_get(req, names):
    if req.method != 'GET' or req.body:
        return 'method'
    return check_common(req, 'GET') or check_query(req, names) or 'ok'


# ---- documents

def now_texts():
    t = time.localtime()
    return time.strftime('%Y-%m-%d', t), time.strftime('%H:%M:%S', t)


def event_stream(kind, n, channels, start):
    date, clock = now_texts()
    out = ['<?xml version="1.0" encoding="UTF-8"?>\r\n<EventStream>',
           '<StartDate>%s</StartDate><StartTime>%s</StartTime>' % start,
           '<CurrentDate>%s</CurrentDate><CurrentTime>%s</CurrentTime>' % (date, clock)]
    if kind == 'system':
        out.append('<Status><TotalStatus><Version>fixture-1.0</Version><CPU>%d</CPU>'
                   '<TotalMemory>16384</TotalMemory><UsedMemory>4096.5</UsedMemory><Service>1</Service>'
                   '<TotalTraffic>900</TotalTraffic><InboundTraffic>600</InboundTraffic>'
                   '<OutboundTraffic>300</OutboundTraffic><TotalCameraCount>%d</TotalCameraCount>'
                   '<TotalDisconnectedCameraCount>0</TotalDisconnectedCameraCount>'
                   '<TotalBps>8000000</TotalBps><TotalHighStreamVideoFps>25</TotalHighStreamVideoFps>'
                   '</TotalStatus><ChannelStatus>' % (n, len(channels)))
        for ch in channels:
            out.append('<ChannelStatusItem><Channel>%d</Channel><StreamCount>2</StreamCount>'
                       '<HighStreamConnection>1</HighStreamConnection>'
                       '<HighStreamVideoCodec>H264</HighStreamVideoCodec>'
                       '<HighStreamVideoResolution>1920x1080</HighStreamVideoResolution>'
                       '<HighStreamVideoBps>4000000</HighStreamVideoBps><HighStreamVideoFps>25</HighStreamVideoFps>'
                       '<LowStreamConnection>%d</LowStreamConnection><LowStreamVideoCodec>H264</LowStreamVideoCodec>'
                       '<AudioCodec>G711</AudioCodec><FirstRecordDate>2024-01-01</FirstRecordDate>'
                       '<LastRecordDate>%s</LastRecordDate><Ping>%d</Ping></ChannelStatusItem>'
                       % (ch, 0 if ch == channels[-1] else 1, date, n))
        out.append('</ChannelStatus></Status>')
        out.append('<Record><TotalRecord><Channels>%s</Channels></TotalRecord><PanicRecord>'
                   '<AllChannelConfigured>0</AllChannelConfigured><Channels>%d</Channels></PanicRecord>'
                   '<RecordStatus><Error>0</Error><LoopCount>3</LoopCount><BufferUsingRate>12.5</BufferUsingRate>'
                   '<Path>/data/rec</Path></RecordStatus></Record>' % (','.join(map(str, channels)), channels[0]))
        out.append('<VideoLoss><TotalVideoLoss><HighStreamChannels></HighStreamChannels>'
                   '<LowStreamChannels>%d</LowStreamChannels></TotalVideoLoss></VideoLoss>' % channels[-1])
    else:
        out.append('<Record><TotalRecord><Channels>1</Channels></TotalRecord></Record>'
                   '<Alarm><TotalAlarm><Channels>%d</Channels></TotalAlarm></Alarm>'
                   '<Motion><TotalMotion><Channels>1,2</Channels></TotalMotion></Motion>'
                   '<VideoLoss><TotalVideoLoss><HighStreamChannels>3</HighStreamChannels>'
                   '<LowStreamChannels></LowStreamChannels></TotalVideoLoss></VideoLoss>'
                   '<PTZ><TotalPTZ><TourChannels>4</TourChannels></TotalPTZ></PTZ>'
                   '<Rest><TotalRest><FlameChannels>5</FlameChannels><FlameIDs>7</FlameIDs></TotalRest></Rest>'
                   '<DiskTemperature><Trigger>1</Trigger></DiskTemperature>'
                   '<DiskSMART><Trigger>0</Trigger></DiskSMART>' % n)
    out.append('</EventStream>')
    return ''.join(out).encode()


def storage_document(n):
    items = []
    for i, total in ((1, 8000000000000), (2, 4000000000000)):
        items.append('<StorageItem><Name>disk%d</Name><Model>fixture</Model><TotalSize>%d</TotalSize>'
                     '<UsedSize>%d</UsedSize><FreeSize>%d</FreeSize><Type>HDD</Type><Use>record</Use>'
                     '<Status>normal</Status><ID>%d</ID><Enable>on</Enable><TemperatureCelsius>41.5</TemperatureCelsius>'
                     '<BadSectorPercent>0</BadSectorPercent><CurrentRecording>%d</CurrentRecording></StorageItem>'
                     % (i, total, total // 2, total // 2, i, 1 if i == 1 else 0))
    return ('<?xml version="1.0" encoding="UTF-8"?>\r\n<Records><Storage><Period>%d</Period>'
            '<FaultClearingWaitTime>10</FaultClearingWaitTime><StorageCount>2</StorageCount>%s</Storage></Records>'
            % (n, ''.join(items))).encode()


def send_part(conn, document, scenario, n):
    boundary = BOUNDARY + (b'x' if scenario == 'badboundary' else b'')
    length = len(document)
    if scenario == 'oversize' and n == 1:
        length = 5 * 1024 * 1024
    if scenario == 'badxml' and n == 2:
        document = b'<EventStream><Status><TotalStatus>'
        length = len(document)
    conn.send(boundary + b'\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n\r\n' % length + document)


def stream_parts(conn, req, kind, make, interval, once):
    """The head, then a part every interval until the client goes; with `once` (polling) a plain reply whose
    body is the one document. False (connection done)."""
    scenario = scenario_of(req.login)
    if once:
        send_reply(conn, '200 OK', make(1))
        log(req.login, 'part', '1 %s' % kind)
        return False
    conn.send('HTTP/1.1 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=1234567890\r\n\r\n')
    n = 0
    try:
        while True:
            n += 1
            conn.sock.settimeout(None)
            send_part(conn, make(n), scenario, n)
            log(req.login, 'part', '%d %s' % (n, kind))
            # Sleep in slices, noticing a client that went away.
            deadline = time.monotonic() + interval
            while time.monotonic() < deadline:
                conn.sock.settimeout(min(0.2, max(deadline - time.monotonic(), 0.01)))
                try:
                    if not conn.sock.recv(4096):
                        raise Closed()
                except (socket.timeout, ssl.SSLWantReadError):
                    pass
    except (Closed, OSError):
        log(req.login, 'closed')
    return False


# ---- routes

def serve_subscription(conn, req):
    if not admit(conn, req, check_subscription):
        return req.auth == 'none'
    log(req.login, 'body', req.body[:-4].decode(errors='replace') if req.body.endswith(b'\r\n\r\n') else '?')
    scenario = scenario_of(req.login)
    if scenario in ('setup', 'setuplower'):
        comment = SETUP_COMMENT if scenario == 'setup' else SETUP_COMMENT.lower()
        send_reply(conn, '401 Unauthorized', result_document(401, comment), close=True)
        return False
    if scenario == 'busy':
        send_reply(conn, '503 Service Unavailable', result_document(503, 'busy'), close=True)
        return False
    values = dict(tuple(p.split('=', 1)) for p in req.body[:-4].decode().split('&') if '=' in p)
    polling = values.get('polling') == '1'
    interval = int(values.get('interval') or 1)
    start = now_texts()
    if 'fulltext' in values:
        channels = [int(c) for c in urllib.parse.unquote(values.get('channel', '1')).split(',') if c.isdigit()]
        make = lambda n: event_stream('system', n, channels or [1], start)
        return stream_parts(conn, req, 'system', make, interval, polling)
    return stream_parts(conn, req, 'event', lambda n: event_stream('event', n, [1], start), interval, polling)


def serve_storage(conn, req):
    if not admit(conn, req, lambda r: check_get(r, ['method'])):
        return req.auth == 'none'
    return stream_parts(conn, req, 'storage', storage_document, options.storage_interval, False)


def serve_information(conn, req):
    if not admit(conn, req, lambda r: check_get(r, ['method'])):
        return req.auth == 'none'
    if scenario_of(req.login) == 'infoerror':
        send_reply(conn, '200 OK', result_document(5, 'busy'))
        return True
    if scenario_of(req.login) == 'slowinfo':
        time.sleep(SLOW_INFO_SECONDS)
    send_reply(conn, '200 OK', '<?xml version="1.0" encoding="UTF-8"?>\r\n<System><Information>'
               '<Version>fixture-1.0</Version><MaxChannel>16</MaxChannel><MAC>00:11:22:33:44:55</MAC>'
               '<OS>Linux</OS></Information></System>')
    return True


def serve_trigger(conn, req):
    if not admit(conn, req, lambda r: check_get(r, ['method', 'channel', 'type', 'trigger', 'notify'])):
        return req.auth == 'none'
    log(req.login, 'trigger', 'channel=%s type=%s trigger=%s notify=%s' % (
        req.param('channel'), escape_text(req.param('type') or ''), req.param('trigger'), req.param('notify')))
    send_reply(conn, '200 OK', result_document(0, 'OK'))
    return True


def serve_meta(conn, req):
    host = req.header('Host') or ''
    auth = req.header('Authorization')
    expected = 'POST /meta/meta.cgi?method=get HTTP/1.1\r\nHost: %s\r\n%sMIME-Version: 1.0\r\n' \
               'Connection: Keep-Alive\r\nContent-Type: multipart/mixed; boundary="1234567890"\r\n\r\n' % (
                   host, 'Authorization: %s\r\n' % auth if auth else '')
    check = 'ok' if req.head.decode('latin-1') == expected and host and ':' not in host else 'head'
    logged = check_login(req)
    log(req.login, 'request', 'POST %s auth=%s check=%s' % (req.masked_target(), req.auth, check))
    if not logged:
        if req.auth == 'none':
            nonce = secrets.token_hex(16)
            with nonces_lock:
                nonces.add(nonce)
            conn.send('HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm="%s", nonce="%s", qop="auth"\r\n'
                      'Content-Length: 0\r\n\r\n' % (REALM, nonce))
        else:
            conn.send('HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n')
        return False
    conn.send('HTTP/1.1 200 OK\r\n\r\n')
    try:
        while True:
            head = conn.read_until(b'\r\n\r\n', 16384).decode('latin-1')
            match = re.fullmatch(r'--1234567890\r\nContent-Type: text/plain\r\nContent-Length: (\d+)\r\n\r\n', head)
            if not match:
                log(req.login, 'meta-bad', escape_text(head))
                return False
            text = conn.read_exact(int(match.group(1))).decode(errors='replace')
            log(req.login, 'meta', '%d %s' % (len(text), escape_text(text)))
    except (Closed, OSError):
        log(req.login, 'closed')
    return False


ROUTES = {
    '/stream/event.cgi': serve_subscription,
    '/record/storage.cgi': serve_storage,
    '/system/information.cgi': serve_information,
    '/event/manual_trigger.cgi': serve_trigger,
    '/meta/meta.cgi': serve_meta,
}
ROUTES.update(recorder_playback.ROUTES)


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        sock = self.request
        if self.server.tls is not None:
            try:
                sock = self.server.tls.wrap_socket(sock, server_side=True)
            except (ssl.SSLError, OSError) as e:
                log(None, 'tls-failed', escape_text(str(e)))
                return
        conn = Connection(sock)
        try:
            while True:
                req = read_request(conn)
                route = ROUTES.get(req.path)
                if route is None:
                    log(None, 'request', '%s %s check=unknown-path' % (req.method, req.masked_target()))
                    send_reply(conn, '404 Not Found', result_document(404, 'Not Found'), close=True)
                    return
                if not route(conn, req):
                    return
        except (Closed, OSError, ValueError):
            return
        finally:
            try:
                sock.close()
            except OSError:
                pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    # A wall of players connects at once: socketserver's 5 would drop the surplus connections' first packets,
    # and each of those clients would wait out the kernel's one-second retry before its first request.
    request_queue_size = 64

    def __init__(self, host, port, tls):
        super().__init__((host, port), Handler)
        self.tls = tls


def main():
    global options
    parser = argparse.ArgumentParser()
    parser.add_argument('--port', type=int, required=True)
    parser.add_argument('--tls-port', type=int)
    parser.add_argument('--tls-host', default='127.0.0.1')
    parser.add_argument('--cert')
    parser.add_argument('--key')
    parser.add_argument('--password', required=True)
    parser.add_argument('--log', required=True)
    parser.add_argument('--storage-interval', type=float, default=1.0)
    parser.add_argument('--play-seconds', type=int, default=2, help='seconds of one forward or backward answer')
    parser.add_argument('--pace', type=float, default=2.0, help='playback answers at this many times real time')
    parser.add_argument('--size', default='160x120', help='recorded picture size, WIDTHxHEIGHT')
    parser.add_argument('--gop', type=int, default=1, help='seconds between key frames (play answers start at one)')
    parser.add_argument('--recorded-around-now', action='store_true',
                        help='the recordings span yesterday to tomorrow instead of their fixed days')
    options = parser.parse_args()
    # Many connections stream at once: a thread whose request came in waits for the interpreter a shorter while.
    sys.setswitchinterval(0.001)
    recorder_playback.setup(options, sys.modules[__name__])
    servers = [Server('127.0.0.1', options.port, None)]
    if options.tls_port:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        servers.append(Server(options.tls_host, options.tls_port, context))
    threads = [threading.Thread(target=s.serve_forever, daemon=True) for s in servers]
    for t in threads:
        t.start()
    print('recorder fixture on 127.0.0.1:%d%s' % (
        options.port, ' (TLS %s:%d)' % (options.tls_host, options.tls_port) if options.tls_port else ''), flush=True)
    try:
        for t in threads:
            t.join()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    sys.exit(main())
