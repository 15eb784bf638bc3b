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
    check(`${name}: runs to the end`, false, e.stack);
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}
