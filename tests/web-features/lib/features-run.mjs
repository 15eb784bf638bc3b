// One launcher run against the features service, with its own desktop folders, and what
// the stage does to its window: clicks on the page's controls, keys, typing, screenshots.
import path from 'node:path';

import { alive, freePort, LauncherRun, root } from '../../e2e/lib/launcher.mjs';
import { FeaturesService } from '../../fixtures/web-features/service.mjs';
import { sleep, waitFor } from '../../support/xsession.mjs';
import { TestDesktop } from './desktop.mjs';

export const screenshotDir = path.resolve(root, process.env.VYN_SCREENSHOT_DIR || 'build/screenshots');

export class FeaturesRun {
  static async start(session, desktopOptions) {
    const port = await freePort();
    const service = await FeaturesService.start(port);
    const run = new LauncherRun({ settings: JSON.stringify({ port }) });
    const desktop = new TestDesktop(run.dir, desktopOptions);
    run.extraEnv = desktop.env();
    run.start(session);
    const id = await run.window(session);
    await service.waitEvent('layout', 0, () => true, 30000);
    return Object.assign(new FeaturesRun(), { session, service, run, desktop, id, port });
  }

  // A point of the page's layout in root-window coordinates.
  async point(name) {
    const area = await this.session.geometry(this.id);
    const at = this.service.latestLayout().rects[name];
    if (!at) throw new Error(`the page has no control "${name}"`);
    return { x: area.x + at.x, y: area.y + at.y };
  }

  async click(name, button = 1) {
    const { x, y } = await this.point(name);
    await this.session.x('xdotool', ['mousemove', String(x), String(y)]);
    await sleep(50);
    await this.session.x('xdotool', ['click', String(button)]);
  }

  key(...keys) {
    return this.session.x('xdotool', ['key', '--clearmodifiers', ...keys]);
  }

  type(text) {
    return this.session.x('xdotool', ['type', '--delay', '40', text]);
  }

  // A round trip through the page: proves it is still the page the launcher showed, alive
  // and taking input.
  async ping() {
    const since = this.service.events.length;
    await this.click('ping');
    return this.service.waitEvent('ping', since);
  }

  // Top-level windows other than the ones given.
  async otherWindows(known) {
    const out = await this.session.x('wmctrl', ['-l']).catch(() => '');
    return out.split('\n').filter(Boolean).map((l) => ({ id: l.split(/\s+/)[0], title: l.split(/\s+/).slice(3).join(' ') }))
      .filter((w) => !known.includes(w.id));
  }

  async shot(name) {
    return this.session.screenshot(path.join(screenshotDir, `page-features-${name}.png`));
  }

  async close() {
    await this.session.close(this.id);
    return this.run.waitExit(20000);
  }

  async cleanUp() {
    for (const pid of this.desktop.browserProcesses()) {
      if (alive(pid)) try { process.kill(pid, 'SIGKILL'); } catch { /* gone meanwhile */ }
    }
    await this.run.cleanUp();
    await this.service.stop();
  }
}

// The share of pixels that differ between two screenshots of the same rectangle.
async function changed(session, before, after, rect) {
  const [a, b] = await Promise.all([session.pixels(before, rect), session.pixels(after, rect)]);
  let diff = 0;
  for (let i = 0; i < a.length; i += 3) {
    if (Math.abs(a[i] - b[i]) + Math.abs(a[i + 1] - b[i + 1]) + Math.abs(a[i + 2] - b[i + 2]) > 30) diff++;
  }
  return diff / (a.length / 3);
}

// Waits until the client area of the window `id` (the launcher's unless given) looks
// different from `before`: a dialog drawn over the page, a chooser that moved on.
export async function waitForChange(f, before, name, id = f.id) {
  const rect = await f.session.geometry(id);
  const file = path.join(screenshotDir, `page-features-${name}.png`);
  return waitFor(`${name} to show`, 20000, async () => {
    await f.session.screenshot(file);
    const share = await changed(f.session, before, file, rect);
    return share > 0.02 ? share : undefined;
  }, 250);
}
