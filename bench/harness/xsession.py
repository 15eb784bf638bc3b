"""A private X display with openbox managing windows, from the project's one such helper,
tests/support/xsession.mjs, run as a command. Only the few window queries the bench makes
are done here, with the same wmctrl calls."""
import json
import os
import select
import subprocess
import time
from pathlib import Path

HELPER = Path(__file__).resolve().parents[2] / 'tests' / 'support' / 'xsession.mjs'


class XSession:
    def __init__(self, family, width=1920, height=1080):
        self.family = family
        # Its stdin stays open for as long as the display is wanted: if the bench dies, the
        # helper sees the pipe close and takes Xvfb and openbox down with it.
        self.helper = subprocess.Popen(['node', str(HELPER), f'{width}x{height}'], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        family.known.add(self.helper.pid)
        # Generous: Xvfb and the window manager start slowly on a busy machine.
        line = self._first_line(60)
        if not line:
            self.stop()
            raise RuntimeError(f'the X session did not start: {self.helper.stderr.read().decode(errors="replace")}')
        started = json.loads(line)
        self.display = started['display']
        self.xvfb_command = started['xvfb']
        self.wm_command = started['wm']

    def _first_line(self, seconds):
        fd, text, deadline = self.helper.stdout.fileno(), b'', time.monotonic() + seconds
        while b'\n' not in text:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                return None
            chunk = os.read(fd, 4096)
            if not chunk:
                return None
            text += chunk
        return text.decode()

    def env(self, extra=None):
        return {**os.environ, 'DISPLAY': self.display, **(extra or {})}

    def x(self, args, check=True):
        return subprocess.run(args, env=self.env(), capture_output=True, text=True, check=check)

    def window_titled(self, title):
        """The id of a mapped top-level window with exactly this title, or None."""
        for line in self.x(['wmctrl', '-l'], check=False).stdout.splitlines():
            parts = line.split(None, 3)
            if len(parts) == 4 and parts[3] == title:
                return parts[0]
        return None

    def close_command(self, window_id):
        # What the title bar's close button does: the manager asks the client to close.
        # Run directly, not through the helper: the exit measurement times this command.
        return ['wmctrl', '-i', '-c', window_id]

    def stop(self):
        if self.helper.poll() is None:
            self.helper.stdin.close()
            try:
                self.helper.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.helper.kill()
                self.helper.wait()
        self.family.known.discard(self.helper.pid)
