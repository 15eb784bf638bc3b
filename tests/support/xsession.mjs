// A private X display for the real window: Xvfb on a free display number with openbox as
// the window manager, and the few things a test does to windows (find, measure, resize,
// close, photograph). The one such helper: e2e and `./dev run` import it, and programs in
// other languages (the bench) run it as a command:
//   node tests/support/xsession.mjs [WIDTHxHEIGHT] [--no-wm]
// prints one JSON line {"display", "xvfb", "wm"} (the display and the two command lines)
// once the window manager runs (with --no-wm there is none, for Wine, which frames its own
// windows), and stops both when its stdin closes or it is terminated.
import { execFile, spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const exec = promisify(execFile);
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Polls `probe` until it returns something other than undefined/false, or throws after
// `ms` milliseconds with `what` in the message.
export async function waitFor(what, ms, probe, every = 100) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value !== undefined && value !== false && value !== null) return value;
    if (Date.now() > end) throw new Error(`timed out after ${ms} ms waiting for ${what}`);
    await sleep(every);
  }
}

export class XSession {
  static async start({ width = 1920, height = 1080, windowManager = true } = {}) {
    // -displayfd makes Xvfb choose a free display and tell us which one.
    const xvfbCommand = ['Xvfb', '-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'];
    const xvfb = spawn(xvfbCommand[0], xvfbCommand.slice(1), { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    const display = await new Promise((resolve, reject) => {
      let text = '';
      xvfb.stdio[3].on('data', (d) => {
        text += d;
        if (text.includes('\n')) resolve(`:${text.trim()}`);
      });
      xvfb.on('exit', (code) => reject(new Error(`Xvfb exited with ${code} before it was ready`)));
      setTimeout(() => reject(new Error('Xvfb did not report a display')), 15000);
    });
    const session = new XSession(display, width, height, xvfb);
    session.commands = { xvfb: xvfbCommand, wm: windowManager ? ['openbox', '--sm-disable'] : [] };
    if (!windowManager) return session;
    session.wm = spawn(session.commands.wm[0], session.commands.wm.slice(1), { stdio: 'ignore', env: session.env() });
    // Windows opened before the manager runs would be placed and decorated differently.
    await waitFor('openbox', 15000, () => session.x('wmctrl', ['-m']).then(() => true, () => false));
    return session;
  }

  constructor(display, width, height, xvfb) {
    Object.assign(this, { display, width, height, xvfb });
  }

  env(extra = {}) {
    return { ...process.env, DISPLAY: this.display, ...extra };
  }

  async x(cmd, args, options = {}) {
    const { stdout } = await exec(cmd, args, { env: this.env(), maxBuffer: 64 << 20, ...options });
    return stdout;
  }

  // Ids of the top-level client windows whose title is exactly `title`.
  async windowsTitled(title) {
    const out = await this.x('wmctrl', ['-l']).catch(() => '');
    return out.split('\n').filter((line) => line.split(/\s+/).slice(3).join(' ') === title)
      .map((line) => line.split(/\s+/)[0]);
  }

  // Client area of a window, in root coordinates.
  async geometry(id) {
    const out = await this.x('xwininfo', ['-id', id]);
    const field = (name) => Number(out.match(new RegExp(`${name}:\\s+(-?\\d+)`))[1]);
    return { x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'),
      width: field('Width'), height: field('Height') };
  }

  // The first image of _NET_WM_ICON: width, height and ARGB pixels.
  async icon(id) {
    const out = await this.x('xprop', ['-id', id, '-len', String(1 << 24), '-notype', '32c', '_NET_WM_ICON']);
    const numbers = out.slice(out.indexOf('=') + 1).split(',').map((s) => Number(s.trim()));
    const [width, height] = numbers;
    return { width, height, argb: numbers.slice(2, 2 + width * height) };
  }

  resize(id, width, height) {
    return this.x('xdotool', ['windowsize', id, String(width), String(height)]);
  }

  // What a click on the title bar's close button does: the window manager asks the client
  // to close (WM_DELETE_WINDOW), and GTK sees delete-event.
  close(id) {
    return this.x('wmctrl', ['-i', '-c', id]);
  }

  async screenshot(file) {
    await this.x('import', ['-window', 'root', file]);
    return file;
  }

  // The window's own pixels (its client area, wherever it is on the screen) as RGB bytes,
  // kept in `file` too: one capture of the window, not of the whole screen and a crop.
  async windowShot(id, file) {
    await this.x('import', ['-window', id, file]);
    const { stdout } = await exec('convert', [file, '-depth', '8', 'rgb:-'], { encoding: 'buffer', maxBuffer: 64 << 20 });
    return stdout;
  }

  // RGB bytes of one rectangle of a screenshot.
  async pixels(file, { x, y, width, height }) {
    const { stdout } = await exec('convert', [file, '-crop', `${width}x${height}+${x}+${y}`, '+repage',
      '-depth', '8', 'rgb:-'], { encoding: 'buffer', maxBuffer: 64 << 20 });
    return stdout;
  }

  async stop() {
    for (const p of [this.wm, this.xvfb]) {
      if (!p || p.exitCode !== null || p.signalCode !== null) continue;
      const gone = new Promise((r) => p.once('exit', r));
      p.kill('SIGTERM');
      await Promise.race([gone, sleep(3000)]);
      if (p.exitCode === null && p.signalCode === null) p.kill('SIGKILL');
    }
  }
}

// Share of the pixels whose every channel is within `tolerance` of `rgb`.
export function share(pixels, rgb, tolerance = 12) {
  let near = 0;
  const count = pixels.length / 3;
  for (let i = 0; i < pixels.length; i += 3) {
    if (Math.abs(pixels[i] - rgb[0]) <= tolerance && Math.abs(pixels[i + 1] - rgb[1]) <= tolerance &&
        Math.abs(pixels[i + 2] - rgb[2]) <= tolerance) near++;
  }
  return near / count;
}

async function runAsCommand(...args) {
  const [width, height] = (args.find((a) => /^\d+x\d+$/.test(a)) ?? '1920x1080').split('x').map(Number);
  const session = await XSession.start({ width, height, windowManager: !args.includes('--no-wm') });
  let stopping;
  const stop = () => {
    stopping ??= session.stop().then(() => process.exit(0));
    return stopping;
  };
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) process.on(signal, stop);
  process.stdin.on('end', stop).on('error', stop).resume();
  // Either server ending on its own leaves nothing to serve.
  for (const p of [session.xvfb, session.wm]) p?.once('exit', stop);
  process.stdout.write(`${JSON.stringify({ display: session.display, ...session.commands })}\n`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  await runAsCommand(...process.argv.slice(2)).catch((e) => {
    process.stderr.write(`xsession: ${e.message}\n`);
    process.exit(1);
  });
}
