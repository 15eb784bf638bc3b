// The installer's check for the WebView2 runtime, seen from outside: setup.exe started
// without /S in a real window under Xvfb, with Wine's window-text trace (the only place the
// text of a message box can be read from outside). A missing runtime must show the message
// before anything else; with a runtime, the wizard's first page comes and no message. The
// installer is then ended: the check runs before anything is installed.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { waitFor, XSession } from '../../support/xsession.mjs';
import { downloads } from './dist.mjs';
import { check } from './report.mjs';
import { stopWine, wineEnv } from './wine.mjs';

const warning = 'set_window_text L"VYN Web needs the Microsoft Edge WebView2 Runtime, which is not installed on this computer.'
  + '\\n\\nInstall the Evergreen WebView2 Runtime from https://developer.microsoft.com/microsoft-edge/webview2/';
const firstPage = 'set_window_text L"Choose Install Location"';

export async function webView2Check(name, runtimePresent) {
  const trace = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'vyn-setup-trace-')), 'trace.txt');
  const session = await XSession.start();
  const out = fs.openSync(trace, 'w');
  const child = spawn('wine', [downloads.setup], {
    env: wineEnv({ DISPLAY: session.display, WINEDEBUG: '-all,trace+win' }), stdio: ['ignore', out, out],
  });
  try {
    const text = () => fs.readFileSync(trace, 'utf8');
    const seen = await waitFor('the warning or the first page', 120000,
      () => (text().includes(warning) && 'warning') || (text().includes(firstPage) && 'first page')).catch(() => 'nothing');
    if (runtimePresent) {
      check(`${name}: setup.exe goes to its first page without a warning`, seen === 'first page', seen);
    } else {
      check(`${name}: setup.exe says the runtime is missing and where to get it, before its first page`,
        seen === 'warning', seen);
    }
  } finally {
    if (child.exitCode === null) child.kill('SIGKILL');
    fs.closeSync(out);
    await stopWine();
    await session.stop();
    fs.rmSync(path.dirname(trace), { recursive: true, force: true });
  }
}
