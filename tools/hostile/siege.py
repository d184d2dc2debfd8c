#!/usr/bin/env python3
# A siege of slow requests against an HTTP server of ours: from each of ADDRESSES loopback addresses, PER
# connections that never finish their request, each opened again as soon as the server lets it go; meanwhile,
# with --probe, a whole request from another address every --every seconds, timed. Standard library only;
# the hostile peer (hostile_peer.py) runs the same siege on its control port.
#
#   siege.py HOST PORT [--addresses 20] [--per 8] [--seconds 40] [--kind mixed] [--interval 0.5]
#            [--first 127.0.1.1] [--probe 127.0.0.3] [--every 0.5] [--probe-delay 0] [--path /system/upgrade.cgi]
#            [--rate 0] [--hold 10]
#
# A probe sends its request --probe-delay seconds after its connection is open. With --every 0 there are no probes,
# and the line printed at the end is the siege's part alone.
#
# Kinds of slow request (mixed: address i takes the kind i modulo 4 of the first four):
#   body    a whole POST head announcing 1000 bytes of body, then one body byte every interval
#   chunks  a whole chunked POST head, then a chunk of one byte every interval
#   head    the request head one byte every interval, never ending
#   blank   an empty line (CR LF) every interval, never a request line
#   bulk    a whole POST head announcing 1,000,000 bytes of body, 990,000 of them at once, then one byte
#           every interval
#   extensions  a whole chunked POST head, then every interval 16 chunks of one byte, each with a
#           4000-byte chunk extension
#   silent  nothing at all
#
# With --rate R the siege is a flood instead: silent connections opened at R a second from the --addresses
# addresses (4096) in turn counted from --first (127.1.0.1), each held until the server closes it or --hold
# seconds passed; the probes are timed from their connect. The flood's line ends "flood-rate=<connects begun a
# second> flood-opened=<connects made> flood-closed=<closed by the server> flood-held=<held to the end or to
# --hold> flood-refused=<connects that failed> flood-pending=<connects not made by then>".
#
# Prints one line when done:
#   "probes=<n> answered=<n> within1s=<n> median=<s> slowest=<s> probe-statuses=<code>:<n>,... slow-opened=<n>
#    slow-ends=<code>:<n>,..."
# where a slow end is what the server answered a slow connection before it closed it (none: closed
# without an answer, or held to the end of the siege).
import argparse
import collections
import errno
import ipaddress
import resource
import selectors
import socket
import sys
import threading
import time

MIXED = ('body', 'chunks', 'head', 'blank')
KINDS = MIXED + ('bulk', 'extensions', 'silent')


def opening(kind, path):
    """What a slow connection sends at once, and the piece it then sends every interval."""
    target = path.encode()
    if kind == 'body':
        return b'POST %s HTTP/1.1\r\nHost: siege\r\nContent-Length: 1000\r\n\r\n' % target, b'b'
    if kind == 'chunks':
        return b'POST %s HTTP/1.1\r\nHost: siege\r\nTransfer-Encoding: chunked\r\n\r\n' % target, b'1\r\nx\r\n'
    if kind == 'head':
        return b'', None  # the head itself, byte by byte
    if kind == 'blank':
        return b'', b'\r\n'
    if kind == 'bulk':
        return b'POST %s HTTP/1.1\r\nHost: siege\r\nContent-Length: 1000000\r\n\r\n' % target + b'b' * 990000, b'b'
    if kind == 'silent':
        return b'', b''
    if kind == 'extensions':
        return (b'POST %s HTTP/1.1\r\nHost: siege\r\nTransfer-Encoding: chunked\r\n\r\n' % target,
                (b'1;e=' + b'e' * 3996 + b'\r\nx\r\n') * 16)
    raise ValueError('unknown kind %s' % kind)


def status_of(reply):
    first = reply.split(b'\n', 1)[0].split(b' ')
    if len(first) > 1 and first[0].startswith(b'HTTP/'):
        return first[1].decode('latin-1')
    return 'none'


class Siege:
    """The slow connections of one siege, each on a thread of its own, until stop() or the time is up."""

    def __init__(self, host, port, addresses, per, seconds, kind='mixed', interval=0.5, first='127.0.1.1',
                 path='/system/upgrade.cgi'):
        self.host, self.port, self.seconds, self.interval, self.path = host, port, seconds, interval, path
        base = ipaddress.IPv4Address(first)
        self.slots = []
        for a in range(addresses):
            slot_kind = MIXED[a % len(MIXED)] if kind == 'mixed' else kind
            opening(slot_kind, path)  # an unknown kind fails here, before any thread
            for _ in range(per):
                self.slots.append((str(base + a), slot_kind))
        self.lock = threading.Lock()
        self.opened = 0
        self.ends = collections.Counter()
        self.first_wave = threading.Semaphore(0)
        self.stopping = threading.Event()
        self.threads = []

    def start(self):
        """Starts the slow connections from a thread of their own (starting hundreds takes a while) and returns."""
        self.until = time.monotonic() + self.seconds
        self.starter = threading.Thread(target=self._start_slots, daemon=True)
        self.starter.start()

    def _start_slots(self):
        for source, kind in self.slots:
            if not self._running():
                break
            t = threading.Thread(target=self._slot, args=(source, kind), daemon=True)
            t.start()
            self.threads.append(t)

    def wait_first_wave(self, timeout=30):
        """Waits until every slot has made its first connection (or failed to): the connections opened so far."""
        end = time.monotonic() + timeout
        done = 0
        while done < len(self.slots) and self.first_wave.acquire(timeout=max(0.0, end - time.monotonic())):
            done += 1
        with self.lock:
            return self.opened

    def stop(self):
        self.stopping.set()

    def join(self):
        self.starter.join()
        for t in self.threads:
            t.join(self.interval + 10)

    def summary(self):
        with self.lock:
            ends = ','.join('%s:%d' % item for item in sorted(self.ends.items()))
            return 'slow-opened=%d slow-ends=%s' % (self.opened, ends or '-')

    def _running(self):
        return not self.stopping.is_set() and time.monotonic() < self.until

    def _slot(self, source, kind):
        first = [True]

        def opened():
            if first[0]:
                self.first_wave.release()
                first[0] = False

        while self._running():
            status = self._one(source, kind, opened)
            with self.lock:
                self.ends[status] += 1
            # Again at once, as a siege would; a moment's pause only when the server would not even connect.
            if status == 'refused':
                time.sleep(0.1)

    def _one(self, source, kind, opened):
        """One slow connection until the server answers or closes it: the status it answered."""
        s = socket.socket()
        try:
            s.bind((source, 0))
            s.settimeout(5)
            s.connect((self.host, self.port))
        except OSError:
            s.close()
            opened()
            return 'refused'
        with self.lock:
            self.opened += 1
        opened()
        start, piece = opening(kind, self.path)
        head = b'GET %s HTTP/1.1\r\nHost: siege\r\nX-Slow: ' % self.path.encode() + b'd' * 100000
        sent = 0
        reply = b''
        try:
            if start:
                s.sendall(start)
            s.settimeout(self.interval)
            while self._running():
                try:
                    chunk = s.recv(4096)
                    if not chunk:
                        break
                    reply += chunk
                    if b'\n' in reply:
                        break
                except socket.timeout:
                    if piece is None:
                        s.sendall(head[sent:sent + 1])
                        sent += 1
                    else:
                        s.sendall(piece)
        except OSError:
            pass
        finally:
            s.close()
        return status_of(reply)


class Flood:
    """Silent connections opened at `rate` a second from `addresses` addresses in turn, on one thread that never
    blocks, each held until the server closes it or `hold` seconds passed, for `seconds`. Its connections stay
    within the process's limit of open files (raised to the hard limit): at that limit it opens no more until some
    close, and says so in its count of opened ones."""

    def __init__(self, host, port, rate, seconds, addresses=4096, first='127.1.0.1', hold=10.0):
        self.host, self.port, self.rate, self.seconds, self.hold = host, port, rate, seconds, hold
        base = ipaddress.IPv4Address(first)
        self.sources = [str(base + a) for a in range(addresses)]
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if soft < hard:
            resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
        self.most = resource.getrlimit(resource.RLIMIT_NOFILE)[0] - 256
        self.lock = threading.Lock()
        self.counts = collections.Counter()
        self.elapsed = 0.0
        self.started = threading.Event()
        self.stopping = threading.Event()

    def start(self):
        self.until = time.monotonic() + self.seconds
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()
        self.started.wait(10)

    def stop(self):
        self.stopping.set()

    def join(self):
        self.thread.join(self.hold + self.seconds + 10)

    def summary(self):
        with self.lock:
            c = self.counts
            return ('flood-rate=%.0f flood-opened=%d flood-closed=%d flood-held=%d flood-refused=%d '
                    'flood-pending=%d' % (c['started'] / max(self.elapsed, 0.001), c['opened'], c['closed'],
                                          c['held'], c['refused'], c['pending']))

    def _count(self, what, n=1):
        with self.lock:
            self.counts[what] += n

    def _run(self):
        chosen = selectors.DefaultSelector()
        held = {}  # socket -> (opened at, connected)
        began = time.monotonic()
        made = 0
        self.started.set()

        def drop(s):
            chosen.unregister(s)
            del held[s]
            s.close()

        while time.monotonic() < self.until and not self.stopping.is_set():
            now = time.monotonic()
            # The connections due by now at the rate, within the limit of open files.
            due = int((now - began) * self.rate) - made
            for _ in range(max(0, due)):
                made += 1
                if len(held) >= self.most:
                    continue
                s = socket.socket()
                s.setblocking(False)
                try:
                    s.bind((self.sources[made % len(self.sources)], 0))
                    code = s.connect_ex((self.host, self.port))
                except OSError:
                    code = errno.EADDRNOTAVAIL
                if code not in (0, errno.EINPROGRESS):
                    s.close()
                    self._count('refused')
                    continue
                self._count('started')
                held[s] = (now, False)
                chosen.register(s, selectors.EVENT_READ | selectors.EVENT_WRITE)
            for key, events in chosen.select(timeout=0.001):
                s = key.fileobj
                opened, connected = held[s]
                if not connected and events & selectors.EVENT_WRITE:
                    if s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) != 0:
                        drop(s)
                        self._count('refused')
                        continue
                    held[s] = (opened, True)
                    chosen.modify(s, selectors.EVENT_READ)
                    self._count('opened')
                    connected = True
                if events & selectors.EVENT_READ:
                    try:
                        data = s.recv(4096)
                    except BlockingIOError:
                        continue
                    except OSError:
                        data = b''
                    if not data:
                        drop(s)
                        self._count('closed' if connected else 'refused')
            for s in [s for s, (opened, _) in held.items() if now - opened > self.hold]:
                self._count('pending' if not held[s][1] else 'held')
                drop(s)
        self.elapsed = time.monotonic() - began
        for s in list(held):
            self._count('pending' if not held[s][1] else 'held')
            drop(s)
        chosen.close()


def probe(host, port, source, path, timeout=10, delay=0.0, from_connect=False):
    """One whole GET from the source address, `delay` seconds after the connection: (status, seconds from the
    request, or with `from_connect` from the connect, until the reply's first line)."""
    connecting = time.monotonic()
    try:
        s = socket.create_connection((host, port), timeout=timeout, source_address=(source, 0))
    except OSError:
        return 'refused', time.monotonic() - connecting
    time.sleep(delay)
    started = connecting if from_connect else time.monotonic()
    reply = b''
    try:
        s.sendall(b'GET %s HTTP/1.1\r\nHost: probe\r\n\r\n' % path.encode())
        while b'\n' not in reply:
            chunk = s.recv(4096)
            if not chunk:
                break
            reply += chunk
    except OSError:
        pass
    finally:
        s.close()
    return status_of(reply), time.monotonic() - started


def main():
    parser = argparse.ArgumentParser(description='A siege of slow requests, and whole requests timed meanwhile.')
    parser.add_argument('host')
    parser.add_argument('port', type=int)
    parser.add_argument('--addresses', type=int)
    parser.add_argument('--per', type=int, default=8)
    parser.add_argument('--seconds', type=float, default=40)
    parser.add_argument('--kind', default='mixed', choices=('mixed',) + KINDS)
    parser.add_argument('--interval', type=float, default=0.5)
    parser.add_argument('--first')
    parser.add_argument('--probe', default='127.0.0.3')
    parser.add_argument('--every', type=float, default=0.5)
    parser.add_argument('--probe-delay', type=float, default=0.0)
    parser.add_argument('--path', default='/system/upgrade.cgi')
    parser.add_argument('--rate', type=float, default=0)
    parser.add_argument('--hold', type=float, default=10)
    args = parser.parse_args()

    if args.rate > 0:
        siege = Flood(args.host, args.port, args.rate, args.seconds, args.addresses or 4096, args.first or '127.1.0.1',
                      args.hold)
        siege.start()
    else:
        siege = Siege(args.host, args.port, args.addresses or 20, args.per, args.seconds, args.kind, args.interval,
                      args.first or '127.0.1.1', args.path)
        siege.start()
        # The probes begin once every slow connection was opened, or a quarter of the siege has passed.
        siege.wait_first_wave(min(30, args.seconds / 4))
    if args.every <= 0:
        siege.join()
        print(siege.summary())
        return 0
    results = []
    while time.monotonic() < siege.until - args.every:
        results.append(probe(args.host, args.port, args.probe, args.path, timeout=60 if args.rate > 0 else 10,
                             delay=args.probe_delay,
                             from_connect=args.rate > 0))
        time.sleep(args.every)
    siege.stop()
    siege.join()
    statuses = collections.Counter(status for status, _ in results)
    answered = sum(1 for status, _ in results if status == '200')
    within = sum(1 for status, took in results if status == '200' and took <= 1.0)
    times = sorted(took for _, took in results)
    slowest = times[-1] if times else 0.0
    median = times[len(times) // 2] if times else 0.0
    print('probes=%d answered=%d within1s=%d median=%.3f slowest=%.3f probe-statuses=%s %s' % (
        len(results), answered, within, median, slowest,
        ','.join('%s:%d' % i for i in sorted(statuses.items())) or '-',
        siege.summary()))
    return 0 if results and within == len(results) else 1


if __name__ == '__main__':
    sys.exit(main())
