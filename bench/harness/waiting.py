"""Both programs on the loading page while nothing else happens: when it first shows, what
the turning ring costs in CPU, and the memory held meanwhile.

vyn-web shows its own embedded page and waits on a port where nothing listens (its
stand-in service is told never to listen). Chromium's app window gets the same page, byte
for byte (ui/index.html), from the harness over loopback, and nothing afterwards; so both
show the same ring on the same screen."""
import time

from . import procs
from .measures import HANG_S, SampleError, _memory
from .service import StandInService, free_port
from .subjects import start_chromium

# The page's background (#0b0e14): on screen it means the loading page has been painted.
PAGE_BACKGROUND = (0x0b, 0x0e, 0x14)
PAST_START_S = 2.0    # the CPU time is taken from this long after the first paint


def cpu_share(pids, seconds, threads_of=None):
    """% of one core used by each of pids, by all of them, and by the given (pid, [tids])
    over `seconds`: (alone of pids[0], tree, threads)."""
    def reading():
        return ({p: procs.cpu_seconds(p) for p in pids},
                sum(procs.thread_cpu_seconds(threads_of[0], t) for t in threads_of[1]) if threads_of else 0.0,
                time.monotonic())
    before, threads_before, t0 = reading()
    time.sleep(seconds)
    after, threads_after, t1 = reading()
    share = lambda used: used / (t1 - t0) * 100
    return (share(after[pids[0]] - before[pids[0]]), share(sum(after[p] - before[p] for p in pids)),
            share(threads_after - threads_before))


def loading_page(bench, subject, page, screen, cpu_seconds):
    """One sample of one subject on the loading page. page: the bytes of ui/index.html."""
    # The previous program's window may take a moment to leave the screen.
    if not screen.wait_until_gone(PAGE_BACKGROUND, HANG_S):
        raise SampleError('the loading page of the previous run is still on the screen')
    service = None
    if subject == 'vyn-web':
        run = bench._start('vyn-web', free_port(), service=bench.stand_in, extra_env={'VYN_STANDIN_DELAY_MS': 'never'})
    else:
        service = StandInService(page=page)
        service.listen()
        run = start_chromium(service.port, bench.x, bench.workspace, bench.family)
    try:
        painted = screen.wait_for(PAGE_BACKGROUND, HANG_S, alive=lambda: run.popen.poll() is None)
        if painted is None:
            raise SampleError(f'{subject}: the loading page did not appear within {HANG_S:g} s: {run.stderr_tail()}')
        first_paint_ms = (painted - run.started_at) * 1000
        time.sleep(max(0.0, painted + PAST_START_S - time.monotonic()))
        if run.popen.poll() is not None:
            raise SampleError(f'{subject} ended on the loading page: {run.stderr_tail()}')
        tree = bench.family.tree(run.pid)
        if subject == 'vyn-web':
            # The launcher's service runs in a process group of its own and is not its cost.
            group = procs.process_group(run.pid)
            tree = [p for p in tree if procs.process_group(p) == group]
        tree.sort(key=lambda p: p != run.pid)
        alone, whole, ui = cpu_share(tree, cpu_seconds, threads_of=(run.pid, [run.pid]))
        memory = _memory(run.pid, bench.family)
        if subject == 'vyn-web':  # the same exclusion for memory
            memory['tree_rss_mib'] = sum(procs.rss_kib(p) for p in tree) / 1024
        return {'first_paint_ms': first_paint_ms, 'wait_alone_pct': alone, 'wait_tree_pct': whole,
                'wait_main_thread_pct': ui, 'wait_rss_mib': memory['tree_rss_mib'],
                'wait_alone_rss_mib': memory['alone_rss_mib'], 'wait_processes': len(tree)}
    finally:
        bench.family.end(run.popen)
        if service:
            service.close()

