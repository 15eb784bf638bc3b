// The real launcher on Wayland: Weston's headless compositor and no X server, so GTK runs
// on Wayland or not at all. The compositor has no input, so the window is seen through what
// it does (the web view asks the stand-in for its page) rather than looked at, and it is
// ended by the signals, not by its close button. Start, hand-over, a second start of the
// folder, each termination signal while loading and after the hand-over: the launcher ends
// with 0, and nothing of the run is left, the web engine's processes included; the folder
// can then be started again.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { freePort, LauncherRun } from './lib/launcher.mjs';
import { sleep, waitFor } from '../support/xsession.mjs';

// What a wait established, or why it did not.
const settle = (promise) => promise.then((value) => ({ value, detail: JSON.stringify(value) }),
  (error) => ({ value: undefined, detail: error.message }));

// The web view's request for the service's page: the window exists and has handed over.
function pageAsked(run, ms) {
  return waitFor('the web view to ask for /', ms, () => {
    if (run.child.exitCode !== null || run.child.signalCode !== null) {
      throw new Error(`the launcher ended (${run.child.exitCode ?? run.child.signalCode}): ${run.stderr.slice(-500)}`);
    }
    return run.requests().find((r) => r.method === 'GET' && r.url === '/' && /AppleWebKit/.test(r.userAgent));
  });
}

// vyn-web once more from the run's folder, with a record file and data folder of its own:
// anything it started or wrote would show there.
function startAgain(session, run, name) {
  const own = path.join(run.dir, name);
  const child = spawn(path.join(run.appDir, 'vyn-web'), [], {
    cwd: run.dir,
    stdio: ['ignore', 'ignore', 'pipe'],
    env: session.env({ XDG_DATA_HOME: path.join(own, 'data'), VYN_STANDIN_RECORD: path.join(own, 'record'),
      VYN_STANDIN_DELAY_MS: '0' }),
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    own,
    stderr: () => stderr,
    wait: (ms) => Promise.race([exited, sleep(ms).then(() => undefined)]),
    kill: () => { if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL'); },
  };
}

export function waylandScenarios({ check, note }) {
  return {
    async 'wayland: start, hand-over, second start, signals'(session) {
      for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP', 'SIGQUIT']) {
        for (const phase of ['loading', 'handed over']) {
          const name = `wayland: ${signal} ${phase === 'loading' ? 'while loading' : 'after the hand-over'}`;
          const port = await freePort();
          const run = new LauncherRun({ settings: JSON.stringify({ port }), delayMs: phase === 'loading' ? 'never' : 300,
            escapingTree: true }).start(session);
          try {
            if (phase === 'loading') {
              const started = await settle(waitFor('the stand-in', 60000, () => run.standIn()));
              check(`${name}: the window starts the service`, started.value !== undefined,
                `${started.detail}; ${run.stderr.slice(-500)}`);
            } else {
              // Generous: the first window of a session waits for the web engine's cold start.
              const asked = await settle(pageAsked(run, 60000));
              check(`${name}: the window hands over to the service`, asked.value !== undefined, asked.detail);
            }
            if (signal === 'SIGTERM') {
              const again = startAgain(session, run, 'again');
              const exit = await again.wait(30000);
              again.kill();
              check(`${name}: a second start of the folder hands over and ends with 0, starting nothing`,
                exit?.code === 0 && !fs.existsSync(path.join(again.own, 'record')),
                `${JSON.stringify(exit ?? 'still running')}: ${again.stderr().slice(-300)}`);
            }
            const tree = await settle(waitFor('the escaping tree in place', 30000, () => {
              const roles = new Set(run.treeEntries().map((e) => e.role));
              return ['service', 'daemon', 'orphan', 'churn'].every((r) => roles.has(r)) ? [...roles] : undefined;
            }));
            check(`${name}: the service tree is in place`, tree.value !== undefined, tree.detail);

            const sentAt = Date.now();
            run.child.kill(signal);
            // Generous: the fault this catches is a launcher that never ends.
            const exit = await run.waitExit(30000);
            check(`${name}: the launcher ends with status 0`, exit?.code === 0 && exit?.signal === null,
              JSON.stringify(exit ?? 'still running'));
            const endedAfter = Date.now() - sentAt;
            const left = await waitFor('the run\'s processes to end', 10000, () => run.runProcesses().length === 0)
              .then(() => [], () => run.runProcesses());
            check(`${name}: nothing of the run is left, the web engine's processes and the service's tree included`,
              left.length === 0, `still running: ${JSON.stringify(left.map((pid) => run.roleOf(pid)))}`);
            note(`${name}: launcher ended ${endedAfter} ms after the signal`);
          } finally {
            await run.cleanUp();
          }
        }
      }
    },

    // The claim on the folder ends with the launcher: a start after the exit is a first
    // start again, with a window that hands over.
    async 'wayland: the folder starts again after the exit'(session) {
      const port = await freePort();
      const first = new LauncherRun({ settings: JSON.stringify({ port }), delayMs: 300 }).start(session);
      try {
        const asked = await settle(pageAsked(first, 60000));
        check('wayland: start again: the first window hands over', asked.value !== undefined, asked.detail);
        first.child.kill('SIGTERM');
        const exit = await first.waitExit(30000);
        check('wayland: start again: the first start ends at SIGTERM with status 0', exit?.code === 0,
          JSON.stringify(exit ?? 'still running'));
        fs.rmSync(first.record, { force: true });
        fs.rmSync(`${first.record}.requests`, { force: true });
        first.start(session);
        const again = await settle(pageAsked(first, 60000));
        check('wayland: start again: a new start of the folder opens its window and hands over',
          again.value !== undefined, again.detail);
        first.child.kill('SIGTERM');
        const second = await first.waitExit(30000);
        check('wayland: start again: that one ends with status 0 too', second?.code === 0,
          JSON.stringify(second ?? 'still running'));
      } finally {
        await first.cleanUp();
      }
    },
  };
}
