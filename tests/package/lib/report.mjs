// One line per check, "ok - …" or "not ok - …", notes as "# …", and the closing
// "N passed, N failed" that the stage runner reads.
let passed = 0;
let failed = 0;

export function check(name, ok, detail = '') {
  if (ok) passed++;
  else failed++;
  console.log(`${ok ? 'ok' : 'not ok'} - ${name}${!ok && detail ? ` (${detail})` : ''}`);
  return Boolean(ok);
}

export const note = (text) => console.log(`# ${text}`);

// Runs the test body, counts a throw as one failed check, and prints the summary.
export async function runTest(name, body) {
  try {
    await body();
  } catch (e) {
    // The run's summary shows a failed check's first line only: the message, with what a
    // failed command printed, goes on that line; the stack follows as notes.
    check(`${name}: runs to the end`, false, String(e?.message ?? e).trim().replace(/\s*\n\s*/g, ' | '));
    for (const line of String(e?.stack ?? '').split('\n').map((l) => l.trim())) if (line.startsWith('at ')) note(line);
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}
