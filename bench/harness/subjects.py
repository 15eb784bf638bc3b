"""The two programs compared: vyn-web in a launcher folder of its own, and Chromium's app
window on the same URL. Each run gets a fresh profile."""
import json
import os
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

TITLE = 'Talvane Harness \u2014 vyn web'

CHROMIUM_FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update', '--disable-sync']


class Run:
    """One started program: its process, its folder, its stderr."""

    def __init__(self, name, command, env, folder, family):
        self.name = name
        self.command = command
        self.folder = folder
        self.stderr_path = folder / 'stderr.txt'
        with open(self.stderr_path, 'wb') as err:
            self.started_at = time.monotonic()
            self.popen = subprocess.Popen(command, env=env, cwd=folder, stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=err)
        family.known.add(self.popen.pid)

    @property
    def pid(self):
        return self.popen.pid

    def stderr_tail(self, lines=5):
        try:
            return '\n'.join(self.stderr_path.read_text(errors='replace').splitlines()[-lines:])
        except FileNotFoundError:
            return ''


class Workspace:
    """A temporary folder for the whole bench; every run gets a sub-folder."""

    def __init__(self):
        self.root = Path(tempfile.mkdtemp(prefix='vyn-bench-'))
        self._count = 0

    def folder(self, name):
        self._count += 1
        path = self.root / f'{self._count:03d}-{name}'
        path.mkdir()
        return path

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


def launcher_command(binary, folder, port, service=None):
    """A launcher folder with the binary and its guardian, a settings file with the port and,
    when given, the tests' private Node.js (node/), whose npm installs `service` as the
    package's program."""
    app = folder / 'launcher'
    app.mkdir()
    exe = app / 'vyn-web'
    shutil.copy2(binary, exe)
    # The launcher starts the service through the guardian built beside it.
    shutil.copy2(Path(binary).parent / 'vyn-web-guardian', app / 'vyn-web-guardian')
    (app / 'vyn-web.json').write_text(json.dumps({'port': port}))
    if service:
        subprocess.run([str(Path(__file__).resolve().parents[2] / 'tests' / 'fixtures' / 'service' / 'install-private-node'),
                        str(app), str(service)],
                       check=True)
    return [str(exe)]


def start_launcher(binary, port, xsession, workspace, family, service=None, extra_env=None):
    folder = workspace.folder('vyn-web')
    command = launcher_command(binary, folder, port, service)
    # The web view's profile lives under XDG_DATA_HOME: a fresh one, like the peer's.
    env = xsession.env({'XDG_DATA_HOME': str(folder / 'data'), **(extra_env or {})})
    return Run('vyn-web', command, env, folder, family)


def chromium_command(profile, port):
    return ['chromium', *CHROMIUM_FLAGS, f'--user-data-dir={profile}', f'--app=http://127.0.0.1:{port}/']


def start_chromium(port, xsession, workspace, family):
    folder = workspace.folder('chromium')
    command = chromium_command(folder / 'profile', port)
    return Run('chromium', command, xsession.env(), folder, family)
