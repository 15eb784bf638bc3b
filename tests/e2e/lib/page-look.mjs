// What the window shows, judged from a screenshot of its client area: the loading page
// (near-black with the blue ring), its error display (red text, no ring) or the stand-in
// service's green page.
import { share, waitFor } from '../../support/xsession.mjs';

// Colours of the loading page and of the stand-in's page.
export const colour = {
  background: [0x0b, 0x0e, 0x14],
  ring: [0x4d, 0x6b, 0xfe],
  error: [0xff, 0x8f, 0x8f],
  standIn: [0x2e, 0x8b, 0x57],
};

// What the window's client area shows: shares of the page colours and pixel counts of the
// small features (ring segment, error text).
export async function look(session, id, file) {
  const pixels = await session.windowShot(id, file);
  const n = pixels.length / 3;
  return {
    background: share(pixels, colour.background, 6),
    ringPx: Math.round(share(pixels, colour.ring, 24) * n),
    errorPx: Math.round(share(pixels, colour.error, 24) * n),
    standIn: share(pixels, colour.standIn, 6),
  };
}

export const showsLoading = (s) => s.background > 0.9 && s.ringPx >= 30 && s.errorPx === 0;
export const showsError = (s) => s.background > 0.8 && s.errorPx >= 100 && s.ringPx <= 3;
export const showsStandIn = (s) => s.standIn > 0.8;

export async function waitForView(session, id, file, what, shows, ms = 60000) {
  let last;
  try {
    return await waitFor(what, ms, async () => {
      last = await look(session, id, file);
      return shows(last) ? last : undefined;
    }, 200);
  } catch (e) {
    throw new Error(`${e.message}; last look ${JSON.stringify(last)}`);
  }
}

