// The loading page in headless Chromium (the engine family of WebView2), served the way the
// shell serves it: the bytes decompressed from the executable, on an http origin whose host
// name ends in ".localhost". The host's hook calls are the texts the launcher builds.
import assert from 'node:assert/strict';
import { mkdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { chromium } from 'playwright-core';

import { embeddedPage, hookTexts, root, screenshotDir, startServer, texts } from './support.mjs';

const viewport = { width: 1366, height: 850 };
const portsTaken = [1, 18966, 65535];
const errorText = (message) => texts.errorBefore + message + texts.errorAfter;

const messages = {
  plain: '系统找不到指定的文件。 (os error 2)',
  empty: '',
  markup: '<b>&amp;</b>',
  tricky: 'a"b\\c\'d/e </script><!-- \u2028\u2029\t\r\n\x01\x1b\x7f 😀𠀀',
  second: 'cannot create C:\\vyn\\workspace: 拒绝访问。 (os error 5)',
  long: 'cannot start C:\\Users\\测试用户\\AppData\\Local\\Programs\\vyn-web\\node\\npx.cmd: ' +
    '无法创建进程，因为系统找不到指定的路径，或者当前用户没有执行该程序的权限。'.repeat(3) + ' (os error 3)',
};

describe('loading page in Chromium', () => {
  let browser, loading, service, url, calls;

  before(async () => {
    const served = await embeddedPage();
    assert.ok(served.bytes.equals(await readFile(path.join(root, 'ui/index.html'))),
      'the embedded page is ui/index.html');
    assert.equal(served.mime, 'text/html');
    loading = await startServer({ '/index.html': served });
    service = await startServer({
      '/': { mime: 'text/html; charset=utf-8', bytes: Buffer.from('<!doctype html><title>service</title><p>service page</p>') },
    });
    url = `http://vyn.localhost:${loading.port}/index.html`;

    const names = Object.keys(messages);
    const answers = await hookTexts('linux', [
      ...names.map((n) => ({ error: messages[n] })), {}, { navigation: service.port },
      ...portsTaken.map((p) => ({ portTaken: p })),
    ]);
    const rest = answers.slice(names.length);
    calls = {
      error: Object.fromEntries(names.map((n, i) => [n, answers[i]])), timeout: rest[0], navigation: rest[1],
      portTaken: Object.fromEntries(portsTaken.map((p, i) => [p, rest[2 + i]])),
    };

    // Only the two loopback servers are reachable: every other name fails to resolve.
    const args = [
      '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', '--no-proxy-server',
      '--host-resolver-rules=MAP vyn.localhost 127.0.0.1, EXCLUDE 127.0.0.1, MAP * ~NOTFOUND',
    ];
    if (process.getuid?.() === 0) args.push('--no-sandbox');
    browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
  });

  after(async () => {
    await browser?.close();
    await loading?.close();
    await service?.close();
  });

  // A fresh page on the loading page, with every request and every script error recorded.
  async function open({ beforeLoad } = {}) {
    const context = await browser.newContext({ viewport, deviceScaleFactor: 1 });
    const page = await context.newPage();
    const seen = { requests: [], errors: [] };
    page.on('request', (r) => seen.requests.push(r.url()));
    page.on('pageerror', (e) => seen.errors.push(String(e)));
    // Chromium's own request for the site icon is answered "not found", as the shell does;
    // that is not an error of the page.
    page.on('console', (m) => m.type() === 'error' && !m.location().url.endsWith('/favicon.ico') &&
      seen.errors.push(m.text()));
    if (beforeLoad) await page.addInitScript(beforeLoad.fn, beforeLoad.arg);
    await page.goto(url, { waitUntil: 'load' });
    return { page, seen, close: () => context.close() };
  }

  // Runs a hook-call text as global code, as the web view runs a text it is handed.
  const evaluate = (page, text) => page.evaluate((t) => (0, eval)(t), text);

  const state = (page) => page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const shown = (id) => getComputedStyle($(id)).display !== 'none' && $(id).getClientRects().length > 0;
    return {
      shown: Object.fromEntries(['ring', 'title', 'status', 'err', 'errmsg'].map((id) => [id, shown(id)])),
      inline: { status: $('status').style.display, ring: $('ring').style.display, err: $('err').style.display },
      errmsg: $('errmsg').textContent,
      errmsgElements: $('errmsg').childElementCount,
      title: $('title').textContent,
    };
  });

  const loadingState = {
    shown: { ring: true, title: true, status: true, err: false, errmsg: false },
    inline: { status: '', ring: '', err: '' },
    errmsg: '', errmsgElements: 0, title: texts.title,
  };
  const failedState = (text) => ({
    shown: { ring: false, title: true, status: false, err: true, errmsg: true },
    inline: { status: 'none', ring: 'none', err: 'block' },
    errmsg: text, errmsgElements: 0, title: texts.title,
  });

  test('document: head, body structure and texts', async () => {
    const { page, seen, close } = await open();
    const doc = await page.evaluate(() => {
      const attrs = (el) => Object.fromEntries([...el.attributes].map((a) => [a.name, a.value]));
      const node = (el) => el.tagName === 'SCRIPT'
        ? { tag: 'script', attrs: attrs(el) }
        : el.children.length
          ? { tag: el.tagName.toLowerCase(), attrs: attrs(el), children: [...el.children].map(node) }
          : { tag: el.tagName.toLowerCase(), attrs: attrs(el), text: el.textContent };
      return {
        doctype: [document.doctype?.name, document.doctype?.publicId, document.doctype?.systemId],
        mode: document.compatMode,
        charset: document.characterSet,
        html: attrs(document.documentElement),
        title: document.title,
        head: [...document.head.children].map((el) => ({ tag: el.tagName.toLowerCase(), attrs: attrs(el) })),
        sheets: [...document.styleSheets].map((s) => [s.ownerNode.tagName, s.href]),
        body: node(document.body),
        scripts: document.scripts.length,
        hooks: [typeof fail, fail.length, typeof window.__vynError, window.__vynError.length,
          typeof window.__vynTimeout, window.__vynTimeout.length,
          typeof window.__vynPortTaken, window.__vynPortTaken.length],
      };
    });
    const div = (id, rest, more = {}) => ({ tag: 'div', attrs: { id, ...more }, ...rest });
    assert.deepEqual(doc, {
      doctype: ['html', '', ''],
      mode: 'CSS1Compat',
      charset: 'UTF-8',
      html: { lang: 'zh-CN' },
      title: 'Talvane Harness',
      head: [
        { tag: 'meta', attrs: { charset: 'utf-8' } },
        { tag: 'meta', attrs: { name: 'viewport', content: 'width=device-width, initial-scale=1' } },
        { tag: 'title', attrs: {} },
        { tag: 'style', attrs: {} },
      ],
      sheets: [['STYLE', null]],
      body: {
        tag: 'body', attrs: {}, children: [
          div('wrap', { children: [
            // For assistive technology only: the turning ring is no content, the status line
            // a polite live region, and the error display an alert once it shows.
            div('ring', { text: '' }, { 'aria-hidden': 'true' }),
            div('title', { text: texts.title }),
            div('status', { text: texts.status }, { role: 'status' }),
            div('err', { children: [div('errmsg', { text: '' })] }, { role: 'alert' }),
          ] }),
          { tag: 'script', attrs: {} },
        ],
      },
      scripts: 1,
      hooks: ['function', 1, 'function', 1, 'function', 0, 'function', 1],
    });
    assert.deepEqual(await state(page), loadingState);
    assert.deepEqual(seen.errors, []);
    await close();
  });

  // What a screen reader is given, from Chromium's own accessibility tree: the status line as
  // a polite live region while the page loads, the ring as nothing; each failure display as
  // an assertive alert that carries the shown text, and no status left beside it.
  test('assistive technology: a live status line, each failure an alert, the ring unseen', async () => {
    const tree = async (page) => {
      const cdp = await page.context().newCDPSession(page);
      const { nodes } = await cdp.send('Accessibility.getFullAXTree');
      await cdp.detach();
      const prop = (n, name) => n.properties?.find((p) => p.name === name)?.value.value;
      return nodes.filter((n) => !n.ignored && ['status', 'alert'].includes(n.role?.value)).map((n) => ({
        role: n.role.value, live: prop(n, 'live'),
        text: nodes.filter((c) => c.role?.value === 'StaticText' && !c.ignored && isInside(nodes, c, n))
          .map((c) => c.name?.value).join(''),
      }));
    };
    const isInside = (nodes, child, ancestor) => {
      const byId = new Map(nodes.map((n) => [n.nodeId, n]));
      for (let n = byId.get(child.parentId); n; n = byId.get(n.parentId)) if (n.nodeId === ancestor.nodeId) return true;
      return false;
    };
    const { page, seen, close } = await open();
    assert.deepEqual(await tree(page), [{ role: 'status', live: 'polite', text: texts.status }]);
    assert.equal(await page.evaluate(() => document.getElementById('ring').getAttribute('aria-hidden')), 'true');
    await close();
    for (const [name, text] of [['plain', texts.errorBefore + messages.plain + texts.errorAfter],
      ['timeout', texts.timeout], [18966, texts.portTaken(18966)]]) {
      const { page: failed, seen: failedSeen, close: closeFailed } = await open();
      await evaluate(failed, name === 'timeout' ? calls.timeout
        : typeof name === 'number' ? calls.portTaken[name] : calls.error[name]);
      assert.deepEqual(await tree(failed), [{ role: 'alert', live: 'assertive', text }], String(name));
      assert.deepEqual(failedSeen.errors, []);
      await closeFailed();
    }
    assert.deepEqual(seen.errors, []);
  });

  test('the page requests nothing but itself', async () => {
    loading.requests.length = 0;
    const { page, seen, close } = await open();
    await page.waitForTimeout(500);
    assert.deepEqual(seen.requests, [url]);
    assert.deepEqual(await page.evaluate(() => performance.getEntriesByType('resource').length), 0);
    // Chromium itself may ask for the site icon; the shell answers that with "not found".
    const fromServer = loading.requests.filter((r) => r.url !== '/favicon.ico');
    assert.deepEqual(fromServer, [{ method: 'GET', url: '/index.html', host: `vyn.localhost:${loading.port}` }]);
    await close();
  });

  test('style table through computed styles', async () => {
    const { page, close } = await open();
    const rows = [
      ['html', 'height', '850px'],
      ['body', 'height', '850px'],
      ['body', 'background-color', 'rgb(11, 14, 20)'],
      ['body', 'color', 'rgb(232, 234, 240)'],
      ['body', 'font-family', '"Segoe UI", "Microsoft YaHei", system-ui, sans-serif'],
      ['body', 'display', 'flex'],
      ['body', 'align-items', 'center'],
      ['body', 'justify-content', 'center'],
      ['body', 'user-select', 'none'],
      ['#wrap', 'text-align', 'center'],
      ['#ring', 'width', '56px'],
      ['#ring', 'height', '56px'],
      ...['top', 'right', 'bottom', 'left'].flatMap((side) => [
        ['#ring', `border-${side}-width`, '4px'],
        ['#ring', `border-${side}-style`, 'solid'],
        ['#ring', `border-${side}-color`, side === 'top' ? 'rgb(77, 107, 254)' : 'rgba(77, 107, 254, 0.18)'],
      ]),
      ...['top-left', 'top-right', 'bottom-right', 'bottom-left'].map((c) => ['#ring', `border-${c}-radius`, '50%']),
      ['#ring', 'animation-name', 'spin'],
      ['#ring', 'animation-duration', '0.9s'],
      ['#ring', 'animation-timing-function', 'linear'],
      ['#ring', 'animation-iteration-count', 'infinite'],
      ['#title', 'font-size', '20px'],
      ['#title', 'font-weight', '600'],
      ['#title', 'letter-spacing', '0.5px'],
      ['#status', 'font-size', '13px'],
      ['#status', 'color', 'rgb(139, 147, 167)'],
      ['#err', 'display', 'none'],
      ['#errmsg', 'font-size', '13px'],
      ['#errmsg', 'color', 'rgb(255, 143, 143)'],
      ['#errmsg', 'max-width', '420px'],
      ['#errmsg', 'line-height', '22.1px'],
    ];
    const actual = await page.evaluate((rows) => rows.map(([sel, prop]) =>
      getComputedStyle(document.querySelector(sel)).getPropertyValue(prop)), rows);
    assert.deepEqual(rows.map((r, i) => [r[0], r[1], actual[i]]), rows);

    // Every element: no padding, border-box sizing, and no margin but the listed ones
    // (null: an auto margin, checked below by centring).
    const margins = {
      ring: ['0px', null, '22px', null], status: ['10px', '0px', '0px', '0px'],
      err: ['14px', '0px', '0px', '0px'], errmsg: ['0px', null, '0px', null],
    };
    const boxes = await page.evaluate((margins) => [...document.querySelectorAll('*')].map((el) => {
      const cs = getComputedStyle(el);
      const sides = ['top', 'right', 'bottom', 'left'];
      const expected = margins[el.id] ?? ['0px', '0px', '0px', '0px'];
      return {
        el: el.tagName + (el.id ? `#${el.id}` : ''),
        padding: sides.map((s) => cs.getPropertyValue(`padding-${s}`)).join(' '),
        margin: sides.map((s, i) => (expected[i] === null ? null : cs.getPropertyValue(`margin-${s}`))),
        boxSizing: cs.boxSizing,
        expectedMargin: expected,
      };
    }), margins);
    assert.equal(boxes.length, 14);
    for (const b of boxes) {
      assert.deepEqual([b.el, b.padding, b.margin, b.boxSizing], [b.el, '0px 0px 0px 0px', b.expectedMargin, 'border-box']);
    }

    // The column is centred in the window, the ring in the column.
    // Layout boxes (offset*), which the ring's turning does not change.
    const geometry = await page.evaluate(() => Object.fromEntries(['wrap', 'ring', 'title'].map((id) => {
      const el = document.getElementById(id);
      const parent = el.offsetParent === document.body ? { x: 0, y: 0 } : document.getElementById('wrap');
      const x = el.offsetLeft + (parent.offsetLeft ?? 0);
      const y = el.offsetTop + (parent.offsetTop ?? 0);
      return [id, { cx: x + el.offsetWidth / 2, cy: y + el.offsetHeight / 2, top: y, bottom: y + el.offsetHeight }];
    })));
    for (const id of ['wrap', 'ring', 'title']) assert.ok(Math.abs(geometry[id].cx - viewport.width / 2) <= 1, id);
    assert.ok(Math.abs(geometry.wrap.cy - viewport.height / 2) <= 1);
    assert.equal(geometry.title.top - geometry.ring.bottom, 22);

    // The one keyframes rule: a single "to" frame with a full turn.
    const keyframes = await page.evaluate(() => [...document.styleSheets[0].cssRules]
      .filter((r) => r instanceof CSSKeyframesRule)
      .map((r) => ({ name: r.name, frames: [...r.cssRules].map((f) => [f.keyText, f.style.transform]) })));
    assert.deepEqual(keyframes, [{ name: 'spin', frames: [['100%', 'rotate(360deg)']] }]);
    await close();
  });

  test('the ring turns once every 0.9 s at constant speed, for ever', async () => {
    const { page, close } = await open();
    const turn = await page.evaluate(() => {
      const ring = document.getElementById('ring');
      const animations = ring.getAnimations();
      const a = animations[0];
      const before = { count: animations.length, name: a.animationName, playState: a.playState, timing: a.effect.getComputedTiming() };
      a.pause();
      // Angle at a given time, from the matrix the engine computes.
      const angle = (ms) => {
        a.currentTime = ms;
        const m = new DOMMatrix(getComputedStyle(ring).transform);
        return Math.round(((Math.atan2(m.b, m.a) * 180) / Math.PI + 360) % 360);
      };
      return { ...before, angles: [0, 225, 450, 675, 900 + 225, 9000 + 450].map(angle) };
    });
    assert.deepEqual(
      [turn.count, turn.name, turn.playState, turn.timing.duration, turn.timing.iterations],
      [1, 'spin', 'running', 900, Infinity]);
    assert.deepEqual(turn.angles, [0, 90, 180, 270, 90, 180]);
    await close();
  });

  test('nothing on the page can be selected with the mouse', async () => {
    const { page, close } = await open();
    await evaluate(page, calls.error.plain);
    const selected = async () => page.evaluate(() => window.getSelection().toString());
    const box = async (id) => page.locator(`#${id}`).boundingBox();
    const title = await box('title');
    const errmsg = await box('errmsg');
    await page.mouse.move(title.x - 40, title.y - 10);
    await page.mouse.down();
    await page.mouse.move(errmsg.x + errmsg.width + 40, errmsg.y + errmsg.height + 10, { steps: 8 });
    await page.mouse.up();
    assert.equal(await selected(), '');
    for (const id of ['title', 'errmsg']) {
      await page.locator(`#${id}`).click({ clickCount: 3 });
      assert.equal(await selected(), '', id);
    }
    await close();
  });

  // Each case starts on a fresh loading page and runs the named hook calls in order.
  const hookCases = [
    { name: 'error with a message', calls: ['plain'], shows: errorText(messages.plain) },
    { name: 'error with an empty message', calls: ['empty'], shows: texts.errorBefore + texts.errorAfter },
    { name: 'error with markup, shown as text', calls: ['markup'], shows: errorText('<b>&amp;</b>') },
    { name: 'error with quotes, controls and line separators', calls: ['tricky'], shows: errorText(messages.tricky) },
    { name: 'a second error replaces the first', calls: ['plain', 'second'], shows: errorText(messages.second) },
    { name: 'time-out', calls: ['timeout'], shows: texts.timeout },
    { name: 'time-out after an error', calls: ['plain', 'timeout'], shows: texts.timeout },
    ...portsTaken.map((p) => ({ name: `port ${p} held by another user`, calls: [p], shows: texts.portTaken(p) })),
    { name: 'port held after an error', calls: ['plain', 18966], shows: texts.portTaken(18966) },
  ];
  const callText = (name) => name === 'timeout' ? calls.timeout
    : typeof name === 'number' ? calls.portTaken[name] : calls.error[name];
  for (const c of hookCases) {
    test(`hook call: ${c.name}`, async () => {
      const { page, seen, close } = await open();
      for (const name of c.calls) await evaluate(page, callText(name));
      assert.deepEqual(await state(page), failedState(c.shows));
      assert.deepEqual(seen.errors, []);
      await close();
    });
  }

  test('a long message wraps within a centred 420 px column, line height 1.7', async () => {
    const { page, close } = await open();
    await evaluate(page, calls.error.long);
    const box = await page.evaluate(() => {
      const el = document.getElementById('errmsg');
      const range = document.createRange();
      range.selectNodeContents(el);
      const r = el.getBoundingClientRect();
      return { left: r.left, right: r.right, width: r.width, height: r.height,
        lines: [...range.getClientRects()].map((l) => [l.left, l.right]) };
    });
    assert.ok(box.width <= 420 && box.width > 400, `width ${box.width}`);
    assert.ok(Math.abs((box.left + box.right) / 2 - viewport.width / 2) < 1);
    const lines = box.height / (13 * 1.7);
    assert.ok(lines >= 4 && Math.abs(lines - Math.round(lines)) < 0.05, `height ${box.height}`);
    for (const [l, r] of box.lines) assert.ok(l >= box.left - 0.5 && r <= box.right + 0.5, `line ${l}..${r}`);
    await close();
  });

  test('a hook call before the page has defined its hooks does nothing', async () => {
    // Runs before any script of the page, as an early call from the host would.
    const early = {
      fn: (texts) => {
        window.__early = texts.map((t) => {
          try { return String((0, eval)(t)); } catch (e) { return `threw ${e}`; }
        });
      },
      arg: [calls.error.plain, calls.timeout, calls.portTaken[18966]],
    };
    const { page, seen, close } = await open({ beforeLoad: early });
    assert.deepEqual(await page.evaluate(() => window.__early), ['undefined', 'undefined', 'undefined']);
    assert.deepEqual(await state(page), loadingState);
    assert.deepEqual(seen.errors, []);
    await close();
  });

  test('navigation replaces the page; later hook calls do nothing there', async () => {
    const { page, seen, close } = await open();
    await evaluate(page, calls.error.plain);
    const entries = await page.evaluate(() => history.length);
    const target = `http://127.0.0.1:${service.port}/`;
    await Promise.all([page.waitForURL(target), evaluate(page, calls.navigation)]);
    // The service's page took the loading page's place: no new entry, no way back to it.
    assert.equal(await page.evaluate(() => history.length), entries);
    for (const text of [calls.error.plain, calls.timeout, calls.portTaken[18966]])
      assert.equal(await evaluate(page, text), undefined);
    assert.equal(await page.evaluate(() => document.body.textContent), 'service page');
    await page.goBack();
    assert.notEqual(page.url(), url);
    assert.deepEqual(seen.errors, []);
    await close();
  });

  test('screenshots of the loading, error and time-out states', async () => {
    await mkdir(screenshotDir, { recursive: true });
    const shots = [
      ['page-loading.png', []],
      ['page-error.png', [calls.error.plain]],
      ['page-timeout.png', [calls.timeout]],
      ['page-port-taken.png', [calls.portTaken[18966]]],
    ];
    for (const [file, texts] of shots) {
      const { page, close } = await open();
      for (const t of texts) await evaluate(page, t);
      const png = await page.screenshot({ path: path.join(screenshotDir, file) });
      assert.ok(png.length > 5000, file);
      await close();
    }
  });
});
