"""Statistics over the samples, the verdicts against the targets, and the results table."""
import statistics

HANDOVER_LIMIT_MS = 700 + 150   # one watcher cycle plus 150 ms
PAGE_RATIO = 1.0                 # on the way to 0.5
MEMORY_RATIO = 0.5
WAIT_TREE_RATIO = 1.0            # the whole tree on the loading page, against the peer's
WAIT_CPU_PCT = 2.0               # the launcher process alone on the loading page
EXIT_MS = 1000
LINUX_SIZE = 250_000             # bytes: KB and MB are decimal here, the stricter reading
WINDOWS_SIZE = 1_000_000


def spread(values):
    return min(values), statistics.median(values), max(values)


def fmt(value, unit):
    if unit == 'ms':
        return f'{value:.0f}' if value >= 100 else f'{value:.1f}'
    if unit == 'MiB':
        return f'{value:.1f}'
    if unit.startswith('%'):
        return f'{value:.2f}'
    if unit == 'KB':
        return f'{value / 1000:.1f}'
    return f'{value:g}'


def fmt_spread(values, unit):
    if not values:
        return '—'
    return ' / '.join(fmt(v, unit) for v in spread(values))


def verdict(ok):
    return 'met' if ok else '**not met**'


class Table:
    def __init__(self):
        self.rows = []

    def add(self, label, unit, ours, peer=None, ratio=None, target='', met=''):
        self.rows.append((label, unit, ours, peer, ratio, target, met))

    def markdown(self):
        out = ['| Measure | unit | vyn-web min / median / max | chromium --app min / median / max '
               '| ratio (medians) | target | status |',
               '|---|---|---|---|---|---|---|']
        for label, unit, ours, peer, ratio, target, met in self.rows:
            ours_text = ours if isinstance(ours, str) else fmt_spread(ours, unit)
            peer_text = '' if peer is None else (peer if isinstance(peer, str) else fmt_spread(peer, unit))
            out.append(f'| {label} | {unit} | {ours_text} | {peer_text} | {ratio or ""} | {target} | {met} |')
        return '\n'.join(out)


def ratio_text(ours, peer, pairs=()):
    """Ratio of the medians, and the range of the ratios of samples taken side by side."""
    if not ours or not peer:
        return None, None
    ratio = statistics.median(ours) / statistics.median(peer)
    pairs = [o / p for o, p in pairs]
    text = f'{ratio:.3f}'
    if len(pairs) > 1:
        text += f' (pairs {min(pairs):.2f}–{max(pairs):.2f})'
    return ratio, text


def build_table(m, sizes):
    """m: measurement name -> list of sample dicts (or an error text). sizes: name -> (built,
    stripped) or a text saying why there is none."""
    t = Table()

    def values(name, key, subject=None):
        samples = m.get(name)
        if not isinstance(samples, list):
            return []
        return [s[key] for s in samples if subject is None or s.get('subject') == subject]

    def paired_in(name, key):
        """(ours, peer) of the samples of the same round; both must have succeeded."""
        by_round = {}
        for s in m.get(name) or []:
            by_round.setdefault(s['round'], {})[s['subject']] = s[key]
        return [(r['vyn-web'], r['chromium']) for r in by_round.values() if len(r) == 2]

    def paired(key):
        return paired_in('startup', key)

    def missing(name):
        return m[name] if isinstance(m.get(name), str) else 'no samples'

    def gone_times(what):
        """The samples' times from the exit until nothing of `what` was left, or a text
        naming the samples where something stayed."""
        times = values('exit', f'{what}_gone_ms')
        stayed = sum(ms is None for ms in times)
        return f'{stayed} of {len(times)} samples: not gone' if stayed else times

    ours, peer = values('startup', 'page_ms', 'vyn-web'), values('startup', 'page_ms', 'chromium')
    ratio, text = ratio_text(ours, peer, paired('page_ms'))
    if ratio is None:
        t.add('1. time to service page (exec → first GET /)', 'ms', missing('startup'),
              target=f'≤ {PAGE_RATIO:g} × peer', met='not measured')
    else:
        t.add('1. time to service page (exec → first GET /)', 'ms', ours, peer, text, f'≤ {PAGE_RATIO:g} × peer',
              verdict(ratio <= PAGE_RATIO))

    if ratio is not None:
        t.add('1a. of which: exec → first connection to the port', 'ms', values('startup', 'first_connection_ms', 'vyn-web'),
              values('startup', 'first_connection_ms', 'chromium'), target='(detail)')
    ours, peer = values('waiting', 'first_paint_ms', 'vyn-web'), values('waiting', 'first_paint_ms', 'chromium')
    ratio, text = ratio_text(ours, peer, paired_in('waiting', 'first_paint_ms'))
    if ratio is not None:
        t.add('1b. first paint of the loading page (exec → its colour on screen)', 'ms', ours, peer, text,
              '(reported)')

    handover = values('probing', 'handover_ms')
    if handover:
        t.add('2. hand-over: listen → first GET /', 'ms', handover, target=f'every sample ≤ {HANDOVER_LIMIT_MS} ms',
              met=verdict(max(handover) <= HANDOVER_LIMIT_MS))
        t.add('2a. of which: listen → watcher\'s probe connects', 'ms', values('probing', 'notice_ms'),
              target='(detail)')
    else:
        t.add('2. hand-over: listen → first GET /', 'ms', missing('probing'), met='not measured')

    for key, label, judged in (('alone_rss_mib', '3. memory, program process alone (RSS)', False),
                               ('tree_rss_mib', '3. memory, whole tree (RSS, summed)', True),
                               ('alone_pss_mib', '3a. memory, program process alone (PSS)', False),
                               ('tree_pss_mib', '3a. memory, whole tree (PSS, summed)', False)):
        ours, peer = values('startup', key, 'vyn-web'), values('startup', key, 'chromium')
        ratio, text = ratio_text(ours, peer, paired(key))
        if ratio is None:
            t.add(label, 'MiB', missing('startup'), met='not measured')
        elif judged:
            t.add(label, 'MiB', ours, peer, text, f'≤ {MEMORY_RATIO:g} × peer', verdict(ratio <= MEMORY_RATIO))
        else:
            t.add(label, 'MiB', ours, peer, text, '(cross-check)' if 'tree' in key else '(detail)')
    ours, peer = values('startup', 'processes', 'vyn-web'), values('startup', 'processes', 'chromium')
    if ours and peer:
        t.add('3b. processes in the tree', 'count', ours, peer, target='(detail)')
    ours, peer = values('waiting', 'wait_rss_mib', 'vyn-web'), values('waiting', 'wait_rss_mib', 'chromium')
    ratio, text = ratio_text(ours, peer, paired_in('waiting', 'wait_rss_mib'))
    if ratio is None:
        t.add('3c. memory on the loading page, whole tree (RSS, summed)', 'MiB', missing('waiting'), met='not measured')
    else:
        t.add('3c. memory on the loading page, whole tree (RSS, summed)', 'MiB', ours, peer, text,
              f'≤ {MEMORY_RATIO:g} × peer', verdict(ratio <= MEMORY_RATIO))
        t.add('3d. memory on the loading page, program process alone (RSS)', 'MiB',
              values('waiting', 'wait_alone_rss_mib', 'vyn-web'), values('waiting', 'wait_alone_rss_mib', 'chromium'),
              ratio_text(values('waiting', 'wait_alone_rss_mib', 'vyn-web'),
                         values('waiting', 'wait_alone_rss_mib', 'chromium'))[1], '(detail)')

    ours, peer = values('waiting', 'wait_tree_pct', 'vyn-web'), values('waiting', 'wait_tree_pct', 'chromium')
    ratio, text = ratio_text(ours, peer, paired_in('waiting', 'wait_tree_pct'))
    if ratio is None:
        t.add('4. waiting: whole tree on the loading page', '% of a core', missing('waiting'), met='not measured')
    else:
        t.add('4. waiting: whole tree on the loading page', '% of a core', ours, peer, text,
              f'≤ {WAIT_TREE_RATIO:g} × peer', verdict(ratio <= WAIT_TREE_RATIO))
        alone = values('waiting', 'wait_alone_pct', 'vyn-web')
        t.add('4. waiting: program process alone', '% of a core', alone, values('waiting', 'wait_alone_pct', 'chromium'),
              target=f'vyn-web: every sample ≤ {WAIT_CPU_PCT:g} %', met=verdict(max(alone) <= WAIT_CPU_PCT))
        t.add('4. waiting: main thread of the program process', '% of a core',
              values('waiting', 'wait_main_thread_pct', 'vyn-web'), values('waiting', 'wait_main_thread_pct', 'chromium'),
              target='(detail)')

    wait = values('probing', 'wait_cpu_pct')
    if wait:
        t.add('4a. launcher process, 10 s on a closed port before the hand-over', '% of a core', wait,
              target='(cross-check of 4)')
        t.add('4b. of which: its UI (main) thread', '% of a core', values('probing', 'wait_cpu_ui_pct'),
              target='(detail)')
        t.add('4c. of which: its unnamed threads (the watcher among them)', '% of a core',
              values('probing', 'wait_cpu_unnamed_pct'), target='(detail)')
        t.add('4d. whole tree (web engine included, service not)', '% of a core', values('probing', 'wait_cpu_tree_pct'),
              target='(cross-check of 4)')
        t.add('4e. launcher process on the static service page, for comparison', '% of a core',
              values('probing', 'idle_cpu_pct'), target='(detail)')
    else:
        t.add('4a. waiting before the hand-over', '% of a core', missing('probing'), met='not measured')

    exits = values('exit', 'exit_ms')
    if exits:
        survivors = values('exit', 'survivors_at_exit') + values('exit', 'survivors_left')
        codes = sorted(set(values('exit', 'exit_code')))
        t.add('5. exit: close request → launcher exit', 'ms', exits, target=f'every sample ≤ {EXIT_MS} ms',
              met=verdict(max(exits) <= EXIT_MS))
        t.add('5a. service processes alive at exit, left in the end (of 3)', 'count',
              f'{max(values("exit", "survivors_at_exit"))}, {max(values("exit", "survivors_left"))} (worst sample)',
              target='0', met=verdict(max(survivors) == 0))
        t.add('5b. launcher exit → service tree gone', 'ms', gone_times('service'), target='(detail)')
        t.add('5c. launcher exit → web engine processes gone', 'ms', gone_times('engine'), target='(detail)')
        t.add('5d. launcher exit status', '', ', '.join(str(c) for c in codes), target='(detail)')
    else:
        t.add('5. exit: close request → launcher exit', 'ms', missing('exit'), met='not measured')

    for name, label, limit, limit_text in (('linux', '6. size: vyn-web (Linux), stripped', LINUX_SIZE, '≤ 250 KB'),
                                           ('windows', '6. size: vyn-web.exe, stripped', WINDOWS_SIZE, '≤ 1.0 MB')):
        size = sizes.get(name)
        if isinstance(size, tuple):
            built, stripped = size
            t.add(label, 'KB', f'{stripped / 1000:.1f} ({built / 1000:.1f} as built)', target=limit_text,
                  met=verdict(stripped <= limit))
        else:
            t.add(label, 'KB', size or 'not built', target=limit_text, met='not measured')
    return t


def composition(m):
    """Markdown table: per program and process name, the medians of count, RSS and PSS."""
    samples = m.get('startup')
    if not isinstance(samples, list) or not samples:
        return ''
    out = ['| program | process | count | RSS MiB | PSS MiB |', '|---|---|---|---|---|']
    for subject in ('vyn-web', 'chromium'):
        mine = [s for s in samples if s['subject'] == subject]
        names = sorted({n for s in mine for n in s['names']})
        rows = []
        for name in names:
            count = statistics.median([s['names'].get(name, 0) for s in mine])
            rss = statistics.median([s['by_name'].get(name, [0, 0])[0] for s in mine])
            pss = statistics.median([s['by_name'].get(name, [0, 0])[1] for s in mine])
            rows.append((rss, f'| {subject} | {name} | {count:g} | {rss:.1f} | {pss:.1f} |'))
        out += [row for _, row in sorted(rows, reverse=True)]
    return '\n'.join(out)
