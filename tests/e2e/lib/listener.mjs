// A program of the test that already listens on the service port: the stand-in's own
// server started directly by the test, not by the launcher.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { alive, portIsOpen, readJsonLines, readStandInRecord, standIn } from './launcher.mjs';
import { waitFor } from '../../support/xsession.mjs';

export class ListenerProcess {
  // asUser: run it as that user (through setpriv; only root can), as another user's
  // program on the same machine would be.
  static async start(port, { asUser } = {}) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vyn-e2e-listener-'));
    const record = path.join(dir, 'listener.record');
    const argv = [process.execPath, standIn, '--port', String(port)];
    if (asUser) {
      fs.chmodSync(dir, 0o777);  // where that user writes its record
      argv.unshift('setpriv', `--reuid=${asUser}`, `--regid=${asUser === 'nobody' ? 'nogroup' : asUser}`, '--clear-groups');
    }
    const child = spawn(argv[0], argv.slice(1), {
      cwd: dir, stdio: 'ignore', env: { ...process.env, VYN_STANDIN_RECORD: record, VYN_STANDIN_DELAY_MS: '0' },
    });
    await waitFor(`the listener on ${port}`, 10000, () => portIsOpen(port));
    return new ListenerProcess(dir, record, child);
  }

  constructor(dir, record, child) {
    Object.assign(this, { dir, record, child });
  }

  requests() {
    return readJsonLines(`${this.record}.requests`);
  }

  alive() {
    return alive(this.child.pid);
  }

  async stop() {
    const rec = readStandInRecord(this.record);
    for (const pid of [this.child.pid, ...(rec?.tree ?? [])]) {
      if (pid && alive(pid)) try { process.kill(pid, 'SIGKILL'); } catch { /* gone meanwhile */ }
    }
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}
