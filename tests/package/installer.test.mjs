// The Windows installer under Wine 10: a silent per-user install without elevation, its
// shortcut and "Apps & features" entry, the launcher run from the installed folder (the
// stand-in WebView2 runtime registered as an installed runtime, the real npx chain), an
// upgrade over the install, the uninstaller, and an install again over what it kept.
// Nothing the user made (workspace, vyn-home, .npm-cache, vyn-web.json) may be lost on the
// way. Also the installer's own check for the WebView2 runtime, with and without one.
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { freePort } from '../e2e/lib/launcher.mjs';
import { waitFor, XSession } from '../support/xsession.mjs';
import { downloads, version } from './lib/dist.mjs';
import { documentRequest, Registry, tarballRequest } from './lib/registry.mjs';
import { check, note, runTest } from './lib/report.mjs';
import {
  launcherEnv, preparePrefix, prefix, runLauncher, stopWine, tools, treeLeft, userProfile, wine, winePath,
} from './lib/wine.mjs';
import { webView2Check } from './lib/webview2_check.mjs';

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vyn-setup-'));
const uninstallKey = 'Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vyn-web';
const runtimeKey = 'Software\\Microsoft\\EdgeUpdate';
const stableChannel = '{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}';
const installDir = () => path.join(userProfile(), 'AppData/Local/Programs/vyn-web');
const shortcut = () => path.join(userProfile(), 'AppData/Roaming/Microsoft/Windows/Start Menu/Programs/VYN Web.lnk');
const programFiles = ['vyn-web.exe', 'WebView2Loader.dll', 'WebView2Loader-LICENSE.txt', 'node/node.exe', 'node/npx.cmd',
  'node/npm.cmd', 'node/node_modules/npm/package.json', 'Uninstall.exe'];
const userData = ['workspace', 'vyn-home', '.npm-cache', 'vyn-web.json'];

// The values of one key in a hive file of the prefix ("user.reg" or "system.reg"), written
// out by the Wine server when it stops; undefined when the key is not there.
function registryKey(hive, key) {
  const text = fs.readFileSync(path.join(prefix, hive), 'utf8');
  const header = `[${key.replaceAll('\\', '\\\\')}]`;
  const at = text.split('\n').findIndex((l) => l.startsWith(`${header} `) || l === header);
  if (at < 0) return undefined;
  const values = {};
  for (const line of text.split('\n').slice(at + 1)) {
    if (line.startsWith('[')) break;
    const m = line.match(/^"([^"]+)"=(?:"(.*)"|dword:([0-9a-f]+))$/);
    if (m) values[m[1]] = m[2] !== undefined ? m[2].replace(/\\(.)/g, '$1') : parseInt(m[3], 16);
  }
  return values;
}

// Registry edits in one regedit run, which starts Wine once instead of once per `wine reg`:
// `lines` are those of a .reg file. regedit /S reports nothing, so a caller that needs the
// edit reads it back from the hive.
async function regEdit(lines) {
  const file = path.join(tmp, 'edit.reg');
  fs.writeFileSync(file, ['Windows Registry Editor Version 5.00', '', ...lines, ''].join('\r\n'));
  await wine(['regedit', '/S', winePath(file)], { DISPLAY: '' });
  await stopWine();
}
const regString = (name, value) => `"${name}"="${value.replaceAll('\\', '\\\\').replaceAll('"', '\\"')}"`;

// Every file under the user's data with a hash of its contents.
function snapshot() {
  const files = {};
  const walk = (rel) => {
    const full = path.join(installDir(), rel);
    const stat = fs.statSync(full, { throwIfNoEntry: false });
    if (!stat) return;
    if (stat.isDirectory()) for (const name of fs.readdirSync(full)) walk(path.join(rel, name));
    else files[rel] = createHash('sha256').update(fs.readFileSync(full)).digest('hex');
  };
  userData.forEach(walk);
  return files;
}

function sameData(before, name) {
  const after = snapshot();
  const lost = Object.keys(before).filter((f) => after[f] !== before[f]);
  check(`${name}: the user's data is all there, unchanged (${Object.keys(before).length} files)`,
    lost.length === 0 && Object.keys(before).length > 0, `changed or gone: ${lost.slice(0, 5).join(', ')}`);
}

const exists = (rel) => fs.existsSync(path.join(installDir(), rel));

async function install(name) {
  // The wine loader stays until the installer has ended; the server then writes the registry.
  const result = await wine([winePath(downloads.setup), '/S'], { DISPLAY: '' }).then(() => 0, (e) => e.code ?? -1);
  await stopWine();
  check(`${name}: setup.exe /S ends with status 0`, result === 0, String(result));
  const missing = programFiles.filter((f) => !exists(f));
  check(`${name}: the program files are in %LOCALAPPDATA%\\Programs\\vyn-web`, missing.length === 0, `missing ${missing}`);
}

async function uninstall(name) {
  // The uninstaller copies itself away and runs from there; the server ends with it.
  const result = await wine([winePath(path.join(installDir(), 'Uninstall.exe')), '/S'], { DISPLAY: '' })
    .then(() => 0, (e) => e.code ?? -1);
  await stopWine();
  check(`${name}: Uninstall.exe /S ends with status 0`, result === 0, String(result));
}

await runTest('installer', async () => {
  if (!check(`${path.basename(downloads.setup)} exists (./dev package)`, fs.existsSync(downloads.setup))) return;
  const missingTools = Object.values(tools).filter((f) => !fs.existsSync(f));
  if (!check('the Windows test tools are built', missingTools.length === 0, missingTools.join(', '))) return;
  check('setup.exe asks for no administrator (its manifest: asInvoker)',
    fs.readFileSync(downloads.setup).toString('latin1').includes('<requestedExecutionLevel level="asInvoker"'));
  await preparePrefix();
  fs.rmSync(installDir(), { recursive: true, force: true });
  fs.rmSync(shortcut(), { force: true });
  await regEdit([`[-HKEY_CURRENT_USER\\${uninstallKey}]`, `[-HKEY_CURRENT_USER\\${runtimeKey}]`]);
  check('no install and no WebView2 runtime are registered for the user to begin with',
    registryKey('user.reg', uninstallKey) === undefined && registryKey('user.reg', runtimeKey) === undefined
    && registryKey('user.reg', `${runtimeKey}\\ClientState\\${stableChannel}`) === undefined);

  await webView2Check('no WebView2 runtime', false);

  // ---- A first install. ----
  await install('install');
  const top = fs.readdirSync(installDir()).sort();
  check('install: nothing but the program in its folder', JSON.stringify(top) ===
    '["Uninstall.exe","WebView2Loader-LICENSE.txt","WebView2Loader.dll","node","vyn-web.exe"]', JSON.stringify(top));
  const link = fs.existsSync(shortcut()) ? fs.readFileSync(shortcut()) : Buffer.alloc(0);
  check('install: a Start-menu shortcut to vyn-web.exe', link.length > 0 &&
    (link.includes(Buffer.from('vyn-web.exe', 'utf16le')) || link.includes(Buffer.from('vyn-web.exe', 'latin1'))));
  const entry = registryKey('user.reg', uninstallKey);
  check('install: an "Apps & features" entry in the user\'s hive', entry?.DisplayName === 'VYN Web'
    && entry?.DisplayVersion === version && entry?.UninstallString === `"${winePathOf(installDir())}\\Uninstall.exe"`,
    JSON.stringify(entry));
  check('install: the entry has the icon, the quiet uninstall and the size',
    entry?.DisplayIcon === `${winePathOf(installDir())}\\vyn-web.exe,0` && entry?.QuietUninstallString?.endsWith('/S')
    && entry?.EstimatedSize > 10000, JSON.stringify(entry));
  check('install: nothing written to the machine\'s hive', registryKey('system.reg', uninstallKey) === undefined
    && registryKey('system.reg', `Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vyn-web`) === undefined);

  // ---- The launcher from the installed folder: the real npx chain. ----
  const runtime = path.join(tmp, 'runtime/120.0.2210.91/EBWebView/x64');
  fs.mkdirSync(runtime, { recursive: true });
  fs.copyFileSync(tools.fakeRuntime, path.join(runtime, 'EmbeddedBrowserWebView.dll'));
  // Clients is what installers check; loaders look for the version folder in ClientState.
  const clients = { pv: '120.0.2210.91', location: winePath(path.join(tmp, 'runtime')) };
  const state = { EBWebView: winePath(path.join(tmp, 'runtime/120.0.2210.91')) };
  await regEdit([`[HKEY_CURRENT_USER\\${runtimeKey}\\Clients\\${stableChannel}]`,
    ...Object.entries(clients).map(([k, v]) => regString(k, v)),
    `[HKEY_CURRENT_USER\\${runtimeKey}\\ClientState\\${stableChannel}]`,
    ...Object.entries(state).map(([k, v]) => regString(k, v))]);
  const saved = [registryKey('user.reg', `${runtimeKey}\\Clients\\${stableChannel}`),
    registryKey('user.reg', `${runtimeKey}\\ClientState\\${stableChannel}`)];
  if (!check('the stand-in runtime is registered for the user (Clients and ClientState)',
    saved.every((values, i) => values && Object.entries([clients, state][i]).every(([k, v]) => values[k] === v)),
    JSON.stringify(saved))) return;
  await webView2Check('a WebView2 runtime registered for the user', true);

  const registry = await Registry.start(tmp);
  const session = await XSession.start();
  try {
    const port = await freePort();
    fs.writeFileSync(path.join(installDir(), 'vyn-web.json'), JSON.stringify({ port }));
    const record = path.join(tmp, 'service.json');
    const fakeLog = path.join(tmp, 'webview2.log');
    const env = launcherEnv({ display: session.display, registry, record, fakeLog });
    // Started from C:\users\…, as the shortcut does.
    const exe = `${winePathOf(installDir())}\\vyn-web.exe`;
    const run = await runLauncher('installed', { exe, port, env, registry, record, fakeLog });
    check('installed: the runtime was found through the registry, as an installed runtime',
      /^CreateWebViewEnvironmentWithOptionsInternal /m.test(run.log));
    check('installed: the package was fetched into the installed folder\'s .npm-cache',
      run.requests.includes(documentRequest) && run.requests.includes(tarballRequest) && exists('.npm-cache/_service/node_modules/@talvane-ai/vyn/package.json'));
    check('installed: the service ran on the installed node.exe',
      run.rec?.execPath.toLowerCase() === winePathOf(path.join(installDir(), 'node/node.exe')).toLowerCase(), run.rec?.execPath);
    await withRunningCopy({ exe, port, env, fakeLog });
  } finally {
    await session.stop();
    registry.stop();
    await stopWine();
  }
  // What a user makes there.
  fs.writeFileSync(path.join(installDir(), 'workspace/notes 笔记.txt'), 'made by the user\n');
  fs.mkdirSync(path.join(installDir(), 'vyn-home/settings'), { recursive: true });
  fs.writeFileSync(path.join(installDir(), 'vyn-home/settings/user.json'), '{"theme":"dark"}\n');
  const data = snapshot();

  // ---- An upgrade over the install; a file an older Node.js had must not survive it. ----
  fs.writeFileSync(path.join(installDir(), 'node/left-by-an-older-version.js'), '');
  await install('upgrade');
  check('upgrade: no file of the older Node.js is left', !exists('node/left-by-an-older-version.js'));
  sameData(data, 'upgrade');

  // ---- Uninstall. ----
  await uninstall('uninstall');
  const left = programFiles.concat(['node']).filter(exists);
  check('uninstall: the program files are gone', left.length === 0, `left: ${left}`);
  check('uninstall: the shortcut is gone', !fs.existsSync(shortcut()));
  check('uninstall: the "Apps & features" entry is gone', registryKey('user.reg', uninstallKey) === undefined);
  check('uninstall: workspace, vyn-home, .npm-cache and vyn-web.json are kept', userData.every(exists));
  sameData(data, 'uninstall');

  // ---- Installing again over what the uninstaller kept. ----
  await install('reinstall');
  sameData(data, 'reinstall');

  await uninstall('clean-up');
  await regEdit([`[-HKEY_CURRENT_USER\\${runtimeKey}]`]);
  fs.rmSync(installDir(), { recursive: true, force: true });
  fs.rmSync(tmp, { recursive: true, force: true });
  note(`installed into ${winePathOf(installDir())}`);
});

// Every program file with a hash of its contents.
function programSnapshot() {
  return Object.fromEntries(programFiles.filter(exists)
    .map((f) => [f, createHash('sha256').update(fs.readFileSync(path.join(installDir(), f))).digest('hex')]));
}

// The installer and the uninstaller run while the launcher runs from the installed folder,
// its service on the installed node.exe: each finds the running copy before it touches a
// file and asks the user to close it. A silent run takes the box's default, Cancel: it ends
// with status 2 and nothing of the install has changed; the launcher runs on and closes as
// ever.
async function withRunningCopy({ exe, port, env, fakeLog }) {
  fs.rmSync(fakeLog, { force: true });
  const handover = `ExecuteScript window.location.replace('http://127.0.0.1:${port}/')`;
  // The stand-in runtime leaves the window open this time.
  const child = spawn('wine', [exe], { env: { ...env, VYN_FAKE_WEBVIEW2_CLOSE_ON: 'never-sent-by-the-launcher' }, stdio: 'ignore' });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const shown = await waitFor('the hand-over', 300000, () =>
    (fs.existsSync(fakeLog) && fs.readFileSync(fakeLog, 'utf8').includes(handover)) || undefined).then(() => true, () => false);
  if (check('running copy: the launcher runs from the installed folder and shows its service', shown)) {
    const before = programSnapshot();
    const setup = await wine([winePath(downloads.setup), '/S'], { DISPLAY: '' }).then(() => 0, (e) => e.code ?? -1);
    check('running copy: setup.exe /S is cancelled at the question (status 2)', setup === 2, String(setup));
    check('running copy: after setup.exe, every program file is as it was',
      JSON.stringify(programSnapshot()) === JSON.stringify(before) && Object.keys(before).length === programFiles.length);
    // In place (_?=), so that its status is the uninstaller's own and not that of the copy
    // it would otherwise start from the temporary folder.
    const uninstall = await wine([winePath(path.join(installDir(), 'Uninstall.exe')), '/S', `_?=${winePathOf(installDir())}`],
      { DISPLAY: '' }).then(() => 0, (e) => e.code ?? -1);
    check('running copy: Uninstall.exe /S is cancelled at the question (status 2)', uninstall === 2, String(uninstall));
    check('running copy: after Uninstall.exe, every program file and the shortcut are there, unchanged',
      JSON.stringify(programSnapshot()) === JSON.stringify(before) && fs.existsSync(shortcut()));
    check('running copy: the launcher still runs', child.exitCode === null);
  }
  // Closed as its close button does: Wine's own taskkill without /F asks the window to close.
  await wine(['taskkill', '/IM', 'vyn-web.exe'], { WINEDLLOVERRIDES: 'winemenubuilder.exe=d;taskkill.exe=b' }).catch(() => {});
  // The limit's timer must not keep the test alive once the launcher has ended.
  const code = await Promise.race([exited, new Promise((r) => setTimeout(() => r('still running'), 120000).unref())]);
  if (code === 'still running') child.kill('SIGKILL');
  check('running copy: the launcher ends with status 0 once closed', code === 0, String(code));
  await waitFor('the tree to end', 20000, () => treeLeft().length === 0 || undefined).catch(() => {});
}

// How the installed folder looks from inside Wine (C:\users\…).
function winePathOf(p) {
  return `C:${path.relative(path.join(prefix, 'drive_c'), p).split(path.sep).reduce((a, s) => `${a}\\${s}`, '')}`;
}
