// The .deb as a Debian user gets it, in a clean Debian (a fresh copy of the minimal image of
// the suite, tests/support/debian-image) under build/: apt-get installs it
// with what it depends on from Debian's archive; then a plain user with no node on PATH
// starts `vyn-web` in a real window (the test's Xvfb, its socket shared with the chroot).
// The installed program fetches the stand-in package through its own npx from the tests'
// registry, hands over, keeps that user's data under their home (settings from
// ~/.config/vyn-web, the rest in ~/.local/share/vyn-web and ~/.cache/vyn-web) and nothing in
// /usr/lib/vyn-web, and leaves no process at close. apt-get remove leaves the user's data.
//
//   node install.test.mjs <work folder> <suite>    (run by tests/deb/run, in a mount namespace)
// The Debian mirror is the one this machine's apt uses, read from /etc/apt/sources.list*;
// a suite other than the machine's own takes the same mirror under its own name.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { freePort } from '../e2e/lib/launcher.mjs';
import { look, showsStandIn, waitForView } from '../e2e/lib/page-look.mjs';
import { waitFor, XSession } from '../support/xsession.mjs';
import { root, version } from '../package/lib/dist.mjs';
import { distDir } from '../package/lib/dist.mjs';
import { alive, processes } from '../package/lib/procs.mjs';
import { documentRequest, Registry, tarballRequest } from '../package/lib/registry.mjs';
import { check as report, note, runTest } from '../package/lib/report.mjs';
import { debianSources, imageTar, run, sourcesList } from '../support/debian.mjs';

const work = path.resolve(process.argv[2] ?? path.join(root, 'build/deb-test'));
const suite = process.argv[3] ?? 'bookworm';
const release = { bookworm: 'Debian 12', trixie: 'Debian 13' }[suite] ?? suite;
const chroot = path.join(work, suite);
// Downloaded packages stay for the next run; apt still resolves every dependency.
const aptCache = path.join(work, `apt-archives-${suite}`);
const deb = path.join(distDir, `vyn-web_${version}_amd64.deb`);
const title = 'Talvane Harness \u2014 vyn web';
const user = 'tester';
const home = `/home/${user}`;
const screenshots = path.resolve(root, process.env.VYN_SCREENSHOT_DIR || 'build/screenshots');
const minute = 60000;
// Every check names the release it ran on.
const check = (name, ...rest) => report(`${release}: ${name}`, ...rest);

const systemEnv = ['PATH=/usr/sbin:/usr/bin:/sbin:/bin', 'LANG=C.UTF-8', 'DEBIAN_FRONTEND=noninteractive', 'HOME=/root'];
const inRoot = (args, timeout = 20 * minute) => run('chroot', [chroot, '/usr/bin/env', '-i', ...systemEnv, ...args], { timeout });
const asUser = (args) => run('chroot', [`--userspec=${user}:${user}`, chroot, '/usr/bin/env', '-i', `HOME=${home}`,
  'PATH=/usr/local/bin:/usr/bin:/bin', ...args]);
const inside = (p) => path.join(chroot, p);

// A fresh copy of the minimal image of the suite, made once (tests/support/debian-image).
function freshRoot() {
  const began = Date.now();
  const made = run(path.join(root, 'tests/support/debian-image'), [suite], { timeout: 40 * minute });
  for (const line of made.out.split('\n')) if (line.startsWith('== ')) note(line.slice(3));
  if (!check(`a minimal ${suite} image is there (tests/support/debian-image)`, made.code === 0, made.out.slice(-2000))) return false;
  note(`the ${suite} image was ready after ${Math.round((Date.now() - began) / 1000)} s`);
  fs.mkdirSync(chroot);
  const unpacked = run('tar', ['-C', chroot, '--numeric-owner', '-xpf', imageTar(suite)]);
  return check(`the ${suite} image unpacks`, unpacked.code === 0, unpacked.out);
}

function mountAll(display) {
  fs.mkdirSync(aptCache, { recursive: true });
  fs.mkdirSync(inside('tmp/.X11-unix'), { recursive: true });
  const mounts = [
    ['-t', 'proc', 'proc', inside('proc')],
    ['--rbind', '/sys', inside('sys')],
    ['--rbind', '/dev', inside('dev')],
    ['--bind', '/tmp/.X11-unix', inside('tmp/.X11-unix')],
    ['--bind', aptCache, inside('var/cache/apt/archives')],
  ];
  for (const m of mounts) {
    const done = run('mount', m);
    if (done.code !== 0) throw new Error(`mount ${m.join(' ')}: ${done.out}`);
  }
  fs.copyFileSync('/etc/resolv.conf', inside('etc/resolv.conf'));
  note(`chroot ${chroot}, display ${display}`);
}

function install(sources) {
  fs.writeFileSync(inside('etc/apt/sources.list'), sourcesList(sources));
  const update = inRoot(['apt-get', 'update']);
  if (!check('apt-get update in the chroot', update.code === 0, update.out.slice(-2000))) return false;
  const before = inRoot(['dpkg-query', '-W', '-f', '${Package}\n']).out.split('\n').filter(Boolean);
  fs.copyFileSync(deb, inside(`tmp/${path.basename(deb)}`));
  const began = Date.now();
  const got = inRoot(['apt-get', 'install', '-y', '--no-install-recommends', `./tmp/${path.basename(deb)}`]);
  note(`apt-get install took ${Math.round((Date.now() - began) / 1000)} s`);
  if (!check('apt-get install ./vyn-web_*.deb succeeds', got.code === 0, got.out.slice(-3000))) return false;
  const after = inRoot(['dpkg-query', '-W', '-f', '${Package} ${Status}\n']).out.split('\n').filter((l) => l.endsWith('installed'))
    .map((l) => l.split(' ')[0]);
  const added = after.filter((p) => !before.includes(p));
  note(`apt-get brought ${added.length} packages with vyn-web`);
  for (const lib of [/^libgtk-3-0(t64)?$/, /^libwebkit2gtk-4\.1-0$/]) {
    check(`apt-get brought ${lib.source}`, added.some((p) => lib.test(p)), added.join(' '));
  }
  return true;
}

function checkFiles() {
  const listed = inRoot(['dpkg', '-L', 'vyn-web']).out.split('\n');
  for (const f of ['/usr/bin/vyn-web', '/usr/lib/vyn-web/vyn-web', '/usr/lib/vyn-web/node/bin/node',
    '/usr/lib/vyn-web/installed-by-package', '/usr/share/applications/vyn-web.desktop',
    '/usr/share/icons/hicolor/256x256/apps/vyn-web.png', '/usr/share/doc/vyn-web/copyright']) {
    check(`the package installs ${f}`, listed.includes(f) && fs.existsSync(inside(f)));
  }
  const recommends = run('dpkg-deb', ['-f', deb, 'Recommends']);
  check('the package recommends a CJK font for the Chinese loading page',
    /(^|[ ,|])fonts-noto-cjk([ ,|(]|$)/.test(recommends.out.trim()), recommends.out);
  const valid = run('desktop-file-validate', [inside('usr/share/applications/vyn-web.desktop')]);
  check('the installed desktop entry is valid', valid.code === 0 && valid.out.trim() === '', valid.out);
  const entry = fs.readFileSync(inside('usr/share/applications/vyn-web.desktop'), 'utf8');
  check('the desktop entry runs the command on PATH', /^Exec=vyn-web$/m.test(entry));
  check('the desktop entry asks for startup notification', /^StartupNotify=true$/m.test(entry));
  const useradd = inRoot(['useradd', '--create-home', '--shell', '/bin/sh', user]);
  check(`a plain user ${user} is made`, useradd.code === 0, useradd.out);
  const which = asUser(['/bin/sh', '-c', 'command -v vyn-web; command -v node; command -v npx; true']);
  check('the user finds vyn-web on PATH, and no node or npx', which.out.trim() === '/usr/bin/vyn-web', which.out);
}

// Every file under a folder, as "<type> <path>" lines.
function tree(dir) {
  return run('find', [dir, '-printf', '%y %P\n']).out.split('\n').filter(Boolean).sort();
}

function treeLeft() {
  return processes().filter((p) => p.exe.startsWith(`${chroot}/`) && !p.cmdline.startsWith('/usr/bin/env -i'));
}

async function userRun(session, registry, port) {
  const uid = Number(run('stat', ['-c', '%u', inside(home)]).out.trim());
  const recordDir = inside('tmp/vyn-record');
  fs.mkdirSync(recordDir, { mode: 0o777 });
  fs.chmodSync(recordDir, 0o777);
  const record = path.join(recordDir, 'service.json');
  // The user's own npm settings send the stand-in's scope to the tests' registry; the
  // settings file chooses the port, so the port proves which settings file was read.
  fs.writeFileSync(inside(`${home}/.npmrc`), `@talvane-ai:registry=${registry.url}\n`);
  fs.mkdirSync(inside(`${home}/.config/vyn-web`), { recursive: true });
  fs.writeFileSync(inside(`${home}/.config/vyn-web/vyn-web.json`), JSON.stringify({ port }));
  run('chown', ['-R', `${uid}:${uid}`, inside(`${home}`)]);
  const installedBefore = tree(inside('usr/lib/vyn-web'));

  const env = [`HOME=${home}`, `USER=${user}`, `LOGNAME=${user}`, 'PATH=/usr/local/bin:/usr/bin:/bin',
    `DISPLAY=${session.display}`, 'LANG=C.UTF-8', `VYN_STANDIN_RECORD=/tmp/vyn-record/service.json`];
  const started = Date.now();
  const child = spawn('chroot', [`--userspec=${user}:${user}`, chroot, '/usr/bin/env', '-i', ...env, 'vyn-web'],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  try {
    const id = await waitFor('the launcher window', minute, async () => {
      if (child.exitCode !== null) throw new Error(`vyn-web ended early (${child.exitCode}): ${stderr}`);
      return (await session.windowsTitled(title))[0];
    }).catch((e) => { check('the installed vyn-web opens its window', false, e.message); });
    if (!id) return;
    check('the installed vyn-web opens its window', true);
    const shot = path.join(screenshots, `deb-installed-${suite}.png`);
    const asked = await waitFor('the service page to be asked for', 3 * minute, () => {
      if (!fs.existsSync(`${record}.requests`)) return undefined;
      return fs.readFileSync(`${record}.requests`, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l))
        .find((r) => r.url === '/' && r.userAgent.includes('AppleWebKit'));
    }, 200).catch((e) => e);
    check('the window asks the service for its page', !(asked instanceof Error), `${asked.message}; ${stderr}`);
    if (!(asked instanceof Error)) note(`service page asked for ${asked.at - started} ms after the start`);
    const view = await waitForView(session, id, shot, 'the service page', showsStandIn, 30000).catch((e) => e);
    check('the window shows the service\'s page', !(view instanceof Error), view.message);
    const requests = registry.since();
    check('the registry was asked for the package document and its tarball',
      requests.includes(documentRequest) && requests.includes(tarballRequest), requests.join(' | '));

    const rec = fs.existsSync(record) ? JSON.parse(fs.readFileSync(record, 'utf8')) : undefined;
    check('the service ran on the package\'s own node', rec?.execPath === '/usr/lib/vyn-web/node/bin/node', rec?.execPath);
    check('the service got the port of ~/.config/vyn-web/vyn-web.json',
      JSON.stringify(rec?.argv) === JSON.stringify(['web', '--port', String(port)]), JSON.stringify(rec?.argv));
    check('the service runs in ~/.local/share/vyn-web/workspace', rec?.cwd === `${home}/.local/share/vyn-web/workspace`, rec?.cwd);
    check('the service\'s home and npm cache are the user\'s',
      rec?.env.VYN_HOME === `${home}/.local/share/vyn-web/vyn-home` &&
      rec?.env.npm_config_cache === `${home}/.cache/vyn-web/npm-cache`,
      JSON.stringify({ VYN_HOME: rec?.env.VYN_HOME, cache: rec?.env.npm_config_cache }));
    check('the package landed in the user\'s npm cache',
      fs.existsSync(inside(`${home}/.cache/vyn-web/npm-cache/_service/node_modules/@talvane-ai/vyn/package.json`)));
    const owners = run('find', [inside(home), '!', '-uid', String(uid), '-printf', '%P\n']).out.trim();
    check('everything under the user\'s home belongs to the user', owners === '', owners);
    check('the web profile is in ~/.local/share', fs.existsSync(inside(`${home}/.local/share/local.vynweb.wrapper`)));
    const running = treeLeft();
    check(`the tree is seen while it runs (${running.length} processes)`, running.length >= 3,
      running.map((p) => p.cmdline).join('; '));

    await session.close(id);
    const exit = await Promise.race([exited, new Promise((r) => setTimeout(r, 30000).unref())]);
    check('closing the window ends vyn-web with status 0', exit?.code === 0, JSON.stringify(exit ?? 'still running'));
    const left = await waitFor('the tree to end', 15000, () => treeLeft().length === 0 || undefined).then(() => [], () => treeLeft());
    check('no process of the tree is left', left.length === 0, left.map((p) => `${p.pid} ${p.cmdline}`).join('; '));
    if (rec) check('the service and its child are gone', !alive(rec.pid) && !alive(rec.childPid));
    const installedAfter = tree(inside('usr/lib/vyn-web'));
    const added = installedAfter.filter((l) => !installedBefore.includes(l));
    check('nothing was written into /usr/lib/vyn-web', added.length === 0, added.slice(0, 10).join(', '));
  } finally {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    for (const p of treeLeft()) try { process.kill(p.pid, 'SIGKILL'); } catch { /* gone meanwhile */ }
  }
}

function remove() {
  const removed = inRoot(['apt-get', 'remove', '-y', 'vyn-web']);
  check('apt-get remove vyn-web succeeds', removed.code === 0, removed.out.slice(-2000));
  check('the program is gone', !fs.existsSync(inside('usr/lib/vyn-web')) && !fs.existsSync(inside('usr/bin/vyn-web')));
  for (const kept of ['.config/vyn-web/vyn-web.json', '.local/share/vyn-web/workspace', '.cache/vyn-web/npm-cache/_service']) {
    check(`the user's ${kept} stays after the removal`, fs.existsSync(inside(`${home}/${kept}`)));
  }
}

await runTest(`deb install on ${release}`, async () => {
  if (!check(`${path.basename(deb)} exists (./dev package)`, fs.existsSync(deb))) return;
  fs.mkdirSync(screenshots, { recursive: true });
  // A leftover of a broken run is removed, but never while anything is mounted under it
  // (a bound /dev would lose the machine's device files).
  const mounted = fs.readFileSync('/proc/mounts', 'utf8').split('\n').filter((l) => l.split(' ')[1]?.startsWith(`${chroot}/`));
  if (!check('nothing is mounted under the old chroot', mounted.length === 0, mounted.join('; '))) return;
  fs.rmSync(chroot, { recursive: true, force: true });
  if (!freshRoot()) return;
  const sources = debianSources(suite);
  const session = await XSession.start();
  let registry;
  try {
    mountAll(session.display);
    if (!install(sources)) return;
    checkFiles();
    registry = await Registry.start(work);
    await userRun(session, registry, await freePort());
    remove();
  } finally {
    registry?.stop();
    await session.stop();
  }
});
