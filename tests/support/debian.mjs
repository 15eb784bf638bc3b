// Clean Debian systems for the tests, made with debootstrap from this machine's own Debian
// mirror and kept under build/debian/: a minimal root of each suite as a tarball (a test
// that installs into it unpacks a fresh copy), and roots that carry extra packages as
// folders that are used in place (nothing writes into them while they are used).
//
//   node debian.mjs NAME...     (through tests/support/debian-image: one maker at a time,
//                                in a mount namespace of its own)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const imageDir = path.join(root, 'build/debian');

// The systems the tests run in. `suite`: a minimal root as NAME.tar; `from` + `packages`:
// that image with the packages installed, as the folder NAME/.
export const images = {
  bookworm: { suite: 'bookworm' },
  trixie: { suite: 'trixie' },
  // Debian 13's Wine (10.0): the Windows programs' tests run in it (tests/support/wine10).
  'trixie-wine': { from: 'trixie', packages: ['wine64', 'wine'] },
};

export const imageTar = (name) => path.join(imageDir, `${name}.tar`);
export const imageFolder = (name) => path.join(imageDir, name);
const complete = (folder) => path.join(folder, '.vyn-complete');
export const suiteOf = (name) => images[name].suite ?? images[images[name].from].suite;

export function run(file, args, options = {}) {
  try {
    return { code: 0, out: execFileSync(file, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'],
      maxBuffer: 256 << 20, ...options }) };
  } catch (e) {
    return { code: e.status ?? -1, out: `${e.stdout ?? ''}${e.stderr ?? ''}${e.message}` };
  }
}

// This machine's Debian entries of the main component (one-line and deb822 apt sources),
// as entries of `suite`: the machine runs Debian 12, and the other releases are served by
// the same mirrors under their own names (bookworm-updates -> trixie-updates, ...).
export function debianSources(suite) {
  const dir = '/etc/apt/sources.list.d';
  const files = ['/etc/apt/sources.list', ...(fs.existsSync(dir) ? fs.readdirSync(dir).map((f) => `${dir}/${f}`) : [])];
  const entries = [];
  for (const file of files) {
    let text;
    try { text = fs.readFileSync(file, 'utf8'); } catch { continue; }
    if (file.endsWith('.sources')) {
      for (const stanza of text.split(/\n\s*\n/)) {
        const field = (name) => stanza.match(new RegExp(`^${name}:\\s*(.*)$`, 'mi'))?.[1].trim().split(/\s+/) ?? [];
        if (!field('Types').includes('deb') || field('Enabled')[0] === 'no') continue;
        for (const uri of field('URIs')) entries.push({ uri, suites: field('Suites'), components: field('Components') });
      }
    } else if (file.endsWith('.list')) {
      for (const line of text.split('\n')) {
        const m = line.replace(/\[[^\]]*\]/, '').trim().match(/^deb\s+(\S+)\s+(\S+)\s+(.*)$/);
        if (m) entries.push({ uri: m[1], suites: [m[2]], components: m[3].split(/\s+/) });
      }
    }
  }
  return entries.filter((e) => e.components.includes('main'))
    .flatMap((e) => e.suites.map((s) => s.match(/^bookworm(-updates|-security)?$/)).filter(Boolean)
      .map((m) => ({ uri: e.uri, suite: `${suite}${m[1] ?? ''}` })));
}

export const sourcesList = (sources) => sources.map((s) => `deb ${s.uri} ${s.suite} main\n`).join('');

// Mount points under `dir`, deepest first: nothing may be removed or packed while one is there.
export function mountsUnder(dir) {
  return fs.readFileSync('/proc/self/mounts', 'utf8').split('\n').map((l) => l.split(' ')[1])
    .filter((m) => m && (m === dir || m.startsWith(`${dir}/`))).sort().reverse();
}

// Removes a folder once nothing is mounted under it (a bound /dev would take the machine's
// device files with it).
function removeUnmounted(dir) {
  for (const m of mountsUnder(dir)) run('umount', ['-l', m]);
  if (mountsUnder(dir).length > 0) throw new Error(`${dir} still has mounts: not removed`);
  fs.rmSync(dir, { recursive: true, force: true });
}

function minimal(name, log) {
  const { suite } = images[name];
  const main = debianSources(suite).find((s) => s.suite === suite);
  if (!main) throw new Error(`no Debian mirror of the main component among this machine's apt sources`);
  const staging = path.join(imageDir, `${name}.bootstrap`);
  removeUnmounted(staging);
  const began = Date.now();
  const made = run('debootstrap', ['--variant=minbase', suite, staging, main.uri], { timeout: 30 * 60000 });
  if (made.code !== 0) throw new Error(`debootstrap ${suite}: ${made.out.slice(-2000)}`);
  log(`debootstrap ${suite} took ${Math.round((Date.now() - began) / 1000)} s`);
  const packed = run('tar', ['-C', staging, '--numeric-owner', '-cf', `${imageTar(name)}.part`, '.']);
  if (packed.code !== 0) throw new Error(`packing ${name}: ${packed.out}`);
  fs.renameSync(`${imageTar(name)}.part`, imageTar(name));
  removeUnmounted(staging);
}

function withPackages(name, log) {
  const { from, packages } = images[name];
  make(from, log);
  const folder = imageFolder(name);
  const part = `${folder}.part`;
  removeUnmounted(part);
  fs.mkdirSync(part);
  const unpacked = run('tar', ['-C', part, '--numeric-owner', '-xpf', imageTar(from)]);
  if (unpacked.code !== 0) throw new Error(`unpacking ${from}: ${unpacked.out}`);
  // Maintainer scripts want /proc; the image's own /dev (debootstrap made its nodes) is enough.
  const proc = run('mount', ['-t', 'proc', 'proc', path.join(part, 'proc')]);
  if (proc.code !== 0) throw new Error(`mounting /proc: ${proc.out}`);
  try {
    fs.copyFileSync('/etc/resolv.conf', path.join(part, 'etc/resolv.conf'));
    fs.writeFileSync(path.join(part, 'etc/apt/sources.list'), sourcesList(debianSources(suiteOf(name))));
    const apt = (args) => run('chroot', [part, '/usr/bin/env', '-i', 'PATH=/usr/sbin:/usr/bin:/sbin:/bin',
      'LANG=C.UTF-8', 'DEBIAN_FRONTEND=noninteractive', 'HOME=/root', ...args], { timeout: 30 * 60000 });
    const began = Date.now();
    for (const args of [['apt-get', 'update', '-qq'],
      ['apt-get', 'install', '-y', '-qq', '--no-install-recommends', ...packages], ['apt-get', 'clean']]) {
      const done = apt(args);
      if (done.code !== 0) throw new Error(`${args.join(' ')} in ${name}: ${done.out.slice(-2000)}`);
    }
    log(`installing ${packages.join(' ')} into ${from} took ${Math.round((Date.now() - began) / 1000)} s`);
  } finally {
    run('umount', [path.join(part, 'proc')]);
  }
  fs.writeFileSync(complete(part), `${packages.join(' ')}\n`);
  removeUnmounted(folder);
  fs.renameSync(part, folder);
}

// Makes the image unless it is there.
export function make(name, log = () => {}) {
  if (!images[name]) throw new Error(`no Debian image named ${name}`);
  fs.mkdirSync(imageDir, { recursive: true });
  if (images[name].suite) {
    if (!fs.existsSync(imageTar(name))) minimal(name, log);
  } else if (!fs.existsSync(complete(imageFolder(name)))) {
    withPackages(name, log);
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  try {
    for (const name of process.argv.slice(2)) make(name, (text) => console.log(`== ${text}`));
  } catch (e) {
    console.error(String(e.message ?? e));
    process.exitCode = 1;
  }
}
