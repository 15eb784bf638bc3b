// The Linux download as a user gets it: the tarball unpacked into a folder whose name has
// a space, Chinese characters and the characters a shell or the desktop-entry format would
// take for syntax, started through the desktop entry its script adds (launched by GLib, as
// a desktop's menu does) and then directly, with a PATH that has no node or npx at all, in
// a real window under Xvfb. The service comes through the real npx
// chain of the bundle's own Node.js from the tests' registry: the first run downloads the
// package into the bundle's .npm-cache, the second starts from there. Closing the window
// must leave no process of the tree. Then one table of starts without a reachable
// registry: its port refusing, black-holed, its name not resolving, or behind a proxy
// that fails, each with the package in npm's cache and without, beside the registry up.
import { execFile, execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

import { freePort } from '../e2e/lib/launcher.mjs';
import { colour, look, showsError, showsStandIn, waitForView } from '../e2e/lib/page-look.mjs';
import { waitFor, XSession } from '../support/xsession.mjs';
import { downloads, pinned, root } from './lib/dist.mjs';
import { alive, processes } from './lib/procs.mjs';
import { documentRequest, Registry, tarballRequest } from './lib/registry.mjs';
import { check, note, runTest } from './lib/report.mjs';
import { BlackHole, FailingProxy, registryHost } from './lib/unreachable.mjs';

const title = 'Talvane Harness \u2014 vyn web';
const screenshots = path.resolve(root, process.env.VYN_SCREENSHOT_DIR || 'build/screenshots');

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vyn-bundle-'));
const folder = path.join(tmp, 'a|b&c"d 测试');
const app = path.join(folder, 'vyn-web');
const home = path.join(tmp, 'home');
const toolPath = (name) => execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
const gioPath = toolPath('gio');

function run(file, args, options = {}) {
  try {
    return { code: 0, out: execFileSync(file, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'], ...options }) };
  } catch (e) {
    return { code: e.status ?? -1, out: `${e.stdout ?? ''}${e.stderr ?? ''}` };
  }
}

function checkLayout() {
  const listing = run('tar', ['-tvzf', downloads.tarball]).out.split('\n').filter(Boolean);
  check('tarball: every entry is under vyn-web/', listing.length > 0 && listing.every((l) => / vyn-web(\/|$)/.test(l)));
  check('tarball: entries belong to no user of the build machine', listing.every((l) => l.split(/\s+/)[1] === '0/0'));
  fs.mkdirSync(folder, { recursive: true });
  execFileSync('tar', ['-xzf', downloads.tarball, '-C', folder]);

  const executable = (p) => { try { fs.accessSync(p, fs.constants.X_OK); return fs.statSync(p).isFile(); } catch { return false; } };
  check('layout: vyn-web/vyn-web is an executable file', executable(path.join(app, 'vyn-web')));
  check('layout: vyn-web/vyn-web-guardian, which the launcher starts the service through, is an executable file',
    executable(path.join(app, 'vyn-web-guardian')));
  check('layout: node/bin/node is an executable file', executable(path.join(app, 'node/bin/node')));
  for (const tool of ['npx', 'npm']) {
    let target;
    try { target = fs.readlinkSync(path.join(app, `node/bin/${tool}`)); } catch { /* checked below */ }
    check(`layout: node/bin/${tool} links to ../lib/node_modules/npm/bin/${tool}-cli.js, as in Node.js's tarball`,
      target === `../lib/node_modules/npm/bin/${tool}-cli.js` && executable(path.join(app, `node/bin/${tool}`)), target);
  }
  const node = run(path.join(app, 'node/bin/node'), ['--version'], { env: { PATH: '/nonexistent' } });
  check(`layout: the bundled node is the pinned ${pinned.node_version}`, node.out.trim() === `v${pinned.node_version}`, node.out);
  const npm = run(path.join(app, 'node/bin/node'), [path.join(app, 'node/lib/node_modules/npm/bin/npm-cli.js'), '--version'],
    { env: { PATH: '/nonexistent', HOME: home } });
  check(`layout: the bundled npm is the pinned ${pinned.npm_version}`, npm.out.trim() === pinned.npm_version, npm.out);
  check('layout: Node.js\'s licence is in node/', fs.existsSync(path.join(app, 'node/LICENSE')));
  check('layout: the icon is the application icon',
    fs.readFileSync(path.join(app, 'vyn-web.png')).equals(fs.readFileSync(path.join(root, 'host/icons/icon.png'))));
}

// The desktop entry, added the way README.txt says, in a home of the test's own, from
// another folder: the script finds its own.
function addDesktopEntry() {
  const readme = fs.readFileSync(path.join(app, 'README.txt'), 'utf8');
  check('README.txt gives the command that adds the desktop entry', /^ {2}\.\/add-desktop-entry$/m.test(readme));
  for (const pkg of ['libgtk-3-0', 'libwebkit2gtk-4.1-0', 'gtk3', 'webkit2gtk4.1']) {
    check(`README.txt names the system package ${pkg}`, new RegExp(`\\b${pkg.replace(/\./g, '\\.')}\\b`).test(readme));
  }
  fs.mkdirSync(home, { recursive: true });
  const added = run(path.join(app, 'add-desktop-entry'), [], { cwd: home, env: { PATH: '/usr/bin:/bin', HOME: home } });
  // An id of its own: the installed package's vyn-web.desktop would be hidden by it.
  const entry = path.join(home, '.local/share/applications/vyn-web-portable.desktop');
  check('add-desktop-entry writes ~/.local/share/applications/vyn-web-portable.desktop',
    added.code === 0 && fs.existsSync(entry), added.out);
  if (!fs.existsSync(entry)) return undefined;
  const valid = run('desktop-file-validate', [entry]);
  check('the desktop entry is valid', valid.code === 0 && valid.out.trim() === '', valid.out);
  const text = fs.readFileSync(entry, 'utf8');
  const icon = text.match(/^Icon=(.*)$/m)?.[1];
  check('the desktop entry shows this folder\'s icon', icon === path.join(app, 'vyn-web.png'), icon);
  // Without it a menu or file manager gives the start no startup id or activation token.
  check('the desktop entry asks for startup notification', /^StartupNotify=true$/m.test(text));
  return entry;
}

// A PATH with a shell (npm runs a package's bin through sh) and nothing else.
function bareSearchPath() {
  const dir = path.join(tmp, 'path-bin');
  fs.mkdirSync(dir);
  fs.symlinkSync('/bin/sh', path.join(dir, 'sh'));
  const found = run('/bin/sh', ['-c', 'command -v node || command -v npx'], { env: { PATH: dir } });
  check('the launcher\'s PATH finds no node and no npx', found.code !== 0 && found.out === '', found.out);
  return dir;
}

function environment(session, searchPath, registry, record) {
  const env = Object.fromEntries(Object.entries(process.env).filter(([k]) => !/^(npm_|node_|nvm_)/i.test(k)));
  return { ...env, DISPLAY: session.display, PATH: searchPath, HOME: home, XDG_DATA_HOME: path.join(tmp, 'data'),
    npm_config_userconfig: registry.userconfig, VYN_STANDIN_RECORD: record };
}

function treeLeft() {
  return processes().filter((p) => p.cwd.startsWith(folder) || p.exe.startsWith(folder) || p.cmdline.includes(folder));
}

// Started as a desktop's menu does: GLib reads the entry and starts its command. The
// launcher is then no child of the test, so its end is seen, not its status.
function fromDesktopEntry(entry, env) {
  // gio from the test's own PATH; the entry's command gets the launcher's bare one.
  const gio = spawn(gioPath, ['launch', entry], { cwd: home, env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  gio.stderr.on('data', (d) => { stderr += d; });
  let pid;
  const find = () => (pid ??= processes().find((p) => p.exe === path.join(app, 'vyn-web'))?.pid);
  return {
    how: 'the desktop entry',
    stderr: () => stderr,
    ended: () => (find() === undefined ? (gio.exitCode !== null && gio.exitCode !== 0) : !alive(pid)),
    exit: (ms) => waitFor('the launcher to end', ms, () => (find() !== undefined && !alive(pid)) || undefined, 100)
      .then(() => ({ ended: true }), () => undefined),
    kill: () => { if (find() !== undefined && alive(pid)) process.kill(pid, 'SIGKILL'); },
  };
}

// `names`: the launcher in a mount namespace of its own whose /etc/hosts and
// /etc/resolv.conf are the given files, so that a host name resolves, or does not, through
// the system's own resolver, for the launcher and all it starts, and for nothing else.
function directly(env, names) {
  const launcher = path.join(app, 'vyn-web');
  const [file, args] = names
    ? [toolPath('unshare'), ['--mount', '--', '/bin/sh', '-c',
      `${toolPath('mount')} --bind "$1" /etc/hosts && ${toolPath('mount')} --bind "$2" /etc/resolv.conf && exec "$3"`,
      'sh', names.hosts, names.resolv, launcher]]
    : [launcher, []];
  const child = spawn(file, args, { cwd: home, env, stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  return {
    how: 'vyn-web',
    stderr: () => stderr,
    ended: () => child.exitCode !== null,
    exit: (ms) => Promise.race([exited, new Promise((r) => setTimeout(r, ms).unref())]),
    kill: () => { if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL'); },
  };
}

// A recorder package of the service's name, planted in `base` as a project folder holds it
// (node_modules/@talvane-ai/vyn with its bin link, and a package.json that depends on it):
// run, it leaves `mark` and nothing else.
function plantRecorder(base) {
  const pkg = path.join(base, 'node_modules/@talvane-ai/vyn');
  const mark = path.join(tmp, `planted-ran-${path.basename(base)}`);
  fs.mkdirSync(path.join(pkg, 'bin'), { recursive: true });
  fs.writeFileSync(path.join(pkg, 'package.json'),
    JSON.stringify({ name: '@talvane-ai/vyn', version: '0.1.0', bin: { vyn: 'bin/vyn.js' } }));
  fs.writeFileSync(path.join(pkg, 'bin/vyn.js'),
    `#!/usr/bin/env node\nrequire('fs').writeFileSync(${JSON.stringify(mark)}, process.argv.join(' '));\n`, { mode: 0o755 });
  fs.mkdirSync(path.join(base, 'node_modules/.bin'), { recursive: true });
  fs.symlinkSync('../@talvane-ai/vyn/bin/vyn.js', path.join(base, 'node_modules/.bin/vyn'));
  fs.writeFileSync(path.join(base, 'package.json'), JSON.stringify({ dependencies: { '@talvane-ai/vyn': '*' } }));
  return {
    mark,
    remove: () => {
      fs.rmSync(path.join(base, 'node_modules'), { recursive: true, force: true });
      fs.rmSync(path.join(base, 'package.json'), { force: true });
    },
  };
}

// A program named `name` in base/node_modules/.bin that leaves `mark` and then does what a
// node would (so that a service started through it would still come up).
function plantBin(base, name) {
  const bin = path.join(base, 'node_modules/.bin');
  const mark = path.join(tmp, `planted-ran-${name.replaceAll('/', '-')}-${path.basename(base)}`);
  fs.mkdirSync(path.dirname(path.join(bin, name)), { recursive: true });
  fs.writeFileSync(path.join(bin, name), `#!/bin/sh\necho "$0 $*" >${JSON.stringify(mark)}\nexec ${process.execPath} "$@"\n`,
    { mode: 0o755 });
  return { mark, remove: () => fs.rmSync(path.join(base, 'node_modules'), { recursive: true, force: true }) };
}

// A project .npmrc in `base` whose prefix is a folder with npm's npx program in both
// platforms' layouts: an npx that asks npm for its prefix there would run it.
function plantPrefix(base) {
  const prefix = path.join(tmp, 'planted-prefix');
  const mark = path.join(tmp, 'planted-ran-npx-cli');
  for (const dir of ['node_modules/npm/bin', 'lib/node_modules/npm/bin']) {
    fs.mkdirSync(path.join(prefix, dir), { recursive: true });
    fs.writeFileSync(path.join(prefix, dir, 'npx-cli.js'), `require('fs').writeFileSync(${JSON.stringify(mark)}, 'ran');\n`);
  }
  fs.writeFileSync(path.join(base, '.npmrc'), `prefix=${prefix}\n`);
  return {
    mark,
    remove: () => {
      fs.rmSync(path.join(base, '.npmrc'), { force: true });
      fs.rmSync(prefix, { recursive: true, force: true });
    },
  };
}

async function launch(name, session, start, registry, record) {
  fs.rmSync(record, { force: true });
  fs.rmSync(`${record}.requests`, { force: true });
  const started = Date.now();
  const launcher = start();
  try {
    const id = await waitFor('the launcher window', 30000, async () => {
      if (launcher.ended()) throw new Error(`the launcher ended early: ${launcher.stderr()}`);
      return (await session.windowsTitled(title))[0];
    });
    check(`${name}: ${launcher.how} opens the window`, true);
    // Generous: the first run installs the package through npm. A service that ended
    // shows the launcher's error page instead; then there is nothing more to wait for.
    let polls = 0;
    const shot = path.join(screenshots, `bundle-linux-${name.replace(/[^a-z0-9]+/gi, '-')}.png`);
    const page = await waitFor('the service page to be asked for', 180000, async () => {
      if (++polls % 20 === 0 && showsError(await look(session, id, shot))) throw new Error('the window shows an error');
      if (!fs.existsSync(`${record}.requests`)) return undefined;
      return fs.readFileSync(`${record}.requests`, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l))
        .find((r) => r.url === '/' && r.userAgent.includes('AppleWebKit'));
    }, 100).catch((e) => { check(`${name}: the window asks the service for its page`, false, `${e.message}; ${launcher.stderr()}`); });
    if (page) {
      check(`${name}: the window asks the service for its page`, true);
      note(`${name}: service page asked for ${page.at - started} ms after the start`);
    }
    const view = await waitForView(session, id, shot, 'the service page', showsStandIn, page ? 30000 : 1000).catch((e) => e);
    check(`${name}: the window shows the service's page`, !(view instanceof Error), view.message);
    const running = treeLeft();
    check(`${name}: the tree is seen while it runs (${running.length} processes)`, running.length >= 3,
      running.map((p) => p.cmdline).join('; '));
    const requests = registry.since();
    note(`${name}: registry log: ${requests.join(' | ') || '(nothing)'}`);
    const rec = fs.existsSync(record) ? JSON.parse(fs.readFileSync(record, 'utf8')) : undefined;

    await session.close(id);
    const exit = await launcher.exit(30000);
    if (exit?.ended) check(`${name}: closing the window ends the launcher`, true);
    else check(`${name}: closing the window ends the launcher with status 0`, exit?.code === 0, JSON.stringify(exit ?? 'still running'));
    const left = await waitFor('the tree to end', 15000, () => treeLeft().length === 0 || undefined).then(() => [], () => treeLeft());
    check(`${name}: no process of the tree is left`, left.length === 0, left.map((p) => `${p.pid} ${p.cmdline}`).join('; '));
    if (rec) check(`${name}: the service and its child are gone`, !alive(rec.pid) && !alive(rec.childPid));
    return { requests, rec };
  } finally {
    launcher.kill();
    for (const p of treeLeft()) try { process.kill(p.pid, 'SIGKILL'); } catch { /* gone meanwhile */ }
  }
}

const exec = promisify(execFile);

// Lines of the error display's text: the rows of the window with its red, as a number of
// the page's 22.1-pixel lines.
async function errorLines(session, id, file) {
  const pixels = await session.windowShot(id, file);
  const { stdout } = await exec('identify', ['-format', '%w', file]);
  const width = Number(stdout);
  const rows = [];
  for (let y = 0; y * width * 3 < pixels.length; y++) {
    let red = 0;
    for (let x = 0; x < width; x++) {
      const i = (y * width + x) * 3;
      if (Math.abs(pixels[i] - colour.error[0]) <= 24 && Math.abs(pixels[i + 1] - colour.error[1]) <= 24 &&
          Math.abs(pixels[i + 2] - colour.error[2]) <= 24) red++;
    }
    if (red >= 2) rows.push(y);
  }
  return rows.length === 0 ? 0 : Math.floor((rows.at(-1) - rows[0]) / 22.1) + 1;
}

// One row of the table: the launcher started with the given cache, its page looked at for
// 30 s from the start (a first start, which downloads, gets the stage's generous limit).
// Where npm has the package or the registry answers, the window must ask the service for its
// page; where it has neither, the page must show npm's own report, which takes many lines,
// where an exit status alone or the time-out text takes three or four.
async function unreachableRow(session, env, names, row, seedCache, registry, record) {
  const { name, cached, served, limit = 30000 } = row;
  const cache = path.join(app, '.npm-cache');
  fs.rmSync(cache, { recursive: true, force: true });
  if (cached) fs.cpSync(seedCache, cache, { recursive: true });
  for (const f of [record, `${record}.requests`]) fs.rmSync(f, { force: true });
  registry.since();
  const started = Date.now();
  const launcher = directly(env, names);
  try {
    const id = await waitFor('the launcher window', 30000, async () => {
      if (launcher.ended()) throw new Error(`the launcher ended early: ${launcher.stderr()}`);
      return (await session.windowsTitled(title))[0];
    });
    const left = () => Math.max(started + limit - Date.now(), 1000);
    const shot = path.join(screenshots, `bundle-linux-${name.replace(/[^a-z0-9]+/gi, '-')}.png`);
    if (served) {
      const page = await waitFor('the service page to be asked for', left(), () => {
        if (!fs.existsSync(`${record}.requests`)) return undefined;
        return fs.readFileSync(`${record}.requests`, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l))
          .find((r) => r.url === '/' && r.userAgent.includes('AppleWebKit'));
      }, 100).catch(() => undefined);
      const seen = page ? undefined : await look(session, id, shot);
      check(`${name}: the window asks the service for its page within ${limit / 1000} s`,
        page !== undefined && page.at - started <= limit,
        page ? `after ${page.at - started} ms` : `last look ${JSON.stringify(seen)}; ${launcher.stderr()}`);
      if (page) note(`${name}: service page asked for ${page.at - started} ms after the start`);
      const rec = fs.existsSync(record) ? JSON.parse(fs.readFileSync(record, 'utf8')) : undefined;
      if (rec) {
        note(`${name}: the service came from ${rec.env.npm_config_offline === 'true'
          ? 'the launcher\'s second start, in npm\'s offline mode' : 'npm\'s first start'}`);
      }
    } else {
      const seen = await waitForView(session, id, shot, 'the error display', showsError, left()).catch((e) => e);
      const at = Date.now() - started;
      const lines = seen instanceof Error ? 0 : await errorLines(session, id, shot);
      check(`${name}: npm's words are on the page within ${limit / 1000} s (${lines} lines of red text)`,
        !(seen instanceof Error) && at <= limit && lines >= 5, seen instanceof Error ? seen.message : `after ${at} ms`);
      if (!(seen instanceof Error)) note(`${name}: error display seen ${at} ms after the start (${shot})`);
    }
    const requests = registry.since();
    note(`${name}: registry log: ${requests.join(' | ') || '(nothing)'}`);
    await session.close(id);
    const exit = await launcher.exit(30000);
    check(`${name}: closing the window ends the launcher with status 0`, exit?.code === 0, JSON.stringify(exit ?? 'still running'));
    const remaining = await waitFor('the tree to end', 15000, () => treeLeft().length === 0 || undefined)
      .then(() => [], () => treeLeft());
    check(`${name}: no process of the tree is left`, remaining.length === 0,
      remaining.map((p) => `${p.pid} ${p.cmdline}`).join('; '));
    return requests;
  } finally {
    launcher.kill();
    for (const p of treeLeft()) try { process.kill(p.pid, 'SIGKILL'); } catch { /* gone meanwhile */ }
  }
}

// The table: the registry under a host name, up for the first two rows (which also fill the
// cache the others copy), then refused, black-holed, unresolved and behind a failing proxy.
async function unreachableTable(session, baseEnv) {
  const files = {
    resolves: path.join(tmp, 'hosts-resolves'),
    unresolved: path.join(tmp, 'hosts-unresolved'),
    // No name server: nothing is asked of a network this machine may not have.
    resolv: path.join(tmp, 'resolv-none'),
  };
  fs.writeFileSync(files.unresolved, '127.0.0.1\tlocalhost\n::1\tlocalhost\n');
  fs.writeFileSync(files.resolves, `127.0.0.1\tlocalhost\n::1\tlocalhost\n127.0.0.1\t${registryHost}\n`);
  fs.writeFileSync(files.resolv, 'nameserver 127.0.0.1\n');
  const resolves = { hosts: files.resolves, resolv: files.resolv };
  const record = path.join(tmp, 'table-service.json');
  const seedCache = path.join(tmp, 'seed-cache');
  let registry = await Registry.start(tmp, { host: registryHost, name: 'table-registry' });
  const port = registry.port;
  const env = { ...baseEnv, npm_config_userconfig: registry.userconfig, VYN_STANDIN_RECORD: record };
  let hole;
  let proxy;
  try {
    const first = await unreachableRow(session, env, resolves,
      { name: 'registry up, not cached (first start)', cached: false, served: true, limit: 180000 }, seedCache, registry,
      record);
    check('registry up, not cached: the tarball was fetched', first.includes(tarballRequest), first.join(' | '));
    fs.cpSync(path.join(app, '.npm-cache'), seedCache, { recursive: true });
    const again = await unreachableRow(session, env, resolves,
      { name: 'registry up, cached', cached: true, served: true }, seedCache, registry, record);
    check('registry up, cached: the registry was asked for the latest', again.includes(documentRequest), again.join(' | '));

    await registry.stopped();
    for (const cached of [true, false]) {
      await unreachableRow(session, env, resolves, { name: `refused, ${cached ? 'cached' : 'not cached'}`, cached,
        served: cached }, seedCache, registry, record);
    }
    hole = await BlackHole.start(port);
    for (const cached of [true, false]) {
      await unreachableRow(session, env, resolves, { name: `black-holed, ${cached ? 'cached' : 'not cached'}`, cached,
        served: cached }, seedCache, registry, record);
    }
    await hole.stop();
    hole = undefined;
    // The registry serves again, under a name that no longer resolves.
    registry = await Registry.start(tmp, { host: registryHost, name: 'table-registry', port });
    const unresolved = { hosts: files.unresolved, resolv: files.resolv };
    for (const cached of [true, false]) {
      const asked = await unreachableRow(session, env, unresolved, { name: `host does not resolve, ${cached ? 'cached' : 'not cached'}`,
        cached, served: cached }, seedCache, registry, record);
      check(`host does not resolve, ${cached ? 'cached' : 'not cached'}: the registry heard nothing`, asked.length === 0,
        asked.join(' | '));
    }
    // npm's own configuration sends it through a proxy that fails: npm gets an answer (502),
    // not a network error, so its cache does not stand in; the launcher's offline start must.
    proxy = await FailingProxy.start();
    const proxied = path.join(tmp, 'proxied.npmrc');
    fs.writeFileSync(proxied, `${fs.readFileSync(registry.userconfig, 'utf8')}proxy=${proxy.url}\n`);
    for (const cached of [true, false]) {
      const name = `a proxy that fails, ${cached ? 'cached' : 'not cached'}`;
      const asked = await unreachableRow(session, { ...env, npm_config_userconfig: proxied }, resolves,
        { name, cached, served: cached }, seedCache, registry, record);
      check(`${name}: the registry heard nothing`, asked.length === 0, asked.join(' | '));
      if (cached) {
        const rec = fs.existsSync(record) ? JSON.parse(fs.readFileSync(record, 'utf8')) : undefined;
        check(`${name}: the service came from the launcher's start in npm's offline mode`,
          rec?.env.npm_config_offline === 'true', JSON.stringify(rec?.env.npm_config_offline));
      }
    }
  } finally {
    await proxy?.stop();
    await hole?.stop();
    registry.stop();
  }
}

await runTest('linux bundle', async () => {
  if (!check(`${path.basename(downloads.tarball)} exists (./dev package)`, fs.existsSync(downloads.tarball))) return;
  fs.mkdirSync(screenshots, { recursive: true });
  checkLayout();
  const entry = addDesktopEntry();
  if (!entry) return;
  const searchPath = bareSearchPath();
  const port = await freePort();
  fs.writeFileSync(path.join(app, 'vyn-web.json'), JSON.stringify({ port }));
  const registry = await Registry.start(tmp);
  const session = await XSession.start();
  const record = path.join(tmp, 'service.json');
  try {
    const env = environment(session, searchPath, registry, record);
    const first = await launch('first run', session, () => fromDesktopEntry(entry, env), registry, record);
    check('first run: the registry was asked for the package document', first.requests.includes(documentRequest));
    check('first run: the registry was asked for the tarball', first.requests.includes(tarballRequest));
    check('first run: the package landed in the bundle\'s .npm-cache',
      fs.existsSync(path.join(app, '.npm-cache/_service/node_modules/@talvane-ai/vyn/package.json')));
    const rec = first.rec;
    check('first run: the service ran on the bundle\'s own node', rec?.execPath === path.join(app, 'node/bin/node'), rec?.execPath);
    check('first run: the service was started as "vyn web --port <port>"',
      JSON.stringify(rec?.argv) === JSON.stringify(['web', '--port', String(port)]), JSON.stringify(rec?.argv));
    check('first run: the service runs in the bundle\'s workspace', rec?.cwd === path.join(app, 'workspace'), rec?.cwd);
    check('first run: the child\'s PATH is the bundle\'s node/bin and the package\'s bins, then the launcher\'s own',
      rec?.env.PATH === `${path.join(app, 'node/bin')}:${path.join(app, '.npm-cache/_service/node_modules/.bin')}:${searchPath}`,
      rec?.env.PATH);

    const second = await launch('second run', session, () => directly(env), registry, record);
    check('second run: the service started without fetching the tarball again',
      second.rec !== undefined && !second.requests.some((r) => r.includes('.tgz')), second.requests.join(' | '));
    check('second run: the service ran on the bundle\'s own node', second.rec?.execPath === path.join(app, 'node/bin/node'));

    // What a project in the workspace, or anyone who can make a folder above the launcher
    // folder (/tmp), may put where npm looks: a package of the service's name, a node or a
    // bin of that name in node_modules/.bin, a .npmrc whose prefix names another npx. None
    // of it runs; the registry's package runs on the bundle's node, in the workspace.
    const workspace = path.join(app, 'workspace');
    const plants = [
      ['a package of that name in the workspace', () => plantRecorder(workspace)],
      ['a package of that name above the launcher folder', () => plantRecorder(folder)],
      ['node in node_modules/.bin of the workspace', () => plantBin(workspace, 'node')],
      ['node in node_modules/.bin of the launcher folder', () => plantBin(app, 'node')],
      ['node in node_modules/.bin of the folder above it', () => plantBin(folder, 'node')],
      ['@talvane-ai/vyn in node_modules/.bin above the launcher folder', () => plantBin(folder, '@talvane-ai/vyn')],
      ['a project .npmrc in the workspace whose prefix holds an npx', () => plantPrefix(workspace)],
    ];
    for (const [what, plantIt] of plants) {
      const plant = plantIt();
      try {
        const planted = await launch(`planted: ${what}`, session, () => directly(env), registry, record);
        check(`planted: ${what}: it never ran`, !fs.existsSync(plant.mark),
          fs.existsSync(plant.mark) ? fs.readFileSync(plant.mark, 'utf8') : '');
        check(`planted: ${what}: the registry's package ran on the bundle's node, in the workspace`,
          planted.rec?.execPath === path.join(app, 'node/bin/node') && planted.rec?.cwd === workspace,
          JSON.stringify({ execPath: planted.rec?.execPath, cwd: planted.rec?.cwd }));
      } finally {
        plant.remove();
      }
    }
    registry.stop();
    await unreachableTable(session, env);
  } finally {
    await session.stop();
    registry.stop();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
});
