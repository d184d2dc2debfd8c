#!/usr/bin/python3
"""A stand-in for one of the suite's other programs (the map program, for instance), for tests. Standard
library and the openssl command line only.

Started the way the client starts a suite program:

    <this file> -enc_args=<upper-case hex>

it decodes its arguments with the openssl command line (ARIA-192-ECB under the key of FAKE_SUITE_KEY_HEX,
zero padding dropped, code page 949 text), starts a small HTTP command server, and announces itself in
"<its folder>/xml/App_<name>.xml" (root AppInfo: ProcessId, MainThreadId, MainWindowHandle, OwnerProcessId,
the owner taken from "-owner="). Everything it sees goes to a JSON-lines log, one object a line:

    {"event": "start", "pid": p, "port": n, "arguments": "<decoded text>", "values": {"loginid": ..}}
    {"event": "announced"}  its command server listens and its handshake file is written
    {"event": "request", "method": "GET", "path": "...", "query": {...}, "body": "...", "status": 200}
    {"event": "activate"}   SIGUSR1: come to the front
    {"event": "hide"}       SIGUSR2
    {"event": "exit"}       SIGTERM: it exits with status 0

Environment:
    FAKE_SUITE_KEY_HEX    the string cipher key, 48 hex digits (required)
    FAKE_SUITE_NAME       the name it announces itself under (GIS)
    FAKE_SUITE_PORT       its command server's port (0: any free one; the start record names it)
    FAKE_SUITE_LOG        the log (default: suite.jsonl beside this file)
    FAKE_SUITE_ROUTE_ID   the first RoutePathID it hands out (41)
    FAKE_SUITE_DELAY      seconds it takes to start (0): until then its command server takes no connection
                          (its port is bound, so the start record names it) and it has not announced itself
    FAKE_SUITE_ROUTE_DELAY  seconds /map/showroutepath.cgi waits before it answers (0): a slow map program

Command server: every path answers 200 "OK", except that a request whose query carries "id" and
"password" other than the decoded -loginid and -password gets 403; /map/showroutepath.cgi answers
<RoutePathID>n</RoutePathID> with a new n each time, /map/addroutepath.cgi the routepathid it was given.
"""

import http.server
import json
import os
import re
import signal
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
LOG_LOCK = threading.RLock()  # signal handlers log on the main thread
LOG_PATH = os.environ.get('FAKE_SUITE_LOG') or os.path.join(HERE, 'suite.jsonl')
VALUES = {}
ROUTE = {'next': int(os.environ.get('FAKE_SUITE_ROUTE_ID', '41'))}


def log(record):
    with LOG_LOCK:
        with open(LOG_PATH, 'a', encoding='utf-8') as f:
            f.write(json.dumps(record, ensure_ascii=False) + '\n')


def decode_arguments(hex_text, key_hex):
    """The plain argument text, deciphered by openssl."""
    with tempfile.NamedTemporaryFile(delete=False) as f:
        f.write(bytes.fromhex(hex_text))
        path = f.name
    try:
        plain = subprocess.run(['openssl', 'enc', '-d', '-aria-192-ecb', '-K', key_hex, '-nopad', '-in', path],
                               check=True, capture_output=True).stdout
    finally:
        os.unlink(path)
    return plain.split(b'\0', 1)[0].decode('cp949')


def argument_values(text):
    """The "-name=value" options of the default template, values up to the next " -name"."""
    values = {}
    for match in re.finditer(r'-(\w+)(?:=(.*?))?(?=\s-\w+(?:=|\s|$)|$)', text):
        values[match.group(1)] = match.group(2) if match.group(2) is not None else ''
    return values


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def do_GET(self):
        self.answer()

    def do_POST(self):
        self.answer()

    def answer(self):
        length = self.headers.get('Content-Length')
        body = self.rfile.read(int(length)) if length and length.isdigit() else b''
        split = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(split.query, keep_blank_values=True))
        status, text = 200, 'OK'
        if 'id' in query and 'password' in query and (query['id'] != VALUES.get('loginid')
                                                       or query['password'] != VALUES.get('password')):
            status, text = 403, 'wrong login'
        elif split.path == '/map/showroutepath.cgi':
            time.sleep(float(os.environ.get('FAKE_SUITE_ROUTE_DELAY', '0')))
            text = '<?xml version="1.0"?>\r\n<RoutePathID>%d</RoutePathID>\r\n' % ROUTE['next']
            ROUTE['next'] += 1
        elif split.path == '/map/addroutepath.cgi':
            text = '<?xml version="1.0"?>\r\n<RoutePathID>%s</RoutePathID>\r\n' % query.get('routepathid', '')
        log({'event': 'request', 'method': self.command, 'path': self.path, 'query': query,
             'body': body.decode('utf-8', 'replace'), 'status': status})
        data = text.encode('utf-8')
        self.send_response(status)
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def announce(name, owner):
    folder = os.path.join(HERE, 'xml')
    os.makedirs(folder, exist_ok=True)
    text = ('<?xml version="1.0"?>\r\n<AppInfo>\r\n\t<ProcessId>%d</ProcessId>\r\n\t<MainThreadId>%d</MainThreadId>'
            '\r\n\t<MainWindowHandle>%d</MainWindowHandle>\r\n\t<OwnerProcessId>%s</OwnerProcessId>\r\n</AppInfo>\r\n'
            % (os.getpid(), threading.get_native_id(), 0x50000 + os.getpid(), owner))
    path = os.path.join(folder, 'App_%s.xml' % name)
    with open(path + '.new', 'w', encoding='utf-8') as f:
        f.write(text)
    os.replace(path + '.new', path)


def main(argv):
    encoded = [a for a in argv if a.startswith('-enc_args=')]
    if not encoded:
        print('usage: fake_suite_program.py -enc_args=<hex>', file=sys.stderr)
        return 2
    text = decode_arguments(encoded[0][len('-enc_args='):], os.environ['FAKE_SUITE_KEY_HEX'])
    VALUES.update(argument_values(text))
    server = Server(('127.0.0.1', int(os.environ.get('FAKE_SUITE_PORT', '0'))), Handler, bind_and_activate=False)
    server.server_bind()
    log({'event': 'start', 'pid': os.getpid(), 'port': server.server_address[1], 'arguments': text,
         'values': VALUES, 'argv': argv, 'cwd': os.getcwd()})

    stopping = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stopping.set())
    signal.signal(signal.SIGUSR1, lambda *_: log({'event': 'activate'}))
    signal.signal(signal.SIGUSR2, lambda *_: log({'event': 'hide'}))
    # Still starting: a connection now is refused, as by a program whose window is not up yet.
    time.sleep(float(os.environ.get('FAKE_SUITE_DELAY', '0')))
    server.server_activate()
    threading.Thread(target=server.serve_forever, daemon=True).start()
    announce(os.environ.get('FAKE_SUITE_NAME', 'GIS'), VALUES.get('owner', '0'))
    log({'event': 'announced'})
    while not stopping.wait(0.2):
        pass
    log({'event': 'exit'})
    # Ends at once: waiting for the server thread to stop could hang on a connection left half open, and a fake
    # that lives on holds the test runner's output open after its test has ended.
    os._exit(0)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
