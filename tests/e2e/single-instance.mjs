// One window per launcher folder, with the real launcher in a real window: second starts of
// folder A in each state a user meets (loading page, handed over, minimised, another
// folder's window in front), a first start that is killed outright, and one that hangs.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { alive, freePort, LauncherRun, root, startAgain, title } from './lib/launcher.mjs';
import { showsLoading, showsStandIn, waitForView } from './lib/page-look.mjs';
import { waitFor } from '../support/xsession.mjs';

// What the window manager knows of one window: its owner, its state, whether it is in front.
async function pidOf(session, id) {
  const out = await session.x('xprop', ['-id', id, '_NET_WM_PID']).catch(() => '');
  const m = out.match(/=\s*(\d+)/);
  return m ? Number(m[1]) : undefined;
}

async function windowsOf(session, pid) {
  const ids = await session.windowsTitled(title);
  const owned = [];
  for (const id of ids) if ((await pidOf(session, id)) === pid) owned.push(id);
  return owned;
}

async function activeWindow(session) {
  const out = await session.x('xdotool', ['getactivewindow']).catch(() => '');
  return out.trim() ? Number(out.trim()) : undefined;
}

async function minimised(session, id) {
  const out = await session.x('xprop', ['-id', id, '_NET_WM_STATE']).catch(() => '');
  return out.includes('_NET_WM_STATE_HIDDEN');
}

export function singleInstanceScenarios({ check, note, screenshotDir }) {
  return {
    // The portable copy's desktop entry, added by its own script, started as a menu starts
    // it (gtk-launch, with the display's launch context) while the folder's window is open:
    // the launch's startup id reaches that window, which the later start brought forward.
    async 'second start from the desktop entry'(session) {
      const port = await freePort();
      const a = new LauncherRun({ settings: JSON.stringify({ port }), delayMs: 300 }).start(session);
      try {
        const idA = await a.window(session);
        await waitForView(session, idA, path.join(a.dir, 'shot.png'), 'the service page', showsStandIn).catch(() => {});
        const entries = path.join(a.dir, 'entries');
        fs.copyFileSync(path.join(root, 'packaging/linux/add-desktop-entry'), path.join(a.appDir, 'add-desktop-entry'));
        fs.chmodSync(path.join(a.appDir, 'add-desktop-entry'), 0o755);
        const added = spawnSync(path.join(a.appDir, 'add-desktop-entry'), [], { encoding: 'utf8',
          env: { PATH: '/usr/bin:/bin', HOME: a.dir, XDG_DATA_HOME: entries } });
        check('desktop entry: add-desktop-entry installs vyn-web-portable.desktop',
          added.status === 0 && fs.existsSync(path.join(entries, 'applications/vyn-web-portable.desktop')),
          `${added.stdout}${added.stderr}`);
        const before = await session.x('xprop', ['-id', idA, '_NET_STARTUP_ID']).catch((e) => e.message);
        const launch = spawnSync('gtk-launch', ['vyn-web-portable'], { encoding: 'utf8', timeout: 30000,
          env: session.env({ XDG_DATA_HOME: entries, VYN_STANDIN_RECORD: path.join(a.dir, 'again.record') }) });
        check('desktop entry: gtk-launch starts it', launch.status === 0, `${launch.stdout}${launch.stderr}`);
        const taken = await waitFor('a startup id on the window', 15000, async () => {
          const out = await session.x('xprop', ['-id', idA, '_NET_STARTUP_ID']).catch(() => '');
          return /= "[^"]+"/.test(out) ? out.trim() : undefined;
        }).catch(() => undefined);
        check("desktop entry: the launch's startup id reaches the window brought forward",
          taken !== undefined && !/= "/.test(before), JSON.stringify({ before, taken }));
        check('desktop entry: the later start started nothing', !fs.existsSync(path.join(a.dir, 'again.record')));
        const windows = await session.windowsTitled(title);
        check('desktop entry: still one window', windows.length === 1, JSON.stringify(windows));
        await session.close(idA);
        const exit = await a.waitExit(15000);
        check('desktop entry: closing the window ends the launcher with status 0', exit?.code === 0,
          JSON.stringify(exit ?? 'still running'));
      } finally {
        await a.cleanUp();
      }
    },

    async 'second start'(session) {
      const portA = await freePort();
      const portB = await freePort();
      const a = new LauncherRun({ settings: JSON.stringify({ port: portA }), delayMs: 0, gated: true }).start(session);
      let b;
      try {
        const idA = await a.window(session);
        const seen = await waitForView(session, idA, path.join(a.dir, 'shot.png'), 'the loading page', showsLoading)
          .catch((e) => ({ error: e.message }));
        check('second start: A shows its loading page first', seen.error === undefined, seen.error);
        const serviceA = await waitFor("A's stand-in", 15000, () => a.standIn());

        let n = 0;
        const secondStart = async (name, prepare, env = {}) => {
          await prepare();
          const again = startAgain(session, a, `again-${n++}`, env);
          const exit = await again.wait(30000);
          if (!exit) again.kill();
          // The end state is the check; how long it took is reported (a busy two-core
          // machine stretches it), and 30 s is the hang limit, not a speed target.
          check(`second start ${name}: ends with status 0`, exit?.code === 0,
            JSON.stringify(exit ?? 'still running after 30 s') + again.stderr());
          const front = await waitFor("A's window in front", 20000, async () => {
            const active = await activeWindow(session);
            return active === Number(idA) && !(await minimised(session, idA)) ? true : undefined;
          }).catch(() => false);
          check(`second start ${name}: A's window is the active one, not minimised`, front,
            `active ${await activeWindow(session)}, A ${Number(idA)}, minimised ${await minimised(session, idA)}`);
          const windowsA = await windowsOf(session, a.child.pid);
          const all = await session.windowsTitled(title);
          check(`second start ${name}: one window of A, and no other new one`,
            windowsA.length === 1 && all.length === (b ? 2 : 1), JSON.stringify({ windowsA, all }));
          check(`second start ${name}: it started, wrote and recorded nothing`, again.wroteNothing());
          if (exit) note(`second start ${name}: ended ${exit.ms} ms after it was started`);
        };

        await secondStart('while the loading page shows', async () => {});
        // Started the way a desktop's launcher starts programs on X11: with a startup id,
        // which the first window takes over (and with it ends the launch's busy cursor).
        const startupId = `vyn-e2e-${process.pid}-launch_TIME0`;
        await secondStart('with A minimised', async () => {
          await session.x('xdotool', ['windowminimize', idA]);
          await waitFor('A minimised', 20000, () => minimised(session, idA));
        }, { DESKTOP_STARTUP_ID: startupId });
        const taken = await session.x('xprop', ['-id', idA, '_NET_STARTUP_ID']).catch((e) => e.message);
        check("second start with A minimised: its startup id went to A's window", taken.includes(`"${startupId}"`), taken);

        b = new LauncherRun({ settings: JSON.stringify({ port: portB }), delayMs: 0 }).start(session);
        const idB = await waitFor("B's window", 20000, async () => (await windowsOf(session, b.child.pid))[0]);
        const serviceB = await waitFor("B's stand-in", 15000, () => b.standIn());
        // B's web engine has started and settled: its start-up does not share the machine with
        // the second start measured below.
        await waitForView(session, idB, path.join(b.dir, 'shot.png'), "B's service page", showsStandIn).catch(() => {});
        await secondStart("with B's window active", async () => {
          await session.x('xdotool', ['windowactivate', idB]);
          await waitFor('B in front', 20000, async () => (await activeWindow(session)) === Number(idB));
        });

        a.openPort();
        const handed = await waitForView(session, idA, path.join(screenshotDir, 'e2e-single-a.png'),
          'the service page', showsStandIn).catch((e) => ({ error: e.message }));
        check('second start: A hands over to its service', handed.error === undefined, handed.error);
        await secondStart('after the hand-over, with B active', async () => {
          await session.x('xdotool', ['windowactivate', idB]);
          await waitFor('B in front', 20000, async () => (await activeWindow(session)) === Number(idB));
        });

        check("second start: A's service was started once and still runs",
          a.standIn()?.pid === serviceA.pid && alive(serviceA.pid), JSON.stringify(a.standIn()?.pid));
        check('second start: B untouched (its launcher, window and service)',
          b.child.exitCode === null && (await windowsOf(session, b.child.pid)).length === 1 &&
          b.standIn()?.pid === serviceB.pid && alive(serviceB.pid));

        // Killed outright, the first start leaves no claim behind: the next start is the first.
        a.child.kill('SIGKILL');
        await a.waitExit(30000);
        await waitFor("A's service to end with it", 15000, () => !alive(serviceA.pid)).catch(() => false);
        a.start(session);
        const reopened = await waitFor("A's new window", 30000, async () => {
          if (a.child.exitCode !== null) throw new Error(`the new start ended (${a.child.exitCode}): ${a.stderr}`);
          return (await windowsOf(session, a.child.pid))[0];
        }).catch((e) => ({ error: e.message }));
        check('after A was killed: a new start of A opens its window', typeof reopened === 'string',
          JSON.stringify(reopened));
      } finally {
        await a.cleanUp();
        await b?.cleanUp();
      }
    },

    // A first start that holds the folder but cannot answer (stopped here): the second says
    // so in a message naming the program, and ends, without a window of its own.
    async 'second start, first hung'(session) {
      const port = await freePort();
      const a = new LauncherRun({ settings: JSON.stringify({ port }), delayMs: 0 }).start(session);
      try {
        const idA = await a.window(session);
        process.kill(a.child.pid, 'SIGSTOP');
        const again = startAgain(session, a, 'hung');
        const dialog = await waitFor('the message', 30000, async () => {
          const out = await session.x('wmctrl', ['-lp']).catch(() => '');
          const line = out.split('\n').find((l) => l.split(/\s+/)[2] === String(again.child.pid));
          return line?.split(/\s+/)[0];
        }).catch(() => undefined);
        const named = dialog ? (await session.x('xprop', ['-id', dialog, 'WM_NAME']).catch(() => '')) : '';
        check('first hung: the second start shows a message titled vyn-web', /"vyn-web"/.test(named), named);
        check('first hung: the message says the running window does not answer',
          /vyn-web is already running .*did not answer/s.test(again.stderr()), again.stderr());
        if (dialog) await session.close(dialog);
        const exit = await again.wait(30000);
        if (!exit) again.kill();
        check('first hung: the second start ends once the message is closed', exit !== undefined && exit.code !== 0,
          JSON.stringify(exit ?? 'still running'));
        check('first hung: no second window, nothing written', again.wroteNothing() &&
          (await session.windowsTitled(title)).length <= 1);
        process.kill(a.child.pid, 'SIGCONT');
        // A answers again: the next start is handed over to it, after the hung start's own
        // request, which waited in A's queue and whose asker has gone.
        const next = startAgain(session, a, 'after-hung');
        const handed = await next.wait(30000);
        if (!handed) next.kill();
        check('first hung: once A runs again, the next start hands over to it and ends with status 0',
          handed?.code === 0 && next.wroteNothing(), JSON.stringify(handed ?? 'still running') + next.stderr());
        if (handed) note(`first hung: the start after A runs again ended ${handed.ms} ms after it was started`);
        const service = await waitFor("A's service", 30000, () => a.standIn()).catch(() => undefined);
        check("first hung: A, its window and its service go on",
          a.child.exitCode === null && a.child.signalCode === null &&
          (await windowsOf(session, a.child.pid))[0] === idA && service !== undefined && alive(service.pid),
          JSON.stringify({ exit: a.child.exitCode ?? a.child.signalCode, windows: await windowsOf(session, a.child.pid) }));
      } finally {
        try { process.kill(a.child.pid, 'SIGCONT'); } catch { /* ended */ }
        await a.cleanUp();
      }
    },
  };
}
