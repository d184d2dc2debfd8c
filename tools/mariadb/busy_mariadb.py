#!/usr/bin/env python3
# A stand-in for a MariaDB server that is busy or going down: while it is busy it answers every connection with
# a server error packet in place of the greeting, as a server does that has no room for another connection
# ("Too many connections", 1040) or is shutting down ("Server shutdown in progress", 1053); once it is no longer
# busy it relays every new connection to the real server. Standard library only.
#
#   busy_mariadb.py --port PORT --target HOST:PORT --wire-log FILE
#                   [--codes 1040,1053] [--busy-seconds S] [--busy-while FILE]
#
# Busy: for S seconds from the start (--busy-seconds), or while FILE exists (--busy-while), or both (busy while
# either holds). The codes are answered in turn: within the S seconds each for its share of them, one after
# another (1040 for the first half, 1053 for the second), afterwards one connection after another.
# Every connection is appended to the wire log as "<seconds since start> <connection> <event> <detail>":
# "refused <code>" for an error packet sent, "relayed" for a connection passed to the real server.

import argparse
import os
import socket
import struct
import sys
import threading
import time

# The texts the server itself sends with these numbers.
MESSAGES = {
    1040: "Too many connections",
    1041: "Out of memory.",
    1053: "Server shutdown in progress",
    1135: "Can't create a new thread (errno 11); if you are not out of available memory, "
          "you can consult the manual for a possible OS-dependent bug",
    1203: "User zemuser already has more than 'max_user_connections' active connections",
    1226: "User 'zemuser' has exceeded the 'max_connections_per_hour' resource (current value: 10)",
    1927: "Connection was killed",
}


def error_packet(code):
    # The greeting's place holds the error: the client has not said yet that it speaks the 4.1 protocol, so the
    # packet carries no SQL state, as the server's own.
    payload = b"\xff" + struct.pack("<H", code) + MESSAGES.get(code, "Busy").encode()
    return struct.pack("<I", len(payload))[:3] + b"\x00" + payload


class Stand:
    def __init__(self, args):
        self.target = args.target.rsplit(":", 1)
        self.codes = [int(c) for c in args.codes.split(",") if c]
        self.busy_seconds = args.busy_seconds
        self.busy_until = time.monotonic() + args.busy_seconds
        self.busy_while = args.busy_while
        self.started = time.monotonic()
        self.log_lock = threading.Lock()
        self.log = open(args.wire_log, "a", buffering=1)
        self.count = 0

    def busy(self):
        if time.monotonic() < self.busy_until:
            return True
        return bool(self.busy_while) and os.path.exists(self.busy_while)

    def note(self, connection, event, detail=""):
        with self.log_lock:
            self.log.write("%.3f %d %s %s\n" % (time.monotonic() - self.started, connection, event, detail))

    def serve(self, client, number):
        try:
            if self.busy():
                elapsed = time.monotonic() - self.started
                if elapsed < self.busy_seconds:
                    code = self.codes[min(int(elapsed * len(self.codes) / self.busy_seconds), len(self.codes) - 1)]
                else:
                    code = self.codes[number % len(self.codes)]
                client.sendall(error_packet(code))
                self.note(number, "refused", str(code))
                # The server closes after its error; the client reads the packet first.
                client.shutdown(socket.SHUT_WR)
                client.settimeout(2)
                try:
                    while client.recv(4096):
                        pass
                except OSError:
                    pass
                return
            upstream = socket.create_connection((self.target[0], int(self.target[1])), timeout=10)
            upstream.settimeout(None)
            self.note(number, "relayed")
            pump = threading.Thread(target=self.copy, args=(upstream, client), daemon=True)
            pump.start()
            self.copy(client, upstream)
            pump.join()
        except OSError as error:
            self.note(number, "error", str(error))
        finally:
            client.close()

    @staticmethod
    def copy(source, sink):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                sink.sendall(data)
        except OSError:
            pass
        finally:
            try:
                sink.shutdown(socket.SHUT_WR)
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--target", required=True)
    parser.add_argument("--wire-log", required=True)
    parser.add_argument("--codes", default="1040,1053")
    parser.add_argument("--busy-seconds", type=float, default=0)
    parser.add_argument("--busy-while", default="")
    args = parser.parse_args()
    stand = Stand(args)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(64)
    while True:
        client, _ = listener.accept()
        number = stand.count
        stand.count += 1
        threading.Thread(target=stand.serve, args=(client, number), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
