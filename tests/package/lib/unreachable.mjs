// A registry that cannot be reached, made for real on this machine: its port refuses
// (nothing listens), or it is black-holed (something accepts every connection and never
// answers, as a dead proxy or a captive network does), or its host name does not resolve.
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
