// A desktop of the test's own for one launcher run: a home folder, XDG config and data
// folders, the browser recorder as the default handler of web (and mail and ftp)
// addresses, and optionally a configured download folder.
import fs from 'node:fs';
import path from 'node:path';

import { root } from '../../e2e/lib/launcher.mjs';
import { readLines } from './files.mjs';

const recorder = path.join(root, 'tests/web-features/browser-recorder');
const schemes = ['http', 'https', 'mailto', 'ftp'];

export class TestDesktop {
  // downloadDir: the folder that user-dirs.dirs names for downloads, relative to home; or
  // undefined to configure none (the launcher then falls back to ~/Downloads).
  constructor(dir, { downloadDir } = {}) {
    this.home = path.join(dir, 'home');
    this.config = path.join(dir, 'config');
    this.data = path.join(dir, 'data');
    this.browserRecord = path.join(dir, 'browser.txt');
    this.downloads = path.join(this.home, downloadDir ?? 'Downloads');
    fs.mkdirSync(this.home, { recursive: true });
    fs.mkdirSync(this.config, { recursive: true });
    fs.mkdirSync(path.join(this.data, 'applications'), { recursive: true });

    fs.writeFileSync(path.join(this.data, 'applications', 'vyn-test-browser.desktop'), [
      '[Desktop Entry]', 'Type=Application', 'Name=Test browser', 'StartupNotify=true',
      `Exec=${recorder} ${this.browserRecord} %u`,
      `MimeType=${schemes.map((s) => `x-scheme-handler/${s};`).join('')}`, '',
    ].join('\n'));
    fs.writeFileSync(path.join(this.config, 'mimeapps.list'), ['[Default Applications]',
      ...schemes.map((s) => `x-scheme-handler/${s}=vyn-test-browser.desktop`), ''].join('\n'));
    if (downloadDir !== undefined) {
      fs.writeFileSync(path.join(this.config, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="$HOME/${downloadDir}"\n`);
    }
  }

  env() {
    return { HOME: this.home, XDG_CONFIG_HOME: this.config, XDG_DATA_HOME: this.data };
  }

  // Every address handed to the default browser so far, in order.
  browserAddresses() {
    return readLines(this.browserRecord);
  }

  // The startup id each start of the browser was given ('' for none), in order of start.
  browserStartupIds() {
    return fs.existsSync(`${this.browserRecord}.startup-ids`)
      ? fs.readFileSync(`${this.browserRecord}.startup-ids`, 'utf8').split('\n').slice(0, -1) : [];
  }

  // Starts of the recorder that have not ended yet: until one has, its line may still be
  // missing from the record.
  handlersRunning() {
    const marker = `${recorder}\0${this.browserRecord}\0`;
    const found = [];
    for (const name of fs.readdirSync('/proc')) {
      if (!/^\d+$/.test(name)) continue;
      try {
        if (!fs.readFileSync(`/proc/${name}/cmdline`, 'latin1').includes(marker)) continue;
        const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
        if (stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z') found.push(Number(name));
      } catch {
        // ended meanwhile
      }
    }
    return found;
  }

  // The processes the browser recorder left running, one per start.
  browserProcesses() {
    return readLines(`${this.browserRecord}.pids`).map(Number);
  }
}
