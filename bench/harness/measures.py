"""The measurements. Each function runs one sample and returns its numbers (a dict), or
raises SampleError with what went wrong; whatever it started is ended before it returns."""
import collections
import subprocess
import time
from pathlib import Path

from . import procs
from .service import StandInService, free_port
from .subjects import TITLE, start_chromium, start_launcher

# The watcher's longest cycle: a 400 ms connect time-out plus the 300 ms pause.
WATCHER_CYCLE_S = 0.7
SETTLE_S = 3.0           # memory is read this long after the service page was requested
WAIT_CPU_S = 10.0        # probing time over which the launcher's CPU time is taken
# How long a wait for something that is bound to come may last before it counts as never.
# A wait ends as soon as its thing comes, so the limit costs nothing when all is well; it
# only tells a hang from a machine made slow by other work, which this must never fail.
HANG_S = 120.0


class SampleError(Exception):
    pass


def _wait(what, seconds, probe, run=None, every=0.05):
    deadline = time.monotonic() + seconds
    while True:
        value = probe()
        if value:
            return value
        if run and run.popen.poll() is not None:
            raise SampleError(f'{run.name} ended early ({run.popen.returncode}) while waiting for {what}: '
                              f'{run.stderr_tail()}')
        if time.monotonic() > deadline:
            raise SampleError(f'timed out after {seconds:g} s waiting for {what}')
        time.sleep(every)


def _gone(groups, since):
    """Polls the groups of pids together until none of them is alive, or HANG_S. For each
    group: (ms from `since` to the end of the first look that found none of it, or None; how
    many were still alive at the last look)."""
    deadline = time.monotonic() + HANG_S
    gone = {}
    while True:
        for name, pids in groups.items():
            if name not in gone and not any(procs.alive(p) for p in pids):
                gone[name] = (time.monotonic() - since) * 1000
        if len(gone) == len(groups) or time.monotonic() > deadline:
            return {name: (gone.get(name), sum(procs.alive(p) for p in pids)) for name, pids in groups.items()}
        time.sleep(0.005)


def _memory(root, family):
    tree = family.tree(root)
    names = collections.Counter(procs.command_name(p) for p in tree)
    by_name = collections.defaultdict(lambda: [0.0, 0.0])
    for p in tree:
        entry = by_name[procs.command_name(p)]
        entry[0] += procs.rss_kib(p) / 1024
        entry[1] += procs.pss_kib(p) / 1024
    return {
        'by_name': dict(by_name),
        'alone_rss_mib': procs.rss_kib(root) / 1024,
        'alone_pss_mib': procs.pss_kib(root) / 1024,
        'tree_rss_mib': sum(procs.rss_kib(p) for p in tree) / 1024,
        'tree_pss_mib': sum(procs.pss_kib(p) for p in tree) / 1024,
        'processes': len(tree),
        'names': dict(names),
    }


class Bench:
    def __init__(self, binary, stand_in, xsession, workspace, family, rng):
        self.binary = binary
        self.stand_in = stand_in  # the project's stand-in service (tests/fixtures/service/npx)
        self.x = xsession
        self.workspace = workspace
        self.family = family
        self.rng = rng

    def _start(self, subject, port, **kw):
        if subject == 'vyn-web':
            return start_launcher(self.binary, port, self.x, self.workspace, self.family, **kw)
        return start_chromium(port, self.x, self.workspace, self.family)

    def startup(self, subject):
        """Time from exec to the first GET / with the service already listening; then the
        memory of the program and of its tree, SETTLE_S later."""
        service = StandInService()
        service.listen()
        run = None
        try:
            run = self._start(subject, service.port)
            _wait('the first GET /', HANG_S, service.got_page.is_set, run)
            page_ms = (service.first_get - run.started_at) * 1000
            time.sleep(max(0.0, service.first_get + SETTLE_S - time.monotonic()))
            if run.popen.poll() is not None:
                raise SampleError(f'{subject} ended before its memory was read: {run.stderr_tail()}')
            first_connection_ms = (service.accepts[0] - run.started_at) * 1000
            return {'page_ms': page_ms, 'first_connection_ms': first_connection_ms,
                    **_memory(run.pid, self.family)}
        finally:
            if run:
                self.family.end(run.popen)
            service.close()

    def probing(self, cpu_seconds=WAIT_CPU_S):
        """The launcher waits on a closed port: its CPU time over cpu_seconds; then the
        service starts listening at a random instant and the hand-over is timed.

        The launcher is given a service that never listens (otherwise it would start the
        real one from PATH); that service runs in a process group of its own and is left
        out of the tree's CPU time."""
        port = free_port()
        run = self._start('vyn-web', port, service=self.stand_in, extra_env={'VYN_STANDIN_DELAY_MS': 'never'})
        service = StandInService()
        try:
            _wait('the launcher window', HANG_S, lambda: self.x.window_titled(TITLE), run, every=0.1)
            time.sleep(2)  # past the loading page's own start
            group = procs.process_group(run.pid)
            tree = [p for p in self.family.tree(run.pid) if procs.process_group(p) == group]
            # Threads left unnamed carry the program's name; the watcher is one of them.
            name = procs.command_name(run.pid)
            unnamed = [t for t, n in procs.threads(run.pid).items() if n == name and t != run.pid]
            ui_before = procs.thread_cpu_seconds(run.pid, run.pid)
            unnamed_before = sum(procs.thread_cpu_seconds(run.pid, t) for t in unnamed)
            before = {p: procs.cpu_seconds(p) for p in tree}
            t0 = time.monotonic()
            time.sleep(cpu_seconds)
            after = {p: procs.cpu_seconds(p) for p in tree}
            ui_after = procs.thread_cpu_seconds(run.pid, run.pid)
            unnamed_after = sum(procs.thread_cpu_seconds(run.pid, t) for t in unnamed)
            t1 = time.monotonic()
            if run.popen.poll() is not None:
                raise SampleError(f'vyn-web ended while probing: {run.stderr_tail()}')
            share = lambda used: used / (t1 - t0) * 100  # % of one core
            launcher = share(after[run.pid] - before[run.pid])
            ui_thread = share(ui_after - ui_before)
            whole = share(sum(after[p] - before[p] for p in tree))

            time.sleep(self.rng.uniform(0, WATCHER_CYCLE_S))
            listened = service.listen(port)
            _wait('the first GET / after the hand-over', HANG_S, service.got_page.is_set, run, every=0.005)
            handover_ms = (service.first_get - listened) * 1000
            notice_ms = (service.accepts[0] - listened) * 1000

            # The same launcher with nothing to wait for and nothing moving: the static
            # service page. What it costs here is not the cost of waiting.
            time.sleep(2)
            idle_before, idle_start = procs.cpu_seconds(run.pid), time.monotonic()
            time.sleep(cpu_seconds)
            idle = (procs.cpu_seconds(run.pid) - idle_before) / (time.monotonic() - idle_start) * 100
            return {
                'idle_cpu_pct': idle,
                'wait_cpu_pct': launcher,
                'wait_cpu_ui_pct': ui_thread,
                'wait_cpu_unnamed_pct': share(unnamed_after - unnamed_before),
                'wait_cpu_tree_pct': whole,
                'handover_ms': handover_ms,
                'notice_ms': notice_ms,
            }
        finally:
            self.family.end(run.popen)
            service.close()

    def exit(self):
        """Close request to launcher exit, with the launcher's own service tree of three
        processes; then which of them, and of the web engine's processes, survive."""
        port = free_port()
        folder_record = self.workspace.root / f'service-{time.monotonic_ns()}.record'
        run = self._start('vyn-web', port, service=self.stand_in,
                          extra_env={'VYN_STANDIN_RECORD': str(folder_record), 'VYN_STANDIN_DELAY_MS': '0'})
        service_pids = []
        try:
            _wait('the stand-in service to start', HANG_S, folder_record.exists, run)
            fields = dict(line.split('=', 1) for line in folder_record.read_text().splitlines() if '=' in line)
            service_pids = [int(fields[key]) for key in ('pid', 'g', 'gg')]
            page = Path(str(folder_record) + '.requests')
            _wait('the service page', HANG_S, page.exists, run)
            window = _wait('the launcher window', HANG_S, lambda: self.x.window_titled(TITLE), run)
            time.sleep(1)
            tree = procs.descendants(service_pids[:1])
            if sorted(tree) != sorted(service_pids) or len(tree) != 3:
                raise SampleError(f'the service tree is {tree}, expected the three processes {service_pids}')
            engine = [p for p in self.family.tree(run.pid) if p != run.pid and p not in service_pids]

            closing = time.monotonic()
            self.x.x(self.x.close_command(window))
            while run.popen.poll() is None:
                if time.monotonic() - closing > HANG_S:
                    raise SampleError(f'vyn-web did not exit within {HANG_S:g} s of the close request')
                time.sleep(0.002)
            exited = time.monotonic()
            at_exit = [p for p in service_pids if procs.alive(p)]
            # Whatever is left is watched until it has gone: nothing left is the end state
            # asked for, and how long the last process took is reported, not bounded.
            ends = _gone({'service': service_pids, 'engine': engine}, exited)
            (service_gone_ms, service_left), (engine_gone_ms, engine_left) = ends['service'], ends['engine']
            return {
                'exit_ms': (exited - closing) * 1000,
                'exit_code': run.popen.returncode,
                'survivors_at_exit': len(at_exit),
                'survivors_left': service_left,
                'service_gone_ms': service_gone_ms,
                'engine_survivors_left': engine_left,
                'engine_gone_ms': engine_gone_ms,
            }
        finally:
            self.family.end(run.popen)
            for pid in service_pids:  # anything of the service the launcher left behind
                if procs.alive(pid):
                    procs.kill(pid)
            self.family.reap_strays()
