#!/usr/bin/env python3
# A hostile peer for the time-limit tests: an HTTP server and an RTSP server that misbehave as the
# request path says, and a control port on which a test asks it to misbehave as an HTTP client
# against a server of ours. Standard library only.
#
#   hostile_peer.py HTTP_PORT RTSP_PORT CONTROL_PORT WIRE_LOG
#
# Every connection and what passes on it is appended to WIRE_LOG as
# "<seconds since start> <connection> <event> <detail>" lines, the request line (with its path, which
# carries a tag of the test's own) among them.
#
# HTTP server: the first path segment names the scenario, "/<scenario>/<tag>?name=value&...".
# Parameters: interval (s between drips, 0.2), gap (s between two pieces, 1.5), count (interim
# heads, 6), limit (s a scenario runs at most, 30).
#   silent            reads the request and never answers
#   head-drip         the reply head one byte every interval, never ending
#   endless-head      header lines, one every interval, never ending
#   split-head        the reply head in two pieces `gap` apart, then "ok"
#   lf-only           a reply whose lines end in LF alone
#   interim           `count` "100 Continue" heads, then the reply "ok"
#   endless-interim   "100 Continue" heads, one every interval
#   endless-trailers  a chunked body "ok", then trailer lines, one every interval
#   endless-chunks    one-byte chunks, one every interval
#   body-drip         Content-Length 100000, one byte every interval
#
# RTSP server: the first path segment of the request URL names the scenario, parameters as above.
#   silent            reads requests and never answers
#   drip              each reply one byte every interval
#   endless-head      a reply head whose header lines never end
#   split-head        each reply head in two pieces `gap` apart; DESCRIBE is answered 404
#   body-drip         OPTIONS answered; DESCRIBE announces 1000 bytes of body and drips them
#   refuse            every request answered 401 with a Digest challenge (a new nonce each time)
#   wrongcseq         every request answered 200 with a CSeq 100 higher than the request's
#
# Served ports: a port of its own for one case, whatever path the client asks for (clients with fixed
# paths: recorders, analytics servers, speakers, metadata streams). Every connection to it reads one
# request head (and its Content-Length body), then the scenario; after `times` connections (0: never)
# the file named by `good` is sent whole instead and the connection held, so that the next good exchange
# can be shown on the same address. Parameters as above, and:
#   cut-body          a 200 head announcing 620 bytes, 120 of them, then the close
#   bad-length        a 200 head with "Content-Length: <length>" and the body "ok", then the close
#   cut-chunk         a chunked 200 reply cut inside its first chunk, then the close
#   refuse            401 with a Digest challenge (a new nonce each time), then the close
#   close             the close without an answer
#   parts             a 200 head (no length), then `count` parts of the file `body`: each made of `lead`
#                     (hex bytes before the boundary, e.g. 0d0a0d0a for an empty line), the boundary
#                     "--1234567890", Content-Length (`length` when given, else the body's size) and the
#                     body, sent at `rate` bytes a second (0: at once), or one byte every `interval` when
#                     `drip` is 1 (`drip` body: the part's head at once, its body so); then the connection
#                     held for `limit` seconds
#   silent            reads the request and never answers (held for `limit` seconds)
#   drip              a 200 head announcing 200 bytes, then the body one byte every `interval`
#   huge              a chunked 200 reply of 64 KiB chunks sent as fast as the client reads, for `limit`
#                     seconds
#   redirect          a 302 to another address whose body (the file `body`, else a JSON text that reads as
#                     success to the platform's routes) must not be taken for an answer
#   junk              a 200 reply of `length` bytes (4096) that is no JSON or XML: terminal escape codes,
#                     control characters and bytes that are not UTF-8
#   send              the bytes `reply` (hex) at once, then held: with `raw`, a device's binary answer
#   drip-send         the bytes `reply` (hex), one every `interval`, then held
# With `raw=N` a connection's request is N bytes (a device's binary frame) instead of an HTTP head.
# Control port: one command line per connection, answered with one line when done.
#   idle HOST PORT COUNT HOLD [SOURCE]
#       opens COUNT connections to HOST:PORT from the address SOURCE (127.0.0.1) and sends nothing;
#       answers "opened <n>" once they are open, then holds them HOLD seconds and closes them.
#   serve SCENARIO [name=value ...]
#       opens a served port (above); answers "port <n>".
#   connections PORT
#       answers "connections <n>": how many connections the served port has taken so far.
#   attack KIND HOST PORT [name=value ...]
#       one request that misbehaves as KIND says, from the address `source` (127.0.0.1); answers
#       "done elapsed=<s> status=<code|none> closed=<1|0>" when the server answered and closed, or
#       closed, or after `limit` seconds.
#       KIND: silent (sends nothing), head-drip (the head one byte every interval), endless-head
#       (header lines every interval), split-head (the head in two pieces `gap` apart), lf-only (lines
#       ending in LF alone), body-drip (Content-Length 1000, one byte every interval),
#       endless-chunks, endless-trailers, chunk-extensions (one-byte chunks, each with a 4000-byte extension,
#       16 of them every interval), names (GET /system/database.cgi?table= with `count` table
#       names separated by ",": `name` (All) each time, or `name` and a number when `distinct` is 1).
#   bodies HOST PORT COUNT INTERVAL HOLD [SOURCE]
#       opens COUNT connections to HOST:PORT from the address SOURCE (127.0.0.1), sends each a whole
#       POST head announcing 1000 bytes of body and then one body byte every INTERVAL seconds, for HOLD
#       seconds at most; answers "opened <n>" once the heads are sent. Each connection's end (the
#       server's status, or none) goes to the wire log as "slow-body <status> <seconds>".
#   siege HOST PORT ADDRESSES PER KIND SECONDS [INTERVAL] [FIRST]
#       the siege of siege.py: PER slow connections from each of ADDRESSES addresses counted from FIRST
#       (127.0.1.1), of the KIND there (body, chunks, head, blank, bulk, extensions or mixed), one piece every INTERVAL (0.5)
#       seconds, each opened again when the server lets it go, for SECONDS; answers "opened <n>" once the
#       first connections are open, and writes "siege-end slow-opened=<n> slow-ends=<status>:<n>,..." to the
#       wire log when the siege is over.
#   swarm HOST PORT RATE SECONDS [ADDRESSES] [FIRST]
#       the flood of siege.py's --rate, in a process of its own: silent connections opened at RATE a second from
#       ADDRESSES (4096) addresses in turn counted from FIRST (127.1.0.1), each held until the server closes it
#       (10 s at most), for SECONDS; answers "started" once it began, and writes "swarm-end flood-rate=<n>
#       flood-opened=<n> ..." to the wire log when it is over.
#   flood HOST PORT SENDERS SECONDS [name=value ...]
#       SENDERS threads send the names request of `attack names` (parameters `name`, `count`, `distinct`,
#       `source` as there; with `distinct` each sender's names are its own, "S<sender>_<name><i>") again and
#       again for SECONDS, each on a new connection once the reply came (or after 5 s); answers
#       "done requests=<n> answered=<n> ok=<n>" (ok: status 200) and "status<code>=<n>" for each other
#       status. One wire log line.
#
#   hostile_peer.py flood HOST PORT SENDERS SECONDS [name=value ...]
#       the same from the command line, without the servers: the answer goes to standard output.
import itertools
import os
import secrets
import socket
import subprocess
import sys
import threading
import time
import traceback
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import siege as siege_tool  # noqa: E402 - next to this file

START = time.monotonic()
WIRE_LOG = '/dev/null'
log_lock = threading.Lock()
ids = itertools.count(1)


def wire(conn_id, event, detail=''):
    text = detail if isinstance(detail, str) else detail.decode('latin-1')
    text = text.replace('\r', '\\r').replace('\n', '\\n')[:300]
    with log_lock:
        with open(WIRE_LOG, 'a') as f:
            f.write('%.3f %s %s %s\n' % (time.monotonic() - START, conn_id, event, text))


class Link:
    """One connection, every byte logged."""

    def __init__(self, sock, conn_id):
        self.sock = sock
        self.id = conn_id
        self.buf = b''

    def send(self, data):
        wire(self.id, 'out', data)
        self.sock.sendall(data)

    def read_head(self, timeout=30):
        self.sock.settimeout(timeout)
        while b'\r\n\r\n' not in self.buf and b'\n\n' not in self.buf:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError
            self.buf += chunk
            if len(self.buf) > 1 << 20:
                raise EOFError
        end = self.buf.find(b'\r\n\r\n')
        end = end + 4 if end >= 0 else self.buf.find(b'\n\n') + 2
        head, self.buf = self.buf[:end], self.buf[end:]
        wire(self.id, 'in', head)
        return head.decode('latin-1')

    def read_bytes(self, count, timeout=30):
        self.sock.settimeout(timeout)
        while len(self.buf) < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError
            self.buf += chunk
        data, self.buf = self.buf[:count], self.buf[count:]
        wire(self.id, 'in', data.hex())
        return data

    def skip_body(self, head):
        length = 0
        for line in head.split('\n'):
            if line.lower().startswith('content-length:'):
                length = int(line.split(':', 1)[1])
        while len(self.buf) < length:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise EOFError
            self.buf += chunk
        self.buf = self.buf[length:]

    def drip(self, data, interval, limit):
        until = time.monotonic() + limit
        for i in range(len(data)):
            if time.monotonic() > until:
                return
            self.send(data[i:i + 1])
            time.sleep(interval)

    def forever(self, make, interval, limit):
        until = time.monotonic() + limit
        for n in itertools.count():
            if time.monotonic() > until:
                return
            self.send(make(n))
            time.sleep(interval)

    def hold(self, limit):
        """Keeps the connection until the peer closes it or the limit passes."""
        self.sock.settimeout(limit)
        try:
            while self.sock.recv(4096):
                pass
        except OSError:
            pass


def params_of(target):
    path, _, query = target.partition('?')
    values = dict(urllib.parse.parse_qsl(query))
    p = {'interval': float(values.get('interval', 0.2)), 'gap': float(values.get('gap', 1.5)),
         'count': int(values.get('count', 6)), 'limit': float(values.get('limit', 30)),
         'source': values.get('source', '127.0.0.1'), 'name': values.get('name', 'All'),
         'distinct': values.get('distinct', '0') == '1'}
    segments = path.split('://', 1)[-1]
    if '://' in path:
        segments = segments[segments.find('/'):] if '/' in segments else '/'
    return segments.strip('/').split('/')[0], p


def request_target(head):
    parts = head.split('\r\n', 1)[0].split('\n', 1)[0].split(' ')
    return parts[1] if len(parts) > 1 else '/'


# ---- HTTP server

def serve_http(link):
    head = link.read_head()
    scenario, p = params_of(request_target(head))
    interval, limit = p['interval'], p['limit']
    ok = b'HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok'
    if scenario == 'silent':
        link.hold(limit)
    elif scenario == 'head-drip':
        link.drip(b'HTTP/1.1 200 OK\r\nX-Slow: ' + b'd' * 100000, interval, limit)
    elif scenario == 'endless-head':
        link.send(b'HTTP/1.1 200 OK\r\n')
        link.forever(lambda n: b'X-Filler-%d: f\r\n' % n, interval, limit)
    elif scenario == 'split-head':
        link.send(b'HTTP/1.1 200 OK\r\nConte')
        time.sleep(p['gap'])
        link.send(b'nt-Length: 2\r\n\r\nok')
        link.hold(limit)
    elif scenario == 'lf-only':
        link.send(b'HTTP/1.1 200 OK\nContent-Length: 2\nX-Lines: lf\n\nok')
        link.hold(limit)
    elif scenario == 'interim':
        link.send(b'HTTP/1.1 100 Continue\r\n\r\n' * p['count'] + ok)
        link.hold(limit)
    elif scenario == 'endless-interim':
        link.forever(lambda n: b'HTTP/1.1 100 Continue\r\n\r\n', interval, limit)
    elif scenario == 'endless-trailers':
        link.send(b'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n')
        link.forever(lambda n: b'X-Trailer-%d: t\r\n' % n, interval, limit)
    elif scenario == 'endless-chunks':
        link.send(b'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n')
        link.forever(lambda n: b'1\r\nx\r\n', interval, limit)
    elif scenario == 'body-drip':
        link.send(b'HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n')
        link.drip(b'b' * 100000, interval, limit)
    else:
        link.send(b'HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n')


# ---- RTSP server

def rtsp_reply(cseq, status='200 OK', headers=(), body=b''):
    text = 'RTSP/1.0 %s\r\nCSeq: %s\r\n' % (status, cseq)
    for h in headers:
        text += h + '\r\n'
    if body:
        text += 'Content-Length: %d\r\n' % len(body)
    return (text + '\r\n').encode() + body


def serve_rtsp(link):
    scenario, p = None, None
    while True:
        head = link.read_head(timeout=60)
        link.skip_body(head)
        if scenario is None:
            scenario, p = params_of(request_target(head))
        interval, limit = p['interval'], p['limit']
        method = head.split(' ', 1)[0]
        cseq = '0'
        for line in head.split('\r\n'):
            if line.lower().startswith('cseq:'):
                cseq = line.split(':', 1)[1].strip()
        if scenario == 'silent':
            link.hold(limit)
            return
        if scenario == 'drip':
            link.drip(rtsp_reply(cseq, headers=['Public: OPTIONS, DESCRIBE']), interval, limit)
            link.hold(limit)
            return
        if scenario == 'endless-head':
            link.send(b'RTSP/1.0 200 OK\r\nCSeq: %s\r\n' % cseq.encode())
            link.forever(lambda n: b'X-Filler-%d: f\r\n' % n, interval, limit)
            return
        if scenario == 'split-head':
            reply = rtsp_reply(cseq, '404 Not Found') if method == 'DESCRIBE' else rtsp_reply(cseq)
            link.send(reply[:10])
            time.sleep(p['gap'])
            link.send(reply[10:])
        elif scenario == 'body-drip':
            if method != 'DESCRIBE':
                link.send(rtsp_reply(cseq))
                continue
            link.send(rtsp_reply(cseq, headers=['Content-Type: application/sdp', 'Content-Length: 1000']))
            link.drip(b'v' * 1000, interval, limit)
            link.hold(limit)
            return
        elif scenario == 'refuse':
            link.send(rtsp_reply(cseq, '401 Unauthorized',
                                 ['WWW-Authenticate: Digest realm="hostile", nonce="%s"' % secrets.token_hex(8)]))
        elif scenario == 'wrongcseq':
            try:
                wrong = int(cseq) + 100
            except ValueError:
                wrong = 100
            link.send(rtsp_reply(wrong, headers=['Public: OPTIONS, DESCRIBE']))
        else:
            link.send(rtsp_reply(cseq, '404 Not Found'))


# ---- served ports: one scenario per port

served = {}  # port -> {'count': connections taken}
served_lock = threading.Lock()


def served_reply(link, scenario, p, values):
    length = values.get('length')
    if scenario == 'cut-body':
        link.send(b'HTTP/1.1 200 OK\r\nContent-Length: 620\r\n\r\n' + b'c' * 120)
    elif scenario == 'bad-length':
        link.send(b'HTTP/1.1 200 OK\r\nContent-Length: %s\r\n\r\nok' % (length or '').encode())
    elif scenario == 'cut-chunk':
        link.send(b'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10\r\nabcde')
    elif scenario == 'refuse':
        link.send(b'HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm="hostile", nonce="%s", '
                  b'qop="auth"\r\nContent-Length: 0\r\nConnection: close\r\n\r\n' % secrets.token_hex(8).encode())
    elif scenario == 'close':
        pass
    elif scenario == 'silent':
        link.hold(p['limit'])
    elif scenario == 'drip':
        link.send(b'HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n')
        link.drip(b'd' * 200, p['interval'], p['limit'])
        link.hold(p['limit'])
    elif scenario == 'huge':
        link.send(b'HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n')
        chunk = b'10000\r\n' + b'h' * 0x10000 + b'\r\n'
        until = time.monotonic() + p['limit']
        sent = 0
        link.sock.settimeout(p['limit'])
        while time.monotonic() < until:
            link.sock.sendall(chunk)
            sent += len(chunk)
        wire(link.id, 'out', '%d chunked bytes' % sent)
    elif scenario == 'redirect':
        body = open(values['body'], 'rb').read() if values.get('body') else (
            b'{"result_cd":"0","RESULT_CD":"1","RESULT_MSSAGE":"moved"}')
        link.send(b'HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:9/elsewhere\r\n'
                  b'Content-Type: application/json\r\nContent-Length: %d\r\n\r\n' % len(body) + body)
        link.hold(p['limit'])
    elif scenario == 'junk':
        size = int(length or 4096)
        noise = (b'\x1b[2J\x1b]0;owned\x07\x00\xff\xfe\r\n' * (size // 16 + 1))[:size]
        link.send(b'HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n' % size + noise)
        link.hold(p['limit'])
    elif scenario == 'send':
        link.send(bytes.fromhex(values.get('reply', '')))
        link.hold(p['limit'])
    elif scenario == 'drip-send':
        link.drip(bytes.fromhex(values.get('reply', '')), p['interval'], p['limit'])
        link.hold(p['limit'])
    elif scenario == 'parts':
        body = open(values['body'], 'rb').read() if values.get('body') else b'{}'
        lead = bytes.fromhex(values.get('lead', ''))
        part_head = lead + b'--1234567890\r\nContent-Type: text/plain\r\nContent-Length: %s\r\n\r\n' % (
            (length or str(len(body))).encode())
        part = part_head + body
        link.send(b'HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=1234567890\r\n\r\n')
        rate = float(values.get('rate', 0))
        for _ in range(p['count']):
            if values.get('drip') == '1':
                link.drip(part, p['interval'], p['limit'])
            elif values.get('drip') == 'body':
                link.send(part_head)
                link.drip(body, p['interval'], p['limit'])
            elif rate > 0:
                piece = max(1, int(rate / 10))
                for at in range(0, len(part), piece):
                    link.sock.sendall(part[at:at + piece])
                    time.sleep(piece / rate)
                wire(link.id, 'out', '%d part bytes at %g/s' % (len(part), rate))
            else:
                link.send(part)
        link.hold(p['limit'])
    else:
        link.send(b'HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n')


def serve_port(scenario, p, values):
    server = open_listener(0)
    port = server.getsockname()[1]
    times = int(values.get('times', 0))
    with served_lock:
        served[port] = {'count': 0}

    def handler(number):
        def serve(link):
            raw = int(values.get('raw', 0))
            if raw:
                link.read_bytes(raw)
            else:
                head = link.read_head()
                link.skip_body(head)
            if times and number > times:
                link.send(open(values['good'], 'rb').read())
                link.hold(p['limit'])
            else:
                served_reply(link, scenario, p, values)
        return serve

    def loop():
        while True:
            conn, _ = server.accept()
            with served_lock:
                served[port]['count'] += 1
                number = served[port]['count']
            threading.Thread(target=run_link, daemon=True,
                             args=(conn, 's%d' % next(ids), 'served %d %s #%d' % (port, scenario, number),
                                   handler(number))).start()

    threading.Thread(target=loop, daemon=True).start()
    return port


# ---- control port: misbehaving as a client

def attack(kind, host, port, p):
    conn_id = 'c%d' % next(ids)
    sock = socket.create_connection((host, port), timeout=5, source_address=(p['source'], 0))
    link = Link(sock, conn_id)
    wire(conn_id, 'attack', '%s %s:%d' % (kind, host, port))
    started = time.monotonic()
    interval, limit = p['interval'], p['limit']
    replies = []

    def reader():
        data = b''
        closed = 0
        try:
            sock.settimeout(limit + 5)
            while True:
                chunk = sock.recv(65536)
                if not chunk:
                    closed = 1
                    break
                data += chunk
        except ConnectionError:
            closed = 1  # closed with our bytes unread: a reset
        except OSError:
            pass
        replies.append((data, time.monotonic(), closed))

    watcher = threading.Thread(target=reader, daemon=True)
    watcher.start()
    line = b'GET /open/ping.cgi HTTP/1.1\r\nHost: hostile\r\n'
    try:
        if kind == 'silent':
            pass
        elif kind == 'head-drip':
            link.drip(line + b'X-Slow: ' + b'd' * 100000, interval, limit)
        elif kind == 'endless-head':
            link.send(line)
            link.forever(lambda n: b'X-Filler-%d: f\r\n' % n, interval, limit)
        elif kind == 'split-head':
            link.send(line[:20])
            time.sleep(p['gap'])
            link.send(line[20:] + b'\r\n')
        elif kind == 'lf-only':
            link.send(b'GET /open/ping.cgi HTTP/1.1\nHost: hostile\n\n')
        elif kind == 'body-drip':
            link.send(b'POST /open/ping.cgi HTTP/1.1\r\nHost: hostile\r\nContent-Length: 1000\r\n\r\n')
            link.drip(b'b' * 1000, interval, limit)
        elif kind == 'endless-chunks':
            link.send(b'POST /open/ping.cgi HTTP/1.1\r\nHost: hostile\r\nTransfer-Encoding: chunked\r\n\r\n')
            link.forever(lambda n: b'1\r\nx\r\n', interval, limit)
        elif kind == 'endless-trailers':
            link.send(b'POST /open/ping.cgi HTTP/1.1\r\nHost: hostile\r\nTransfer-Encoding: chunked\r\n\r\n'
                      b'2\r\nok\r\n0\r\n')
            link.forever(lambda n: b'X-Trailer-%d: t\r\n' % n, interval, limit)
        elif kind == 'chunk-extensions':
            link.send(b'POST /open/ping.cgi HTTP/1.1\r\nHost: hostile\r\nTransfer-Encoding: chunked\r\n\r\n')
            link.forever(lambda n: (b'1;e=' + b'e' * 3996 + b'\r\nx\r\n') * 16, interval, limit)
        elif kind == 'names':
            link.send(names_request(p))
    except OSError:
        pass  # the server closed on us: what we wanted to see
    watcher.join(limit + 5)
    data, ended, closed = replies[0] if replies else (b'', time.monotonic(), 0)
    elapsed = ended - started
    sock.close()
    status = 'none'
    first = data.split(b'\n', 1)[0].split(b' ')
    if len(first) > 1 and first[0].startswith(b'HTTP/'):
        status = first[1].decode('latin-1')
    wire(conn_id, 'result', 'elapsed=%.3f status=%s closed=%d' % (elapsed, status, closed))
    return 'done elapsed=%.3f status=%s closed=%d' % (elapsed, status, closed)


def open_from(host, port, count, source):
    """Up to COUNT connected sockets to HOST:PORT from the address SOURCE."""
    conns = []
    for _ in range(count):
        s = socket.socket()
        s.bind((source, 0))
        s.settimeout(5)
        try:
            s.connect((host, port))
            conns.append(s)
        except OSError:
            s.close()
    return conns


def idle(host, port, count, hold, source):
    conns = open_from(host, port, count, source)
    wire('i%d' % next(ids), 'idle', 'opened %d of %d to %s:%d from %s' % (len(conns), count, host, port, source))

    def holder():
        time.sleep(hold)
        for s in conns:
            s.close()

    threading.Thread(target=holder, daemon=True).start()
    return 'opened %d' % len(conns)


def slow_bodies(host, port, count, interval, hold, source):
    """COUNT connections, each with a whole head and a body of one byte every interval."""
    head = b'POST /open/ping.cgi HTTP/1.1\r\nHost: hostile\r\nContent-Length: 1000\r\n\r\n'
    links = []
    for s in open_from(host, port, count, source):
        link = Link(s, 'b%d' % next(ids))
        try:
            link.send(head)
            links.append(link)
        except OSError:
            s.close()
    wire('b%d' % next(ids), 'bodies', 'opened %d of %d to %s:%d from %s' % (len(links), count, host, port, source))

    def drip(link):
        started = time.monotonic()
        reply = b''
        link.sock.settimeout(interval)
        try:
            while time.monotonic() - started < hold and not reply:
                try:
                    reply = link.sock.recv(4096)
                    if not reply:
                        break
                except socket.timeout:
                    link.send(b'b')
        except OSError:
            pass
        first = reply.split(b'\n', 1)[0].split(b' ')
        status = first[1].decode('latin-1') if len(first) > 1 and first[0].startswith(b'HTTP/') else 'none'
        wire(link.id, 'slow-body', '%s %.3f' % (status, time.monotonic() - started))
        link.sock.close()

    for link in links:
        threading.Thread(target=drip, args=(link,), daemon=True).start()
    return 'opened %d' % len(links)


def siege(host, port, addresses, per, kind, seconds, interval, first):
    run = siege_tool.Siege(host, port, addresses, per, seconds, kind, interval, first)
    conn_id = 'g%d' % next(ids)
    wire(conn_id, 'siege', '%d x %d %s to %s:%d from %s for %g s' % (addresses, per, kind, host, port, first,
                                                                     seconds))
    run.start()

    def ender():
        run.join()
        wire(conn_id, 'siege-end', run.summary())

    threading.Thread(target=ender, daemon=True).start()
    return 'opened %d' % run.wait_first_wave()


def swarm(host, port, rate, seconds, addresses, first):
    conn_id = 'w%d' % next(ids)
    wire(conn_id, 'swarm', '%g a second to %s:%d from %d addresses from %s for %g s' % (rate, host, port, addresses,
                                                                                      first, seconds))
    # A process of its own: its thousand connects a second take this interpreter from none of the peer's other work.
    child = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), 'siege.py'),
                              host, str(port), '--rate', '%g' % rate, '--seconds', '%g' % seconds, '--addresses',
                              str(addresses), '--first', first, '--every', '0'],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)

    def ender():
        out, _ = child.communicate()
        wire(conn_id, 'swarm-end', out.strip() if child.returncode == 0 else 'failed: ' + out.strip()[-200:])

    threading.Thread(target=ender, daemon=True).start()
    return 'started'


def names_request(p, prefix=''):
    """The request of `attack names`: table names separated by ","."""
    names = ','.join(prefix + p['name'] + (str(i) if p['distinct'] else '') for i in range(p['count']))
    return b'GET /system/database.cgi?table=%s HTTP/1.1\r\nHost: hostile\r\n\r\n' % names.encode()


def flood(host, port, senders, seconds, p):
    """SENDERS threads sending the names request for SECONDS, one connection a request."""
    counts = {'requests': 0, 'answered': 0, 'ok': 0}
    others = {}  # status -> replies
    lock = threading.Lock()
    end = time.monotonic() + seconds

    def sender(number):
        request = names_request(p, 'S%d_' % number if p['distinct'] else '')
        while time.monotonic() < end:
            status = None
            try:
                with socket.create_connection((host, port), timeout=5, source_address=(p['source'], 0)) as s:
                    s.sendall(request)
                    reply = b''
                    while True:
                        chunk = s.recv(4096)
                        if not chunk:
                            break
                        reply += chunk
                        head, sep, body = reply.partition(b'\r\n\r\n')
                        length = [int(line.split(b':', 1)[1]) for line in head.split(b'\r\n')
                                  if line.lower().startswith(b'content-length:')]
                        if sep and length and len(body) >= length[0]:
                            break
                    first = reply.split(b'\n', 1)[0].split(b' ')
                    if len(first) > 1 and first[0].startswith(b'HTTP/'):
                        status = first[1]
            except OSError:
                pass
            with lock:
                counts['requests'] += 1
                counts['answered'] += status is not None
                counts['ok'] += status == b'200'
                if status not in (None, b'200'):
                    others[status.decode('latin-1')] = others.get(status.decode('latin-1'), 0) + 1

    threads = [threading.Thread(target=sender, args=(n,), daemon=True) for n in range(senders)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    answer = 'done requests=%(requests)d answered=%(answered)d ok=%(ok)d' % counts
    answer += ''.join(' status%s=%d' % item for item in sorted(others.items()))
    wire('f%d' % next(ids), 'flood', '%d senders %s:%d %.0f s: %s' % (senders, host, port, seconds, answer))
    return answer


def serve_control(link):
    line = link.sock.makefile('r').readline().strip()
    wire(link.id, 'command', line)
    words = line.split()
    try:
        if words and words[0] == 'idle':
            answer = idle(words[1], int(words[2]), int(words[3]), float(words[4]),
                          words[5] if len(words) > 5 else '127.0.0.1')
        elif words and words[0] == 'bodies':
            answer = slow_bodies(words[1], int(words[2]), int(words[3]), float(words[4]), float(words[5]),
                                 words[6] if len(words) > 6 else '127.0.0.1')
        elif words and words[0] == 'siege':
            answer = siege(words[1], int(words[2]), int(words[3]), int(words[4]), words[5], float(words[6]),
                           float(words[7]) if len(words) > 7 else 0.5, words[8] if len(words) > 8 else '127.0.1.1')
        elif words and words[0] == 'swarm':
            answer = swarm(words[1], int(words[2]), float(words[3]), float(words[4]),
                           int(words[5]) if len(words) > 5 else 4096, words[6] if len(words) > 6 else '127.1.0.1')
        elif words and words[0] == 'serve':
            values = dict(w.split('=', 1) for w in words[2:] if '=' in w)
            _, p = params_of('/x?' + '&'.join(words[2:]))
            answer = 'port %d' % serve_port(words[1], p, values)
        elif words and words[0] == 'connections':
            with served_lock:
                answer = 'connections %d' % served.get(int(words[1]), {'count': -1})['count']
        elif words and words[0] == 'flood':
            _, p = params_of('/x?' + '&'.join(words[5:]))
            answer = flood(words[1], int(words[2]), int(words[3]), float(words[4]), p)
        elif words and words[0] == 'attack':
            _, p = params_of('/x?' + '&'.join(words[4:]))
            answer = attack(words[1], words[2], int(words[3]), p)
        else:
            answer = 'error unknown command'
    except Exception as e:  # noqa: BLE001 - reported to the test
        answer = 'error %s' % e
    link.send((answer + '\n').encode())


def open_listener(port):
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(('127.0.0.1', port))
    server.listen(128)
    return server


def run_link(conn, conn_id, detail, handler):
    """One accepted connection: logged, served by the handler, closed."""
    wire(conn_id, 'open', detail)
    try:
        handler(Link(conn, conn_id))
    except (EOFError, OSError):
        pass
    except Exception:  # noqa: BLE001 - a fixture bug: shown in the service log
        traceback.print_exc()
    finally:
        wire(conn_id, 'close')
        try:
            conn.close()
        except OSError:
            pass


def listen(port, handler, prefix):
    server = open_listener(port)

    def loop():
        while True:
            conn, _ = server.accept()
            threading.Thread(target=run_link, args=(conn, '%s%d' % (prefix[0], next(ids)), prefix, handler),
                             daemon=True).start()

    threading.Thread(target=loop, daemon=True).start()


def main():
    global WIRE_LOG
    if len(sys.argv) > 5 and sys.argv[1] == 'flood':
        _, p = params_of('/x?' + '&'.join(sys.argv[6:]))
        print(flood(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]), p))
        return
    http_port, rtsp_port, control_port = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    WIRE_LOG = sys.argv[4]
    listen(http_port, serve_http, 'http')
    listen(rtsp_port, serve_rtsp, 'rtsp')
    listen(control_port, serve_control, 'control')
    while True:
        time.sleep(3600)


if __name__ == '__main__':
    main()
