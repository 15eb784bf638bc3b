// A registry that cannot be reached, made for real on this machine: its port refuses
// (nothing listens), or it is black-holed (something accepts every connection and never
// answers, as a dead proxy or a captive network does), or its host name does not resolve,
// or the proxy npm is configured with fails.
import http from 'node:http';
import net from 'node:net';

export class BlackHole {
  static async start(port) {
    const held = new Set();
    const server = net.createServer((socket) => {
      held.add(socket);
      socket.on('error', () => {});
      socket.on('close', () => held.delete(socket));
    });
    await new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(port, '127.0.0.1', resolve);
    });
    return new BlackHole(server, held);
  }

  constructor(server, held) {
    Object.assign(this, { server, held });
  }

  async stop() {
    for (const socket of this.held) socket.destroy();
    await new Promise((resolve) => this.server.close(resolve));
  }
}

// The name the tests' registry goes by where it must resolve, and then not: a name under
// .test, which no DNS answers (RFC 6761).
export const registryHost = 'vyn-registry.test';

// An HTTP proxy that cannot reach anything: it answers every request, and every tunnel it
// is asked for, with 502 Bad Gateway, as a proxy does when its upstream is gone.
export class FailingProxy {
  static async start() {
    const server = http.createServer((req, res) => {
      res.writeHead(502, { 'content-type': 'text/plain', connection: 'close' });
      res.end('Bad Gateway\n');
    });
    server.on('connect', (req, socket) => {
      socket.on('error', () => {});
      socket.end('HTTP/1.1 502 Bad Gateway\r\nconnection: close\r\ncontent-length: 0\r\n\r\n');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return new FailingProxy(server);
  }

  constructor(server) {
    Object.assign(this, { server, url: `http://127.0.0.1:${server.address().port}/` });
  }

  async stop() {
    this.server.closeAllConnections();
    await new Promise((resolve) => this.server.close(resolve));
  }
}
