// What the page tests share: where the builds are, the launcher's own hook-call texts and
// embedded page (taken from small programs built with the launcher's code), and an HTTP
// server that records every request.
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const fromRoot = (p) => path.resolve(root, p);

export const linuxBuild = fromRoot(process.env.VYN_BUILD_DIR || 'build/linux');
export const windowsBuild = fromRoot(process.env.VYN_WINDOWS_BUILD_DIR || 'build/windows');
export const screenshotDir = fromRoot(process.env.VYN_SCREENSHOT_DIR || 'build/screenshots');

export const targets = {
  linux: { tool: (name) => [path.join(linuxBuild, 'tests/tools', name)] },
  windows: { tool: (name) => ['wine', path.join(windowsBuild, 'tests/tools', `${name}.exe`)] },
};

const wineEnv = {
  WINEPREFIX: process.env.WINEPREFIX || fromRoot('build/wine-prefix'),
  WINEDEBUG: process.env.WINEDEBUG || '-all',
};

function run(argv, input) {
  return new Promise((resolve, reject) => {
    const child = spawn(argv[0], argv.slice(1), {
      env: { ...process.env, ...wineEnv },
      stdio: [input === null ? 'ignore' : 'pipe', 'pipe', 'pipe'],
    });
    const out = [];
    const err = [];
    child.stdout.on('data', (d) => out.push(d));
    child.stderr.on('data', (d) => err.push(d));
    child.on('error', reject);
    child.on('close', (code) => {
      const stdout = Buffer.concat(out).toString('latin1');
      if (code !== 0) reject(new Error(`${argv.join(' ')} exited ${code}: ${Buffer.concat(err)}${stdout}`));
      else resolve(stdout);
    });
    if (input !== null) child.stdin.end(input);
  });
}

const utf8 = new TextDecoder('utf-8', { fatal: true });

// Asks the launcher's hook-call builder for one text per request. Messages travel as hex
// so that every byte arrives unchanged; answers come back as UTF-8 strings.
export async function hookTexts(target, requests) {
  const lines = requests.map((r) =>
    r.error !== undefined ? `error ${Buffer.from(r.error, 'utf8').toString('hex')}`
      : r.navigation !== undefined ? `navigation ${r.navigation}`
        : r.portTaken !== undefined ? `port-taken ${r.portTaken}` : 'timeout');
  const out = await run(targets[target].tool('hook-texts'), lines.map((l) => `${l}\n`).join(''));
  const answers = out.split('\n').map((l) => l.replace(/\r$/, '')).filter((l) => l !== '');
  if (answers.length !== requests.length) {
    throw new Error(`hook-texts answered ${answers.length} of ${requests.length} requests`);
  }
  return answers.map((hex) => utf8.decode(Buffer.from(hex, 'hex')));
}

// The loading page exactly as the shell serves it: decompressed from the executable's
// embedded copy by the shell's own code.
export async function embeddedPage() {
  const dir = await mkdtemp(path.join(os.tmpdir(), 'vyn-page-'));
  try {
    const file = path.join(dir, 'index.html');
    const mime = (await run([...targets.linux.tool('asset-dump'), '/index.html', file], null)).trim();
    return { bytes: await readFile(file), mime };
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

// A loopback HTTP server answering from a table of paths (404 for the rest) and keeping a
// list of every request it saw.
export async function startServer(routes) {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push({ method: req.method, url: req.url, host: req.headers.host });
    const route = routes[req.url];
    if (req.method === 'GET' && route) {
      res.writeHead(200, { 'Content-Type': route.mime, 'Content-Length': route.bytes.length });
      res.end(route.bytes);
    } else {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    port: server.address().port,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// The texts of the page, as the loading page must show them.
export const texts = {
  title: 'Talvane Harness',
  status: '正在启动 vyn web 服务，首次可能需要数十秒…',
  timeout: '启动超时：180 秒内 vyn web 未就绪。请确认 npx 可用（命令行运行 npx --yes @talvane-ai/vyn web 试试），然后关闭窗口重新打开 vyn-web.exe。',
  errorBefore: '启动失败：',
  errorAfter: '。请确认已安装 Node.js 并在 PATH 中，然后关闭窗口重新打开 vyn-web.exe。',
  portTaken: (port) => `端口 ${port} 已被本机另一个用户的程序占用。它不是你的 vyn web，窗口不会打开它，服务也没有启动。` +
    '请让该程序退出，或在 vyn-web.json 中换一个端口，然后关闭窗口重新打开 vyn-web。',
};
