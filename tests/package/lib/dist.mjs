// Where ./dev package put the downloads, and the versions they were built with.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const distDir = path.resolve(root, process.env.VYN_DIST_DIR || 'dist');

// packaging/versions: plain name=value lines.
export const pinned = Object.fromEntries(fs.readFileSync(path.join(root, 'packaging/versions'), 'utf8')
  .split('\n').map((l) => l.match(/^([a-z_]+)=(\S+)$/)).filter(Boolean).map((m) => [m[1], m[2]]));

export const version = fs.readFileSync(path.join(root, 'CMakeLists.txt'), 'utf8')
  .match(/^project\(vyn-web VERSION ([0-9.]+)/m)[1];

export const downloads = {
  zip: path.join(distDir, `vyn-web-${version}-windows-x64.zip`),
  setup: path.join(distDir, `vyn-web-${version}-windows-x64-setup.exe`),
  tarball: path.join(distDir, `vyn-web-${version}-linux-x64.tar.gz`),
};

// The stand-in package the tests' registry serves.
export const standInPackage = path.join(root, 'tests/fixtures/vyn-package');
