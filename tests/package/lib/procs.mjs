// The machine's processes as /proc shows them, for checking that a run left nothing behind.
import fs from 'node:fs';

function read(file) {
  try {
    return fs.readFileSync(file);
  } catch {
    return undefined;
  }
}

function link(file) {
  try {
    return fs.readlinkSync(file);
  } catch {
    return '';
  }
}

// Every live process (zombies have ended) with its command line, program, folder and environment.
export function processes() {
  const all = [];
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name) || Number(name) === process.pid) continue;
    const stat = read(`/proc/${name}/stat`)?.toString() ?? '';
    if (!stat || stat.slice(stat.lastIndexOf(')') + 2)[0] === 'Z') continue;
    const environ = read(`/proc/${name}/environ`)?.toString() ?? '';
    all.push({
      pid: Number(name),
      cmdline: (read(`/proc/${name}/cmdline`)?.toString() ?? '').split('\0').filter(Boolean).join(' '),
      exe: link(`/proc/${name}/exe`),
      cwd: link(`/proc/${name}/cwd`),
      env: Object.fromEntries(environ.split('\0').filter(Boolean).map((e) => {
        const at = e.indexOf('=');
        return [e.slice(0, at), e.slice(at + 1)];
      })),
    });
  }
  return all;
}

export function alive(pid) {
  const stat = read(`/proc/${pid}/stat`)?.toString();
  return Boolean(stat) && stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
}
