// The launcher ended from outside, as one table: {how it ends} x {while loading, after the
// hand-over}. An ordinary termination signal is an exit request: the launcher ends with 0,
// as after a closed window, having ended the service's tree itself. A kill, an abort or a
// fatal stop is a death: its exit request never runs, and the guardian ends the tree. In
// every row the service is the escaping tree (tree.mjs), and nothing of it may be left,
// not even what tried to escape. The display decides how the page is seen (X looks at
// the window, Wayland sees the web view's requests), so it passes that in.
import { LauncherRun, freePort } from './launcher.mjs';
import { goneWhen, watchUntilGone } from './tree.mjs';
import { waitFor } from '../../support/xsession.mjs';

const request = (signal) => ({ end: (run) => run.child.kill(signal), exit: { code: 0, signal: null } });
const death = (signal) => ({ end: (run) => run.child.kill(signal), exit: { code: null, signal } });

export const exitRequests = {
  SIGTERM: request('SIGTERM'),
  SIGINT: request('SIGINT'),
  SIGHUP: request('SIGHUP'),
  SIGQUIT: request('SIGQUIT'),
};

export const deaths = {
  SIGKILL: death('SIGKILL'),
  SIGABRT: death('SIGABRT'),
  // The tests' build of the launcher stops fatally when asked on its standard input. That
  // the fatal stop ends the tree itself, before the process goes and without the guardian,
  // is shown by "a fatal stop ends the tree itself" with the guardian held; here the
  // guardian runs, so only the end state is checked.
  'a fatal stop': {
    end: (run) => run.stopFatally(),
    exit: { code: null, signal: 'SIGABRT' },
    fatalHook: true,
    checks(check, run, name) {
      check(`${name}: the fatal stop wrote its message`, run.stderr.includes('fatal stop asked for by the test'),
        run.stderr.slice(-300));
    },
  },
};

export const phases = {
  loading: { words: 'while loading', delayMs: 'never' },
  served: { words: 'after the hand-over', delayMs: 300 },
};

// Every row of `ways` x phases, each in a run of its own. shown(run, phase, name): checks
// the window shows what the phase says, before the end. before(run, way, phase, name):
// anything more the display checks while the launcher still runs. alsoLeft(run): further
// processes that must be gone too (Wayland: the whole run, the web engine's included).
export async function endingTable(session, { check, note, settle }, { ways, prefix = '', shown, before, alsoLeft }) {
  for (const [way, how] of Object.entries(ways)) {
    for (const [phase, at] of Object.entries(phases)) {
      const name = `${prefix}${way} ${at.words}`;
      const port = await freePort();
      const run = new LauncherRun({ settings: JSON.stringify({ port }), delayMs: at.delayMs, escapingTree: true,
        fatalHook: how.fatalHook }).start(session);
      try {
        await shown(run, phase, name);
        const tree = await settle(waitFor('the escaping tree in place', 30000, () => {
          const roles = new Set(run.treeEntries().map((e) => e.role));
          return ['service', 'daemon', 'orphan', 'churn'].every((r) => roles.has(r)) ? [...roles] : undefined;
        }));
        check(`${name}: the service tree is in place`, tree.value !== undefined, tree.detail);
        if (before) await before(run, way, phase, name);

        const sentAt = Date.now();
        how.end(run);
        // Generous: the fault this catches is a launcher that never ends.
        const exit = await run.waitExit(30000);
        const endedAt = Date.now();
        const ended = how.exit.code === 0 ? 'ends with status 0' : `dies of ${how.exit.signal}`;
        check(`${name}: the launcher ${ended}`, exit?.code === how.exit.code && exit?.signal === how.exit.signal,
          JSON.stringify(exit ?? 'still running'));
        const watched = await watchUntilGone(() => run.treeRunning(), endedAt);
        how.checks?.(check, run, name, watched);
        check(`${name}: nothing of the service's tree is left`, watched.left.length === 0,
          `still running: ${JSON.stringify(watched.left.map((pid) => run.roleOf(pid)))}`);
        if (alsoLeft) {
          const rest = await watchUntilGone(() => alsoLeft(run), endedAt);
          check(`${name}: nothing of the run is left, the web engine's processes included`, rest.left.length === 0,
            `still running: ${JSON.stringify(rest.left.map((pid) => run.roleOf(pid)))}`);
        }
        note(`${name}: launcher ended ${endedAt - sentAt} ms after it was asked to; the last process of the tree ` +
          `gone ${goneWhen(watched)} after that`);
      } finally {
        await run.cleanUp();
      }
    }
  }
}
