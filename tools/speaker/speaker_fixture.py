#!/usr/bin/python3
# Test peer: network speakers taking audio as one long HTTP/1.0 POST to /axis-cgi/audio/transmit.cgi
# whose body is G.711 mu-law, streamed until the client closes.
#
#   speaker_fixture.py --dir DIR [--user U --password P]
#
# Three listeners on free loopback ports, written to DIR/ports.json as {"open": p, "digest": p,
# "sha256": p}:
#   open    answers "200 OK" at once, then reads the body;
#   digest  answers a request without credentials with a 401 Digest challenge (MD5, qop "auth") and
#           closes; a request with a valid answer (nc 00000001) gets no reply and its body is read;
#   sha256  the same with algorithm SHA-256.
# Every connection leaves DIR/conn-N.ul (the body) and, once closed, one JSON line in DIR/wire.jsonl:
# its number, listener, request head, the Authorization parameters, the status sent (or null), the byte
# count and the arrival times of the body as [seconds since the first body byte, bytes so far] pairs.
import argparse
import hashlib
import json
import os
import re
import secrets
import socket
import socketserver
import threading
import time

REALM = 'zem speaker'
PATH = '/axis-cgi/audio/transmit.cgi'


class Log:
    def __init__(self, folder):
        self.folder = folder
        self.lock = threading.Lock()
        self.count = 0

    def next_number(self):
        with self.lock:
            self.count += 1
            return self.count

    def write(self, entry):
        with self.lock:
            with open(os.path.join(self.folder, 'wire.jsonl'), 'a') as out:
                out.write(json.dumps(entry) + '\n')


def auth_params(value):
    scheme, _, rest = value.partition(' ')
    params = {}
    for match in re.finditer(r'([A-Za-z0-9_-]+)\s*=\s*("([^"\\]|\\.)*"|[^,]*)', rest):
        text = match.group(2).strip()
        if text.startswith('"'):
            text = text[1:-1].replace('\\"', '"').replace('\\\\', '\\')
        params[match.group(1).lower()] = text
    return scheme, params


def digest_ok(params, algorithm, user, password, nonce):
    hash_fn = hashlib.sha256 if algorithm == 'SHA-256' else hashlib.md5

    def h(text):
        return hash_fn(text.encode()).hexdigest()

    if params.get('username') != user or params.get('nonce') != nonce or params.get('uri') != PATH:
        return False
    if params.get('qop') != 'auth' or params.get('nc') != '00000001' or not params.get('cnonce'):
        return False
    if (params.get('algorithm') or 'MD5').upper() != algorithm:
        return False
    ha1 = h('%s:%s:%s' % (user, REALM, password))
    ha2 = h('POST:%s' % PATH)
    expected = h('%s:%s:%s:%s:%s:%s' % (ha1, nonce, params['nc'], params['cnonce'], 'auth', ha2))
    return params.get('response') == expected


class Handler(socketserver.BaseRequestHandler):
    def read_head(self):
        data = b''
        while b'\r\n\r\n' not in data:
            chunk = self.request.recv(4096)
            if not chunk:
                return None, b''
            data += chunk
            if len(data) > 16384:
                return None, b''
        head, _, rest = data.partition(b'\r\n\r\n')
        return head.decode('latin-1'), rest

    def handle(self):
        server = self.server
        number = server.log.next_number()
        entry = {'conn': number, 'listener': server.kind, 'start': time.time(), 'head': None,
                 'auth': None, 'status': None, 'bytes': 0, 'times': []}
        self.request.settimeout(30)
        try:
            head, rest = self.read_head()
            entry['head'] = head
            if head is None:
                return
            lines = head.split('\r\n')
            if not lines[0].startswith('POST %s HTTP/1.' % PATH):
                self.reply(entry, 404)
                return
            authorization = None
            for line in lines[1:]:
                name, _, value = line.partition(':')
                if name.strip().lower() == 'authorization':
                    authorization = value.strip()
            if server.kind != 'open':
                algorithm = 'SHA-256' if server.kind == 'sha256' else 'MD5'
                if authorization is None:
                    self.reply(entry, 401, 'WWW-Authenticate: Digest realm="%s", nonce="%s", qop="auth"%s\r\n'
                               % (REALM, server.nonce, ', algorithm=SHA-256' if algorithm == 'SHA-256' else ''))
                    return
                scheme, params = auth_params(authorization)
                entry['auth'] = params
                if scheme.lower() != 'digest' or not digest_ok(params, algorithm, server.user, server.password,
                                                                server.nonce):
                    self.reply(entry, 401)
                    return
                # The authenticated request: no answer before the audio ends.
            else:
                self.reply(entry, 200, close=False)
            self.receive(entry, number, rest)
        finally:
            server.log.write(entry)

    def reply(self, entry, status, headers='', close=True):
        reason = {200: 'OK', 401: 'Unauthorized', 404: 'Not Found'}[status]
        entry['status'] = status
        self.request.sendall(('HTTP/1.0 %d %s\r\n%sContent-Length: 0\r\n\r\n' % (status, reason, headers)).encode())
        if close:
            self.request.shutdown(socket.SHUT_RDWR)

    def receive(self, entry, number, first):
        path = os.path.join(self.server.log.folder, 'conn-%d.ul' % number)
        start = None
        with open(path, 'wb') as body:
            chunk = first
            while True:
                if chunk:
                    now = time.monotonic()
                    if start is None:
                        start = now
                    body.write(chunk)
                    entry['bytes'] += len(chunk)
                    entry['times'].append([round(now - start, 4), entry['bytes']])
                try:
                    chunk = self.request.recv(65536)
                except OSError:
                    break
                if not chunk:
                    break


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--dir', required=True)
    parser.add_argument('--user', default='speaker')
    parser.add_argument('--password', default='speaker-pass')
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    log = Log(args.dir)
    ports = {}
    servers = []
    for kind in ('open', 'digest', 'sha256'):
        server = Server(('127.0.0.1', 0), Handler)
        server.kind = kind
        server.log = log
        server.user = args.user
        server.password = args.password
        server.nonce = secrets.token_hex(16)
        ports[kind] = server.server_address[1]
        servers.append(server)
        threading.Thread(target=server.serve_forever, daemon=True).start()
    temp = os.path.join(args.dir, 'ports.json.tmp')
    with open(temp, 'w') as out:
        json.dump(ports, out)
    os.rename(temp, os.path.join(args.dir, 'ports.json'))
    while True:
        time.sleep(3600)


if __name__ == '__main__':
    main()
