// What the window keeps and lets the user select: the service's cookies and local storage
// from one launch to the next (also when the first one ended by a signal), and the loading
// page that no mouse gesture selects, compared with the same page from the service's
// origin, where WebKit selects it.
import { execFile, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';

import { freePort, LauncherRun } from './lib/launcher.mjs';
import { PageServer } from './lib/page-server.mjs';
import { showsLoading, waitForView } from './lib/page-look.mjs';
import { sleep, waitFor } from '../support/xsession.mjs';

const exec = promisify(execFile);

export function pageStateScenarios({ check, note, settle }) {
  // One launch against the profile page in the given profile; ends by closing the window
  // or by `signal`, as soon as the page has asked for `until`.
  async function launch(session, { dataHome, server, port, until, signal }) {
    const run = new LauncherRun({ settings: JSON.stringify({ port }), env: { XDG_DATA_HOME: dataHome } }).start(session);
    try {
      const id = await run.window(session, 30000);
      const asked = await settle(waitFor(`the page to ask for ${until}`, 60000,
        () => server.requests().find((r) => r.url.startsWith(until))));
      if (signal) run.child.kill(signal);
      else await session.close(id);
      const exit = await run.waitExit(15000);
      return { asked: asked.value, detail: asked.detail, exit };
    } finally {
      await run.cleanUp();
    }
  }

  async function profileAcrossLaunches(session, ending) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vyn-e2e-profile-'));
    const value = `kept-${ending ?? 'close'}-${process.pid}`;
    const name = `profile after ${ending ? `${ending}` : 'a closed window'}`;
    const port = await freePort();
    const server = await PageServer.start(port, 'profile', dir, value);
    try {
      const dataHome = path.join(dir, 'data');
      const first = await launch(session, { dataHome, server, port, until: '/stored', signal: ending });
      check(`${name}: the first launch set its cookie and local storage`,
        first.asked?.cookie.includes(`vyn-cookie=${value}`), first.detail);
      check(`${name}: the first launch ended with status 0`, first.exit?.code === 0, JSON.stringify(first.exit));
      const second = await launch(session, { dataHome, server, port, until: '/seen' });
      const root = server.requests().filter((r) => r.url === '/')[1];
      check(`${name}: the next launch sends the cookie back with its first request`,
        root?.cookie.includes(`vyn-cookie=${value}`), JSON.stringify(root));
      check(`${name}: the next launch's page finds its local-storage value`,
        second.asked?.url === `/seen?ls=${value}`, second.detail);
    } finally {
      server.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }

  // Rows of the client area where the title (#e8eaf0) and the status line (#8b93a7) are.
  async function textRows(session, id, file) {
    const area = await session.geometry(id);
    await session.screenshot(file);
    const pixels = await session.pixels(file, area);
    const near = (i, rgb) => rgb.every((c, k) => Math.abs(pixels[i + k] - c) <= 20);
    const band = (rgb) => {
      const rows = [];
      for (let y = 0; y < area.height; y++) {
        let hits = 0;
        for (let x = 0; x < area.width; x++) if (near((y * area.width + x) * 3, rgb)) hits++;
        if (hits >= 3) rows.push(y);
      }
      return rows.length ? { top: rows[0], bottom: rows[rows.length - 1] } : undefined;
    };
    return { area, title: band([0xe8, 0xea, 0xf0]), status: band([0x8b, 0x93, 0xa7]) };
  }

  const primary = (session) => exec('xclip', ['-o', '-selection', 'primary'], { env: session.env(), timeout: 5000 })
    .then((r) => r.stdout, () => '');

  // The drag across both texts, then the triple click on the title; after each, what the
  // primary selection holds. It starts out holding a text of the test's own.
  async function gestures(session, id, file) {
    const rows = await textRows(session, id, file);
    if (!rows.title || !rows.status) return { rows };
    const { area } = rows;
    const cx = area.x + Math.round(area.width / 2);
    const titleY = area.y + Math.round((rows.title.top + rows.title.bottom) / 2);
    const statusY = area.y + Math.round((rows.status.top + rows.status.bottom) / 2);
    const mark = `vyn-test-selection-${process.pid}-${Date.now()}`;
    const owner = spawn('xclip', ['-quiet', '-selection', 'primary', '-i'], { env: session.env(), stdio: ['pipe', 'ignore', 'ignore'] });
    owner.stdin.end(mark);
    try {
      await waitFor('the test to own the primary selection', 20000, async () => (await primary(session)) === mark);
      const x = (args) => session.x('xdotool', args);
      await x(['mousemove', String(cx - 300), String(titleY), 'mousedown', '1']);
      for (let step = 1; step <= 10; step++) {
        await x(['mousemove', String(cx - 300 + step * 60), String(titleY + ((statusY - titleY) * step) / 10)]);
        await sleep(20);
      }
      await x(['mouseup', '1']);
      await sleep(500);  // a selection, if any, reaches PRIMARY through the X server
      const afterDrag = await primary(session);
      await x(['mousemove', String(cx), String(titleY), 'click', '--repeat', '3', '--delay', '80', '1']);
      await sleep(500);
      const afterTripleClick = await primary(session);
      await x(['mousemove', String(area.x + 5), String(area.y + 5), 'click', '1']);
      return { rows, mark, afterDrag, afterTripleClick };
    } finally {
      owner.kill();
    }
  }

  return {
    async 'profile kept'(session) {
      await profileAcrossLaunches(session, undefined);
      await profileAcrossLaunches(session, 'SIGTERM');
    },

    async 'loading page selection'(session) {
      // The launcher's own loading page: the service never listens.
      const port = await freePort();
      const run = new LauncherRun({ settings: JSON.stringify({ port }), delayMs: 'never' }).start(session);
      try {
        const id = await run.window(session, 30000);
        const seen = await settle(waitForView(session, id, path.join(run.dir, 'shot.png'), 'the loading page', showsLoading));
        check('selection: the loading page shows', seen.value !== undefined, seen.detail);
        const own = await gestures(session, id, path.join(run.dir, 'rows.png'));
        check('selection: the title and status line are found on screen', own.rows.title && own.rows.status,
          JSON.stringify(own.rows));
        check('selection: a drag across the loading page\'s texts selects nothing', own.afterDrag === own.mark,
          JSON.stringify(own.afterDrag));
        check('selection: a triple click on its title selects nothing', own.afterTripleClick === own.mark,
          JSON.stringify(own.afterTripleClick));
        await session.close(id);
        await run.waitExit(15000);
      } finally {
        await run.cleanUp();
      }

      // The same bytes from the service's origin: the engine ignores the page's own
      // unprefixed rule, so the gestures must select there, or the checks above prove nothing.
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vyn-e2e-select-'));
      const port2 = await freePort();
      const server = await PageServer.start(port2, 'loading', dir);
      const control = new LauncherRun({ settings: JSON.stringify({ port: port2 }) }).start(session);
      try {
        const id = await control.window(session, 30000);
        await waitFor('the window to load the page from the service', 30000, () => server.requests().find((r) => r.url === '/'));
        const seen = await settle(waitForView(session, id, path.join(control.dir, 'shot.png'), 'the page from the service',
          showsLoading));
        check('selection control: the same page from the service\'s origin shows', seen.value !== undefined, seen.detail);
        const other = await gestures(session, id, path.join(control.dir, 'rows.png'));
        check('selection control: there the drag selects the texts',
          other.afterDrag?.includes('Talvane Harness'), JSON.stringify(other.afterDrag));
        check('selection control: there the triple click selects the title',
          other.afterTripleClick?.includes('Talvane Harness'), JSON.stringify(other.afterTripleClick));
        note(`selection control: drag gave ${JSON.stringify(other.afterDrag)}`);
        await session.close(id);
        await control.waitExit(15000);
      } finally {
        await control.cleanUp();
        server.stop();
        fs.rmSync(dir, { recursive: true, force: true });
      }
    },
  };
}
