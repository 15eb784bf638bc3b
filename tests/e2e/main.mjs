// The real Linux launcher in a real window: Xvfb, openbox, and a stand-in service at
// the tests' private Node.js (node/); then on Wayland under Weston's headless compositor (wayland.mjs). Each
// scenario starts vyn-web from a launcher folder of its own, looks at the window (xwininfo,
// xprop, screenshots), closes it as a user would, and checks what is left. Prints one line
// per check and ends with "N passed, N failed".
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import {
  alive, buildDir, freePort, LauncherRun, portIsOpen, processAndDescendants, processInfo, repeatExitProgram, root,
  title,
} from './lib/launcher.mjs';
import { deaths, endingTable, exitRequests } from './lib/ending.mjs';
import { ListenerProcess } from './lib/listener.mjs';
import { showsError, showsLoading, showsStandIn, waitForView } from './lib/page-look.mjs';
import { goneWhen, watchUntilGone } from './lib/tree.mjs';
import { pageProcessScenarios } from './page-process.mjs';
import { pageStateScenarios } from './page_state.mjs';
import { runNamedParts } from '../support/named-parts.mjs';
import { singleInstanceScenarios } from './single-instance.mjs';
import { waylandScenarios } from './wayland.mjs';
import { windowOriginScenarios } from './window-origin.mjs';
import { WestonSession } from '../support/weston-session.mjs';
import { sleep, waitFor, XSession } from '../support/xsession.mjs';

const screenshotDir = path.resolve(root, process.env.VYN_SCREENSHOT_DIR || 'build/screenshots');
const DEFAULT_PORT = 18966;

let passed = 0;
let failed = 0;
function check(name, ok, detail = '') {
  if (ok) passed++;
  else failed++;
  console.log(`${ok ? 'ok' : 'not ok'} - ${name}${!ok && detail ? ` (${detail})` : ''}`);
}
const note = (text) => console.log(`# ${text}`);

// What a wait established, or why it did not: the check below it reports that, instead of
// a wait that throws and a check that could only pass.
const settle = (promise) => promise.then((value) => ({ value, detail: JSON.stringify(value) }),
  (error) => ({ value: undefined, detail: error.message }));

function same(a, b) {
  try {
    assert.deepStrictEqual(a, b);
    return true;
  } catch {
    return false;
  }
}

// Every file below a folder (folders themselves not counted), relative to it.
function filesUnder(dir) {
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir, { recursive: true, withFileTypes: true }).filter((e) => e.isFile())
    .map((e) => path.relative(dir, path.join(e.parentPath ?? e.path, e.name)));
}

// The one-letter state of /proc/<pid>/stat ('T': stopped); undefined once it is gone.
function processState(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0];
  } catch {
    return undefined;
  }
}

function iconMatchesPng(icon) {
  const png = path.join(root, 'host/icons/icon.png');
  const rgba = execFileSync('convert', [png, '-depth', '8', 'rgba:-'], { maxBuffer: 16 << 20 });
  if (icon.width !== 256 || icon.height !== 256 || rgba.length !== 256 * 256 * 4) return false;
  for (let i = 0; i < 256 * 256; i++) {
    const argb = icon.argb[i];
    const [r, g, b, a] = rgba.subarray(i * 4, i * 4 + 4);
    if (a === 0 && argb >>> 24 === 0) continue;  // fully transparent: colour does not matter
    if (argb !== (((a << 24) | (r << 16) | (g << 8) | b) >>> 0)) return false;
  }
  return true;
}

async function closeAndExit(session, run, id, name) {
  const closedAt = Date.now();
  await session.close(id);
  const exit = await run.waitExit(15000);
  check(`${name}: closing the window ends the launcher with status 0`, exit && exit.code === 0,
    JSON.stringify(exit ?? 'still running'));
  return Date.now() - closedAt;
}

// A run that found the port held: the launcher decided at start-up, so by now a started
// service would have recorded itself; and closing its window ends nothing of the listener's.
async function startedNothingAndClose(session, run, id, name, listener, port) {
  check(`${name}: no service started, no workspace created`,
    run.standIn() === undefined && !fs.existsSync(path.join(run.appDir, 'workspace')));
  await closeAndExit(session, run, id, name);
  check(`${name}: closing killed nothing (the listener still serves)`, listener.alive() && (await portIsOpen(port)));
}

const scenarios = {
  async 'typical run'(session) {
    const port = await freePort();
    // Proxies in the launcher's environment: the service must not see them, and the window
    // must still reach the service directly (port 9 has no proxy behind it).
    const proxy = 'http://127.0.0.1:9';
    const env = { HTTPS_PROXY: proxy, http_proxy: proxy, All_Proxy: proxy };
    const run = new LauncherRun({ settings: JSON.stringify({ port }), delayMs: 0, gated: true, env }).start(session);
    try {
      const id = await run.window(session);
      const windowAfter = Date.now() - run.startedAt;
      // The stand-in is held back until the port is opened below, so what shows now is what
      // the window shows before the service answers.
      const loading = await settle(waitForView(session, id, path.join(screenshotDir, 'e2e-loading.png'),
        'the loading page', showsLoading));
      check('typical run: the loading page shows while the service does not answer yet',
        loading.value !== undefined && showsLoading(loading.value), loading.detail);
      check('typical run: one window, titled "Talvane Harness \u2014 vyn web"',
        (await session.windowsTitled(title)).length === 1);
      const area = await session.geometry(id);
      check('typical run: client area 1366 x 850', area.width === 1366 && area.height === 850, JSON.stringify(area));
      const dx = area.x + area.width / 2 - session.width / 2;
      const dy = area.y + area.height / 2 - session.height / 2;
      // The title bar and frame of the window manager shift the client area a little.
      check('typical run: centred on the screen', Math.abs(dx) <= 30 && Math.abs(dy) <= 30, `off by ${dx}, ${dy}`);
      check('typical run: window icon is the 256 x 256 application icon', iconMatchesPng(await session.icon(id)));
      run.openPort();

      const get = await waitFor('GET / from the web view', 30000, () =>
        run.requests().find((r) => r.method === 'GET' && r.url === '/'));
      check('typical run: the web view asks the service for /', /AppleWebKit/.test(get.userAgent), get.userAgent);
      const service = await settle(waitForView(session, id, path.join(screenshotDir, 'e2e-service.png'),
        'the service page', showsStandIn));
      check('typical run: the window shows the service page', service.value && showsStandIn(service.value),
        service.detail);
      const serviceAfter = Date.now() - run.startedAt;

      const rec = run.standIn();
      const app = run.appDir;
      check('typical run: the service is its package\'s program on the private node: web --port <port>',
        same(rec.argv, ['web', '--port', String(port)]) &&
        rec.env.PATH?.startsWith(`${path.join(app, 'node/bin')}:${path.join(app, '.npm-cache/_service/node_modules/.bin')}:`),
        JSON.stringify([rec.argv, rec.env.PATH]));
      check('typical run: service runs in <launcher>/workspace', rec.cwd === path.join(app, 'workspace'), rec.cwd);
      const env = rec.env;
      const proxies = Object.keys(env).filter((k) => /^(http|https|all)_proxy$/i.test(k));
      check('typical run: service environment (home, cache, registry, no proxies)',
        env.VYN_HOME === path.join(app, 'vyn-home') && env.npm_config_cache === path.join(app, '.npm-cache') &&
        /^https:\/\/.*[^/]$/.test(env.npm_config_registry ?? '') && env.NO_PROXY === '127.0.0.1,localhost' &&
        proxies.length === 0,
        JSON.stringify({ VYN_HOME: env.VYN_HOME, cache: env.npm_config_cache, registry: env.npm_config_registry,
          NO_PROXY: env.NO_PROXY, proxies }));
      const exitAfter = await closeAndExit(session, run, id, 'typical run');
      // The launcher only makes the folder; the files in it are the web engine's own.
      const stored = filesUnder(path.join(run.dataHome, 'local.vynweb.wrapper'));
      check('typical run: the web engine keeps its data in local.vynweb.wrapper under $XDG_DATA_HOME',
        stored.length > 0, JSON.stringify(stored));
      const gone = await waitFor('the service tree to end', 30000, () => rec.tree.every((pid) => !alive(pid)))
        .catch(() => false);
      check('typical run: the stand-in, its child and its grandchild are gone after the close', gone,
        `still running: ${JSON.stringify(rec.tree.filter(alive))} of ${JSON.stringify(rec.tree)}`);
      note(`window mapped ${windowAfter} ms after start; port opened at ${run.portOpenedAt - run.startedAt} ms; ` +
        `GET / at ${get.at - run.startedAt} ms; service page on screen by ${serviceAfter} ms; ` +
        `process ended ${exitAfter} ms after the close`);
    } finally {
      await run.cleanUp();
    }
  },

  async settings(session) {
    const port = await freePort();
    const run = new LauncherRun({ settings: `{"port": ${port}}`, delayMs: 300 }).start(session);
    try {
      const id = await run.window(session);
      await waitFor('the stand-in', 15000, () => run.standIn());
      check('settings: the port of vyn-web.json goes to the service', same(run.standIn().argv.slice(-2), ['--port', String(port)]));
      const get = await settle(waitFor('GET / on the port of the settings file', 15000,
        () => run.requests().find((r) => r.url === '/')));
      check('settings: the window goes to that port', get.value?.method === 'GET' && /AppleWebKit/.test(get.value.userAgent),
        get.detail);
      await closeAndExit(session, run, id, 'settings');
    } finally {
      await run.cleanUp();
    }
  },

  async 'port already taken'(session) {
    const port = await freePort();
    const listener = await ListenerProcess.start(port);
    let run;
    try {
      run = new LauncherRun({ settings: JSON.stringify({ port }) }).start(session);
      const id = await run.window(session);
      const get = await settle(waitFor("GET / on the test's listener", 15000,
        () => listener.requests().find((r) => r.url === '/')));
      const seen = await settle(waitForView(session, id, path.join(screenshotDir, 'e2e-taken.png'), "the listener's page",
        showsStandIn));
      check("port taken: the window shows the listener's page",
        get.value?.method === 'GET' && seen.value && showsStandIn(seen.value), `${get.detail}; ${seen.detail}`);
      await startedNothingAndClose(session, run, id, 'port taken', listener, port);
    } finally {
      await run?.cleanUp();
      await listener.stop();
    }
  },

  // Another user's program on the port: it is neither shown nor sent anything (our
  // profile's cookies would go with the request), nothing is started, and the page says
  // who holds the port.
  async 'port held by another user'(session) {
    if (process.getuid?.() !== 0) {
      note('port held by another user: only root can listen as another user; not run');
      return;
    }
    const port = await freePort();
    const listener = await ListenerProcess.start(port, { asUser: 'nobody' });
    let run;
    try {
      run = new LauncherRun({ settings: JSON.stringify({ port }) }).start(session);
      const id = await run.window(session);
      const seen = await settle(waitForView(session, id, path.join(screenshotDir, 'e2e-port-held.png'),
        'the error display', showsError));
      check("port held by another user: the page shows an error, not the listener's page",
        seen.value !== undefined && !showsStandIn(seen.value), seen.detail);
      check('port held by another user: the listener was sent nothing', listener.requests().length === 0,
        JSON.stringify(listener.requests()));
      await startedNothingAndClose(session, run, id, 'port held by another user', listener, port);
    } finally {
      await run?.cleanUp();
      await listener.stop();
    }
  },

  async 'workspace is a file'(session) {
    const port = await freePort();
    const run = new LauncherRun({ settings: JSON.stringify({ port }), workspaceFile: true }).start(session);
    try {
      const id = await run.window(session);
      const seen = await settle(waitForView(session, id, path.join(screenshotDir, 'e2e-error.png'),
        'the error display', showsError));
      check('workspace is a file: the error text shows in red and the ring is gone',
        seen.value && showsError(seen.value), seen.detail);
      if (seen.value) note(`error display: ${seen.value.errorPx} red text pixels, ${seen.value.ringPx} ring pixels`);
      check('workspace is a file: no service started', run.standIn() === undefined);
      await closeAndExit(session, run, id, 'workspace is a file');
    } finally {
      await run.cleanUp();
    }
  },

  async 'service ends before it is ready'(session) {
    const port = await freePort();
    // What npm prints when the package cannot be fetched, as the service would.
    const env = {
      VYN_STANDIN_EXIT: '1',
      VYN_STANDIN_STDERR: 'npm error code E404\nnpm error 404 Not Found - GET @talvane-ai/vyn\n',
    };
    const run = new LauncherRun({ settings: JSON.stringify({ port }), delayMs: 0, env }).start(session);
    try {
      const id = await run.window(session);
      const shot = path.join(screenshotDir, 'e2e-service-exit.png');
      const seen = await settle(waitForView(session, id, shot, 'the error display', showsError));
      check('service ends before it is ready: the error text shows in red and the ring is gone',
        seen.value && showsError(seen.value), seen.detail);
      if (seen.value) note(`service's words on the page: ${seen.value.errorPx} red text pixels in ${shot}`);
      const rec = run.standIn();
      check('service ends before it is ready: the stand-in had started and ended', rec !== undefined && !alive(rec.pid),
        JSON.stringify(rec?.tree));
      await closeAndExit(session, run, id, 'service ends before it is ready');
      const gone = await waitFor('the service tree to end', 30000, () => rec.tree.every((pid) => !alive(pid)))
        .catch(() => false);
      check('service ends before it is ready: nothing of the service is left after the close', gone,
        `still running: ${JSON.stringify(rec?.tree.filter(alive))}`);
    } finally {
      await run.cleanUp();
    }
  },

  async 'minimum size'(session) {
    const port = await freePort();
    const run = new LauncherRun({ settings: JSON.stringify({ port }), delayMs: 600000 }).start(session);
    try {
      const id = await run.window(session);
      await waitForView(session, id, path.join(run.dir, 'shot.png'), 'the loading page', showsLoading);
      // A request above the minimum is honoured, so the one below is really being limited.
      await session.resize(id, 1200, 700);
      const larger = await waitFor('the resize to 1200 x 700', 20000, async () => {
        const g = await session.geometry(id);
        return g.width === 1200 && g.height === 700 ? g : undefined;
      }).catch(() => undefined);
      check('minimum size: a resize to 1200 x 700 is honoured', larger !== undefined);
      await session.resize(id, 600, 400);
      // The window manager answers the request with a size of its choice; whichever it is,
      // the window is no longer 1200 wide once it has.
      const small = await settle(waitFor('the window to answer the resize to 600 x 400', 20000, async () => {
        const g = await session.geometry(id);
        return g.width !== 1200 || g.height !== 700 ? g : undefined;
      }));
      check('minimum size: a resize to 600 x 400 leaves at least 980 x 600',
        small.value?.width >= 980 && small.value?.height >= 600 && small.value?.width < 1200, small.detail);
      // Closed while the loading page still shows: the same shutdown as after the hand-over.
      const rec = await waitFor('the stand-in', 30000, () => run.standIn());
      await closeAndExit(session, run, id, 'closed while loading');
      check('closed while loading: the stand-in, its child and its grandchild are gone',
        await waitFor('the service tree to end', 30000, () => rec.tree.every((pid) => !alive(pid))).catch(() => false),
        `still running: ${JSON.stringify(rec.tree.filter(alive))}`);
    } finally {
      await run.cleanUp();
    }
  },
  // Ended from outside, every way, while the loading page shows and after the hand-over
  // (see lib/ending.mjs): each ordinary termination signal, a kill, an abort, a fatal stop.
  async 'how it ends'(session) {
    await endingTable(session, { check, note, settle }, {
      ways: { ...exitRequests, ...deaths },
      async shown(run, phase, name) {
        const id = await run.window(session);
        const loading = phase === 'loading';
        // Generous: the first window of a session waits for the web engine's cold start.
        const seen = await settle(waitForView(session, id, path.join(run.dir, 'shot.png'),
          loading ? 'the loading page' : 'the service page', loading ? showsLoading : showsStandIn, 60000));
        check(`${name}: the ${loading ? 'loading' : 'service'} page shows`, seen.value !== undefined, seen.detail);
      },
    });
  },

  // Two exit requests that the loop runs in one turn (two termination signals, each seen by
  // the signal watch while the UI thread is still busy): the shell hands the first to the
  // run handler and ends; the second changes nothing.
  async 'a repeated exit request'(session) {
    const run = new LauncherRun({ program: repeatExitProgram }).start(session);
    try {
      const exit = await run.waitExit(30000);
      check('a repeated exit request: the shell ends with status 0', exit?.code === 0 && exit?.signal === null,
        `${JSON.stringify(exit ?? 'still running')}: ${run.stderr.slice(-300)}`);
      check('a repeated exit request: both requests were queued before the loop went on',
        run.stderr.includes('both exit requests queued\n'), run.stderr.slice(-300));
      check('a repeated exit request: the run handler is given it once',
        /^exit requests handled: 1$/m.test(run.stderr), run.stderr.slice(-300));
    } finally {
      await run.cleanUp();
    }
  },

  // The launcher's own fatal stop ends the tree before the launcher goes. The guardian would
  // end the tree anyway once the launcher is gone, so it is held stopped until the launcher
  // has closed its lifeline (the fatal stop's first step): a launcher that died meanwhile
  // had left its tree to chance, and one that waits for the guardian to finish (released
  // then) leaves nothing at its death.
  async 'a fatal stop ends the tree itself'(session) {
    const name = 'a fatal stop';
    const port = await freePort();
    const run = new LauncherRun({
      settings: JSON.stringify({ port }), delayMs: 300, escapingTree: true, fatalHook: true,
    }).start(session);
    let held;
    try {
      const tree = await settle(waitFor('the escaping tree in place', 60000, () => {
        const roles = new Set(run.treeEntries().map((e) => e.role));
        return ['service', 'daemon', 'orphan', 'churn'].every((r) => roles.has(r)) ? [...roles] : undefined;
      }));
      check(`${name}: the service tree is in place`, tree.value !== undefined, tree.detail);
      held = run.guardians().outer?.pid;
      const lifeline = held && fs.readlinkSync(`/proc/${held}/fd/3`);
      check(`${name}: the guardian and its lifeline are found`, Boolean(lifeline), `guardian ${held}`);
      if (!lifeline) return;
      process.kill(held, 'SIGSTOP');
      // From /proc, not from the exit event, which comes later: a launcher that is going
      // closes every descriptor before it has ended, so one that waits for its guardian,
      // as it must, is still there a moment after its lifeline closed.
      const ended = () => !alive(run.child.pid);
      const launcherHoldsLifeline = () => {
        try {
          return fs.readdirSync(`/proc/${run.child.pid}/fd`)
            .some((fd) => { try { return fs.readlinkSync(`/proc/${run.child.pid}/fd/${fd}`) === lifeline; } catch { return false; } });
        } catch {
          return false;
        }
      };
      run.stopFatally();
      const closed = await settle(waitFor('the lifeline closed or the launcher gone', 30000,
        () => ended() || !launcherHoldsLifeline()));
      await sleep(100);
      const diedFirst = ended();
      check(`${name}: the launcher closes its lifeline and waits for the guardian before it goes`,
        closed.value !== undefined && !diedFirst,
        diedFirst ? `it died with the guardian held, leaving ${JSON.stringify(run.treeRunning().map((pid) => run.roleOf(pid)))}`
          : closed.detail);
      const whileHeld = run.treeRunning();
      process.kill(held, 'SIGCONT');
      const exit = await run.waitExit(30000);
      const left = run.treeRunning();
      check(`${name}: the launcher dies of SIGABRT`, exit?.signal === 'SIGABRT', JSON.stringify(exit ?? 'still running'));
      check(`${name}: the fatal stop wrote its message`, run.stderr.includes('fatal stop asked for by the test'),
        run.stderr.slice(-300));
      check(`${name}: nothing of the tree outlives the launcher`, left.length === 0,
        `still running at its death: ${JSON.stringify(left.map((pid) => run.roleOf(pid)))}`);
      note(`${name}: ${whileHeld.length} processes of the tree ran while the guardian was held`);
    } finally {
      if (held) try { process.kill(held, 'SIGCONT'); } catch { /* gone */ }
      await run.cleanUp();
    }
  },

  // Started from a terminal (here a pseudo-terminal of script's, whose session the
  // launcher leads): a service that asks there, as a password prompt does, finds no
  // terminal and goes on, instead of being stopped by SIGTTIN as a background job of that
  // terminal and holding the start up for good.
  async 'started from a terminal'(session) {
    const port = await freePort();
    const run = new LauncherRun({ settings: JSON.stringify({ port }), delayMs: 300 });
    const program = path.join(run.appDir, 'vyn-web');
    const term = spawn('script', ['-qefc', `exec "${program}"`, '/dev/null'], {
      cwd: run.dir, stdio: ['pipe', 'ignore', 'ignore'],
      env: session.env({ XDG_DATA_HOME: run.dataHome, VYN_STANDIN_RECORD: run.record, VYN_STANDIN_DELAY_MS: '300',
        VYN_STANDIN_TTY: '1', SHELL: '/bin/sh' }),
    });
    const launcher = () => run.runProcesses().map(processInfo).find((p) => p?.exe === program);
    try {
      const found = await settle(waitFor('the launcher in the terminal', 30000, () => launcher()));
      const inTerminal = found.value && fs.readlinkSync(`/proc/${found.value.pid}/fd/0`).startsWith('/dev/pts/');
      check('started from a terminal: the launcher runs with the terminal as its input', inTerminal, found.detail);
      const asked = await settle(waitFor('the service to ask on the terminal', 30000, () => {
        const file = `${run.record}.tty`;
        const said = fs.existsSync(file) ? fs.readFileSync(file, 'utf8') : '';
        return said && said !== 'opened' ? said : undefined;
      }));
      const service = run.standIn();
      check('started from a terminal: the service finds no terminal to ask on, and is not stopped',
        asked.value === 'no terminal: ENXIO' && service !== undefined && processState(service.pid) !== 'T',
        `${asked.detail}; state ${service && processState(service.pid)}`);
      const get = await settle(waitFor('GET / from the web view', 30000, () => run.requests().find((r) => r.url === '/')));
      check('started from a terminal: the window hands over to the service', get.value !== undefined, get.detail);
      if (found.value) process.kill(found.value.pid, 'SIGTERM');
      const left = await waitFor('the run to end', 20000, () => run.runProcesses().length === 0)
        .then(() => [], () => run.runProcesses());
      check('started from a terminal: SIGTERM ends the launcher and everything of the run', left.length === 0,
        JSON.stringify(left));
    } finally {
      if (term.exitCode === null && term.signalCode === null) term.kill('SIGKILL');
      await run.cleanUp();
    }
  },

  // A relative $XDG_DATA_HOME is no base folder by the XDG rule: the web engine's data goes
  // under the home folder, as the launcher's own would, never below the folder the app was
  // started from.
  async 'relative XDG_DATA_HOME'(session) {
    const port = await freePort();
    const run = new LauncherRun({ settings: JSON.stringify({ port }), delayMs: 300 });
    const home = path.join(run.dir, 'home');
    fs.mkdirSync(home);
    // Unique to the run: the value also names the run's processes for the clean-up.
    run.dataHome = `relative-data-${path.basename(run.dir)}`;
    run.extraEnv = { ...run.extraEnv, HOME: home };
    run.start(session);
    try {
      const id = await run.window(session);
      const seen = await settle(waitForView(session, id, path.join(run.dir, 'shot.png'), 'the service page',
        showsStandIn, 60000));
      check('relative XDG_DATA_HOME: the service page shows', seen.value !== undefined, seen.detail);
      await closeAndExit(session, run, id, 'relative XDG_DATA_HOME');
      const stored = filesUnder(path.join(home, '.local/share/local.vynweb.wrapper'));
      const underStart = fs.readdirSync(run.dir).filter((name) => name.startsWith('relative-data'));
      check('relative XDG_DATA_HOME: the web engine keeps its data in ~/.local/share, nothing below the start folder',
        stored.length > 0 && underStart.length === 0, JSON.stringify({ stored: stored.length, underStart }));
    } finally {
      await run.cleanUp();
    }
  },

  // A termination signal that was ignored when the launcher started (nohup, a shell's
  // background job) stays ignored: window and service go on, and a later SIGTERM still ends
  // both as usual.
  async 'ignored signals'(session) {
    for (const signal of ['SIGHUP', 'SIGINT', 'SIGQUIT']) {
      const name = `${signal} ignored at the start`;
      const port = await freePort();
      const run = new LauncherRun({ settings: JSON.stringify({ port }), delayMs: 300, escapingTree: true,
        ignoredSignal: signal }).start(session);
      try {
        const id = await run.window(session);
        const seen = await settle(waitForView(session, id, path.join(run.dir, 'shot.png'), 'the service page',
          showsStandIn, 60000));
        check(`${name}: the service page shows`, seen.value !== undefined, seen.detail);
        run.child.kill(signal);
        // What the signal would have done, an exit request, ends the launcher in well under a
        // second; a generous look later still finds it, with its window and its service.
        await sleep(3000);
        const service = run.standIn();
        check(`${name}: the signal leaves the launcher, its window and its service running`,
          run.child.exitCode === null && run.child.signalCode === null &&
          (await session.windowsTitled(title)).length === 1 && service !== undefined && alive(service.pid),
          JSON.stringify({ exit: run.child.exitCode ?? run.child.signalCode, stderr: run.stderr.slice(-300) }));
        run.child.kill('SIGTERM');
        const exit = await run.waitExit(30000);
        check(`${name}: SIGTERM then ends the launcher with status 0`, exit?.code === 0,
          JSON.stringify(exit ?? 'still running'));
        const left = await waitFor('the service tree to end', 30000, () => run.treeRunning().length === 0)
          .then(() => [], () => run.treeRunning());
        check(`${name}: no process of the service tree remains`, left.length === 0,
          `still running: ${JSON.stringify(left.map((pid) => run.roleOf(pid)))}`);
      } finally {
        await run.cleanUp();
      }
    }
  },

  // The guardian dies: killed alone, or with the launcher as `pkill -9 vyn-web` kills them
  // (every process whose name the pattern matches, the guardian's "vyn-web-guardia" too),
  // or `pkill -9 -f vyn-web` (every process whose command line it matches).
  // The processes are found here by their place in this run's tree and killed by id, never
  // by name, which would reach other runs on the machine. Nothing of the service's tree is
  // left afterwards.
  async 'guardian dies'(session) {
    const ways = {
      'the guardian killed alone': (run) => [run.guardians().outer].filter(Boolean),
      'pkill -9 vyn-web': (run) => processAndDescendants(run.child.pid).filter((p) => /vyn-web/.test(p.name)),
      'pkill -9 -f vyn-web': (run) => processAndDescendants(run.child.pid).filter((p) => /vyn-web/.test(p.args)),
    };
    for (const [way, victims] of Object.entries(ways)) {
      const port = await freePort();
      const run = new LauncherRun({ settings: JSON.stringify({ port }), delayMs: 300, escapingTree: true })
        .start(session);
      try {
        const id = await run.window(session);
        const seen = await settle(waitForView(session, id, path.join(run.dir, 'shot.png'), 'the service page',
          showsStandIn, 60000));
        check(`${way}: the service page shows`, seen.value !== undefined, seen.detail);
        const tree = await settle(waitFor('the escaping tree in place', 30000, () => {
          const roles = new Set(run.treeEntries().map((e) => e.role));
          return ['service', 'daemon', 'orphan', 'churn'].every((r) => roles.has(r)) ? [...roles] : undefined;
        }));
        check(`${way}: the service tree is in place`, tree.value !== undefined, tree.detail);
        const { outer, keeper } = run.guardians();
        const killed = victims(run);
        check(`${way}: the guardian's outer process is among those killed, its keeper is not`,
          outer !== undefined && keeper !== undefined && killed.some((p) => p.pid === outer.pid) &&
          !killed.some((p) => p.pid === keeper.pid),
          JSON.stringify({ outer, keeper, killed: killed.map((p) => `${p.pid} ${p.name}`) }));
        const diedAt = Date.now();
        for (const p of killed) try { process.kill(p.pid, 'SIGKILL'); } catch { /* gone meanwhile */ }
        const watched = await watchUntilGone(() => run.treeRunning(), diedAt);
        check(`${way}: nothing of the service's tree, guardian included, is left`, watched.left.length === 0,
          `still running: ${JSON.stringify(watched.left.map((pid) => run.roleOf(pid)))}`);
        note(`${way}: last process of the tree gone ${goneWhen(watched)} after the kill`);
        if (killed.some((p) => p.pid === run.child.pid)) continue;
        // The launcher itself lives on without a service; its end is the usual one.
        run.child.kill('SIGTERM');
        const exit = await run.waitExit(30000);
        check(`${way}: the launcher, still running, ends at SIGTERM with status 0`, exit?.code === 0,
          JSON.stringify(exit ?? 'still running'));
      } finally {
        await run.cleanUp();
      }
    }
  },

  // The settings file as a FIFO without a writer: opening it would wait for ever, so the
  // real binary must not open it (the unit table covers the other kinds that are not a
  // file). The default port at once, and the window hands over to the service there.
  async 'settings that are not a file'(session) {
    const kinds = {
      'a FIFO': (file) => execFileSync('mkfifo', [file]),
    };
    for (const [kind, make] of Object.entries(kinds)) {
      if (await portIsOpen(DEFAULT_PORT)) {
        check(`settings as ${kind}: port 18966`, false, 'port 18966 is in use by another program on this machine');
        continue;
      }
      const run = new LauncherRun({ makeSettings: make, delayMs: 300 }).start(session);
      try {
        const id = await settle(run.window(session));
        check(`settings as ${kind}: the window appears`, id.value !== undefined, id.detail);
        const rec = await settle(waitFor('the stand-in', 30000, () => run.standIn()));
        check(`settings as ${kind}: the service gets port 18966`,
          same(rec.value?.argv.slice(-2), ['--port', String(DEFAULT_PORT)]), JSON.stringify(rec.value?.argv));
        const get = await settle(waitFor('GET / on port 18966', 30000, () => run.requests().find((r) => r.url === '/')));
        check(`settings as ${kind}: the window goes to the service on port 18966`, get.value !== undefined, get.detail);
        if (id.value !== undefined) await closeAndExit(session, run, id.value, `settings as ${kind}`);
      } finally {
        await run.cleanUp();
      }
    }
  },

  ...pageStateScenarios({ check, note, settle }),
  ...pageProcessScenarios({ check, note, settle, screenshotDir }),
  ...windowOriginScenarios({ check, note, screenshotDir }),
};

async function main() {
  fs.mkdirSync(screenshotDir, { recursive: true });
  if (!fs.existsSync(path.join(buildDir, 'vyn-web'))) {
    check(`vyn-web is built in ${buildDir}`, false);
    return;
  }
  const sessions = [
    { Session: XSession, parts: { ...scenarios, ...singleInstanceScenarios({ check, note, screenshotDir }) } },
    { Session: WestonSession, parts: waylandScenarios({ check, note, settle }) },
  ];
  const only = process.argv.slice(2);
  const wanted = (parts) => Object.keys(parts).some((name) => only.length === 0 || only.includes(name));
  for (const { Session, parts } of sessions) {
    if (!wanted(parts)) continue;
    const session = await Session.start();
    try {
      await runNamedParts(parts, session, { check, note });
    } finally {
      await session.stop();
    }
  }
  note(`screenshots in ${screenshotDir}`);
}

await main().catch((e) => check('e2e harness', false, e.stack));
console.log(`${passed} passed, ${failed} failed`);
process.exitCode = failed === 0 ? 0 : 1;
