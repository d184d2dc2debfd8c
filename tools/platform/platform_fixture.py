#!/usr/bin/env python3
"""An integrated platform and broadcast bell for tests (standard library only).

POST /socket/sendPlatformEvent  checks the Basic login, parses the body as JSON and answers {"result_cd": ...}.
POST /api/ext/v1/incdnt/...     the incident API: answers the configured body.
GET  /c2c.php?...               a bell: answers 200, or the --bell-status given.
Every request is appended to the record file as one JSON line: method, path, auth ok, body (parsed when JSON).
"""
import argparse
import base64
import json
import sys
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--login", default="platform")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--result-cd", default="0")
    # The result_cd member as JSON text, written as given: a number (3000000000, 1e10) rather than a string.
    parser.add_argument("--result-cd-json")
    parser.add_argument("--bell-status", type=int, default=200)
    parser.add_argument("--incident-body", default='{"RESULT_CD":"1","RESULT_MSSAGE":"accepted"}')
    parser.add_argument("--record", required=True)
    args = parser.parse_args()
    expected = "Basic " + base64.b64encode(f"{args.login}:{args.password}".encode()).decode()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def record(self, entry):
            with open(args.record, "a", encoding="utf-8") as out:
                out.write(json.dumps(entry) + "\n")

        def answer(self, code, body, content_type="application/json"):
            data = body.encode()
            self.send_response(code)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)

        def read_body(self):
            length = int(self.headers.get("Content-Length", "0"))
            return self.rfile.read(length) if length > 0 else b""

        def do_GET(self):
            self.record({"method": "GET", "path": self.path})
            self.answer(args.bell_status, "OK", "text/plain")

        def do_POST(self):
            raw = self.read_body()
            if self.path.startswith("/socket/sendPlatformEvent"):
                auth_ok = self.headers.get("Authorization") == expected
                try:
                    body = json.loads(raw.decode("utf-8"))
                except ValueError:
                    self.record({"method": "POST", "path": self.path, "auth": auth_ok,
                                 "invalid": raw.decode("latin-1")})
                    self.answer(400, '{"result_cd":"9"}')
                    return
                self.record({"method": "POST", "path": self.path, "auth": auth_ok, "body": body,
                             "content_type": self.headers.get("Content-Type", "")})
                if not auth_ok:
                    self.answer(401, '{"result_cd":"401"}')
                    return
                if args.result_cd_json is not None:
                    self.answer(200, '{"result_cd":' + args.result_cd_json + '}')
                else:
                    self.answer(200, json.dumps({"result_cd": args.result_cd}))
            elif self.path.startswith("/api/ext/v1/incdnt/"):
                self.record({"method": "POST", "path": self.path})
                self.answer(200, args.incident_body)
            else:
                self.answer(404, "{}")

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    print("READY", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
