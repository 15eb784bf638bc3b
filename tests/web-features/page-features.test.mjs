// The service's page in the real Linux window, using what web applications use: new-window
// requests, dropped files, downloads, file inputs, script dialogs, the clipboard, full
// screen and permission requests. The stand-in service here is the test's own server on
// the launcher's port (the launcher then reuses it); the page posts every outcome back to
// it. Input comes from xdotool, the clipboard from xclip, "the default browser" is a
// recorder registered in the run's own XDG folders. Prints one line per check and ends with
// "N passed, N failed".
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { alive, buildDir, root, title } from '../e2e/lib/launcher.mjs';
import { served } from '../fixtures/web-features/service.mjs';
import { runNamedParts } from '../support/named-parts.mjs';
import { sleep, waitFor, XSession } from '../support/xsession.mjs';
import { FeaturesRun, screenshotDir, waitForChange } from './lib/features-run.mjs';
import { listDir, readText } from './lib/files.mjs';

const toolsDir = path.join(buildDir, 'tests/tools');

let passed = 0;
let failed = 0;
function check(name, ok, detail = '') {
  if (ok) passed++;
  else failed++;
  console.log(`${ok ? 'ok' : 'not ok'} - ${name}${!ok && detail ? ` (${detail})` : ''}`);
  return ok;
}
const note = (text) => console.log(`# ${text}`);
const json = (v) => JSON.stringify(v);

async function newWindows(f) {
  const known = [f.id];
  const addresses = [
    ['blank-link', 1, 'http://browser.test/from-blank-link?a=1&b=2'],
    ['window-open', 1, 'https://browser.test/from-window-open'],
    ['middle-link', 2, 'http://browser.test/from-middle-click'],
  ];
  // Other schemes first: the launcher decides on the clicks in their order, and starts a
  // handler before it returns to the next, so once the addresses clicked later have
  // arrived, a wrongly started mail or ftp handler has been started too; once no handler
  // runs any more, it has also written its line.
  await f.click('mailto-link');
  await f.click('ftp-open');
  for (const [name, button] of addresses) await f.click(name, button);

  // The context menu of a link: its second entry is "Open Link in New Window". Keys pressed
  // before the menu is up go to the page instead, so the menu is tried again until the
  // address arrives.
  const fromMenu = 'https://browser.test/from-context-menu';
  for (let attempt = 1; attempt <= 3 && !f.desktop.browserAddresses().includes(fromMenu); attempt++) {
    const before = await f.shot('before-context-menu');
    await f.click('context-link', 3);
    await waitForChange(f, before, 'context-menu').catch(() => undefined);
    await f.key('Down', 'Down');
    await f.key('Return');
    await waitFor('the context menu\'s address', 10000, () => f.desktop.browserAddresses().includes(fromMenu))
      .catch(() => false);
  }

  const expected = [...addresses.map((a) => a[2]), fromMenu];
  const seen = await waitFor('the four addresses at the default browser', 20000,
    () => (f.desktop.browserAddresses().length >= expected.length ? f.desktop.browserAddresses() : undefined))
    .catch(() => f.desktop.browserAddresses());
  const settled = await waitFor('every started handler to have recorded its address', 20000,
    () => f.desktop.handlersRunning().length === 0).catch(() => false);
  if (!settled) note(`handlers still running: ${json(f.desktop.handlersRunning())}`);
  const recorded = f.desktop.browserAddresses();
  // Each address starts a recorder of its own, so the lines may come in any order.
  check('new windows: http and https addresses (target=_blank, window.open, middle click, context menu) ' +
    'go to the default browser, and nothing else does',
    settled && json([...recorded].sort()) === json([...expected].sort()), json(recorded));
  note(`addresses the default browser was given: ${json(recorded)}`);
  // The launch context of the window's display gives each start a startup id; without it
  // the desktop would keep the focus on the launcher's window.
  const ids = f.desktop.browserStartupIds();
  check('new windows: each start of the browser carries a startup id', ids.length === recorded.length &&
    ids.every((id) => id !== ''), json(ids));
  const opened = f.service.events.filter((e) => e.kind === 'opened').map((e) => e.result);
  check('new windows: window.open gives the page no window object', opened.length === 2 && opened.every((r) => r === 'null'),
    json(opened));
  const ping = await f.ping();
  check('new windows: the page in the window stays where it was', ping.href === `http://127.0.0.1:${f.port}/` &&
    f.service.gets('/') === 1 && !f.service.event('leaving'), json({ href: ping.href, gets: f.service.gets('/') }));
  const others = await f.otherWindows(known);
  check('new windows: no second window appears', others.length === 0 &&
    (await f.session.windowsTitled(title)).length === 1, json(others));
}

async function drops(f) {
  const folder = path.join(f.run.dir, 'to-drop');
  fs.mkdirSync(folder);
  const files = ['first.txt', 'second.txt'].map((n) => path.join(folder, n));
  files.forEach((file, i) => fs.writeFileSync(file, `dropped file ${i + 1}\n`));
  const source = spawn(path.join(toolsDir, 'drag_source'), files, { env: f.session.env(), stdio: 'ignore' });
  try {
    const [sourceId] = await waitFor('the drag source window', 15000, () =>
      f.session.windowsTitled('vyn drag source').then((ids) => (ids.length ? ids : undefined)));
    await f.session.x('xdotool', ['windowmove', sourceId, '0', '0']);
    await waitFor('the drag source in the corner', 10000, async () => {
      const g = await f.session.geometry(sourceId);
      return g.x + g.width < 270 && g.y + g.height < 200;
    });
    const from = await f.session.geometry(sourceId);
    const drag = async (target) => {
      const to = await f.point(target);
      const sx = from.x + Math.round(from.width / 2);
      const sy = from.y + Math.round(from.height / 2);
      await f.session.x('xdotool', ['mousemove', String(sx), String(sy)]);
      await sleep(200);
      await f.session.x('xdotool', ['mousedown', '1']);
      for (let i = 1; i <= 12; i++) {
        await sleep(60);
        await f.session.x('xdotool', ['mousemove', String(Math.round(sx + ((to.x - sx) * i) / 12)),
          String(Math.round(sy + ((to.y - sy) * i) / 12))]);
      }
      await sleep(400);
      await f.session.x('xdotool', ['mousemove', String(to.x + 3), String(to.y + 3)]);
      await sleep(400);
      await f.session.x('xdotool', ['mouseup', '1']);
    };

    let since = f.service.events.length;
    await drag('drop-zone');
    const drop = await f.service.waitEvent('drop', since).catch(() => undefined);
    check("drops: a drop on the page's drop zone reaches its drop handler",
      drop !== undefined && drop.types.includes('text/uri-list'), json(drop));
    // WebKitGTK 2.50's fix for CVE-2025-13947 hands pages no file of a drop at all (neither
    // dataTransfer.files nor the uri-list); where the engine does, they must be the files.
    if (drop?.files.length) {
      check('drops: the dropped files reach the page with their content',
        json(drop.files) === json([{ name: 'first.txt', size: 15, text: 'dropped file 1\n' },
          { name: 'second.txt', size: 15, text: 'dropped file 2\n' }]), json(drop.files));
    } else {
      note(`drops: this WebKitGTK gives the page ${drop?.files.length ?? 'no'} files and the uri-list ${json(drop?.uris)}`);
    }

    since = f.service.events.length;
    await drag('drop-ignored');
    const ping = await f.ping();
    check('drops: a drop the page does not take leaves the page in place (no file: navigation)',
      !f.service.event('leaving') && ping.href === `http://127.0.0.1:${f.port}/` && f.service.gets('/') === 1,
      json({ leaving: f.service.event('leaving'), href: ping.href, gets: f.service.gets('/') }));
    await f.shot('after-ignored-drop');
  } finally {
    source.kill('SIGTERM');
  }
}

async function downloads(f) {
  const dir = f.desktop.downloads;
  fs.mkdirSync(dir, { recursive: true });
  const precious = 'the user\'s own report, not to be lost\n';
  fs.writeFileSync(path.join(dir, 'report.csv'), precious);

  const waitFile = (name, text) => waitFor(`${name} in the download folder`, 30000,
    () => readText(path.join(dir, name)) === text).catch(() => false);

  await f.click('download-link');
  const first = await waitFile('report (1).csv', served.report);
  check('downloads: a download named like an existing file is saved as "report (1).csv"', first, json(listDir(dir)));
  check('downloads: the existing report.csv is left exactly as it was', readText(path.join(dir, 'report.csv')) === precious,
    json(readText(path.join(dir, 'report.csv'))));
  await f.click('download-link');
  check('downloads: the next one is "report (2).csv"', await waitFile('report (2).csv', served.report), json(listDir(dir)));
  await f.click('broken-link');
  await waitFor('the broken download to be cut off', 30000, () => f.service.brokenCut);
  await f.click('attachment-link');
  check('downloads: a Content-Disposition attachment is saved under its file name',
    await waitFile('export.txt', served.export), json(listDir(dir)));
  await f.click('blob-download');
  check('downloads: a blob: download is saved under the name the page gave',
    await waitFile('notes.txt', 'written by the page\n'), json(listDir(dir)));
  // By now the cut-off download has long been reported failed; nothing of it may be left,
  // under its name or any other.
  const clean = await waitFor('the broken download to leave nothing', 30000,
    () => !listDir(dir).some((n) => n.includes('broken'))).catch(() => false);
  check('downloads: a download that fails leaves no file behind', clean, json(listDir(dir)));
  const ping = await f.ping();
  check('downloads: the page stays in place through all of them', ping.href === `http://127.0.0.1:${f.port}/` &&
    f.service.gets('/') === 1, json({ href: ping.href, gets: f.service.gets('/') }));

  // Left running until the window closes; checked after the exit.
  await f.click('slow-link');
  await waitFor('the never-ending download to start', 30000, () => f.service.slowStarted);
}

// Waits for the file chooser the page opened and returns its window id.
async function chooser(f, name, known) {
  const [dialog] = await waitFor(`the file chooser (${name})`, 20000,
    () => f.otherWindows(known).then((w) => (w.length ? w : undefined)));
  return dialog;
}

// The window that has the keyboard focus, as a number (wmctrl lists ids in hex).
async function activeWindow(f) {
  return Number((await f.session.x('xdotool', ['getactivewindow']).catch(() => '')).trim() || NaN);
}

// Types `where` into the chooser's location entry and presses Enter; `then` (more keys)
// follows, each once the chooser has drawn what the keys before it did. Keys go to the
// chooser only once it has the focus; should the page still hear nothing, the whole
// sequence is repeated while the chooser is open.
async function pick(f, { where, then = [], name, since, known }) {
  const dialog = await chooser(f, name, known);
  for (let attempt = 1; attempt <= 4; attempt++) {
    await waitFor('the chooser to have the focus', 20000,
      async () => (await activeWindow(f)) === Number(dialog.id)).catch(() => undefined);
    await f.key('ctrl+l');
    await f.key('ctrl+a');
    await f.type(where);
    if (attempt === 1 && !then.length) await f.shot(name);
    const steps = [['Return'], ...then];
    for (const [i, keys] of steps.entries()) {
      // Each step but the last waits until the chooser shows what it did (the folder
      // entered, the files selected), so that the next keys act on that.
      const last = i === steps.length - 1;
      const before = last ? undefined : await f.shot(`${name}-before-step`);
      await f.key(...keys);
      if (!last) await waitForChange(f, before, `${name}-step`, dialog.id).catch(() => undefined);
      if (attempt === 1 && keys.includes('ctrl+a')) await f.shot(name);
    }
    for (const step of ['before-step', 'step']) {
      fs.rmSync(path.join(screenshotDir, `page-features-${name}-${step}.png`), { force: true });
    }
    const got = await f.service.waitEvent('files', since, () => true, 10000).catch(() => undefined);
    if (got) return got;
    if (!(await f.otherWindows(known)).some((w) => w.id === dialog.id)) return undefined;
  }
  return undefined;
}

async function fileInputs(f) {
  const folder = path.join(f.run.dir, 'to-pick');
  const many = path.join(folder, 'many');
  fs.mkdirSync(many, { recursive: true });
  fs.writeFileSync(path.join(folder, 'single.txt'), 'picked alone\n');
  fs.writeFileSync(path.join(many, 'a.txt'), 'first of many\n');
  fs.writeFileSync(path.join(many, 'b.txt'), 'second of many\n');
  const known = [f.id];

  let since = f.service.events.length;
  await f.click('file-one');
  const one = await pick(f, { where: path.join(folder, 'single.txt'), name: 'file-chooser', since, known });
  check('file inputs: the chooser opens and the picked file reaches the page',
    json(one?.files) === json([{ name: 'single.txt', size: 13, text: 'picked alone\n' }]), json(one));

  since = f.service.events.length;
  await f.click('file-many');
  // Into the folder, then every file of it.
  const two = await pick(f, { where: `${many}/`, then: [['ctrl+a'], ['Return']], name: 'file-chooser-multiple',
    since, known });
  check('file inputs: with "multiple", every picked file reaches the page',
    two?.id === 'file-many' && json(two?.files) === json([{ name: 'a.txt', size: 14, text: 'first of many\n' },
      { name: 'b.txt', size: 15, text: 'second of many\n' }]), json(two));
  check('file inputs: the chooser is gone afterwards', (await f.otherWindows(known)).length === 0);
}

async function dialogs(f) {
  const cases = [
    { which: 'alert', name: 'alert', keys: [['Return']], answer: 'undefined' },
    { which: 'confirm', name: 'confirm', keys: [['Return']], answer: true },
    { which: 'confirm', name: 'confirm-cancelled', keys: [['Escape']], answer: false },
    { which: 'prompt', name: 'prompt', keys: [['ctrl+a'], 'Ada Lovelace', ['Return']], answer: 'Ada Lovelace' },
  ];
  for (const c of cases) {
    const before = await f.shot(`before-${c.name}`);
    const since = f.service.events.length;
    await f.click(c.which);
    const share = await waitForChange(f, before, `dialog-${c.name}`).catch(() => undefined);
    check(`dialogs: ${c.name} shows a dialog over the page`, share !== undefined);
    check(`dialogs: ${c.name} holds the page until it is answered`, !f.service.event('dialog', since));
    for (const k of c.keys) await (Array.isArray(k) ? f.key(...k) : f.type(k));
    const got = await f.service.waitEvent('dialog', since).catch(() => undefined);
    check(`dialogs: ${c.name} returns ${json(c.answer)}`, got && got.which === c.which && got.answer === c.answer, json(got));
  }
  fs.rmSync(path.join(screenshotDir, 'page-features-before-alert.png'), { force: true });
  for (const c of cases.slice(1)) fs.rmSync(path.join(screenshotDir, `page-features-before-${c.name}.png`), { force: true });
}

// The launcher's question to the user about a page's request: a dialog of its own over
// the window, answered here by its buttons' mnemonics (Alt+A allows, Alt+B blocks).
// Whether one came within `ms`.
const PROMPT_TITLE = 'Permission request';
async function answerPrompt(f, answer, ms = 20000) {
  const id = await waitFor('the permission question', ms, async () => (await f.session.windowsTitled(PROMPT_TITLE))[0])
    .catch(() => undefined);
  if (!id) return false;
  await f.session.x('xdotool', ['windowactivate', '--sync', String(Number(id))]).catch(() => '');
  await f.key(answer === 'allow' ? 'alt+a' : 'alt+b');
  await waitFor('the question to go', 10000, async () => (await f.session.windowsTitled(PROMPT_TITLE)).length === 0)
    .catch(() => false);
  return true;
}

async function clipboard(f) {
  const read = () => f.session.x('xclip', ['-o', '-selection', 'clipboard']).catch(() => '');
  for (const [name, text] of [['copy-exec', 'copied by execCommand'], ['copy-api', 'copied by writeText']]) {
    const since = f.service.events.length;
    await f.click(name);
    const said = await f.service.waitEvent('copied', since).catch(() => undefined);
    const on = await waitFor(`"${text}" on the clipboard`, 15000, async () => ((await read()) === text ? text : undefined))
      .catch(read);
    check(`clipboard: ${said?.how ?? name} puts the text on the system clipboard`, said?.ok === true && on === text,
      json({ said, on }));
  }

  const text = 'pasted from the desktop';
  // xclip stays as the clipboard's owner until the page has read it.
  const owner = spawn('xclip', ['-i', '-selection', 'clipboard'], { env: f.session.env(), stdio: ['pipe', 'ignore', 'ignore'] });
  owner.stdin.end(text);
  try {
    await waitFor('xclip to own the clipboard', 10000, async () => (await read()) === text);
    const since = f.service.events.length;
    await f.click('paste-box');
    await f.key('ctrl+v');
    const pasted = await f.service.waitEvent('pasted', since).catch(() => undefined);
    check('clipboard: pasting puts the system clipboard into the page', pasted?.text === text, json(pasted));
    // navigator.clipboard.readText() of what another program copied is a question to the
    // user: allowed, the read goes ahead; blocked, the page is refused.
    for (const answer of ['allow', 'block']) {
      const before = f.service.events.length;
      await f.click('clipboard-read');
      const asked = await answerPrompt(f, answer);
      const read = await f.service.waitEvent('clipboard-read', before).catch(() => undefined);
      const ok = answer === 'allow' ? read !== undefined && read.error === undefined : read?.error === 'NotAllowedError';
      check(`clipboard: readText() asks the user, and ${answer === 'allow' ? 'allowed, is not refused' : 'blocked, is refused'}`,
        asked && ok, json({ asked, read }));
      if (answer === 'allow') note(`clipboard: readText() allowed gave ${json(read?.text)} (on the clipboard: ${json(text)})`);
    }
  } finally {
    owner.kill('SIGTERM');
  }
}

async function fullScreen(f) {
  const normal = await f.session.geometry(f.id);
  const isFull = async () => {
    const g = await f.session.geometry(f.id);
    return g.x === 0 && g.y === 0 && g.width === f.session.width && g.height === f.session.height ? g : undefined;
  };
  const isNormal = async () => {
    const g = await f.session.geometry(f.id);
    return g.width === normal.width && g.height === normal.height ? g : undefined;
  };
  for (const [how, keys] of [['Esc', ['Escape']], ['exitFullscreen()', ['x']]]) {
    const since = f.service.events.length;
    await f.click('fullscreen');
    const full = await waitFor('full screen', 20000, isFull).catch(() => undefined);
    const entered = await f.service.waitEvent('fullscreen', since, (e) => e.on).catch(() => undefined);
    check(`full screen: requestFullscreen() fills the ${f.session.width} x ${f.session.height} screen`,
      full !== undefined && entered !== undefined, json(await f.session.geometry(f.id)));
    if (how === 'Esc') await f.shot('fullscreen');
    await f.key(...keys);
    const back = await waitFor('the window size again', 20000, isNormal).catch(() => undefined);
    const left = await f.service.waitEvent('fullscreen', since, (e) => !e.on).catch(() => undefined);
    check(`full screen: ${how} brings the window back to ${normal.width} x ${normal.height}`,
      back !== undefined && left !== undefined, json(await f.session.geometry(f.id)));
    // The page lays itself out again for the normal size before the next click.
    await waitFor('the layout of the normal size', 10000, () => f.service.latestLayout().width === normal.width);
  }
}

async function permissions(f) {
  const since = f.service.events.length;
  const done = () => f.service.events.slice(since).find((e) => e.kind === 'permissions');
  await f.click('permissions');
  // The page asks one thing after another: notifications (allowed here), then location
  // (blocked); whatever else is asked is blocked.
  const answers = ['allow', 'block'];
  let asked = 0;
  while (!done() && (await answerPrompt(f, answers[asked] ?? 'block', 15000))) asked++;
  const got = await f.service.waitEvent('permissions', since, () => true, 30000).catch(() => undefined);
  // WebKitGTK allows pointer lock when the application does not answer (the documented
  // default of WebKitPointerLockPermissionRequest); refused, it is the launcher's answer.
  check('permissions: pointer lock, which the engine grants by default, is refused by the launcher',
    got?.pointerLock === 'refused', json(got));
  check('permissions: notifications and location are each a question to the user', asked >= 2, `${asked} asked`);
  check('permissions: notifications, allowed by the user, are granted', got?.notification === 'granted', json(got));
  check('permissions: location, blocked by the user, is refused (PERMISSION_DENIED)', got?.geolocation === 'error 1',
    json(got));
  check('permissions: camera and microphone are not given',
    got && ![got.camera, got.microphone].includes('granted'), json(got));
  check('permissions: no question is left open, and no other window', (await f.otherWindows([f.id])).length === 0);
}

async function main() {
  fs.mkdirSync(screenshotDir, { recursive: true });
  for (const tool of [path.join(buildDir, 'vyn-web'), path.join(toolsDir, 'drag_source')]) {
    if (!fs.existsSync(tool)) {
      check(`${path.relative(root, tool)} is built`, false);
      return;
    }
  }
  const only = process.argv.slice(2);
  const session = await XSession.start();
  try {
    const f = await FeaturesRun.start(session, { downloadDir: 'Fetched' });
    try {
      const parts = { newWindows, drops, downloads, fileInputs, dialogs, clipboard, fullScreen, permissions };
      await runNamedParts(parts, f, { check, note, only });
      const exit = await f.close();
      check('closing the window ends the launcher with status 0', exit?.code === 0, json(exit ?? 'still running'));
      const browsers = f.desktop.browserProcesses();
      if (browsers.length) {
        check('new windows: the browser started from the page outlives the launcher', browsers.every(alive),
          json(browsers.map((pid) => [pid, alive(pid)])));
      }
      if (!only.length || only.includes('downloads')) {
        const left = listDir(f.desktop.downloads);
        check('downloads: the download still running at the close leaves no file, and nothing else is left over',
          json(left) === json(['export.txt', 'notes.txt', 'report (1).csv', 'report (2).csv', 'report.csv']), json(left));
      }
    } finally {
      await f.cleanUp();
    }

    if (!only.length || only.includes('downloads')) {
      // No usable download folder configured: ~/Downloads, created for this user only when
      // missing. A download folder set to the home folder itself counts as none: nothing of
      // a page lands among the files programs read from there, and no download is named
      // with a leading dot.
      const cases = [
        { name: 'without an XDG download folder', downloadDir: undefined },
        { name: 'with the XDG download folder set to the home folder', downloadDir: '' },
      ];
      for (const c of cases) {
        const g = await FeaturesRun.start(session, { downloadDir: c.downloadDir });
        try {
          const before = listDir(g.desktop.home);
          const fetched = path.join(g.desktop.home, 'Downloads');
          await g.click('download-link');
          const saved = await waitFor('report.csv in ~/Downloads', 30000,
            () => readText(path.join(fetched, 'report.csv')) === served.report).catch(() => false);
          check(`downloads ${c.name}: they go to ~/Downloads`, saved, json(listDir(g.desktop.home)));
          const mode = fs.statSync(fetched, { throwIfNoEntry: false })?.mode & 0o777;
          check(`downloads ${c.name}: ~/Downloads is made for this user only (0700)`, mode === 0o700, mode?.toString(8));
          await g.click('profile-link');
          const renamed = await waitFor('bash_profile in ~/Downloads', 30000,
            () => readText(path.join(fetched, 'bash_profile')) === served.profile).catch(() => false);
          check(`downloads ${c.name}: ".bash_profile" is saved as "bash_profile"`, renamed, json(listDir(fetched)));
          const added = listDir(g.desktop.home).filter((n) => !before.includes(n));
          check(`downloads ${c.name}: nothing new in the home folder but Downloads`,
            json(added.filter((n) => n !== 'Downloads')) === '[]' && !fs.existsSync(path.join(g.desktop.home, '.bash_profile')),
            json(listDir(g.desktop.home)));
          const exit = await g.close();
          check(`closing that window (${c.name}) ends the launcher with status 0`, exit?.code === 0, json(exit ?? 'still running'));
        } finally {
          await g.cleanUp();
        }
      }
    }
  } finally {
    await session.stop();
  }
  note(`screenshots in ${screenshotDir}`);
}

await main().catch((e) => check('page-features harness', false, e.stack));
console.log(`${passed} passed, ${failed} failed`);
process.exitCode = failed === 0 ? 0 : 1;
