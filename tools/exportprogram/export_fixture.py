#!/usr/bin/python3
"""A stand-in for the export program's HTTP side, for tests. Standard library only.

    export_fixture.py --port N --log FILE [--status 200] [--pid-file FILE]

It takes export tasks on 127.0.0.1:N (POST /export/export.cgi?), reads each request whole (head and the
Content-Length bytes of body) and answers with --status (200 by default; 0: closes without an answer).
Every request goes to the wire log as one JSON object a line:

    {"event": "request", "raw": "<the request as received, secrets masked>",
     "userpw_sha256": "<hex>", "password_sha256": "<hex>", "status": 200}

The texts of <userpw> and <password> are replaced by "***" in "raw" and only their SHA-256 is kept, so the
log never holds a password. A start record {"event": "start", "pid": p, "port": n} comes first.
"""

import argparse
import hashlib
import json
import os
import re
import socket
import threading

LOCK = threading.Lock()


def log(path, record):
    with LOCK, open(path, 'a', encoding='utf-8') as out:
        out.write(json.dumps(record) + '\n')


def masked(raw):
    digests = {}
    for key in ('userpw', 'password'):
        match = re.search(rb'<' + key.encode() + rb'>(.*?)</' + key.encode() + rb'>', raw, re.S)
        value = match.group(1) if match else b''
        digests[key + '_sha256'] = hashlib.sha256(value).hexdigest()
        raw = re.sub(rb'(<' + key.encode() + rb'>).*?(</' + key.encode() + rb'>)', rb'\1***\2', raw, flags=re.S)
    return raw, digests


def read_request(conn):
    data = b''
    while b'\r\n\r\n' not in data:
        chunk = conn.recv(65536)
        if not chunk:
            return data
        data += chunk
    head, _, body = data.partition(b'\r\n\r\n')
    match = re.search(rb'\r\ncontent-length:\s*(\d+)', head, re.I)
    length = int(match.group(1)) if match else 0
    while len(body) < length:
        chunk = conn.recv(65536)
        if not chunk:
            break
        body += chunk
    return head + b'\r\n\r\n' + body


def serve(conn, args):
    with conn:
        conn.settimeout(10)
        try:
            raw = read_request(conn)
        except OSError:
            return
        text, digests = masked(raw)
        record = {'event': 'request', 'raw': text.decode('utf-8', 'replace'), 'status': args.status}
        record.update(digests)
        log(args.log, record)
        if args.status:
            body = b'OK'
            conn.sendall(b'HTTP/1.1 %d Status\r\nContent-Length: %d\r\nConnection: close\r\n\r\n%s'
                         % (args.status, len(body), body))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--port', type=int, default=8090)
    parser.add_argument('--log', required=True)
    parser.add_argument('--status', type=int, default=200)
    parser.add_argument('--pid-file')
    args = parser.parse_args()
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(('127.0.0.1', args.port))
    server.listen(16)
    if args.pid_file:
        with open(args.pid_file, 'w') as out:
            out.write(str(os.getpid()))
    log(args.log, {'event': 'start', 'pid': os.getpid(), 'port': server.getsockname()[1]})
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn, args), daemon=True).start()


if __name__ == '__main__':
    main()
