// The window's page process dies (killed outright, or a crash signal) while the loading
// page shows and after the hand-over: the window brings its page back by itself, the
// hand-over still comes, and a page process that keeps dying ends in the error text. The
// page process is found in the launcher's own process tree, by ids; the web engine's
// processes there are told apart by the program each runs.
import fs from 'node:fs';
import path from 'node:path';

import { alive, freePort, LauncherRun } from './lib/launcher.mjs';
import { showsError, showsLoading, showsStandIn, waitForView } from './lib/page-look.mjs';
import { waitFor } from '../support/xsession.mjs';

// Every process below `pid`, from the parent ids in /proc.
function descendants(pid) {
  const children = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch {
      // ended meanwhile
    }
  }
  const found = [];
  const open = [pid];
  while (open.length) {
    for (const child of children.get(open.pop()) ?? []) {
      found.push(child);
      open.push(child);
    }
  }
  return found;
}

// The launcher's running page processes.
function pageProcesses(run) {
  return descendants(run.child.pid).filter((pid) => {
    try {
      return path.basename(fs.readlinkSync(`/proc/${pid}/exe`)) === 'WebKitWebProcess' && alive(pid);
    } catch {
      return false;
    }
  });
}

// The signals a process has a handler for (SigCgt in its status), by name.
function caughtSignals(pid) {
  const names = { 6: 'SIGABRT', 7: 'SIGBUS', 11: 'SIGSEGV', 4: 'SIGILL', 8: 'SIGFPE' };
  try {
    const mask = BigInt(`0x${fs.readFileSync(`/proc/${pid}/status`, 'utf8').match(/^SigCgt:\s*([0-9a-f]+)/m)[1]}`);
    return new Set(Object.entries(names).filter(([n]) => (mask >> BigInt(Number(n) - 1)) & 1n).map(([, v]) => v));
  } catch {
    return new Set();
  }
}

const gets = (run) => run.requests().filter((r) => r.method === 'GET' && r.url === '/').length;

export function pageProcessScenarios({ check, note, settle, screenshotDir }) {
  // Sends `signal` to the one page process of the run: its id, once it has ended, or a
  // reason why not. The engine catches some crash signals for its own use and may let a
  // signal that no fault raised go by, so it is sent again every few seconds, for up to 30 s,
  // while the process lives; how many it took is noted.
  async function killPage(run, signal, name) {
    const found = await settle(waitFor('one page process', 30000, () => {
      const pids = pageProcesses(run);
      return pids.length === 1 ? pids[0] : undefined;
    }));
    if (!found.value) return { error: `page processes: ${JSON.stringify(pageProcesses(run))}` };
    const pid = found.value;
    const caught = caughtSignals(pid);
    let ended = { detail: 'not sent' };
    let sent = 0;
    while (sent < 10 && !ended.value) {
      if (alive(pid)) process.kill(pid, signal);
      sent++;
      ended = await settle(waitFor(`page process ${pid} to end`, 3000, () => !alive(pid)));
    }
    note(`${name}: ${signal} sent ${sent} time(s); the page process ${caught.has(signal) ? 'catches' : 'does not catch'} it`);
    return ended.value ? { pid } : { error: ended.detail };
  }

  return {
    async 'page process dies'(session) {
      for (const signal of ['SIGKILL', 'SIGSEGV']) {
        for (const phase of ['loading', 'service']) {
          const name = `page process ${signal} on the ${phase === 'loading' ? 'loading' : 'service'} page`;
          const shot = path.join(screenshotDir, `e2e-page-process-${signal}-${phase}.png`);
          const port = await freePort();
          const run = new LauncherRun({ settings: JSON.stringify({ port }), delayMs: 0, gated: true }).start(session);
          try {
            const id = await run.window(session);
            if (phase === 'service') run.openPort();
            const before = await settle(waitForView(session, id, shot, `the ${phase} page`,
              phase === 'loading' ? showsLoading : showsStandIn));
            const getsBefore = gets(run);
            const killed = await killPage(run, signal, name);
            check(`${name}: the page process ends`, killed.pid !== undefined && before.value !== undefined,
              `${killed.error ?? ''} ${before.detail}`);
            const killedAt = Date.now();
            // A new page process, not the one killed, shows the page again.
            const back = await settle(waitFor('a new page process', 30000,
              () => pageProcesses(run).find((pid) => pid !== killed.pid)));
            if (phase === 'loading') {
              const seen = await settle(waitForView(session, id, shot, 'the loading page again', showsLoading));
              check(`${name}: a new page process shows the loading page again`,
                back.value !== undefined && seen.value !== undefined, `${back.detail}; ${seen.detail}`);
              run.openPort();
            }
            const get = await settle(waitFor('a new GET /', 60000, () => gets(run) > getsBefore));
            if (get.value) note(`${name}: the new GET / came ${Date.now() - killedAt} ms after the page process ended`);
            const seen = await settle(waitForView(session, id, shot, 'the service page', showsStandIn));
            check(`${name}: the service is asked for its page again, and the window shows it`,
              get.value !== undefined && seen.value !== undefined && run.child.exitCode === null,
              `${get.detail}; ${seen.detail}`);
          } finally {
            await run.cleanUp();
          }
        }
      }
    },

    // Three page processes in a row are brought back; the fourth within five minutes gives
    // up: the loading page with the error text, and the service is not asked again.
    async 'page process keeps dying'(session) {
      const name = 'page process keeps dying';
      const shot = path.join(screenshotDir, 'e2e-page-process-loop.png');
      const port = await freePort();
      const run = new LauncherRun({ settings: JSON.stringify({ port }), delayMs: 0 }).start(session);
      try {
        const id = await run.window(session);
        let recovered = 0;
        let detail = '';
        await settle(waitForView(session, id, shot, 'the service page', showsStandIn));
        for (let i = 1; i <= 3; i++) {
          const before = gets(run);
          const killed = await killPage(run, 'SIGKILL', name);
          const get = await settle(waitFor('a new GET /', 60000, () => gets(run) > before));
          const seen = await settle(waitForView(session, id, shot, 'the service page', showsStandIn));
          if (killed.pid && get.value && seen.value) recovered++;
          else detail += ` #${i}: ${killed.error ?? ''} ${get.detail} ${seen.detail}`;
        }
        check(`${name}: the first three are brought back`, recovered === 3, detail);
        const before = gets(run);
        const killed = await killPage(run, 'SIGKILL', name);
        const seen = await settle(waitForView(session, id, shot, 'the error text', showsError));
        check(`${name}: the fourth ends in the error text on the loading page`,
          killed.pid !== undefined && seen.value !== undefined, `${killed.error ?? ''} ${seen.detail}`);
        check(`${name}: after giving up the service is not asked again, and the launcher runs on`,
          gets(run) === before && run.child.exitCode === null, `${gets(run)} GET / after ${before}`);
      } finally {
        await run.cleanUp();
      }
    },
  };
}
