// Windows programs under Wine 10 for the package tests: a prefix of their own, and the
// whole launcher run with the stand-in WebView2 runtime of the window tests, the real
// node.exe, npm and taskkill, and the tests' registry.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';

import { sleep, waitFor } from '../../support/xsession.mjs';
import { root } from './dist.mjs';
import { processes } from './procs.mjs';
import { check, note } from './report.mjs';

const exec = promisify(execFile);

export const windowsBuild = path.resolve(root, process.env.VYN_WINDOWS_BUILD_DIR || 'build/windows');
// Its own prefix, made afresh for each run: the installer's tests install into it.
export const prefix = path.join(windowsBuild, 'wine-prefix-package');
export const tools = {
  fakeRuntime: path.join(windowsBuild, 'tests/win32-window/WebView2Loader.dll'),
};

// A Unix path as Wine's Z: drive shows it.
export const winePath = (p) => `Z:${p.replaceAll('/', '\\')}`;

// Debian 13's Wine 10 (tests/support/wine10), whoever runs the tests: the private Node.js
// does not start under older Wine. A child's program is looked up on its own PATH.
export const wine10Bin = path.join(root, 'tests/support/wine10/bin');

export function wineEnv(extra = {}) {
  return {
    ...process.env,
    PATH: `${wine10Bin}:${process.env.PATH}`,
    WINEPREFIX: prefix,
    WINEDEBUG: '-all',
    // No desktop entries in the machine's home for the shortcuts the installer makes.
    WINEDLLOVERRIDES: 'winemenubuilder.exe=d',
    ...extra,
  };
}

export async function wine(args, extra = {}, options = {}) {
  return exec('wine', args, { env: wineEnv(extra), maxBuffer: 16 << 20, ...options });
}

export async function stopWine() {
  await exec('wineserver', ['-k'], { env: wineEnv() }).catch(() => {});
  await exec('wineserver', ['-w'], { env: wineEnv() }).catch(() => {});
}

// The user's folders inside the prefix.
export const userProfile = () => path.join(prefix, 'drive_c/users', process.env.USER || 'root');

export async function preparePrefix() {
  // A copy of the one pristine prefix of the tests, made once. Wine 10 reports Windows 10
  // by default, which Node.js needs (it refuses Windows 7).
  await exec(path.join(root, 'tests/support/wine-prefix'), [prefix, '--fresh'], { env: wineEnv() });
  // No aid for a gap of Wine: Wine 10's own taskkill ends a whole tree (/T), its node.exe
  // connects sockets that npm sets to keep-alive first, and npm's bins are never run
  // through its cmd.exe. The launcher's shutdown meets the system's taskkill.
  await stopWine();
}

// Environment for a launcher run: the tests' registry for the @talvane-ai scope, and the
// stand-in runtime's log.
export function launcherEnv({ display, registry, record, fakeLog }) {
  return wineEnv({
    DISPLAY: display,
    npm_config_userconfig: winePath(registry.userconfig),
    VYN_STANDIN_RECORD: winePath(record),
    VYN_FAKE_WEBVIEW2_LOG: winePath(fakeLog),
    VYN_FAKE_WEBVIEW2_CLOSE_ON: 'window.location.replace',
  });
}

// Windows processes of the launcher's tree still running in this prefix.
const treeNames = /(^|[\\/])(vyn-web|node|cmd|conhost)\.exe\b/i;
export const treeLeft = () => processes()
  .filter((p) => p.env.WINEPREFIX === prefix && treeNames.test(p.cmdline));

// Runs vyn-web.exe (`exe`: its path as Windows sees it) until it exits: the stand-in
// runtime closes the window once the launcher switches it to the service. Returns what
// the registry, the runtime and the service saw.
export async function runLauncher(name, { exe, port, env, registry, record, fakeLog }) {
  for (const f of [record, `${record}.requests`, fakeLog]) fs.rmSync(f, { force: true });
  const handover = `ExecuteScript window.location.replace('http://127.0.0.1:${port}/')`;
  const started = Date.now();
  const child = spawn('wine', [exe], { env, stdio: 'ignore' });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  let handedOverAt;
  let mostSeen = 0;  // the tree while it runs, so that "nothing left" means something
  const watch = (async () => {
    for (let i = 0; child.exitCode === null && child.signalCode === null; i++) {
      if (!handedOverAt && fs.existsSync(fakeLog) && fs.readFileSync(fakeLog, 'utf8').includes(handover)) {
        handedOverAt = Date.now();
      }
      if (i % 10 === 0) mostSeen = Math.max(mostSeen, treeLeft().length);
      await sleep(100);
    }
  })();
  // Generous: npm under Wine on a busy machine is slow, and the first run installs.
  // The limit's timer must not keep the test alive once the launcher has ended.
  const exit = await Promise.race([exited, new Promise((r) => setTimeout(r, 300000).unref())]);
  // The watch runs until the launcher ends: a launcher past the limit is ended first.
  if (!exit) child.kill('SIGKILL');
  await watch;
  check(`${name}: vyn-web.exe ends with status 0 after its window is closed`, exit?.code === 0, JSON.stringify(exit ?? 'still running'));
  const log = fs.existsSync(fakeLog) ? fs.readFileSync(fakeLog, 'utf8') : '';
  check(`${name}: the launcher hands over to the service on 127.0.0.1:${port}`, log.includes(handover),
    log.split('\n').filter((l) => l.startsWith('ExecuteScript')).join(' | ') || '(no script)');
  if (handedOverAt) note(`${name}: hand-over to the service ${handedOverAt - started} ms after the start`);
  const requests = registry.since();
  note(`${name}: registry log: ${requests.join(' | ') || '(nothing)'}`);
  const rec = fs.existsSync(record) ? JSON.parse(fs.readFileSync(record, 'utf8')) : undefined;
  check(`${name}: the tree was seen while it ran (up to ${mostSeen} processes)`, mostSeen >= 3);
  const left = await waitFor('the tree to end', 20000, () => treeLeft().length === 0 || undefined)
    .then(() => [], () => treeLeft());
  check(`${name}: no process of the tree is left`, left.length === 0, left.map((p) => p.cmdline).join('; '));
  for (const p of left) try { process.kill(p.pid, 'SIGKILL'); } catch { /* gone meanwhile */ }
  return { requests, rec, log, handedOverAfter: handedOverAt && handedOverAt - started };
}
