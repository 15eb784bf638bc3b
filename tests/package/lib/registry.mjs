// The tests' own package registry (tests/fixtures/registry/server.mjs) as a child process,
// and the npm user configuration that sends only the @talvane-ai scope to it: at
// 127.0.0.1, or under a host name that the test makes resolve (or not).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { root, standInPackage } from './dist.mjs';
import { waitFor } from '../../support/xsession.mjs';

export class Registry {
  // `port`: the port of an earlier registry, to serve again under the same address.
  static async start(dir, { host = '127.0.0.1', port = 0, name = 'registry' } = {}) {
    const log = path.join(dir, `${name}.log`);
    if (!fs.existsSync(log)) fs.writeFileSync(log, '');
    const child = spawn(process.execPath, [path.join(root, 'tests/fixtures/registry/server.mjs'),
      '--package', standInPackage, '--log', log, '--port', String(port)], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    const listening = await waitFor('the registry to listen', 60000, () => {
      if (child.exitCode !== null) throw new Error(`the registry ended (${child.exitCode})`);
      return out.includes('\n') ? Number(out.trim()) : undefined;
    });
    const registry = new Registry(child, listening, log, host);
    registry.read = fs.readFileSync(log, 'utf8').length;
    registry.userconfig = path.join(dir, `${name}.npmrc`);
    fs.writeFileSync(registry.userconfig, `@talvane-ai:registry=${registry.url}\n`);
    return registry;
  }

  constructor(child, port, log, host) {
    Object.assign(this, { child, port, log, url: `http://${host}:${port}/`, read: 0 });
  }

  // The requests logged since the last call.
  since() {
    const text = fs.readFileSync(this.log, 'utf8');
    const lines = text.slice(this.read).split('\n').filter(Boolean);
    this.read = text.length;
    return lines;
  }

  stop() {
    if (this.child.exitCode === null) this.child.kill();
  }

  // Stopped, with its port free again.
  async stopped() {
    if (this.child.exitCode === null && this.child.signalCode === null) {
      const gone = new Promise((resolve) => this.child.once('exit', resolve));
      this.child.kill();
      await gone;
    }
  }
}

export const documentRequest = 'GET /@talvane-ai%2fvyn 200';
export const tarballRequest = 'GET /@talvane-ai/vyn/-/vyn-0.1.0.tgz 200';
