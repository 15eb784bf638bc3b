"""The stand-in service for start-up and hand-over: the harness itself listens.

Listening in-process puts the instant the socket starts listening and the arrival of the
first "GET /" on one clock (CLOCK_MONOTONIC, time.monotonic) with the instant the program
under test was started, with no second process in between.
"""
import selectors
import socket
import threading
import time

PAGE = (b'<!doctype html><html><head><meta charset="utf-8"><title>bench service</title></head>'
        b'<body><h1>bench service</h1></body></html>')


def free_port():
    """A port nothing listens on right now: the kernel's pick, released at once."""
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


class StandInService:
    def __init__(self, page=PAGE):
        self.page = page             # what GET / answers
        self.port = None
        self.listened_at = None
        self.accepts = []            # monotonic instants of accepted connections
        self.first_get = None        # monotonic instant the first "GET / " line arrived
        self.got_page = threading.Event()
        self._selector = selectors.DefaultSelector()
        self._buffers = {}
        self._stop = threading.Event()
        self._thread = None
        self._listener = None

    def listen(self, port=0):
        """Starts listening on 127.0.0.1 and returns the instant listen() returned."""
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        sock.bind(('127.0.0.1', port))
        sock.setblocking(False)
        self._selector.register(sock, selectors.EVENT_READ, None)
        self._listener = sock
        sock.listen(64)
        self.listened_at = time.monotonic()
        self.port = sock.getsockname()[1]
        # Started only now: a socket that is not listening yet reads as ready, and accept()
        # on it fails. A connection that comes first waits in the backlog.
        self._thread = threading.Thread(target=self._loop, daemon=True)
        self._thread.start()
        return self.listened_at

    def _loop(self):
        while not self._stop.is_set():
            for key, _ in self._selector.select(0.05):
                if key.fileobj is self._listener:
                    self._accept()
                else:
                    self._read(key.fileobj)

    def _accept(self):
        try:
            conn, _ = self._listener.accept()
        except BlockingIOError:
            return
        self.accepts.append(time.monotonic())
        conn.setblocking(False)
        self._buffers[conn] = b''
        self._selector.register(conn, selectors.EVENT_READ, None)

    def _read(self, conn):
        try:
            data = conn.recv(65536)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            data = b''
        now = time.monotonic()
        if not data:  # a readiness probe: connected, sent nothing, closed
            self._drop(conn)
            return
        self._buffers[conn] += data
        buffered = self._buffers[conn]
        if b'\r\n' not in buffered:
            return
        request_line = buffered.split(b'\r\n', 1)[0].split()
        path = request_line[1] if len(request_line) > 1 else b''
        if request_line[:1] == [b'GET'] and path == b'/':
            if self.first_get is None:
                self.first_get = now
                self.got_page.set()
            head = (b'HTTP/1.1 200 OK\r\ncontent-type: text/html; charset=utf-8\r\n'
                    b'content-length: %d\r\nconnection: close\r\n\r\n' % len(self.page))
            reply = head + self.page
        else:
            reply = b'HTTP/1.1 404 Not Found\r\ncontent-length: 0\r\nconnection: close\r\n\r\n'
        if b'\r\n\r\n' not in buffered:
            return  # answer once the whole header is in
        try:
            conn.setblocking(True)
            conn.settimeout(2)
            conn.sendall(reply)
        except OSError:
            pass
        self._drop(conn)

    def _drop(self, conn):
        self._selector.unregister(conn)
        self._buffers.pop(conn, None)
        conn.close()

    def close(self):
        self._stop.set()
        if self._thread:
            self._thread.join()
        for key in list(self._selector.get_map().values()):
            key.fileobj.close()
        self._selector.close()
