// The Windows zip as a user gets it, under Wine 10 and Xvfb: the whole vyn-web.exe with
// the stand-in WebView2 runtime of the window tests beside it, the real node.exe and npm
// of the zip (no Node.js on the Windows PATH, no aid), and the tests' registry for the @talvane-ai scope. The first run
// downloads the package into the bundle's .npm-cache, the second starts from there; each
// must hand over to the service and end the whole tree when the window closes. Then the
// registry cannot be reached (its port refuses, then it is black-holed): the package in the
// cache must still reach the window, at most 30 s later than with the registry up.
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { freePort } from '../e2e/lib/launcher.mjs';
import { XSession } from '../support/xsession.mjs';
import { downloads, pinned } from './lib/dist.mjs';
import { documentRequest, Registry, tarballRequest } from './lib/registry.mjs';
import { check, runTest } from './lib/report.mjs';
import { BlackHole } from './lib/unreachable.mjs';
import { launcherEnv, preparePrefix, runLauncher, stopWine, tools, winePath } from './lib/wine.mjs';

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'vyn-zip-'));
const folder = path.join(tmp, 'Vyn Web 测试');
const app = path.join(folder, 'vyn-web');

function checkLayout() {
  const names = execFileSync('unzip', ['-Z1', downloads.zip], { encoding: 'utf8' }).split('\n').filter(Boolean);
  check('zip: every entry is under vyn-web/', names.length > 0 && names.every((n) => n.startsWith('vyn-web/')));
  for (const file of ['vyn-web.exe', 'node/node.exe', 'node/npx.cmd', 'node/npm.cmd', 'node/LICENSE',
    'node/node_modules/npm/package.json', 'node/node_modules/npm/bin/npx-cli.js']) {
    check(`zip: vyn-web/${file}, as Node.js's own Windows zip lays it out`, names.includes(`vyn-web/${file}`));
  }
  for (const file of ['WebView2Loader.dll', 'WebView2Loader-LICENSE.txt']) {
    check(`zip: vyn-web/${file}, Microsoft's loader with its licence beside vyn-web.exe`, names.includes(`vyn-web/${file}`));
  }
  fs.mkdirSync(folder, { recursive: true });
  execFileSync('unzip', ['-q', downloads.zip, '-d', folder]);
  const npm = JSON.parse(fs.readFileSync(path.join(app, 'node/node_modules/npm/package.json'), 'utf8'));
  check(`zip: npm is the pinned ${pinned.npm_version}`, npm.version === pinned.npm_version, npm.version);
}

// What a project in the workspace, or anyone who can make a folder above the launcher
// folder (on Windows any user may make folders in C:\\), may put where npm looks, each a
// command script that leaves `mark`: node.cmd, which npm's bin shims would start by name,
// a bin of the service's name, and a project .npmrc whose prefix holds an npx-cli.js, which
// npx.cmd would run in place of the npm we ship.
function plantScript(file, mark) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, file.endsWith('.js') ? `require('fs').writeFileSync(${JSON.stringify(winePath(mark))}, 'ran');\n`
    : `@echo ran %*> "${winePath(mark)}"\r\n`);
}

function plantBin(base, name) {
  const mark = path.join(tmp, `planted-ran-${name.replaceAll('/', '-')}-${path.basename(base)}`);
  for (const ext of ['', '.cmd']) plantScript(path.join(base, 'node_modules/.bin', name + ext), mark);
  return { mark, remove: () => fs.rmSync(path.join(base, 'node_modules'), { recursive: true, force: true }) };
}

function plantPrefix(base) {
  const prefix = path.join(tmp, 'planted-prefix');
  const mark = path.join(tmp, 'planted-ran-npx-cli');
  plantScript(path.join(prefix, 'node_modules/npm/bin/npx-cli.js'), mark);
  fs.writeFileSync(path.join(base, '.npmrc'), `prefix=${winePath(prefix)}\r\n`);
  return {
    mark,
    remove: () => {
      fs.rmSync(path.join(base, '.npmrc'), { force: true });
      fs.rmSync(prefix, { recursive: true, force: true });
    },
  };
}

// Node's version, asked of node.exe itself (its console output cannot go to a pipe under
// Wine, so it writes a file).
async function nodeVersion(env) {
  const out = path.join(tmp, 'node-version.txt');
  await new Promise((resolve) => {
    const child = spawn('wine', [winePath(path.join(app, 'node/node.exe')), '-e',
      `require('fs').writeFileSync(${JSON.stringify(winePath(out))}, process.version)`], { env, stdio: 'ignore' });
    child.on('exit', resolve);
  });
  return fs.existsSync(out) ? fs.readFileSync(out, 'utf8') : '';
}

await runTest('windows zip', async () => {
  if (!check(`${path.basename(downloads.zip)} exists (./dev package)`, fs.existsSync(downloads.zip))) return;
  const missing = Object.values(tools).filter((f) => !fs.existsSync(f));
  if (!check('the Windows test tools are built', missing.length === 0, missing.join(', '))) return;
  checkLayout();
  await preparePrefix();
  const registry = await Registry.start(tmp);
  const session = await XSession.start();
  try {
    const port = await freePort();
    fs.writeFileSync(path.join(app, 'vyn-web.json'), JSON.stringify({ port }));
    fs.copyFileSync(tools.fakeRuntime, path.join(app, 'WebView2Loader.dll'));
    const record = path.join(tmp, 'service.json');
    const fakeLog = path.join(tmp, 'webview2.log');
    const env = launcherEnv({ display: session.display, registry, record, fakeLog });
    const version = await nodeVersion(env);
    check(`zip: node.exe is the pinned ${pinned.node_version}`, version === `v${pinned.node_version}`, version);
    const exe = winePath(path.join(app, 'vyn-web.exe'));

    const first = await runLauncher('first run', { exe, port, env, registry, record, fakeLog });
    check('first run: the registry was asked for the package document', first.requests.includes(documentRequest));
    check('first run: the registry was asked for the tarball', first.requests.includes(tarballRequest));
    check('first run: the package landed in the bundle\'s .npm-cache',
      fs.existsSync(path.join(app, '.npm-cache/_service/node_modules/@talvane-ai/vyn/package.json')));
    const rec = first.rec;
    check('first run: the service ran on the zip\'s node.exe',
      rec?.execPath.toLowerCase() === winePath(path.join(app, 'node/node.exe')).toLowerCase(), rec?.execPath);
    check('first run: the service runs in the bundle\'s workspace',
      rec?.cwd.toLowerCase() === winePath(path.join(app, 'workspace')).toLowerCase(), rec?.cwd);

    const second = await runLauncher('second run', { exe, port, env, registry, record, fakeLog });
    check('second run: the service started without fetching the tarball again',
      second.rec !== undefined && !second.requests.some((r) => r.includes('.tgz')), second.requests.join(' | '));

    const workspace = path.join(app, 'workspace');
    const plants = [
      ['node.cmd in node_modules\\.bin of the workspace', () => plantBin(workspace, 'node')],
      ['node.cmd in node_modules\\.bin of the launcher folder', () => plantBin(app, 'node')],
      ['node.cmd in node_modules\\.bin of the folder above it', () => plantBin(folder, 'node')],
      ['@talvane-ai\\vyn in node_modules\\.bin above the launcher folder', () => plantBin(folder, '@talvane-ai/vyn')],
      ['a project .npmrc in the workspace whose prefix holds an npx', () => plantPrefix(workspace)],
    ];
    for (const [what, plantIt] of plants) {
      const plant = plantIt();
      try {
        const planted = await runLauncher(`planted: ${what}`, { exe, port, env, registry, record, fakeLog });
        check(`planted: ${what}: it never ran`, !fs.existsSync(plant.mark),
          fs.existsSync(plant.mark) ? fs.readFileSync(plant.mark, 'utf8') : '');
        check(`planted: ${what}: the service ran on the zip's node.exe`,
          planted.rec?.execPath.toLowerCase() === winePath(path.join(app, 'node/node.exe')).toLowerCase(),
          planted.rec?.execPath);
      } finally {
        plant.remove();
      }
    }

    // Under Wine a start from the cache with the registry up takes as long as a real
    // machine's whole promise (30 s) on a busy machine, so an unreachable registry is
    // measured against it: at most 30 s more (npm's own defaults cost 70 s for a refused
    // connection and 5 minutes for a silent one).
    await registry.stopped();
    const withinOf = (run) => run.handedOverAfter !== undefined && second.handedOverAfter !== undefined &&
      run.handedOverAfter <= second.handedOverAfter + 30000;
    const refused = await runLauncher('refused, cached', { exe, port, env, registry, record, fakeLog });
    check('refused, cached: handed over within 30 s more than with the registry up', withinOf(refused),
      `after ${refused.handedOverAfter} ms, with the registry up ${second.handedOverAfter} ms`);
    const hole = await BlackHole.start(registry.port);
    try {
      const holed = await runLauncher('black-holed, cached', { exe, port, env, registry, record, fakeLog });
      check('black-holed, cached: handed over within 30 s more than with the registry up', withinOf(holed),
        `after ${holed.handedOverAfter} ms, with the registry up ${second.handedOverAfter} ms`);
    } finally {
      await hole.stop();
    }
  } finally {
    await session.stop();
    registry.stop();
    await stopWine();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
});
