// A launcher folder of its own for each run: the built vyn-web copied in, the stand-in
// service installed by the tests' private Node.js (node/), optionally a settings file; and the launcher started in it with
// a private profile and the stand-in's record file.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { sleep, waitFor } from '../../support/xsession.mjs';
import { escapingTreeProgram, markedProcesses, treeEntries, treeEnv } from './tree.mjs';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const buildDir = path.resolve(root, process.env.VYN_BUILD_DIR || 'build/linux');
export const standIn = path.join(root, 'tests/fixtures/service/npx');

// The tests' private Node.js in a launcher folder, whose npm installs `service` as the
// package's program (tests/fixtures/service/install-private-node).
export function installPrivateNode(appDir, service = standIn) {
  execFileSync(path.join(root, 'tests/fixtures/service/install-private-node'), [appDir, service],
    { env: { ...process.env, VYN_BUILD_DIR: buildDir }, stdio: ['ignore', 'ignore', 'inherit'] });
}
// The launcher with the tests' fatal-stop hook: a line on its standard input stops it fatally.
const fatalHookProgram = path.join(buildDir, 'tests/tools/vyn-web-fatal-hook');
// The shell given two exit requests in one turn of its loop (tests/e2e/repeat-exit).
export const repeatExitProgram = path.join(buildDir, 'tests/tools/vyn-repeat-exit');
export const title = 'Talvane Harness \u2014 vyn web';

// A port nothing listens on right now (the kernel's pick, released at once).
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export function portIsOpen(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.once('connect', () => { socket.destroy(); resolve(true); });
    socket.once('error', () => resolve(false));
  });
}

// True while the process exists and has not ended; a zombie has ended.
export function alive(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch {
    return false;
  }
}

// A process's parent, name (what pkill matches), command line (what pkill -f matches) and
// program; undefined once it is gone.
export function processInfo(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return {
      pid,
      ppid: Number(fields[1]),
      session: Number(fields[3]),
      name: fs.readFileSync(`/proc/${pid}/comm`, 'utf8').replace(/\n$/, ''),
      args: fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').replace(/\0/g, ' ').trim(),
      exe: fs.readlinkSync(`/proc/${pid}/exe`),
    };
  } catch {
    return undefined;
  }
}

// `pid` and every process below it, as /proc shows them now.
export function processAndDescendants(pid) {
  const all = fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n)).map((n) => processInfo(Number(n)))
    .filter((p) => p !== undefined);
  const found = [];
  const next = [pid];
  while (next.length > 0) {
    const at = next.shift();
    const info = all.find((p) => p.pid === at);
    if (info) found.push(info);
    for (const p of all) if (p.ppid === at && !found.some((f) => f.pid === p.pid)) next.push(p.pid);
  }
  return found;
}

// The stand-in's record: its arguments, folder and environment, and the ids of its tree
// (itself, its child, its grandchild); undefined until it has written one.
export function readStandInRecord(file) {
  if (!fs.existsSync(file)) return undefined;
  const pairs = (text, separator) => text.split(separator).filter(Boolean)
    .map((entry) => [entry.slice(0, entry.indexOf('=')), entry.slice(entry.indexOf('=') + 1)]);
  const fields = pairs(fs.readFileSync(file, 'utf8'), '\n');
  const get = (key) => fields.find(([k]) => k === key)?.[1];
  return {
    argv: fields.filter(([k]) => k === 'arg').map(([, v]) => v),
    cwd: get('cwd'),
    env: Object.fromEntries(pairs(fs.readFileSync(`${file}.env`, 'utf8'), '\0')),
    pid: Number(get('pid')),
    tree: ['pid', 'g', 'gg'].map((key) => Number(get(key))),
  };
}

export function readJsonLines(file) {
  if (!fs.existsSync(file)) return [];
  return fs.readFileSync(file, 'utf8').split('\n').filter(Boolean).map((l) => JSON.parse(l));
}

// Starts vyn-web once more from the run's folder, as a double-click would, with a record
// file and a data folder of its own (`name` below the run's folder): anything it started
// or wrote would show there.
export function startAgain(session, run, name, env = {}) {
  const own = path.join(run.dir, name);
  const startedAt = Date.now();
  const child = spawn(path.join(run.appDir, 'vyn-web'), [], {
    cwd: run.dir,
    stdio: ['ignore', 'ignore', 'pipe'],
    env: session.env({
      XDG_DATA_HOME: path.join(own, 'data'),
      VYN_STANDIN_RECORD: path.join(own, 'stand-in.record'),
      VYN_STANDIN_DELAY_MS: '0',
      ...run.extraEnv,
      ...env,
    }),
  });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, ms: Date.now() - startedAt })));
  return {
    child, own, exited,
    stderr: () => stderr,
    wait: (ms) => Promise.race([exited, sleep(ms).then(() => undefined)]),
    kill: () => { if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL'); },
    startedNothing: () => !fs.existsSync(path.join(own, 'stand-in.record')),
    wroteNothing: () => !fs.existsSync(own),
  };
}

export class LauncherRun {
  // settings: text of vyn-web.json, or undefined for none; makeSettings: a function that
  // makes something else at its path instead. workspaceFile: put a plain file where the
  // service's working folder would go. delayMs: the stand-in's wait before it listens.
  // gated: the stand-in also waits for openPort(), so that a check of what comes before the
  // service does not race a busy machine. escapingTree: start the stand-in through the
  // escaping tree (see tree.mjs). fatalHook: run the tests' build of the launcher, which
  // stopFatally() stops fatally. program: another test build to run instead. The launcher is
  // copied in as vyn-web beside the guardian it starts the service through.
  constructor({ settings, makeSettings, workspaceFile = false, delayMs = 2000, gated = false, env = {},
                escapingTree = false, fatalHook = false, program, ignoredSignal } = {}) {
    // As nohup or a shell's background job starts it: with this signal ignored.
    this.ignoredSignal = ignoredSignal;
    this.fatalHook = fatalHook;
    program ??= fatalHook ? fatalHookProgram : path.join(buildDir, 'vyn-web');
    this.extraEnv = env;
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vyn-e2e-'));
    this.appDir = path.join(this.dir, 'launcher');
    this.dataHome = path.join(this.dir, 'data');
    this.record = path.join(this.dir, 'stand-in.record');
    this.delayMs = delayMs;
    this.gate = gated ? path.join(this.dir, 'open-the-port') : '';
    fs.mkdirSync(this.appDir, { recursive: true });
    fs.copyFileSync(program, path.join(this.appDir, 'vyn-web'));
    fs.chmodSync(path.join(this.appDir, 'vyn-web'), 0o755);
    fs.copyFileSync(path.join(buildDir, 'vyn-web-guardian'), path.join(this.appDir, 'vyn-web-guardian'));
    fs.chmodSync(path.join(this.appDir, 'vyn-web-guardian'), 0o755);
    installPrivateNode(this.appDir, escapingTree ? escapingTreeProgram : standIn);
    if (escapingTree) this.tree = treeEnv(this.dir, standIn);
    if (settings !== undefined) fs.writeFileSync(path.join(this.appDir, 'vyn-web.json'), settings);
    if (makeSettings) makeSettings(path.join(this.appDir, 'vyn-web.json'));
    if (workspaceFile) fs.writeFileSync(path.join(this.appDir, 'workspace'), 'not a folder\n');
  }

  start(session) {
    this.startedAt = Date.now();
    this.stderr = '';
    const program = path.join(this.appDir, 'vyn-web');
    // The shell ignores the signal and then becomes the launcher, which inherits that.
    const [file, args] = this.ignoredSignal
      ? ['/bin/sh', ['-c', `trap '' ${this.ignoredSignal.replace(/^SIG/, '')}; exec "$0"`, program]]
      : [program, []];
    this.child = spawn(file, args, {
      cwd: this.dir,
      stdio: [this.fatalHook ? 'pipe' : 'ignore', 'ignore', 'pipe'],
      env: session.env({
        XDG_DATA_HOME: this.dataHome,
        VYN_STANDIN_RECORD: this.record,
        VYN_STANDIN_DELAY_MS: String(this.delayMs),
        ...(this.gate ? { VYN_STANDIN_GATE: this.gate } : {}),
        ...this.tree,
        ...this.extraEnv,
      }),
    });
    this.child.stderr.on('data', (d) => { this.stderr += d; });
    this.exited = new Promise((resolve) => this.child.on('exit', (code, signal) => resolve({ code, signal })));
    return this;
  }

  // With fatalHook: the launcher stops fatally, as at an impossible state.
  stopFatally() {
    this.child.stdin.write('stop\n');
  }

  // Lets a gated stand-in listen (after its delay).
  openPort() {
    if (this.gate) fs.writeFileSync(this.gate, '');
    this.portOpenedAt = Date.now();
  }

  // The stand-in's record, once it has written one.
  standIn() {
    return readStandInRecord(this.record);
  }

  requests() {
    return readJsonLines(`${this.record}.requests`);
  }

  // With escapingTree: what its processes recorded, and which of them (any process that
  // carries its marker) still run.
  treeEntries() {
    return this.tree ? treeEntries(this.tree) : [];
  }

  roleOf(pid) {
    return this.treeEntries().find((e) => e.pid === pid)?.role ?? `unrecorded ${pid}`;
  }

  treeRunning() {
    return this.tree ? markedProcesses(this.tree, this.child?.pid) : [];
  }

  // The guardian's two processes, found by their place in this run's tree: the launcher's
  // child that runs the guardian's program, and its child that runs the same program.
  guardians() {
    const program = path.join(this.appDir, 'vyn-web-guardian');
    const tree = processAndDescendants(this.child.pid);
    const outer = tree.find((p) => p.ppid === this.child.pid && p.exe === program);
    const keeper = outer && tree.find((p) => p.ppid === outer.pid && p.exe === program);
    return { outer, keeper };
  }

  // The id of the launcher's window, once it is mapped.
  async window(session, ms = 20000) {
    return waitFor('the launcher window', ms, async () => {
      if (this.child.exitCode !== null || this.child.signalCode !== null) {
        throw new Error(`the launcher ended early (${this.child.exitCode ?? this.child.signalCode}): ${this.stderr}`);
      }
      const ids = await session.windowsTitled(title);
      return ids.length > 0 ? ids[0] : undefined;
    }, 100);
  }

  async waitExit(ms = 15000) {
    return Promise.race([this.exited, sleep(ms).then(() => undefined)]);
  }

  // Every process of this run: the launcher, the web engine's helpers and the service's
  // tree all carry the run's own XDG_DATA_HOME in their environment.
  runProcesses() {
    const entry = `\0XDG_DATA_HOME=${this.dataHome}\0`;
    const found = [];
    for (const name of fs.readdirSync('/proc')) {
      if (!/^\d+$/.test(name)) continue;
      try {
        if (`\0${fs.readFileSync(`/proc/${name}/environ`, 'latin1')}`.includes(entry) && alive(Number(name))) {
          found.push(Number(name));
        }
      } catch {
        // ended meanwhile, or not ours to read
      }
    }
    return found;
  }

  // Whatever is still running is ended here, so that a failed run leaks nothing; the
  // folder goes only once nothing of the run can still write into it (the web engine's
  // helpers outlive a launcher that ends at a signal for a moment).
  async cleanUp() {
    if (this.child && this.child.exitCode === null && this.child.signalCode === null) {
      this.child.kill('SIGKILL');
      await this.waitExit(5000);
    }
    const record = this.standIn();
    for (const pid of [...(record ? record.tree : []), ...this.treeRunning()]) {
      if (alive(pid)) try { process.kill(pid, 'SIGKILL'); } catch { /* gone meanwhile */ }
    }
    const ended = await waitFor('the run\'s processes to end', 10000, () => this.runProcesses().length === 0)
      .catch(() => false);
    if (!ended) {
      for (const pid of this.runProcesses()) try { process.kill(pid, 'SIGKILL'); } catch { /* gone meanwhile */ }
      await waitFor('the run\'s processes to end after SIGKILL', 10000, () => this.runProcesses().length === 0)
        .catch(() => {});
    }
    fs.rmSync(this.dir, { recursive: true, force: true, maxRetries: 5 });
  }
}
