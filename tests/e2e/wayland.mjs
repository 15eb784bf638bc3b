// The real launcher on Wayland: Weston's headless compositor and no X server, so GTK runs
// on Wayland or not at all. The compositor has no input, so the window is seen through what
// it does (the web view asks the stand-in for its page) rather than looked at, and it is
// ended by the signals, not by its close button. Start, hand-over, a second start of the
// folder, each termination signal while loading and after the hand-over: the launcher ends
// with 0, and nothing of the run is left, the web engine's processes included; the folder
// can then be started again.
import fs from 'node:fs';

import { endingTable, exitRequests } from './lib/ending.mjs';
import { freePort, LauncherRun, startAgain } from './lib/launcher.mjs';
import { waitFor } from '../support/xsession.mjs';

// The web view's request for the service's page: the window exists and has handed over.
function pageAsked(run, ms) {
  return waitFor('the web view to ask for /', ms, () => {
    if (run.child.exitCode !== null || run.child.signalCode !== null) {
      throw new Error(`the launcher ended (${run.child.exitCode ?? run.child.signalCode}): ${run.stderr.slice(-500)}`);
    }
    return run.requests().find((r) => r.method === 'GET' && r.url === '/' && /AppleWebKit/.test(r.userAgent));
  });
}

export function waylandScenarios({ check, note, settle }) {
  return {
    // The termination signals, each while loading and after the hand-over (lib/ending.mjs),
    // and before SIGTERM a second start of the folder, which hands over to the first.
    async 'wayland: start, hand-over, second start, signals'(session) {
      await endingTable(session, { check, note, settle }, {
        ways: exitRequests,
        prefix: 'wayland: ',
        async shown(run, phase, name) {
          if (phase === 'loading') {
            const started = await settle(waitFor('the stand-in', 60000, () => run.standIn()));
            check(`${name}: the window starts the service`, started.value !== undefined,
              `${started.detail}; ${run.stderr.slice(-500)}`);
          } else {
            // Generous: the first window of a session waits for the web engine's cold start.
            const asked = await settle(pageAsked(run, 60000));
            check(`${name}: the window hands over to the service`, asked.value !== undefined, asked.detail);
          }
        },
        async before(run, way, phase, name) {
          if (way !== 'SIGTERM') return;
          const again = startAgain(session, run, 'again');
          const exit = await again.wait(30000);
          again.kill();
          check(`${name}: a second start of the folder hands over and ends with 0, starting nothing`,
            exit?.code === 0 && again.startedNothing(),
            `${JSON.stringify(exit ?? 'still running')}: ${again.stderr().slice(-300)}`);
        },
        // The web engine's processes too: nothing of the run may be left.
        alsoLeft: (run) => run.runProcesses(),
      });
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
