// A private Wayland display: Weston's headless compositor on a socket of its own, in a
// runtime folder of its own, and no X server at all. Programs started with env() find only
// it (GDK_BACKEND=wayland, no DISPLAY), so GTK runs on Wayland or not at all.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { sleep, waitFor } from './xsession.mjs';

export class WestonSession {
  static async start() {
    const runtime = fs.mkdtempSync(path.join(os.tmpdir(), 'vyn-weston-'));
    fs.chmodSync(runtime, 0o700);
    const socket = 'wayland-vyn';
    const env = { ...process.env, XDG_RUNTIME_DIR: runtime };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    let log = '';
    const weston = spawn('weston', ['--backend=headless-backend.so', `--socket=${socket}`, '--idle-time=0'],
      { env, stdio: ['ignore', 'pipe', 'pipe'] });
    for (const stream of [weston.stdout, weston.stderr]) stream.on('data', (d) => { log += d; });
    const session = new WestonSession(weston, runtime, socket);
    await waitFor('weston\'s socket', 30000, () => {
      if (weston.exitCode !== null || weston.signalCode !== null) throw new Error(`weston ended: ${log.slice(-500)}`);
      return fs.existsSync(path.join(runtime, socket));
    });
    return session;
  }

  constructor(weston, runtime, socket) {
    Object.assign(this, { weston, runtime, socket });
  }

  env(extra = {}) {
    const env = { ...process.env, XDG_RUNTIME_DIR: this.runtime, WAYLAND_DISPLAY: this.socket, GDK_BACKEND: 'wayland',
      ...extra };
    delete env.DISPLAY;
    return env;
  }

  async stop() {
    const p = this.weston;
    if (p.exitCode === null && p.signalCode === null) {
      const gone = new Promise((r) => p.once('exit', r));
      p.kill('SIGTERM');
      await Promise.race([gone, sleep(5000)]);
      if (p.exitCode === null && p.signalCode === null) p.kill('SIGKILL');
    }
    fs.rmSync(this.runtime, { recursive: true, force: true });
  }
}
