// The stand-in service for the page-features stage: it listens on the launcher's port
// before the launcher starts (the launcher then uses it as the service), serves the
// features page and the files it downloads, and keeps what the page posts to /event.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { root } from '../../e2e/lib/launcher.mjs';
import { waitFor } from '../../e2e/lib/xsession.mjs';

const page = fs.readFileSync(path.join(root, 'tests/fixtures/web-features/page.html'));

export const served = {
  report: 'id,total\n1,42\n2,7\n',
  export: 'exported by the service\n',
};

export class FeaturesService {
  static async start(port) {
    const service = new FeaturesService();
    await new Promise((resolve, reject) => {
      service.server.once('error', reject);
      service.server.listen(port, '127.0.0.1', resolve);
    });
    return service;
  }

  constructor() {
    this.events = [];
    this.requests = [];
    this.sockets = new Set();
    this.server = http.createServer((req, res) => this.answer(req, res));
    this.server.on('connection', (s) => {
      this.sockets.add(s);
      s.on('close', () => this.sockets.delete(s));
    });
  }

  answer(req, res) {
    this.requests.push({ method: req.method, url: req.url, at: Date.now() });
    if (req.method === 'POST' && req.url === '/event') {
      let body = '';
      req.on('data', (d) => { body += d; });
      req.on('end', () => {
        try {
          this.events.push({ ...JSON.parse(body), at: Date.now() });
        } catch {
          this.events.push({ kind: 'unreadable', body, at: Date.now() });
        }
        res.writeHead(204);
        res.end();
      });
      return;
    }
    switch (req.url) {
      case '/':
        res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
        res.end(page);
        return;
      case '/report.csv':
        res.writeHead(200, { 'content-type': 'text/csv' });
        res.end(served.report);
        return;
      case '/export':
        res.writeHead(200, { 'content-type': 'text/plain', 'content-disposition': 'attachment; filename="export.txt"' });
        res.end(served.export);
        return;
      case '/broken.bin':
        // Promises a megabyte, sends a little, then drops the connection: a failed download.
        res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': String(1 << 20) });
        res.write(Buffer.alloc(4096, 0x61), () => setTimeout(() => {
          req.socket.destroy();
          this.brokenCut = Date.now();
        }, 300));
        return;
      case '/slow.bin': {
        // Trickles forever: still running when the window is closed.
        res.writeHead(200, { 'content-type': 'application/octet-stream', 'content-length': String(1 << 30) });
        const timer = setInterval(() => res.write(Buffer.alloc(1024, 0x62)), 100);
        res.on('close', () => clearInterval(timer));
        this.slowStarted = Date.now();
        return;
      }
      default:
        res.writeHead(404);
        res.end();
    }
  }

  gets(url) {
    return this.requests.filter((r) => r.method === 'GET' && r.url === url).length;
  }

  // The first event of `kind` after position `since` in the list that `match` accepts.
  event(kind, since = 0, match = () => true) {
    return this.events.slice(since).find((e) => e.kind === kind && match(e));
  }

  waitEvent(kind, since = 0, match = () => true, ms = 20000) {
    return waitFor(`the page's "${kind}" event`, ms, () => this.event(kind, since, match), 50);
  }

  latestLayout() {
    return this.events.filter((e) => e.kind === 'layout').at(-1);
  }

  async stop() {
    for (const s of this.sockets) s.destroy();
    await new Promise((resolve) => this.server.close(resolve));
  }
}
