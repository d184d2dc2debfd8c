#!/usr/bin/env python3
"""A stand-in for the installation's management server, for tests and the demo. Standard library only.

One command starts it with the demo seed:

    python3 tools/mgmtserver/mgmt_server.py --port 8180 [--tls-port 8443 --cert C --key K]

It keeps its data in a SQLite file of its own (default ./mgmt-demo.sqlite, made from the table
descriptions in src/tables and seeded when new) and appends every request it gets to a wire log
(default ./mgmt-wire.jsonl), one JSON object a line:

    {"seq": n, "port": p, "tls": false, "method": "POST", "path": "/system/login.cgi?method=get&kind=5",
     "version": "HTTP/1.1", "headers": [["Accept", "*/*"], ...], "body": "...", "body_length": n,
     "status": 200, "time": 1700000000.123}

"path" is the request target exactly as it came; "body" the body bytes as text (undecodable bytes as
U+FFFD); "status" the status it answered (0 when it answered nothing); "time" when it was logged
(seconds since 1970).

Options:
    --scenario FILE   JSON scenario (below); without it the demo scenario
    --db FILE         the SQLite file; created and seeded when it does not exist
    --cameras N       seed N cameras into a new file (demo: 4)
    --wire-log FILE   the wire log
    --port-file FILE  written once the server listens: {"port": p, "tls_port": q}
    --port 0          any free port (see --port-file)

Demo seed: the user "operator" with the password "operator-pass" (Digest, server takes plain
passwords), hashed-password support on, one database entry of kind "sqlite" naming the server's own
SQLite file (Address = its folder, DBName = its file name, Version 1.2), and N cameras "Camera <n>"
(no = n, addr 10.0.<n/250>.<n%250+1>).

Scenario members (all optional):
    "auth": "digest" | "uri" | "digest-refuse"
        digest: requests without a valid Digest Authorization get 401 with a fresh MD5 qop=auth
                challenge (the body says <User><Status>1</Status></User>); uri must equal the target.
        uri:    "id" and "password" in the query; missing or wrong ones get 403 with Status 1.
        digest-refuse: challenges as digest, but a Digest-authenticated login is answered 403 with
                Status 2 and a Digest-authenticated database-information request with 400; the
                query form is accepted.
    "realm": the Digest realm
    "hash_support": true | false | "coded"
                                     /system/support.cgi?function=hashpassword answers 200, 404, or
                                     200 with the XML result code 12
    "force_status": {"/system/databaseinfo.cgi": 400, ...}
                                     the path is answered with that status (and a Result XML body)
                                     whoever asks
    "users": [{"id": .., "password": ..,
               "hashed": false      the server expects the SHA-256 hex (lower case) of the password
               "status": n          every authenticated login is refused with this Status (403)
               "policy": {"UseAuthFailPolicy": 1, "RemainTryCount": 2, ...} added to that refusal
               "mac_items": [..]    the MacAddressItem texts this user may log in from; none of them
                                    posted gives Status 8}]
    "db_version": "1.2" | "1.1" | "" | null (element left out)
    "databases": [{"DBKind": .., "Name": .., "Address": .., "Port": .., "ID": .., "Password": ..,
                   "XUN_ID": .., "XUN_Password": .., "DBName": ..}]
                                     a "Port" of "self" is answered as the port the request came in on
                                     (a "remotedb" entry naming this server)
    "page_size": rows per page of the streamed list (200)
    "big_list": {"bytes": n, "row": {"name": "Camera"}, "tables": ["TBL_Client", ...]}
                                     the plain list (/data/getentitylist.cgi) answers, whatever it is
                                     asked (with "tables": asked for one of them; the others are listed
                                     as usual), a list of n bytes or a little less: rows numbered "no"
                                     1, 2, ... each with the members of "row" (none when absent), as many
                                     as there are rows as long as that of key 1000000 with its comma in
                                     n bytes
    "big_reply": {"bytes": n}        the find (/data/findentity.cgi) answers, whatever it is asked, an
                                     object of n bytes or a little less with members "no" and then "m1",
                                     "m2", ... of short texts; the schema (/data/getdbschema.cgi) one table
                                     "TBL_Camera" with columns "c1", "c2", ... in n bytes or a little less
    "refuse_session": true           /system/opensession.cgi answers 403
    "nested": {"depth": n, "paths": ["/data/findentity.cgi", ...], "file": F}
                                     the paths (all those below when absent) answer, whatever they are
                                     asked and while the file F exists (always when absent), a reply of
                                     their own form whose text nests n levels deep (the root is level 1):
                                     beside its members a member "deep" (an element <Deep>) holding empty
                                     arrays (elements <a>) nested to that depth. The lists (plain and
                                     streamed, one page) hold one row {"no":"1","name":"Nested",...}, the
                                     find that row, the schema one table "TBL_Camera" with a column "no",
                                     the count and the add the Value "3" and "57", the session a new key.
    "stream_rows": {"rows": n, "pages": p, "endless": false, "interval": s, "tables": [...]}
                                     the streamed list answers, whatever it is asked, n rows {"no":"k"}
                                     numbered from 1 in p pages (the last takes what is left), then 204;
                                     endless: pages of n/p rows numbered on for ever (empty pages with
                                     "rows": 0), until the client goes; interval: each page sent alone, s
                                     seconds after the one before; tables: only lists of these tables
                                     (the others are listed as usual)
    "refuse_while": {"file": F, "paths": ["/system/databaseinfo.cgi", ...], "status": n}
                                     while the file F exists, requests to the paths (all paths when
                                     absent) are answered with the status (503 when absent) and a Result
                                     XML body, or with nothing for status 0 (the connection is closed at
                                     once): a test makes the server refuse, then answer again. A list of
                                     such rules: the first whose file exists and that names the path.
    "slow": {"seconds": s, "paths": ["/system/login.cgi", ...], "tables": ["TBL_Client", ...], "status": n}
                                     requests to the paths (all paths when absent) are answered s seconds
                                     late: a server that answers slowly, within the client's time-outs;
                                     with "tables", only requests whose tablename is one of them; with
                                     "status", those late answers are that status (and a Result XML body)
    "add_value": "57" | null         /data/addentity.cgi answers {"Value": "57"}, or {} for null
    "hostile": {"mode": M, "paths": ["/data/findentity.cgi", ...], "times": n}
        the next n requests (all when times is absent) to the paths (all paths when absent) get
        mode M instead of their reply:
        silent        nothing; the connection is held open until the client goes (at most 60 s)
        drop          the connection is closed at once
        truncated     the head and half the body, then held open
        wrong-length  Content-Length 1000 above the body, the body, then held open
        short-length  Content-Length half the body, then the whole body and close
        long-header   a status line and a 1 MiB header line
        garbage       the status, a body that is not XML or JSON
        chunked       the reply in chunked coding, without Content-Length
        no-204        (streamed list) the pages, then close without the 204
        bad-page      (streamed list) a first page that is not JSON
        key-path      the status, a 224 KB XML body of long names nested 250 deep around 28,000 elements
        attributes    the status, a 490 KB XML body of one element with 50,000 attributes
    "files": {"<ResourceID>": "<path>"}
                                     the files /filestore/download.cgi serves by resource number
    "download_drop": {"percent": 40, "times": 1}
                                     the next `times` downloads (all without `times`) send the full
                                     Content-Length but close the connection once the file is sent up
                                     to that percentage of its size (nothing is cut from a download
                                     that starts past it)
    "download_status": n             every download is answered n with Content-Length 0
    "upgrade_status": n              /filestore/upgrade_information.cgi is answered n whatever it finds
    "macreg_status": n               /auth/macreg.cgi answers n (200)
    "deviceuse_status": n            /qel/setdeviceuse.cgi answers n (200)

File store and registrations:
    /filestore/upgrade_information.cgi?appkind=&platform=&webport=&version=
        the TBL_Applications row of the kind and platform with the highest version above the given
        one, as XML elements named after its columns; 404 when none is newer
    /filestore/download.cgi?resource=&position=
        the file of "files" from the position on: 200 (206 past 0) with Content-Length, 416 past
        its end, 404 for an unknown resource
    /auth/macreg.cgi  the XML body is parsed (400 when it is not XML) and its fields are added to the
        wire record as "macreg"
    /qel/setdeviceuse.cgi  the status of "deviceuse_status"

The data endpoints run the client's where and query texts against SQLite as read-only statements:
string literals (MariaDB escapes) become bound parameters, and an authorizer allows reading only.
"""

import argparse
import hashlib
import http.server
import json
import os
import secrets
import select
import socket
import socketserver
import sqlite3
import ssl
import sys
import threading
import time
import urllib.parse
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_ROOT = os.path.normpath(os.path.join(HERE, '..', '..'))
sys.path.insert(0, os.path.join(SOURCE_ROOT, 'src', 'entity', 'generator'))
import entitygen  # noqa: E402  (the table descriptions' own reader)
sys.path.insert(0, os.path.join(SOURCE_ROOT, 'tools', 'hostile'))
import hostile_xml  # noqa: E402  (the XML replies that cost more than their size)

DEMO_SCENARIO = {
    'auth': 'digest',
    'realm': 'zem management',
    'hash_support': True,
    'users': [{'id': 'operator', 'password': 'operator-pass'}],
    'db_version': '1.2',
    'databases': None,  # filled with the server's own SQLite file
    'page_size': 200,
}

HOLD_SECONDS = 60

# The replies "nested" shapes: how deep the member "deep" starts, and the reply around it.
NESTED_FORMS = {
    '/data/getentitylist.cgi': (2, '[{"no":"1","name":"Nested","deep":%s}]'),
    '/data/getentitylistex.cgi': (2, '[{"no":"1","name":"Nested","deep":%s}]'),
    '/data/findentity.cgi': (1, '{"no":"1","name":"Nested","deep":%s}'),
    '/data/getdbschema.cgi': (1, '{"adaptertype":"SQLITE","name":"nested","tables":[{"name":"TBL_Camera",'
                                 '"columns":[{"field":"no","type":"int"}]}],"deep":%s}'),
    '/data/getentitycount.cgi': (1, '{"Value":"3","deep":%s}'),
    '/data/addentity.cgi': (1, '{"Value":"57","deep":%s}'),
    '/system/opensession.cgi': (2, '<Result><SessionKey>%s</SessionKey><Deep>%s</Deep></Result>'),
}


# ---------------------------------------------------------------- the database

class Tables:
    """The table descriptions of src/tables: name -> (key column, auto key, soft-delete column)."""

    def __init__(self, folder):
        self.info = {}
        self.creates = []
        for root, _dirs, files in sorted(os.walk(folder)):
            for name in sorted(files):
                if not name.endswith('.table'):
                    continue
                table = entitygen.parse(os.path.join(root, name))
                if table.local:
                    continue
                self.info[table.table.lower()] = (table.table, table.key, table.auto, table.softdelete)
                self.creates.append(entitygen.create_statement(table, 'sqlite'))

    def find(self, name):
        return self.info.get(name.lower())


def seed_database(path, tables, cameras):
    db = sqlite3.connect(path)
    with db:
        # One transaction: a commit per CREATE TABLE syncs the file a hundred times (seconds on a disk).
        db.execute('BEGIN')
        for create in tables.creates:
            db.execute(create)
        rows = []
        for n in range(1, cameras + 1):
            rows.append((n, 1, 'Camera %d' % n, '10.0.%d.%d' % (n // 250, n % 250 + 1), 'Box', 'zem', 'TC-100',
                         80, 554, 'rtsp://10.0.%d.%d/stream1' % (n // 250, n % 250 + 1), 0))
        db.executemany('INSERT INTO "TBL_Camera" ("no", "enable", "name", "addr", "device_type", "vendor",'
                       ' "model_name", "web_port", "stream1_port", "stream1_url", "IsDeleted")'
                       ' VALUES (?,?,?,?,?,?,?,?,?,?,?)', rows)
    db.close()


def split_literals(text):
    """The SQL text with its quoted literals (MariaDB escapes) replaced by '?', and their values."""
    out = []
    values = []
    i = 0
    escapes = {'n': '\n', 'r': '\r', 't': '\t', '0': '\0', 'Z': '\x1a', 'b': '\b'}
    while i < len(text):
        c = text[i]
        if c in ("'", '"'):
            quote = c
            i += 1
            value = []
            while True:
                if i >= len(text):
                    raise ValueError('unterminated literal')
                c = text[i]
                if c == '\\' and i + 1 < len(text):
                    value.append(escapes.get(text[i + 1], text[i + 1]))
                    i += 2
                elif c == quote and i + 1 < len(text) and text[i + 1] == quote:
                    value.append(quote)
                    i += 2
                elif c == quote:
                    i += 1
                    break
                else:
                    value.append(c)
                    i += 1
            values.append(''.join(value))
            out.append('?')
        elif c == '`':
            end = text.find('`', i + 1)
            if end < 0:
                raise ValueError('unterminated name')
            out.append('"%s"' % text[i + 1:end].replace('"', '""'))
            i = end + 1
        else:
            out.append(c)
            i += 1
    return ''.join(out), values


def condition(where):
    """A tail clause as it stands; a bare predicate (as finds send) gets its WHERE."""
    words = where.split(None, 1)
    if not words or words[0].upper() in ('WHERE', 'ORDER', 'LIMIT', 'GROUP'):
        return where
    return 'WHERE ' + where


def read_only(action, _arg1, _arg2, _db, _trigger):
    if action in (sqlite3.SQLITE_SELECT, sqlite3.SQLITE_READ, sqlite3.SQLITE_FUNCTION):
        return sqlite3.SQLITE_OK
    return sqlite3.SQLITE_DENY


class Store:
    """The SQLite file, one connection for requests without a session and one per session."""

    def __init__(self, path, tables):
        self.path = path
        self.tables = tables
        self.lock = threading.Lock()
        self.sessions = {}  # key -> [connection, lock]
        self.shared = self.connect()
        self.shared_lock = threading.Lock()

    def connect(self):
        db = sqlite3.connect(self.path, check_same_thread=False, isolation_level=None, timeout=10)
        db.row_factory = sqlite3.Row
        return db

    def open_session(self):
        key = secrets.token_hex(16)
        with self.lock:
            self.sessions[key] = [self.connect(), threading.Lock()]
        return key

    def close_session(self, key):
        with self.lock:
            entry = self.sessions.pop(key, None)
        if entry is None:
            return False
        with entry[1]:
            if entry[0].in_transaction:
                entry[0].execute('ROLLBACK')
            entry[0].close()
        return True

    def has_session(self, key):
        with self.lock:
            return key in self.sessions

    def run(self, key, work):
        """Runs work(connection) on the session's connection (the shared one for an unknown key)."""
        with self.lock:
            entry = self.sessions.get(key)
        db, lock = (entry[0], entry[1]) if entry else (self.shared, self.shared_lock)
        with lock:
            return work(db)

    def cursor(self, db, statement, values):
        """The statement's cursor; it is compiled under the read-only authorizer."""
        db.set_authorizer(read_only)
        try:
            return db.execute(statement, values)
        finally:
            db.set_authorizer(None)

    def select(self, db, statement, values):
        return [dict(row) for row in self.cursor(db, statement, values)]

    def table_name(self, name):
        found = self.tables.find(name)
        if found:
            return found[0]
        raise ValueError('unknown table %r' % name)

    def rows_cursor(self, db, table, where, query):
        """The cursor of the where or query text."""
        if query:
            statement, values = split_literals(query)
        else:
            tail, values = split_literals(condition(where))
            statement = 'SELECT * FROM "%s" %s' % (self.table_name(table), tail)
        return self.cursor(db, statement, values)

    def rows(self, db, table, where, query):
        return [dict(row) for row in self.rows_cursor(db, table, where, query)]

    def columns(self, db, table):
        return [r[1] for r in db.execute('PRAGMA table_info("%s")' % table)]


def row_json(row):
    return {k: ('' if v is None else str(v)) for k, v in row.items()}


# ---------------------------------------------------------------- HTTP

class Reply:
    def __init__(self, status, body=b'', content_type='text/xml; charset=euc-kr', headers=None):
        self.status = status
        self.body = body if isinstance(body, bytes) else body.encode('utf-8')
        self.content_type = content_type
        self.headers = headers or []


def xml_reply(status, text, headers=None):
    return Reply(status, '<?xml version="1.0" encoding="euc-kr"?>\r\n' + text, headers=headers)


def user_status(status, extra=''):
    return '<User>\r\n\t<Status>%d</Status>\r\n%s</User>\r\n' % (status, extra)


def result_xml(code, comment):
    return '<Result>\r\n\t<Code>%d</Code>\r\n\t<Comment>%s</Comment>\r\n</Result>\r\n' % (code, comment)


def json_reply(value):
    return Reply(200, json.dumps(value, ensure_ascii=False, separators=(',', ':')), 'application/json')


class Server:
    def __init__(self, scenario, store, wire_log):
        self.scenario = scenario
        self.store = store
        self.wire_log = open(wire_log, 'a', encoding='utf-8') if wire_log else None
        self.log_lock = threading.Lock()
        self.seq = 0
        self.nonces = set()
        self.nonce_lock = threading.Lock()
        self.hostile_left = None
        hostile = scenario.get('hostile')
        if hostile and 'times' in hostile:
            self.hostile_left = int(hostile['times'])
        self.big_list_body = None
        self.big_replies = {}
        drop = scenario.get('download_drop')
        self.drops_left = int(drop['times']) if drop and 'times' in drop else None

    def log(self, record):
        if not self.wire_log:
            return
        with self.log_lock:
            self.seq += 1
            record['seq'] = self.seq
            record['time'] = round(time.time(), 3)
            self.wire_log.write(json.dumps(record, ensure_ascii=False) + '\n')
            self.wire_log.flush()

    def hostile_mode(self, path):
        hostile = self.scenario.get('hostile')
        if not hostile:
            return None
        paths = hostile.get('paths')
        if paths and path not in paths:
            return None
        with self.log_lock:
            if self.hostile_left is not None:
                if self.hostile_left <= 0:
                    return None
                self.hostile_left -= 1
        return hostile['mode']

    def refusal(self, path):
        """The status the path is refused with now (0: no answer), else None."""
        rules = self.scenario.get('refuse_while') or []
        for rule in rules if isinstance(rules, list) else [rules]:
            paths = rule.get('paths')
            if os.path.exists(rule['file']) and (not paths or path in paths):
                return int(rule.get('status', 503))
        return None

    def nested_depth(self, path):
        """The depth the path's reply nests to now under "nested", else None."""
        nested = self.scenario.get('nested')
        if not nested or path not in NESTED_FORMS:
            return None
        if nested.get('paths') and path not in nested['paths']:
            return None
        if nested.get('file') and not os.path.exists(nested['file']):
            return None
        return int(nested['depth'])

    def big_list(self):
        """The list of "big_list", made once."""
        with self.log_lock:
            if self.big_list_body is None:
                big = self.scenario['big_list']
                extra = json.dumps(big.get('row') or {}, ensure_ascii=False, separators=(',', ':'))[1:-1]
                row = '{"no":"%d"' + (',' + extra.replace('%', '%%') if extra else '') + '}'
                count = max(1, int(big['bytes']) // (len(row % 10 ** 6) + 1))
                self.big_list_body = ('[' + ','.join(row % n for n in range(1, count + 1)) + ']').encode('utf-8')
            return self.big_list_body

    def big_reply(self, path):
        """The reply of "big_reply" for the find or the schema, made once each."""
        with self.log_lock:
            if path not in self.big_replies:
                size = int(self.scenario['big_reply']['bytes'])
                if path == '/data/getdbschema.cgi':
                    head = '{"adaptertype":"SQLITE","name":"big","tables":[{"name":"TBL_Camera","columns":['
                    item, tail = '{"field":"c%d","type":"int"}', ']}]}'
                else:
                    head, item, tail = '{"no":"1",', '"m%d":"1"', '}'
                count = max(1, (size - len(head) - len(tail)) // (len(item % 10 ** 6) + 1))
                self.big_replies[path] = (head + ','.join(item % n for n in range(1, count + 1)) +
                                          tail).encode('utf-8')
            return self.big_replies[path]

    def take_drop(self):
        """Whether this download is one to cut short."""
        if not self.scenario.get('download_drop'):
            return False
        with self.log_lock:
            if self.drops_left is None:
                return True
            if self.drops_left <= 0:
                return False
            self.drops_left -= 1
            return True

    def user(self, user_id):
        for u in self.scenario.get('users', []):
            if u['id'] == user_id:
                return u
        return None

    def expected_password(self, user):
        if user.get('hashed'):
            return hashlib.sha256(user['password'].encode('utf-8')).hexdigest()
        return user['password']

    def new_nonce(self):
        nonce = secrets.token_hex(16)
        with self.nonce_lock:
            self.nonces.add(nonce)
        return nonce

    def check_digest(self, method, target, header):
        """The user of a valid Digest Authorization, else None."""
        if not header.lower().startswith('digest '):
            return None
        fields = {}
        for part in split_params(header[7:]):
            name, _, value = part.partition('=')
            value = value.strip()
            if len(value) >= 2 and value[0] == '"' and value[-1] == '"':
                value = value[1:-1]
            fields[name.strip().lower()] = value
        user = self.user(fields.get('username', ''))
        with self.nonce_lock:
            known = fields.get('nonce') in self.nonces
        if (user is None or not known or fields.get('uri') != target or fields.get('realm') != self.realm()
                or fields.get('qop') != 'auth'):
            return None
        md5 = lambda t: hashlib.md5(t.encode('utf-8')).hexdigest()  # noqa: E731
        ha1 = md5('%s:%s:%s' % (user['id'], self.realm(), self.expected_password(user)))
        ha2 = md5('%s:%s' % (method, target))
        expected = md5('%s:%s:%s:%s:auth:%s' % (ha1, fields['nonce'], fields.get('nc', ''),
                                                 fields.get('cnonce', ''), ha2))
        return user if fields.get('response') == expected else None

    def realm(self):
        return self.scenario.get('realm', 'zem management')

    def challenge(self, body=''):
        header = ('WWW-Authenticate', 'Digest realm="%s", qop="auth", nonce="%s", algorithm=MD5'
                  % (self.realm(), self.new_nonce()))
        return xml_reply(401, body or user_status(1), headers=[header])


def split_params(text):
    parts, current, quoted = [], [], False
    for c in text:
        if c == '"':
            quoted = not quoted
        if c == ',' and not quoted:
            parts.append(''.join(current).strip())
            current = []
        else:
            current.append(c)
    if current:
        parts.append(''.join(current).strip())
    return parts


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    server_version = 'ZemMgmtFixture/1.0'

    def log_message(self, *args):
        pass

    def setup(self):
        if isinstance(self.request, ssl.SSLSocket):
            self.request.settimeout(10)
            self.request.do_handshake()
            self.request.settimeout(None)
        super().setup()

    def handle(self):
        try:
            super().handle()
        except (OSError, ssl.SSLError):
            pass

    @property
    def app(self):
        return self.server.app

    def do_GET(self):
        self.dispatch()

    def do_POST(self):
        self.dispatch()

    # ---- request and reply

    def dispatch(self):
        length = self.headers.get('Content-Length')
        body = self.rfile.read(int(length)) if length and length.isdigit() else b''
        split = urllib.parse.urlsplit(self.path)
        self.query = dict(urllib.parse.parse_qsl(split.query, keep_blank_values=True))
        self.record = {
            'port': self.server.server_address[1], 'tls': isinstance(self.request, ssl.SSLSocket),
            'method': self.command, 'path': self.path, 'version': self.request_version,
            'headers': [[k, v] for k, v in self.headers.items()],
            'body': body.decode('utf-8', 'replace'), 'body_length': len(body), 'status': 0,
        }
        self.body = body
        slow = self.app.scenario.get('slow')
        slowed = (slow and (not slow.get('paths') or split.path in slow['paths']) and
                  (not slow.get('tables') or self.query.get('tablename') in slow['tables']))
        if slowed:
            time.sleep(float(slow['seconds']))
        mode = self.app.hostile_mode(split.path)
        try:
            if slowed and slow.get('status'):
                self.send(xml_reply(int(slow['status']), result_xml(0, 'slow')))
                return
            if split.path == '/data/getentitylistex.cgi':
                self.stream_list(mode)
                return
            if split.path == '/filestore/download.cgi':
                self.download()
                return
            if mode in ('silent', 'drop', 'long-header'):
                self.hostile_raw(mode)
                return
            refused = self.app.refusal(split.path)
            if refused == 0:
                self.hostile_raw('drop')
                return
            forced = (self.app.scenario.get('force_status') or {}).get(split.path) or refused
            reply = xml_reply(forced, result_xml(0, 'forced')) if forced else self.route(split.path)
        except Exception as e:  # a fixture error is a 500, never a dropped test
            reply = xml_reply(500, result_xml(500, 'fixture error: %s' % e))
        self.send(reply, mode)

    def route(self, path):
        routes = {
            '/system/support.cgi': self.support, '/system/login.cgi': self.login,
            '/system/databaseinfo.cgi': self.database_info, '/system/opensession.cgi': self.open_session,
            '/system/closesession.cgi': self.close_session, '/data/getdbschema.cgi': self.schema,
            '/data/getentitylist.cgi': self.entity_list, '/data/getentitycount.cgi': self.entity_count,
            '/data/findentity.cgi': self.find_entity, '/data/addentity.cgi': self.add_entity,
            '/data/updateentity.cgi': self.update_entity, '/data/deleteentity.cgi': self.delete_entity,
            '/data/begintrans.cgi': self.begin, '/data/committrans.cgi': self.commit,
            '/data/rollbacktrans.cgi': self.rollback,
            '/filestore/upgrade_information.cgi': self.upgrade_information, '/auth/macreg.cgi': self.mac_registration,
            '/qel/setdeviceuse.cgi': self.device_use,
        }
        if self.app.nested_depth(path) is not None:
            _user, refusal = self.authenticate('data')
            return refusal or self.nested_reply(path)
        handler = routes.get(path)
        if handler is None:
            return xml_reply(404, result_xml(404, 'no such path'))
        return handler()

    def write(self, data):
        try:
            self.wfile.write(data)
            self.wfile.flush()
            return True
        except OSError:
            self.close_connection = True
            return False

    def head(self, status, reason, headers):
        lines = ['HTTP/1.1 %d %s' % (status, reason)] + ['%s: %s' % h for h in headers]
        return ('\r\n'.join(lines) + '\r\n\r\n').encode('latin-1')

    def send(self, reply, mode=None):
        reason = self.responses.get(reply.status, ('Status',))[0]
        headers = list(reply.headers)
        body = reply.body
        if reply.content_type and body:
            headers.append(('Content-Type', reply.content_type))
        self.record['status'] = reply.status
        self.app.log(self.record)
        if mode == 'garbage':
            body = b'<html><body>this is not what you asked for'
        if mode == 'key-path':
            body = hostile_xml.key_path_amplification()
        if mode == 'attributes':
            body = hostile_xml.many_attributes()
        if mode == 'chunked':
            headers.append(('Transfer-Encoding', 'chunked'))
            data = b'%x\r\n%s\r\n0\r\n\r\n' % (len(body), body) if body else b'0\r\n\r\n'
            self.write(self.head(reply.status, reason, headers) + data)
            return
        if mode == 'truncated':
            headers.append(('Content-Length', str(len(body))))
            self.write(self.head(reply.status, reason, headers) + body[:len(body) // 2])
            self.hold()
            return
        if mode == 'wrong-length':
            headers.append(('Content-Length', str(len(body) + 1000)))
            self.write(self.head(reply.status, reason, headers) + body)
            self.hold()
            return
        if mode == 'short-length':
            headers.append(('Content-Length', str(len(body) // 2)))
            self.write(self.head(reply.status, reason, headers) + body)
            self.close_connection = True
            return
        headers.append(('Content-Length', str(len(body))))
        self.write(self.head(reply.status, reason, headers) + body)

    def hostile_raw(self, mode):
        self.app.log(self.record)
        if mode == 'silent':
            self.hold()
        elif mode == 'long-header':
            self.write(b'HTTP/1.1 200 OK\r\nX-Filler: ' + b'a' * (1 << 20) + b'\r\n\r\n')
            self.hold()
        self.close_connection = True

    def hold(self):
        """Keeps the connection open, answering nothing, until the client goes."""
        self.close_connection = True
        deadline = time.monotonic() + HOLD_SECONDS
        try:
            while time.monotonic() < deadline:
                ready, _, _ = select.select([self.connection], [], [], 0.5)
                if ready and not self.connection.recv(65536):
                    return
        except OSError:
            return

    # ---- authentication

    def authenticate(self, kind):
        """(user, None) when the request may go on, else (None, the reply to send).

        kind: "login", "dbinfo" or "data"."""
        app = self.app
        auth = app.scenario.get('auth', 'digest')
        header = self.headers.get('Authorization', '')
        if auth in ('digest', 'digest-refuse') and header:
            user = app.check_digest(self.command, self.path, header)
            if user is None:
                return None, app.challenge()
            if auth == 'digest-refuse' and kind == 'login':
                return None, xml_reply(403, user_status(2))
            if auth == 'digest-refuse' and kind == 'dbinfo':
                return None, xml_reply(400, result_xml(400, 'use the query credentials'))
            return user, None
        if auth in ('uri', 'digest-refuse') and 'id' in self.query and 'password' in self.query:
            user = app.user(self.query['id'])
            if user is None or app.expected_password(user) != self.query['password']:
                return None, xml_reply(403, user_status(1))
            return user, None
        if auth == 'uri':
            return None, xml_reply(403, user_status(1))
        return None, app.challenge()

    # ---- system endpoints

    def support(self):
        support = self.app.scenario.get('hash_support')
        if self.query.get('function') != 'hashpassword' or not support:
            return xml_reply(404, result_xml(0, 'not supported'))
        if support == 'coded':
            return xml_reply(200, result_xml(12, 'answered 200, refused by its code'))
        return xml_reply(200, result_xml(0, 'supported'))

    def login(self):
        user, refusal = self.authenticate('login')
        if refusal:
            return refusal
        if user.get('status') is not None:
            policy = ''.join('\t<%s>%s</%s>\r\n' % (k, v, k) for k, v in (user.get('policy') or {}).items())
            return xml_reply(403, user_status(int(user['status']), policy))
        allowed = user.get('mac_items')
        if allowed is not None:
            posted = set(items_between(self.body.decode('utf-8', 'replace'), 'MacAddressItem'))
            if not posted & set(allowed):
                return xml_reply(403, user_status(8))
        return xml_reply(200, user_status(0))

    def database_info(self):
        _user, refusal = self.authenticate('dbinfo')
        if refusal:
            return refusal
        scenario = self.app.scenario
        parts = ['<System_Database>\r\n']
        version = scenario.get('db_version', '1.2')
        if version is not None:
            parts.append('\t<Version>%s</Version>\r\n' % version)
        entries = scenario.get('databases') or []
        parts.append('\t<DatabaseCount>%d</DatabaseCount>\r\n' % len(entries))
        for entry in entries:
            parts.append('\t<Database>\r\n')
            for name in ('DBKind', 'Name', 'Address', 'Port', 'ID', 'Password', 'XUN_ID', 'XUN_Password', 'DBName'):
                value = entry.get(name, '')
                if name == 'Port' and value == 'self':
                    value = self.server.server_address[1]
                parts.append('\t\t<%s>%s</%s>\r\n' % (name, xml_escape(str(value)), name))
            parts.append('\t</Database>\r\n')
        parts.append('</System_Database>\r\n')
        return xml_reply(200, ''.join(parts))

    def open_session(self):
        _user, refusal = self.authenticate('data')
        if refusal:
            return refusal
        if self.app.scenario.get('refuse_session'):
            return xml_reply(403, result_xml(403, 'sessions are refused'))
        key = self.app.store.open_session()
        return xml_reply(200, '<Result>\r\n\t<SessionKey>%s</SessionKey>\r\n</Result>\r\n' % key)

    def close_session(self):
        if self.app.store.close_session(self.query.get('sessionkey', '')):
            return xml_reply(200, result_xml(0, 'closed'))
        return xml_reply(404, result_xml(0, 'no such session'))

    # ---- data endpoints

    def data(self, work):
        """Authenticates, then runs work(connection) on the session's connection."""
        _user, refusal = self.authenticate('data')
        if refusal:
            return refusal
        key = self.query.get('sessionkey', '')
        try:
            return self.app.store.run(key, work)
        except (sqlite3.Error, ValueError, KeyError) as e:
            return Reply(500, json.dumps({'Error': str(e)}), 'application/json')

    def schema(self):
        if self.app.scenario.get('big_reply'):
            _user, refusal = self.authenticate('data')
            return refusal or Reply(200, self.app.big_reply('/data/getdbschema.cgi'), 'application/json')

        def work(db):
            tables = []
            for (name,) in db.execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"):
                if name.startswith('sqlite_'):
                    continue
                info = self.app.store.tables.find(name)
                columns = []
                for _cid, column, ctype, notnull, _default, pk in db.execute('PRAGMA table_info("%s")' % name):
                    columns.append({'field': column, 'type': ctype, 'null': 'NO' if notnull or pk else 'YES',
                                    'key': 'PRI' if pk else '',
                                    'extra': 'auto_increment' if pk and info and info[2] else ''})
                tables.append({'name': name, 'columns': columns})
            return json_reply({'adaptertype': 'SQLITE', 'name': os.path.basename(self.app.store.path),
                               'tables': tables})
        return self.data(work)

    def entity_list(self):
        q = self.query
        big = self.app.scenario.get('big_list')
        if big and (not big.get('tables') or q.get('tablename') in big['tables']):
            _user, refusal = self.authenticate('data')
            return refusal or Reply(200, self.app.big_list(), 'application/json')
        return self.data(lambda db: json_reply(
            [row_json(r) for r in self.app.store.rows(db, q.get('tablename', ''), q.get('where', ''), '')]))

    def entity_count(self):
        q = self.query

        def work(db):
            tail, values = split_literals(condition(q.get('where', '')))
            statement = 'SELECT COUNT(*) AS n FROM "%s" %s' % (self.app.store.table_name(q.get('tablename', '')), tail)
            return json_reply({'Value': str(self.app.store.select(db, statement, values)[0]['n'])})
        return self.data(work)

    def find_entity(self):
        q = self.query
        if self.app.scenario.get('big_reply'):
            _user, refusal = self.authenticate('data')
            return refusal or Reply(200, self.app.big_reply('/data/findentity.cgi'), 'application/json')

        def work(db):
            store = self.app.store
            table = q.get('tablename', '')
            entity_id = int(q.get('entityid', '0') or 0)
            if entity_id:
                info = store.tables.find(table)
                rows = store.select(db, 'SELECT * FROM "%s" WHERE "%s" = ?' % (info[0], info[1]), [entity_id])
            else:
                rows = store.rows(db, table, q.get('where', ''), q.get('query', ''))
            if not rows:
                return xml_reply(404, result_xml(0, 'not found'))
            return json_reply(row_json(rows[0]))
        return self.data(work)

    def body_members(self):
        text = self.body.decode('utf-8')
        if text.endswith('\r\n\r\n'):
            text = text[:-4]
        members = json.loads(text)
        self.query.setdefault('sessionkey', members.get('sessionkey', ''))
        if self.app.scenario.get('auth', 'digest') != 'digest':
            self.query.setdefault('id', members.get('id', ''))
            self.query.setdefault('password', members.get('password', ''))
        return members

    def entity_values(self, db, members):
        store = self.app.store
        table, key, auto, softdelete = store.tables.find(members['tablename'])
        entity = json.loads(members['entity'])
        columns = {c.lower(): c for c in store.columns(db, table)}
        values = {columns[k.lower()]: v for k, v in entity.items() if k.lower() in columns}
        return table, key, auto, softdelete, values

    def add_entity(self):
        members = self.body_members()

        def work(db):
            table, key, auto, _soft, values = self.entity_values(db, members)
            if auto:
                values.pop(key, None)
            names = list(values)
            cursor = db.execute('INSERT INTO "%s" (%s) VALUES (%s)' % (
                table, ','.join('"%s"' % n for n in names), ','.join('?' * len(names))), [values[n] for n in names])
            new_key = cursor.lastrowid if auto else values.get(key, '')
            if 'add_value' in self.app.scenario:
                forced = self.app.scenario['add_value']
                return json_reply({} if forced is None else {'Value': forced})
            return json_reply({'Value': str(new_key)})
        return self.data(work)

    def update_entity(self):
        members = self.body_members()

        def work(db):
            table, key, _auto, _soft, values = self.entity_values(db, members)
            fields = members.get('fields', '')
            names = [n for n in values if n != key]
            if fields:
                wanted = {f.lower() for f in json.loads(fields).get('Values', [])}
                names = [n for n in names if n.lower() in wanted]
            if not names:
                return xml_reply(400, result_xml(400, 'nothing to update'))
            db.execute('UPDATE "%s" SET %s WHERE "%s" = ?' % (table, ','.join('"%s" = ?' % n for n in names), key),
                       [values[n] for n in names] + [values.get(key, '')])
            return xml_reply(200, result_xml(0, 'updated'))
        return self.data(work)

    def delete_entity(self):
        members = self.body_members()

        def work(db):
            table, key, _auto, softdelete, values = self.entity_values(db, members)
            if members.get('force') == '1' or not softdelete:
                db.execute('DELETE FROM "%s" WHERE "%s" = ?' % (table, key), [values.get(key, '')])
            else:
                db.execute('UPDATE "%s" SET "%s" = 1 WHERE "%s" = ?' % (table, softdelete, key), [values.get(key, '')])
            return xml_reply(200, result_xml(0, 'deleted'))
        return self.data(work)

    def transaction(self, statement):
        if not self.app.store.has_session(self.query.get('sessionkey', '')):
            _user, refusal = self.authenticate('data')
            return refusal or xml_reply(404, result_xml(0, 'no such session'))

        def work(db):
            db.execute(statement)
            return xml_reply(200, result_xml(0, statement))
        return self.data(work)

    def begin(self):
        return self.transaction('BEGIN')

    def commit(self):
        return self.transaction('COMMIT')

    def rollback(self):
        return self.transaction('ROLLBACK')

    # ---- file store, registrations

    def upgrade_information(self):
        _user, refusal = self.authenticate('data')
        if refusal:
            return refusal
        forced = self.app.scenario.get('upgrade_status')
        if forced:
            return xml_reply(forced, result_xml(0, 'forced'))
        q = self.query
        try:
            kind, platform = int(q.get('appkind', '')), int(q.get('platform', ''))
        except ValueError:
            return xml_reply(400, result_xml(400, 'appkind and platform are numbers'))
        running = version_key(q.get('version', ''))

        def work(db):
            rows = db.execute('SELECT * FROM "TBL_Applications" WHERE "ApplicationKind" = ? AND "PlatformType" = ?',
                              (kind, platform)).fetchall()
            newer = [dict(r) for r in rows if version_key(r['Version']) > running]
            if not newer:
                return xml_reply(404, result_xml(0, 'nothing newer'))
            best = max(newer, key=lambda r: version_key(r['Version']))
            fields = ''.join('\t<%s>%s</%s>\r\n' % (k, xml_escape('' if v is None else str(v)), k)
                             for k, v in best.items())
            return xml_reply(200, '<Application>\r\n%s</Application>\r\n' % fields)
        return self.app.store.run('', work)

    def download(self):
        _user, refusal = self.authenticate('data')
        if refusal:
            self.send(refusal)
            return
        scenario = self.app.scenario
        if scenario.get('download_status'):
            self.send(Reply(int(scenario['download_status']), b'', None))
            return
        path = (scenario.get('files') or {}).get(self.query.get('resource', ''))
        try:
            position = int(self.query.get('position', '0') or 0)
        except ValueError:
            position = -1
        if not path or not os.path.isfile(path):
            self.send(xml_reply(404, result_xml(0, 'no such resource')))
            return
        with open(path, 'rb') as f:
            data = f.read()
        if position < 0 or position > len(data):
            self.send(xml_reply(416, result_xml(0, 'position outside the file')))
            return
        body = data[position:]
        status = 206 if position else 200
        cut = None
        if self.app.take_drop():
            limit = len(data) * int(scenario['download_drop'].get('percent', 40)) // 100
            if position < limit:
                cut = limit - position
        self.record['status'] = status
        self.record['drop_after'] = cut
        self.app.log(self.record)
        head = self.head(status, self.responses[status][0], [('Content-Type', 'application/octet-stream'),
                                                             ('Content-Length', str(len(body)))])
        self.write(head + (body if cut is None else body[:cut]))
        if cut is not None:
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def mac_registration(self):
        _user, refusal = self.authenticate('data')
        if refusal:
            return refusal
        text = self.body.decode('utf-8', 'replace')
        if text.endswith('\r\n\r\n'):
            text = text[:-4]
        try:
            root = ElementTree.fromstring(text)
        except ElementTree.ParseError:
            return xml_reply(400, result_xml(400, 'not XML'))
        item = root.find('MacRegistrationItem')
        fields = {'User': root.findtext('User', '')}
        if item is not None:
            for child in item:
                fields[child.tag] = child.text or ''
        self.record['macreg'] = fields
        status = int(self.app.scenario.get('macreg_status', 200))
        return xml_reply(status, result_xml(0 if status == 200 else status, 'registration'))

    def device_use(self):
        _user, refusal = self.authenticate('data')
        if refusal:
            return refusal
        status = int(self.app.scenario.get('deviceuse_status', 200))
        return xml_reply(status, result_xml(0 if status == 200 else status, 'device use'))

    # ---- replies nested deep

    def nested_reply(self, path):
        start, form = NESTED_FORMS[path]
        levels = self.app.nested_depth(path) - start
        if path == '/system/opensession.cgi':
            return xml_reply(200, form % (self.app.store.open_session(), '<a>' * levels + '</a>' * levels))
        return Reply(200, (form % ('[' * levels + ']' * levels)).encode('utf-8'), 'application/json')

    # ---- the streamed list

    def stream_list(self, mode):
        q = self.query
        _user, refusal = self.authenticate('data')
        if refusal:
            self.send(refusal)
            return
        if mode in ('silent', 'drop', 'long-header'):
            self.hostile_raw(mode)
            return
        if self.app.nested_depth('/data/getentitylistex.cgi') is not None:
            self.record['status'] = 200
            self.app.log(self.record)
            body = self.nested_reply('/data/getentitylistex.cgi').body
            self.write(self.head(200, 'OK', [('Content-Type', 'application/json'),
                                             ('Content-Length', str(len(body)))]) + body)
            self.write(self.head(204, 'No Content', []))
            return
        spec = self.app.scenario.get('stream_rows')
        if spec and ('tables' not in spec or q.get('tablename', '') in spec['tables']):
            self.stream_rows(spec)
            return
        size = int(self.app.scenario.get('page_size', 200))
        store = self.app.store

        def work(db):
            try:
                cursor = store.rows_cursor(db, q.get('tablename', ''), q.get('where', ''), q.get('query', ''))
            except (sqlite3.Error, ValueError, KeyError) as e:
                self.send(Reply(500, json.dumps({'Error': str(e)}), 'application/json'))
                return
            self.record['status'] = 200
            self.app.log(self.record)
            n = 0
            # One page at a time, as the client reads them.
            while True:
                rows = cursor.fetchmany(size)
                if not rows:
                    break
                body = json.dumps([row_json(dict(r)) for r in rows], ensure_ascii=False,
                                  separators=(',', ':')).encode('utf-8')
                if mode == 'bad-page' and n == 0:
                    body = b'[{"no":"1",'
                head = self.head(200, 'OK', [('Content-Type', 'application/json'),
                                             ('Content-Length', str(len(body)))])
                if mode == 'truncated' and n == 0:
                    self.write(head + body[:len(body) // 2])
                    self.hold()
                    return
                if not self.write(head + body):
                    return
                n += 1
            if mode == 'no-204':
                self.close_connection = True
                return
            self.write(self.head(204, 'No Content', []))

        store.run(q.get('sessionkey', ''), work)

    def stream_rows(self, spec):
        """The pages of "stream_rows", written some 64 KB at a time."""
        self.record['status'] = 200
        self.app.log(self.record)
        rows, pages, endless = int(spec.get('rows', 0)), max(1, int(spec.get('pages', 1))), spec.get('endless')
        interval = float(spec.get('interval', 0))
        per = rows // pages
        first, n, out = 1, 0, bytearray()
        while endless or n < pages:
            count = per if endless or n < pages - 1 else rows - first + 1
            body = page_of_rows(first, count)
            first += count
            out += self.head(200, 'OK', [('Content-Type', 'application/json'), ('Content-Length', str(len(body)))])
            out += body
            n += 1
            if interval > 0:
                if not self.write(bytes(out)):
                    return
                out = bytearray()
                time.sleep(interval)
            elif len(out) >= 65536:
                if not self.write(bytes(out)):
                    return
                out = bytearray()
        self.write(bytes(out) + self.head(204, 'No Content', []))


def page_of_rows(first, count):
    return ('[' + ','.join('{"no":"%d"}' % k for k in range(first, first + count)) + ']').encode('utf-8')


def items_between(text, tag):
    items, start = [], 0
    while True:
        a = text.find('<%s>' % tag, start)
        if a < 0:
            return items
        b = text.find('</%s>' % tag, a)
        if b < 0:
            return items
        items.append(text[a + len(tag) + 2:b])
        start = b


def version_key(text):
    """A dotted version as numbers, each field by its leading digits (0 without any)."""
    key = []
    for field in text.split('.'):
        digits = ''
        for c in field:
            if not c.isdigit():
                break
            digits += c
        key.append(int(digits) if digits else 0)
    while key and key[-1] == 0:
        key.pop()
    return tuple(key)


def xml_escape(text):
    return text.replace('&', '&amp;').replace('<', '&lt;').replace('>', '&gt;')


class ThreadingServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def handle_error(self, request, client_address):
        pass  # a client that went away or failed its TLS hand-shake


def main(argv):
    parser = argparse.ArgumentParser(description='Management-server fixture')
    parser.add_argument('--scenario')
    parser.add_argument('--db', default='mgmt-demo.sqlite')
    parser.add_argument('--cameras', type=int, default=4)
    parser.add_argument('--wire-log', default='mgmt-wire.jsonl')
    parser.add_argument('--port', type=int, default=8180)
    parser.add_argument('--tls-port', type=int)
    parser.add_argument('--cert')
    parser.add_argument('--key')
    parser.add_argument('--port-file')
    parser.add_argument('--bind', default='127.0.0.1')
    args = parser.parse_args(argv)

    scenario = dict(DEMO_SCENARIO)
    if args.scenario:
        with open(args.scenario, encoding='utf-8') as f:
            scenario.update(json.load(f))
    db_path = os.path.abspath(args.db)
    if scenario.get('databases') is None:
        scenario['databases'] = [{'DBKind': 'sqlite', 'Name': 'main', 'Address': os.path.dirname(db_path),
                                  'Port': 0, 'ID': 'zem', 'Password': '', 'XUN_ID': '', 'XUN_Password': '',
                                  'DBName': os.path.basename(db_path)}]
    tables = Tables(os.path.join(SOURCE_ROOT, 'src', 'tables'))
    if not os.path.exists(db_path):
        seed_database(db_path + '.new', tables, args.cameras)
        os.replace(db_path + '.new', db_path)
    app = Server(scenario, Store(db_path, tables), args.wire_log)

    servers = []
    plain = ThreadingServer((args.bind, args.port), Handler)
    plain.app = app
    servers.append(plain)
    ports = {'port': plain.server_address[1]}
    if args.tls_port is not None:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        secure = ThreadingServer((args.bind, args.tls_port), Handler)
        secure.socket = context.wrap_socket(secure.socket, server_side=True, do_handshake_on_connect=False)
        secure.app = app
        servers.append(secure)
        ports['tls_port'] = secure.server_address[1]
    for s in servers[1:]:
        threading.Thread(target=s.serve_forever, daemon=True).start()
    if args.port_file:
        with open(args.port_file + '.new', 'w') as f:
            json.dump(ports, f)
        os.replace(args.port_file + '.new', args.port_file)
    print('mgmt_server: listening on %s' % ports, flush=True)
    try:
        servers[0].serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
