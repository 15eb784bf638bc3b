// What the window shows besides the service: nothing. One launcher run against a service
// of the test's own on 127.0.0.1 (the launcher finds it listening and hands over) and a
// second server on another port, the "other origin". The service's pages try, one after
// another, to take the window's top frame to the other origin: a script, a redirect, a
// clicked link, a clicked mailto: link and frames of the other origin that move the top
// window there or to an empty document. The other server must hear none of the top frame's addresses (its /top/...
// paths), the service's page must stay shown (it keeps polling, and a screenshot shows
// its green), and only the clicked web link reaches the desktop's browser. A frame of the
// other origin still loads, and its content reaches the page.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import { alive, freePort, LauncherRun } from './lib/launcher.mjs';
import { showsStandIn, waitForView } from './lib/page-look.mjs';
import { TestDesktop } from '../web-features/lib/desktop.mjs';
import { sleep, waitFor } from '../support/xsession.mjs';

// A server that logs every request it is sent and answers with `answer(url)`:
// {status, headers, body}.
async function logServer(port, answer) {
  const log = [];
  const server = http.createServer((req, res) => {
    log.push({ url: req.url, dest: req.headers['sec-fetch-dest'] ?? '', at: Date.now() });
    const { status = 200, headers = { 'content-type': 'text/html; charset=utf-8' }, body = '' } = answer(req.url);
    res.writeHead(status, { 'cache-control': 'no-store', ...headers });
    res.end(body);
  });
  await new Promise((resolve, reject) => server.once('error', reject).listen(port, '127.0.0.1', resolve));
  return { log, stop: () => new Promise((resolve) => { server.closeAllConnections(); server.close(resolve); }) };
}

// A service page: green to the edges (the stand-in colour the screenshots look for), `body`
// inside, then `action`; then it polls the service every 300 ms, which tells it where to go
// next. The polls say that this page is still the one shown.
const page = (name, body, action = '') => `<!doctype html>
<html><head><meta charset="utf-8"><title>${name}</title>
<style>html,body{height:100%;margin:0;background:#2e8b57}
a{position:fixed;inset:0;display:block}iframe{position:fixed;left:0;top:0;width:120px;height:60px;border:0}</style>
</head><body>${body}<script>
let n = 0;
const poll = () => fetch('/poll?case=${name}&n=' + (n++)).then((r) => r.json()).then((next) => {
  if (next.go) location.href = next.go;
}, () => {});
setInterval(poll, 300);
addEventListener('message', (e) => fetch('/message?from=' + encodeURIComponent(e.origin) + '&data=' + encodeURIComponent(e.data)));
${action}
</script></body></html>`;

export function windowOriginScenarios({ check, note, screenshotDir }) {
  return {
    async 'window keeps to the service'(session) {
      const [port, otherPort] = [await freePort(), await freePort()];
      const other = `http://127.0.0.1:${otherPort}`;
      const service = `http://127.0.0.1:${port}`;
      // Where the service tells its shown page to go next.
      let next = null;
      const cases = {
        script: page('script', '', `location.href = '${other}/top/script';`),
        redirect: page('redirect', '', `location.href = '/bounce';`),
        link: page('link', `<a href="${other}/top/link"></a>`),
        mailto: page('mailto', '<a href="mailto:someone@example.test?subject=hi"></a>'),
        'frame-mover': page('frame-mover', `<iframe src="${other}/frame/mover"></iframe>`),
        'frame-blanker': page('frame-blanker', `<iframe src="${other}/frame/blanker"></iframe>`),
        'frame-embedded': page('frame-embedded', `<iframe src="${other}/frame/embedded"></iframe>`),
      };
      const serviceServer = await logServer(port, (url) => {
        if (url === '/') return { body: page('home', '') };
        if (url === '/bounce') return { status: 302, headers: { location: `${other}/top/redirect` } };
        if (url.startsWith('/poll')) {
          const at = new URL(url, 'http://127.0.0.1').searchParams.get('case');
          const go = next && next !== `/case/${at}` ? next : null;
          return { headers: { 'content-type': 'application/json', 'access-control-allow-origin': '*' },
            body: JSON.stringify({ go: go && `${service}${go}` }) };
        }
        const name = url.startsWith('/case/') ? url.slice('/case/'.length) : undefined;
        if (name && cases[name]) return { body: cases[name] };
        return { status: 204, headers: {} };
      });
      const otherServer = await logServer(otherPort, (url) => {
        if (url === '/frame/mover') {
          return { body: `<!doctype html><body>frame<script>top.location.href = '${other}/top/from-frame';</script>` };
        }
        if (url === '/frame/blanker') {
          // The user's click in the frame lets it move the top window, as a browser does.
          return { body: '<!doctype html><body style="margin:0"><a href="about:blank" target="_top" ' +
            'style="position:fixed;inset:0;display:block">blank</a>' };
        }
        if (url === '/frame/embedded') {
          return { body: '<!doctype html><body style="margin:0"><a href="/frame/next" ' +
            'style="position:fixed;inset:0;display:block">embedded</a><script>parent.postMessage(\'embedded-loaded\', \'*\');</script>' };
        }
        if (url === '/frame/next') return { body: '<!doctype html><body>followed</body>' };
        // Should the window get here all the same, the page goes on to the next case, so
        // that one failed case does not hide the others'.
        return { body: page('away', '').replace("'/poll", `'${service}/poll`).replace('#2e8b57', '#c00') };
      });

      const run = new LauncherRun({ settings: JSON.stringify({ port }) });
      const desktop = new TestDesktop(run.dir);
      run.extraEnv = desktop.env();
      run.start(session);
      const polls = (name) => serviceServer.log.filter((r) => r.url.startsWith(`/poll?case=${name}&`)).length;
      const topFrameAsked = (since) => otherServer.log.slice(since).filter((r) => r.url.startsWith('/top/'))
        .map((r) => r.url);
      try {
        const id = await run.window(session, 30000);
        await waitFor('the service page to poll', 60000, () => polls('home') > 0);
        const area = await session.geometry(id);

        // Each case: the page goes there; once it has acted (and the click is made), it
        // must go on polling from the same page, show its green, and the other server hear
        // nothing from the top frame.
        const table = [
          { name: 'script', what: 'a script setting location.href to another origin' },
          { name: 'redirect', what: 'a redirect (302) of the service to another origin' },
          { name: 'link', what: 'a clicked same-window link to another origin', click: true,
            browser: [`${other}/top/link`] },
          { name: 'mailto', what: 'a clicked mailto: link', click: true },
          { name: 'frame-mover', what: 'a frame of another origin moving the top window', frame: '/frame/mover' },
          { name: 'frame-blanker', what: 'a link clicked in a frame of another origin blanking the top window',
            frame: '/frame/blanker', click: 'frame' },
        ];
        for (const c of table) {
          const name = `window keeps to the service: ${c.what}`;
          const handedBefore = desktop.browserAddresses().length;
          const askedBefore = otherServer.log.length;
          next = `/case/${c.name}`;
          await waitFor(`the page of case ${c.name}`, 30000, () => serviceServer.log.some((r) => r.url === next));
          // Checked below: without it the case shows nothing.
          if (c.frame) await waitFor(`the other origin's frame ${c.frame}`, 30000,
            () => otherServer.log.some((r) => r.url === c.frame)).catch(() => {});
          if (c.click) {
            // The middle of the page, or the frame in its corner.
            const [x, y] = c.click === 'frame' ? [area.x + 60, area.y + 30] : [area.x + area.width / 2, area.y + area.height / 2];
            await session.x('xdotool', ['mousemove', String(x), String(y)]);
            await sleep(50);
            await session.x('xdotool', ['click', '1']);
          }
          if (c.browser) {
            await waitFor(`the browser to be handed ${c.browser}`, 20000,
              () => desktop.browserAddresses().length >= handedBefore + c.browser.length).catch(() => {});
          }
          // The shown page still polls, well after its action: it was never replaced (one
          // load of it, and a poll from its eighth turn).
          const loads = () => serviceServer.log.filter((r) => r.url === next).length;
          const lived = (r) => r.url.startsWith(`/poll?case=${c.name}&n=`) && Number(r.url.split('&n=')[1]) >= 8;
          const stayed = await waitFor(`case ${c.name} to poll on`, 30000, () => serviceServer.log.some(lived))
            .then(() => loads() === 1, () => false);
          const shot = path.join(screenshotDir, `e2e-window-origin-${c.name}.png`);
          const view = await waitForView(session, id, shot, 'the service page', showsStandIn, 10000)
            .then((v) => v, (e) => ({ error: e.message }));
          check(`${name}: the service page stays shown and running (${path.basename(shot)})`,
            stayed && showsStandIn(view), JSON.stringify({ loads: loads(), polls: polls(c.name), view }));
          check(`${name}: the other origin's server hears nothing from the top frame`,
            topFrameAsked(askedBefore).length === 0, JSON.stringify(topFrameAsked(askedBefore)));
          if (c.frame) check(`${name}: the frame itself loaded`, otherServer.log.some((r) => r.url === c.frame));
          const handed = desktop.browserAddresses().slice(handedBefore);
          check(`${name}: ${c.browser ? 'only that link reaches' : 'nothing reaches'} the browser`,
            JSON.stringify(handed) === JSON.stringify(c.browser ?? []), JSON.stringify(handed));
        }

        // A frame of another web origin loads, as in a browser: its server is asked, and
        // what it runs reaches the page.
        next = '/case/frame-embedded';
        const message = await waitFor('the embedded frame to post its message', 30000,
          () => serviceServer.log.find((r) => r.url.startsWith('/message?'))).catch(() => undefined);
        check('window keeps to the service: a frame of another http origin loads (its server asked for it)',
          otherServer.log.some((r) => r.url === '/frame/embedded' && r.dest !== 'document'),
          JSON.stringify(otherServer.log.filter((r) => r.url.startsWith('/frame/'))));
        check('window keeps to the service: the frame\'s content reaches the page',
          message?.url === `/message?from=${encodeURIComponent(other)}&data=embedded-loaded`, JSON.stringify(message));
        // A link the user clicks inside that frame moves the frame, not the window, and
        // opens nothing in the browser.
        const handedBefore = desktop.browserAddresses().length;
        const frameLoadsBefore = serviceServer.log.filter((r) => r.url === '/case/frame-embedded').length;
        await session.x('xdotool', ['mousemove', String(area.x + 60), String(area.y + 30)]);
        await sleep(50);
        await session.x('xdotool', ['click', '1']);
        const followed = await waitFor('the frame to follow its link', 30000,
          () => otherServer.log.find((r) => r.url === '/frame/next')).catch(() => undefined);
        check('window keeps to the service: a link clicked inside that frame loads in the frame',
          followed !== undefined && followed.dest !== 'document', JSON.stringify(followed));
        const seen = polls('frame-embedded');
        const stayed = await waitFor('the page to poll on', 30000, () => polls('frame-embedded') >= seen + 5)
          .then(() => true, () => false);
        check('window keeps to the service: after a link clicked inside that frame the service page stays, nothing reaches the browser',
          stayed && serviceServer.log.filter((r) => r.url === '/case/frame-embedded').length === frameLoadsBefore &&
          desktop.browserAddresses().length === handedBefore && topFrameAsked(0).length === 0,
          JSON.stringify({ stayed, browser: desktop.browserAddresses().slice(handedBefore), top: topFrameAsked(0) }));
        note(`window keeps to the service: the other server was asked for ${JSON.stringify(otherServer.log.map((r) => r.url))}`);
      } finally {
        for (const pid of desktop.browserProcesses()) {
          if (alive(pid)) try { process.kill(pid, 'SIGKILL'); } catch { /* gone meanwhile */ }
        }
        await run.cleanUp();
        await serviceServer.stop();
        await otherServer.stop();
        if (fs.existsSync(desktop.browserRecord)) note(`browser record: ${desktop.browserAddresses().join(' ')}`);
      }
    },
  };
}
