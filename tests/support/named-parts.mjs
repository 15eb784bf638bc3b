// Runs the parts of a stage in order: all of them, or only those named on the command line.
// A part that throws counts as one failed check, and each part's time is noted.
export async function runNamedParts(parts, arg, { check, note, only = process.argv.slice(2) }) {
  for (const [name, body] of Object.entries(parts)) {
    if (only.length && !only.includes(name)) continue;
    const began = Date.now();
    try {
      await body(arg);
    } catch (e) {
      check(`${name}: runs to the end`, false, e.message);
    }
    note(`${name}: ${Date.now() - began} ms`);
  }
}
