// ./dev run without a display: the staged launcher in a private Xvfb with openbox. Shows
// what a user would see, as screenshots: the loading page, then the service (or the error
// or time-out display), and closes the window with the title bar's close button.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { portIsOpen, root, title } from '../tests/e2e/lib/launcher.mjs';
import { look, showsError, showsLoading, showsStandIn } from '../tests/e2e/lib/page-look.mjs';
import { sleep, waitFor, XSession } from '../tests/support/xsession.mjs';

const [stage, realArg] = process.argv.slice(2);
const real = realArg === '1';
const shots = path.resolve(root, process.env.VYN_SCREENSHOT_DIR || 'build/screenshots');
// The watcher gives up after 180 s; a little longer shows its time-out display.
const serviceWait = real ? 190000 : 30000;

function settingsPort() {
  try {
    const port = JSON.parse(fs.readFileSync(path.join(stage, 'vyn-web.json'), 'utf8')).port;
    if (Number.isInteger(port) && port >= 1 && port <= 65535) return port;
  } catch { /* missing or unusable: the launcher uses the default too */ }
  return 18966;
}

const secs = (ms) => `${(ms / 1000).toFixed(1)} s`;
const say = (text) => console.log(`   ${text}`);

async function main() {
  fs.mkdirSync(shots, { recursive: true });
  const port = settingsPort();
  if (await portIsOpen(port)) say(`port ${port} already accepts connections: no service is started, the window shows what listens there`);

  const session = await XSession.start();
  let launcher;
  try {
    const started = Date.now();
    launcher = spawn(path.join(stage, 'vyn-web'), [], { cwd: stage, stdio: 'inherit', env: session.env() });
    const exited = new Promise((resolve) => launcher.on('exit', (code, signal) => resolve({ code, signal })));
    const id = await waitFor('the window', 20000, async () => (await session.windowsTitled(title))[0]);
    const area = await session.geometry(id);
    say(`window "${title}" ${area.width} x ${area.height} at ${area.x},${area.y} after ${Date.now() - started} ms`);

    const loadingShot = path.join(shots, 'run-loading.png');
    const first = await waitFor('the first page', 15000, async () => {
      const seen = await look(session, id, loadingShot);
      // On a busy machine the stand-in may already be serving by the first look.
      return showsLoading(seen) || showsError(seen) || showsStandIn(seen) ? seen : undefined;
    }, 200);
    const shown = showsError(first) ? 'error display' : showsLoading(first) ? 'loading page' : 'service page already';
    say(`${shown} on screen: ${loadingShot}`);

    // Ready when the port accepts connections; then the page must change from the loading
    // page (the watcher notices within about 0.7 s).
    let outcome = 'timed out';
    const serviceShot = path.join(shots, 'run-service.png');
    const end = Date.now() + serviceWait;
    while (Date.now() < end) {
      if (await portIsOpen(port)) {
        say(`port ${port} accepts connections after ${secs(Date.now() - started)}`);
        await waitFor('the page to change', 10000, async () => !showsLoading(await look(session, id, serviceShot)), 200)
          .catch(() => {});
        await sleep(500);  // let the service's page finish painting
        await session.screenshot(serviceShot);
        outcome = 'service';
        break;
      }
      const seen = await look(session, id, serviceShot);
      if (showsError(seen) && !showsError(first)) { outcome = 'error'; break; }
      await sleep(500);
    }
    if (outcome === 'service') say(`service page on screen after ${secs(Date.now() - started)}: ${serviceShot}`);
    else if (outcome === 'error') say(`the page switched to its error display: ${serviceShot}`);
    else say(`no service within ${secs(serviceWait)}; what the window shows: ${serviceShot}`);

    const closing = Date.now();
    await session.close(id);
    const exit = await Promise.race([exited, sleep(15000).then(() => undefined)]);
    if (!exit) {
      say('vyn-web did not end within 15 s of the close; killing it');
      launcher.kill('SIGKILL');
      process.exitCode = 1;
    } else {
      say(`window closed; vyn-web ended ${exit.signal ? `by ${exit.signal}` : `with status ${exit.code}`} ` +
        `${Date.now() - closing} ms later`);
      if (exit.code !== 0) process.exitCode = 1;
    }
    if (outcome !== 'service') process.exitCode = 1;
    console.log(`== screenshots: ${loadingShot}, ${serviceShot}`);
  } finally {
    if (launcher && launcher.exitCode === null && launcher.signalCode === null) launcher.kill('SIGKILL');
    await session.stop();
  }
}

await main().catch((e) => {
  console.error(`== ./dev run failed: ${e.message}`);
  process.exitCode = 1;
});
