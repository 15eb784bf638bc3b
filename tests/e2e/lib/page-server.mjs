// tests/fixtures/page-state/server.mjs as a child process on a given port.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { portIsOpen, readJsonLines, root } from './launcher.mjs';
import { waitFor } from '../../support/xsession.mjs';

export class PageServer {
  static async start(port, page, dir, value) {
    const log = path.join(dir, `page-${page}-${port}.log`);
    fs.writeFileSync(log, '');
    const child = spawn(process.execPath, [path.join(root, 'tests/fixtures/page-state/server.mjs'), '--port', String(port),
      '--log', log, '--page', page, ...(value ? ['--value', value] : [])], { stdio: ['ignore', 'ignore', 'inherit'] });
    await waitFor(`the page server on ${port}`, 10000, () => {
      if (child.exitCode !== null) throw new Error(`the page server ended (${child.exitCode})`);
      return portIsOpen(port);
    });
    return new PageServer(child, log);
  }

  constructor(child, log) {
    Object.assign(this, { child, log });
  }

  requests() {
    return readJsonLines(this.log);
  }

  stop() {
    if (this.child.exitCode === null) this.child.kill('SIGKILL');
  }
}
