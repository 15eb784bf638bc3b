// The tests' own package registry (tests/fixtures/registry/server.mjs) as a child process,
// and the npm user configuration that sends only the @talvane-ai scope to it.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { root, standInPackage } from './dist.mjs';
import { waitFor } from '../../support/xsession.mjs';

export class Registry {
  static async start(dir) {
    const log = path.join(dir, 'registry.log');
    fs.writeFileSync(log, '');
    const child = spawn(process.execPath, [path.join(root, 'tests/fixtures/registry/server.mjs'),
      '--package', standInPackage, '--log', log], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    const port = await waitFor('the registry to listen', 60000, () => {
      if (child.exitCode !== null) throw new Error(`the registry ended (${child.exitCode})`);
      return out.includes('\n') ? Number(out.trim()) : undefined;
    });
    const registry = new Registry(child, port, log);
    registry.userconfig = path.join(dir, 'npmrc');
    fs.writeFileSync(registry.userconfig, `@talvane-ai:registry=${registry.url}\n`);
    return registry;
  }

  constructor(child, port, log) {
    Object.assign(this, { child, port, log, url: `http://127.0.0.1:${port}/`, read: 0 });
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
}

export const documentRequest = 'GET /@talvane-ai%2fvyn 200';
export const tarballRequest = 'GET /@talvane-ai/vyn/-/vyn-0.1.0.tgz 200';
