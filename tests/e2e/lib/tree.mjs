// The escaping-tree service (tests/unit/tools/posix) in front of the stand-in: the launcher
// starts it as the package's program that the tests' private Node.js installs, it leaves a tree that tries every way out of a shutdown (a
// daemon with no link back, orphans, a process that keeps forking into new sessions), then
// becomes the stand-in itself, which serves the page. Every process of the tree carries a
// marker in its environment, so a test finds all of it, escaped parts included.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { sleep } from '../../support/xsession.mjs';

// Resolved as in launcher.mjs, which imports this file.
const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const buildDir = path.resolve(root, process.env.VYN_BUILD_DIR || 'build/linux');

export const escapingTreeProgram = path.join(buildDir, 'tests/tools/escaping-tree');

export function treeEnv(dir, standIn) {
  return {
    VYN_TREE_EXEC: standIn,
    VYN_TREE_RECORD: path.join(dir, 'tree.record'),
    VYN_TREE_MARK: crypto.randomBytes(8).toString('hex'),
  };
}

// "<role> <pid> <parent>" lines, as the tree's processes wrote them.
export function treeEntries(env) {
  if (!fs.existsSync(env.VYN_TREE_RECORD)) return [];
  return fs.readFileSync(env.VYN_TREE_RECORD, 'utf8').split('\n').filter(Boolean).map((line) => {
    const [role, pid, parent] = line.split(' ');
    return { role, pid: Number(pid), parent: Number(parent) };
  });
}

// Every process of the service's tree that has not ended (a zombie has ended): those that
// carry the marker, less the launcher itself and the web engine's helpers, which inherit
// the launcher's environment (and so the marker) without being the service's.
export function markedProcesses(env, launcherPid) {
  const entry = `\0VYN_TREE_MARK=${env.VYN_TREE_MARK}\0`;
  const found = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name) || Number(name) === launcherPid) continue;
    try {
      const environ = `\0${fs.readFileSync(`/proc/${name}/environ`, 'latin1')}`;
      if (!environ.includes(entry)) continue;
      if (/\/webkit2gtk-[^/]*\//.test(fs.readlinkSync(`/proc/${name}/exe`))) continue;
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      if (stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z') found.push(Number(name));
    } catch {
      // ended meanwhile
    }
  }
  return found;
}

// Looks at `look()` (processes found in /proc) every few ms until it finds none, or until
// `limitMs` after `from` (a generous limit: what it catches is a process that stays; how
// long the last one took is reported, never bounded). A look takes a while itself, so the
// time the last process went is known as the span between the last look that still found
// one and the end of the first that found none. `left`: what the last look found;
// `lastSeen` undefined: none at the first look.
export async function watchUntilGone(look, from, limitMs = 30000) {
  let lastSeen;
  let lookedAt = Date.now();
  let left = look();
  while (left.length > 0 && Date.now() - from < limitMs) {
    lastSeen = lookedAt - from;
    await sleep(5);
    lookedAt = Date.now();
    left = look();
  }
  return { left, lastSeen, goneBy: Date.now() - from };
}

// The span of watchUntilGone in words.
export function goneWhen({ lastSeen, goneBy }) {
  return lastSeen !== undefined ? `between ${lastSeen} and ${goneBy} ms` : `by ${goneBy} ms (none left at the first look)`;
}
