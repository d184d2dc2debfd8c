#!/usr/bin/env python3
# Scripted RTSP server for the malformed and rare replies no real server sends. Standard library only.
#
#   scripted_rtsp_server.py PORT MEDIA_DIR EVENT_LOG
#
# The first path segment of the request URL names the scenario ("rtsp://host:port/seqgap/<tag>");
# the rest is free, so that concurrent tests keep their sessions apart. The video is MEDIA_DIR/tiny.h264
# (64x64 H.264, a key frame every 10 frames), sent over TCP interleaved with small packets (FU-A) at
# 100 frames a second. Events the tests check are appended to EVENT_LOG as "<path> <event>" lines.
#
# Digest scenarios accept the user "scripted" with the password "scripted-pass".
#
# Scenarios:
#   play           a plain stream (also through the HTTP tunnel: GET answered "HTTP/1.0 200 OK" with a
#                  Content-Length, every Base64 request checked to carry the next CSeq)
#   clnoblank      the SDP announced as "Content-Length:N"
#   twochallenges  401 with a Basic and then a Digest (MD5, qop auth,auth-int) challenge; Basic refused
#   sha256         401 with Digest SHA-256, qop auth, the algorithm parameter last
#   empty401       401 with "Content-Length: 0" and a Digest challenge
#   tunneldigest   the tunnel's GET asks Digest; uri must be the request URL
#   bigheader      an OPTIONS reply with a 100 KiB header
#   seqgap         the last packet of frame 12 missing (a gap inside a frame)
#   seqgapstart    the first packet of frame 12 missing (a gap between frames)
#   replybody      an RTSP reply with a body inside the stream after frame 8
#   truncated      after frame 5 an interleaved frame cut short, then the connection closes
#   garbage        after frame 5 bytes that are no frame
#   bigother       after frame 5 a 2000-byte frame on channel 3
#   cameratime     marked packets carry the 0xABA1 camera time 2021-02-03 04:05:06.789
#   metadata       a "tovarin.metadata" track: one message in two packets after every 10th frame
#   backchannel    an ONVIF back-channel; its SETUP after PLAY answered in the stream; talk-back
#                  packets logged
#   playrefused    every PLAY answered 454 Session Not Found (logged "play-refused")
import base64
import hashlib
import os
import secrets
import socket
import struct
import sys
import threading
import time
import traceback

REALM = 'scripted'
USER = 'scripted'
PASSWORD = 'scripted-pass'
BACKCHANNEL_TAG = 'www.onvif.org/ver20/backchannel'
MTU = 200

log_lock = threading.Lock()
tunnels = {}
tunnels_lock = threading.Lock()


def log_event(path, event):
    with log_lock:
        with open(EVENT_LOG, 'a') as f:
            f.write('%s %s\n' % (path, event))


def load_access_units(path):
    data = open(path, 'rb').read()
    starts = []
    i = 0
    while True:
        i = data.find(b'\x00\x00\x01', i)
        if i < 0:
            break
        starts.append(i + 3)
        i += 3
    nals = []
    for n, s in enumerate(starts):
        end = starts[n + 1] - 3 if n + 1 < len(starts) else len(data)
        nal = data[s:end].rstrip(b'\x00')
        nals.append(nal)
    units = []
    current = []
    for nal in nals:
        t = nal[0] & 0x1f
        if t in (7, 8, 6, 9) and any((x[0] & 0x1f) in (1, 5) for x in current):
            units.append(current)
            current = []
        current.append(nal)
        if t in (1, 5):
            units.append(current)
            current = []
    if current:
        units.append(current)
    return units


def rtp_packets(unit):
    """The payloads of one access unit: whole NAL units, or FU-A fragments past the MTU."""
    out = []
    for nal in unit:
        if len(nal) <= MTU:
            out.append(nal)
            continue
        header = nal[0]
        body = nal[1:]
        pieces = [body[i:i + MTU] for i in range(0, len(body), MTU)]
        for k, piece in enumerate(pieces):
            fu = header & 0x1f
            if k == 0:
                fu |= 0x80
            if k == len(pieces) - 1:
                fu |= 0x40
            out.append(bytes([(header & 0xe0) | 28, fu]) + piece)
    return out


def request_parts(text):
    head, _, _ = text.partition('\r\n\r\n')
    lines = head.split('\r\n')
    method, url, _ = (lines[0].split(' ') + ['', '', ''])[:3]
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(':')
        headers.setdefault(name.strip().lower(), []).append(value.strip())
    return method, url, headers


def auth_params(value):
    scheme, _, rest = value.partition(' ')
    params = {}
    for item in rest.split(','):
        name, _, v = item.strip().partition('=')
        params[name.strip().lower()] = v.strip().strip('"')
    return scheme, params


def digest_ok(value, method, nonce, algorithm):
    scheme, p = auth_params(value)
    if scheme != 'Digest' or p.get('nonce') != nonce or p.get('username') != USER:
        return False
    h = (lambda s: hashlib.sha256(s.encode()).hexdigest()) if algorithm == 'SHA-256' else \
        (lambda s: hashlib.md5(s.encode()).hexdigest())
    ha1 = h('%s:%s:%s' % (USER, REALM, PASSWORD))
    ha2 = h('%s:%s' % (method, p.get('uri', '')))
    if p.get('qop'):
        nc = p.get('nc', '')
        if len(nc) != 8 or any(c not in '0123456789abcdef' for c in nc) or len(p.get('cnonce', '')) < 8 \
                or p.get('cnonce') == nonce:
            return False
        expected = h('%s:%s:%s:%s:%s:%s' % (ha1, nonce, nc, p['cnonce'], p['qop'], ha2))
    else:
        expected = h('%s:%s:%s' % (ha1, nonce, ha2))
    return p.get('response') == expected


class Session:
    def __init__(self, scenario, path, send):
        self.scenario = scenario
        self.path = path
        self.send = send
        self.nonce = secrets.token_hex(16)
        self.playing = False
        self.stop = threading.Event()
        self.last_cseq = 0
        self.backchannel_setup = False

    def reply(self, cseq, status='200 OK', headers=(), body=b'', raw_length=None):
        text = 'RTSP/1.0 %s\r\nCSeq: %s\r\n' % (status, cseq)
        for h in headers:
            text += h + '\r\n'
        if body or raw_length is not None:
            text += raw_length if raw_length is not None else 'Content-Length: %d\r\n' % len(body)
        text += '\r\n'
        self.send(text.encode() + body)

    def sdp(self, url):
        lines = ['v=0', 'o=- 1 1 IN IP4 127.0.0.1', 's=scripted', 't=0 0',
                 'm=video 0 RTP/AVP 96', 'a=rtpmap:96 H264/90000',
                 'a=fmtp:96 packetization-mode=1', 'a=control:video']
        if self.scenario == 'metadata':
            lines += ['m=application 0 RTP/AVP 107', 'a=rtpmap:107 tovarin.metadata/90000', 'a=control:meta']
        if self.scenario == 'backchannel':
            lines += ['m=audio 0 RTP/AVP 0', 'a=rtpmap:0 PCMU/8000', 'a=sendonly', 'a=control:back']
        return ('\r\n'.join(lines) + '\r\n').encode()

    def challenge(self):
        if self.scenario == 'twochallenges':
            return ['WWW-Authenticate: Basic realm="%s"' % REALM,
                    'WWW-Authenticate: Digest realm="%s", nonce="%s", algorithm=MD5, qop="auth,auth-int"'
                    % (REALM, self.nonce)]
        if self.scenario == 'sha256':
            return ['WWW-Authenticate: Digest realm="%s", nonce="%s", qop="auth", algorithm=SHA-256'
                    % (REALM, self.nonce)]
        return ['WWW-Authenticate: Digest realm="%s", nonce="%s"' % (REALM, self.nonce)]

    def authorized(self, method, headers):
        if self.scenario not in ('twochallenges', 'sha256', 'empty401'):
            return True
        values = headers.get('authorization', [])
        if values and values[0].startswith('Basic'):
            log_event(self.path, 'basic-sent')
        algorithm = 'SHA-256' if self.scenario == 'sha256' else 'MD5'
        return bool(values) and digest_ok(values[0], method, self.nonce, algorithm)

    def handle(self, text):
        method, url, headers = request_parts(text)
        cseq = headers.get('cseq', ['0'])[0]
        try:
            number = int(cseq)
        except ValueError:
            number = -1
        if number != self.last_cseq + 1:
            log_event(self.path, 'cseq-out-of-order')
        if '@' in url.split('://', 1)[-1].split('/', 1)[0]:
            log_event(self.path, 'userinfo-in-request')
        self.last_cseq = number
        if method == 'OPTIONS':
            if self.scenario == 'bigheader':
                self.reply(cseq, headers=['X-Filler: ' + 'x' * 100000])
                return
            if self.playing:
                log_event(self.path, 'keep-alive')
            self.reply(cseq, headers=['Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN'])
        elif method == 'DESCRIBE':
            if not self.authorized(method, headers):
                if self.scenario == 'empty401':
                    self.reply(cseq, '401 Unauthorized', self.challenge(), raw_length='Content-Length: 0\r\n')
                else:
                    self.reply(cseq, '401 Unauthorized', self.challenge())
                return
            require = headers.get('require', [])
            if self.scenario == 'backchannel' and BACKCHANNEL_TAG not in require:
                log_event(self.path, 'no-require')
            body = self.sdp(url)
            base = 'Content-Base: %s/' % url.rstrip('/')
            if self.scenario == 'clnoblank':
                self.reply(cseq, headers=[base, 'Content-Type: application/sdp'], body=body,
                           raw_length='Content-Length:%d\r\n' % len(body))
            else:
                self.reply(cseq, headers=[base, 'Content-Type: application/sdp'], body=body)
        elif method == 'SETUP':
            transport = headers.get('transport', [''])[0]
            interleaved = transport.split('interleaved=')[-1].split(';')[0] if 'interleaved=' in transport else '0-1'
            if url.endswith('/back'):
                if BACKCHANNEL_TAG not in headers.get('require', []):
                    log_event(self.path, 'backchannel-setup-without-require')
                self.backchannel_setup = True
                log_event(self.path, 'backchannel-setup')
            self.reply(cseq, headers=['Session: 4711;timeout=60',
                                      'Transport: RTP/AVP/TCP;unicast;interleaved=%s' % interleaved])
        elif method == 'PLAY':
            if self.scenario == 'playrefused':
                log_event(self.path, 'play-refused')
                self.reply(cseq, '454 Session Not Found')
                return
            self.reply(cseq, headers=['Session: 4711', 'Range: npt=0.000-'])
            self.playing = True
            threading.Thread(target=self.stream, daemon=True).start()
        elif method == 'TEARDOWN':
            # Logged first: the client may close at once, before the reply goes out.
            log_event(self.path, 'teardown')
            self.stop.set()
            self.reply(cseq, headers=['Session: 4711'])
        else:
            self.reply(cseq, '501 Not Implemented')

    def interleaved(self, channel, packet):
        return b'$' + bytes([channel]) + struct.pack('>H', len(packet)) + packet

    def rtp(self, seq, timestamp, marker, payload, pt=96, extension=None):
        first = 0x80 | (0x10 if extension else 0)
        header = struct.pack('>BBHII', first, (0x80 if marker else 0) | pt, seq & 0xffff, timestamp, 0x1234)
        if extension:
            profile, data = extension
            header += struct.pack('>HH', profile, len(data) // 4) + data
        return header + payload

    def stream(self):
        units = load_access_units(os.path.join(MEDIA, 'tiny.h264'))
        seq = 1000
        meta_seq = 1
        camera = struct.pack('>8H', 2021, 2, 3, 3, 4, 5, 6, 789) + bytes([0xc0 | 0x20, 0, 0x12, 0x34])
        try:
            for n, unit in enumerate(units):
                if self.stop.is_set():
                    return
                timestamp = 3600 * n
                payloads = rtp_packets(unit)
                for k, payload in enumerate(payloads):
                    marker = k == len(payloads) - 1
                    ext = (0xABA1, camera) if self.scenario == 'cameratime' and marker else None
                    packet = self.rtp(seq, timestamp, marker, payload, extension=ext)
                    seq += 1
                    if self.scenario == 'seqgap' and n == 12 and marker:
                        continue  # lost: frame 12 never ends, frame 13 begins after a gap
                    if self.scenario == 'seqgapstart' and n == 12 and k == 0:
                        continue  # lost: frame 12 begins after a gap behind frame 11's end
                    self.send(self.interleaved(0, packet))
                if self.scenario == 'replybody' and n == 8:
                    junk = b'$\x00\xff\xff' + b'not a frame at all!!'
                    self.send(b'RTSP/1.0 200 OK\r\nCSeq: 99\r\nContent-Length: %d\r\n\r\n' % len(junk) + junk)
                if self.scenario == 'metadata' and n % 10 == 9:
                    text = ('<Meta Version="1"><Item Type="4" Index="%d"/></Meta>' % n).encode()
                    half = len(text) // 2
                    self.send(self.interleaved(4, self.rtp(meta_seq, timestamp, False, text[:half], pt=107)))
                    self.send(self.interleaved(4, self.rtp(meta_seq + 1, timestamp, True, text[half:], pt=107)))
                    meta_seq += 2
                if n == 5 and self.scenario == 'truncated':
                    self.send(b'$\x00\x03\xe8' + b'\x80' * 10)
                    time.sleep(0.2)
                    self.send(None)
                    return
                if n == 5 and self.scenario == 'garbage':
                    self.send(b'GARBAGE!' * 4)
                if n == 5 and self.scenario == 'bigother':
                    self.send(b'$\x03' + struct.pack('>H', 2000) + b'\x00' * 2000)
                time.sleep(0.01)
            # Stays open (sending nothing) until the client leaves.
            self.stop.wait(30)
        except OSError:
            pass

    def on_interleaved(self, channel, packet):
        if channel == 6 and len(packet) > 12 and (packet[1] & 0x80) and (packet[1] & 0x7f) == 0:
            log_event(self.path, 'talk-back %d' % (len(packet) - 12))


def read_until(conn, buf, marker, limit=1 << 20):
    while marker not in buf:
        chunk = conn.recv(65536)
        if not chunk:
            raise EOFError
        buf += chunk
        if len(buf) > limit:
            raise EOFError
    return buf


def split_request(buf):
    """One RTSP request (with body) from the front of buf, or None when incomplete."""
    end = buf.find(b'\r\n\r\n')
    if end < 0:
        return None, buf
    head = buf[:end + 4].decode('latin-1')
    length = 0
    for line in head.split('\r\n'):
        if line.lower().startswith('content-length:'):
            length = int(line.split(':', 1)[1])
    if len(buf) < end + 4 + length:
        return None, buf
    return head, buf[end + 4 + length:]


def scenario_of(url):
    path = url.split('://', 1)[-1]
    path = path[path.find('/'):] if '/' in path else '/'
    return path.strip('/').split('/')[0], path


def sender(conn):
    """What a session sends with: whole writes under a lock; None shuts the connection down."""
    lock = threading.Lock()

    def send(data):
        with lock:
            if data is None:
                conn.shutdown(socket.SHUT_RDWR)
                return
            conn.sendall(data)

    return send


def serve_rtsp(conn, first):
    """RTSP over TCP: requests and interleaved frames from the client on one connection."""
    send = sender(conn)
    buf = first
    session = None
    while True:
        while buf[:1] == b'$':
            if len(buf) < 4:
                break
            length = struct.unpack('>H', buf[2:4])[0]
            if len(buf) < 4 + length:
                break
            if session:
                session.on_interleaved(buf[1], buf[4:4 + length])
            buf = buf[4 + length:]
        text, rest = split_request(buf)
        if text is None or buf[:1] == b'$':
            chunk = conn.recv(65536)
            if not chunk:
                return
            buf += chunk
            continue
        buf = rest
        method, url, _ = request_parts(text)
        if session is None:
            scenario, path = scenario_of(url)
            session = Session(scenario, path, send)
        session.handle(text)


def serve_tunnel_get(conn, text):
    method, url, headers = request_parts(text)
    cookie = headers.get('x-sessioncookie', [''])[0]
    scenario, path = scenario_of(url)
    if len(cookie) != 24 or any(c not in '0123456789abcdef' for c in cookie):
        log_event(path, 'bad-cookie')
    if scenario == 'tunneldigest':
        nonce = tunnels.get(('nonce', path))
        values = headers.get('authorization', [])
        if nonce is None or not values:
            nonce = secrets.token_hex(8)
            with tunnels_lock:
                tunnels[('nonce', path)] = nonce
            conn.sendall(('HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Digest realm="%s", nonce="%s"\r\n'
                          'Content-Length: 0\r\n\r\n' % (REALM, nonce)).encode())
            conn.close()
            return
        _, p = auth_params(values[0])
        if not digest_ok(values[0], 'GET', nonce, 'MD5') or not p.get('uri', '').startswith('rtsp://'):
            log_event(path, 'bad-get-digest')
    # Some cameras announce a length: it is not a body, the RTSP stream follows.
    conn.sendall(b'HTTP/1.0 200 OK\r\nConnection: close\r\nCache-Control: no-cache\r\n'
                 b'Content-Type: application/x-rtsp-tunnelled\r\nContent-Length: 32767\r\n\r\n')
    send = sender(conn)
    with tunnels_lock:
        tunnels[cookie] = (send, scenario, path)
    # The GET connection only carries replies and media; wait for the client to close it.
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass


def serve_tunnel_post(conn, text, rest):
    _, url, headers = request_parts(text)
    cookie = headers.get('x-sessioncookie', [''])[0]
    for _ in range(100):
        with tunnels_lock:
            entry = tunnels.get(cookie)
        if entry:
            break
        time.sleep(0.01)
    if not entry:
        log_event(scenario_of(url)[1], 'post-without-get')
        return
    send, scenario, path = entry
    if scenario == 'tunneldigest' and not headers.get('authorization'):
        log_event(path, 'post-without-authorization')
    session = Session(scenario, path, send)
    encoded = rest
    decoded = b''
    while True:
        # Each request (and talk-back packet) is a Base64 text of its own, padding included.
        usable = len(encoded) - len(encoded) % 4
        try:
            for i in range(0, usable, 4):
                decoded += base64.b64decode(encoded[i:i + 4], validate=True)
        except ValueError:
            log_event(path, 'bad-base64')
            return
        encoded = encoded[usable:]
        while True:
            while decoded[:1] == b'$' and len(decoded) >= 4:
                length = struct.unpack('>H', decoded[2:4])[0]
                if len(decoded) < 4 + length:
                    break
                session.on_interleaved(decoded[1], decoded[4:4 + length])
                decoded = decoded[4 + length:]
            request, remaining = split_request(decoded)
            if request is None or decoded[:1] == b'$':
                break
            decoded = remaining
            session.handle(request)
        chunk = conn.recv(65536)
        if not chunk:
            session.stop.set()
            return
        encoded += chunk


def serve(conn):
    try:
        buf = read_until(conn, b'', b'\r\n\r\n')
        end = buf.find(b'\r\n\r\n') + 4
        text = buf[:end].decode('latin-1')
        if text.startswith('GET '):
            serve_tunnel_get(conn, text)
        elif text.startswith('POST '):
            serve_tunnel_post(conn, text, buf[end:])
        else:
            serve_rtsp(conn, buf)
    except (EOFError, OSError):
        pass
    except Exception:  # noqa: BLE001 - a fixture bug: shown in the service log
        traceback.print_exc()
    finally:
        try:
            conn.close()
        except OSError:
            pass


def main():
    global MEDIA, EVENT_LOG
    port = int(sys.argv[1])
    MEDIA = sys.argv[2]
    EVENT_LOG = sys.argv[3]
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(('127.0.0.1', port))
    server.listen(64)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == '__main__':
    main()
