// The page in the machine's headless Chromium, opened from disk: the demo
// and a file given through the file input show the numbers of the native
// command's JSON for the same input; no request leaves the page; the
// downloads are the core's renderings; screenshots at a phone's width and
// a desktop's; the time of 10,000 respondents x 100 items.
//
//   node --test web/tests/
//
// VORLAN_PAGE (default build-wasm/web/index.html), VORLAN_CLI (default
// build/vorlan), CHROMIUM (default /usr/bin/chromium) and VORLAN_SHOTS
// (default build-wasm/web/screenshots) say where things are.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const root = resolve(import.meta.dirname ?? new URL('.', import.meta.url).pathname, '../..');
const pagePath = resolve(process.env.VORLAN_PAGE ?? join(root, 'build-wasm/web/index.html'));
const cli = resolve(process.env.VORLAN_CLI ?? join(root, 'build/vorlan'));
const shots = resolve(process.env.VORLAN_SHOTS ?? join(root, 'build-wasm/web/screenshots'));
const demoCsv = join(root, 'examples/data/harman24.csv');
const demoGroups = join(root, 'examples/data/harman24.groups');
const pageURL = pathToFileURL(pagePath).href;
const packageDir = resolve(process.env.VORLAN_PACKAGE ?? join(root, 'build-wasm/js/package'));

let browser;
let profile;
const offPage = [];  // every request that was not one of the page's own file:// loads

before(async () => {
  profile = mkdtempSync(join(tmpdir(), 'vorlan-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-default-apps', `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');  // Chromium refuses root otherwise
  browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', headless: true, args,
    // puppeteer's own defaults include flags we do not want to depend on.
    ignoreDefaultArgs: ['--enable-automation'],
  });
  mkdirSync(shots, { recursive: true });
});

after(async () => {
  await browser?.close();
  if (profile) rmSync(profile, { recursive: true, force: true });
  assert.deepEqual(offPage, [], 'no request may leave the page');
});

// A fresh page that lets only the page's own file:// and in-page data:
// and blob: loads through, records everything else and fails it.
async function open(hash = '', viewport = { width: 1280, height: 900 }, url = pageURL) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  await page.setRequestInterception(true);
  const errors = [];
  const base = url;
  page.on('request', (req) => {
    const url = req.url();
    const own = url.split('#')[0] === base || url.startsWith(`${base}/`) || url.startsWith('data:') ||
      url.startsWith('blob:');
    if (own) req.continue();
    else { offPage.push(url); req.abort('blockedbyclient'); }
  });
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  const failed = new Promise((_, reject) => page.once('pageerror', reject));
  await page.goto(url + hash, { waitUntil: 'load' });
  await Promise.race([page.waitForSelector('body[data-ready="true"]', { timeout: 30000 }), failed]);
  failed.catch(() => {});
  return { page, errors };
}

// The native command's JSON report for FILE with GROUPS (command syntax).
function native(file, groups, extra = []) {
  return JSON.parse(execFileSync(cli, ['report', file, '--groups', groups, '--format', 'json', ...extra],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], maxBuffer: 1 << 28 }));
}

// Every number cell of the page's table ID, by row header and column key;
// an interval beside a figure as [key, lower, upper, method, level].
async function cells(page, id) {
  return page.$$eval(`#${id} tbody tr`, (rows) => rows.map((tr) => ({
    row: tr.querySelector('th')?.textContent,
    values: [...tr.querySelectorAll('td[data-key]')].map((td) => [td.dataset.key, td.dataset.value ?? null,
      td.firstChild?.nodeType === 3 ? td.firstChild.textContent.trim() : td.textContent]),
    intervals: [...tr.querySelectorAll('td[data-key] > .ci')].map((s) => [s.dataset.key, s.dataset.lower,
      s.dataset.upper, s.dataset.method, s.dataset.level, s.parentElement.dataset.key, s.textContent]),
  })));
}

// A group's figure by its key in the JSON ("fit.cfi": the fit's cfi).
const figureOf = (group, key) => key.split('.').reduce((o, k) => o?.[k], group);

// The page's group table against the command's groups, bit for bit, each
// interval in the cell of its own coefficient.
async function sameGroups(page, report) {
  const rows = await cells(page, 'groups-table');
  assert.deepEqual(rows.map((r) => r.row), report.groups.map((g) => g.name));
  let compared = 0;
  rows.forEach((r, i) => {
    const group = report.groups[i];
    for (const [key, value, shown] of r.values) {
      const expected = figureOf(group, key);
      if (expected === null || expected === undefined) { assert.equal(value, null, `${r.row} ${key}`); continue; }
      assert.deepEqual(JSON.parse(value), expected, `${r.row} ${key}`);
      // Shown rounded to the decimals it shows.
      const decimals = (shown.split('.')[1] ?? '').length;
      assert.ok(Math.abs(Number(shown) - expected) <= 0.5 * 10 ** -decimals * (1 + 1e-9), `${r.row} ${key} as ${shown}`);
      ++compared;
    }
    const intervals = Object.entries(group.intervals ?? {});
    assert.equal(r.intervals.length, intervals.length, `${r.row}: ${r.intervals.length} intervals shown`);
    for (const [key, lower, upper, method, level, cellKey, text] of r.intervals) {
      const name = key.replace(/^intervals\./, '');
      const it = group.intervals[name];
      assert.equal(cellKey, name, `${r.row}: the interval of ${name} beside ${cellKey}`);
      assert.deepEqual([Number(lower), Number(upper), method, Number(level)], [it.lower, it.upper, it.method, it.level]);
      assert.match(text, /^\[-?\d+\.\d{3}, -?\d+\.\d{3}\]/, text);
      compared += 2;
    }
  });
  // Each group's item table, figure by figure.
  for (const [k, g] of report.groups.entries()) {
    if (!g.item_analysis?.length) continue;
    const items = await cells(page, `items-${k}`);
    assert.equal(items.length, g.item_analysis.length, `items of ${g.name}`);
    items.forEach((r, i) => {
      for (const [key, value] of r.values) {
        const expected = g.item_analysis[i][key];
        assert.deepEqual(value === null ? null : JSON.parse(value), expected ?? null, `${g.name} ${r.row} ${key}`);
        ++compared;
      }
    });
  }
  return compared;
}

describe('the page, opened from disk', () => {
  test('#demo runs the 24 ability tests and shows the command\'s numbers', async () => {
    const { page, errors } = await open('#demo');
    await page.waitForSelector('#report:not([hidden])', { timeout: 30000 });
    // Screenshots first, to be looked at whatever follows.
    for (const [name, viewport] of [['phone', { width: 390, height: 844, isMobile: true }],
      ['desktop', { width: 1280, height: 900 }]]) {
      await page.setViewport(viewport);
      await page.screenshot({ path: join(shots, `demo-${name}.png`), fullPage: true });
    }
    await page.setViewport({ width: 1280, height: 900 });
    const report = native(demoCsv, `@${demoGroups}`);
    const compared = await sameGroups(page, report);
    assert.ok(compared >= report.groups.length * 2, `compared ${compared} figures`);
    // The composites and the loadings, the core's tables, bit for bit.
    const values = (id) => page.$$eval(`#${id} tbody tr`, (rows) => rows.map((r) =>
      [...r.querySelectorAll('td.num')].map((c) => Number(c.dataset.value))));
    assert.deepEqual(await values('composites-observed'), report.composites_observed);
    assert.deepEqual(await values('composites'), report.composites);
    assert.deepEqual(await values('loadings'), report.loadings.map((l) => [l.communality, ...l.loadings]));
    // Every control has a label, and every table has headers and a caption.
    const unlabelled = await page.$$eval('input, textarea, select', (els) =>
      els.filter((e) => !e.labels?.length && !e.getAttribute('aria-label')).map((e) => e.id));
    assert.deepEqual(unlabelled, []);
    const bare = await page.$$eval('table', (ts) => ts.filter((t) => !t.caption || !t.querySelector('th')).map((t) => t.id));
    assert.deepEqual(bare, []);
    // The keyboard reaches every control, in the page's order.
    await page.focus('.skip');
    const reached = [];
    for (let i = 0; i < 40; ++i) {
      await page.keyboard.press('Tab');
      reached.push(await page.evaluate(() => {
        const e = document.activeElement;
        return e.id || e.dataset.download || e.tagName.toLowerCase();
      }));
    }
    const want = ['file', 'summary', 'demo', 'groups', 'missing', 'niter', 'n', 'analyse', 'html', 'json', 'csv', 'svg'];
    const at = want.map((w) => reached.indexOf(w));
    assert.ok(at.every((k) => k >= 0), `reached ${reached.join(' ')}`);
    assert.deepEqual([...at].sort((a, b) => a - b), at, `in order: ${reached.join(' ')}`);
    // The heat map names every group.
    const svgText = await page.$eval('#heatmap svg', (s) => s.textContent);
    for (const g of report.groups) assert.ok(svgText.includes(g.name), `heat map names ${g.name}`);

    assert.deepEqual(errors, []);
    await page.close();
  });

  test('from a static host (a server on the loopback address) it works the same', async () => {
    const html = readFileSync(pagePath);
    const server = createServer((req, res) => {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      res.end(html);
    });
    await new Promise((done) => server.listen(0, '127.0.0.1', done));
    try {
      const url = `http://127.0.0.1:${server.address().port}/index.html`;
      const { page, errors } = await open('#demo', undefined, url);
      await page.waitForSelector('#report:not([hidden])', { timeout: 30000 });
      await sameGroups(page, native(demoCsv, `@${demoGroups}`));
      assert.deepEqual(errors, []);
      await page.close();
    } finally {
      server.close();
    }
  });

  test('the npm package imported as an ES module by a browser', async () => {
    const server = createServer((req, res) => {
      const file = req.url === '/' ? null : join(packageDir, req.url.replace(/^\/+/, ''));
      if (file && (!file.startsWith(packageDir) || !existsSync(file))) { res.writeHead(404); res.end(); return; }
      res.writeHead(200, { 'content-type': file ? 'text/javascript' : 'text/html' });
      res.end(file ? readFileSync(file)
        : '<!doctype html><link rel="icon" href="data:,"><title>package</title><body data-ready="true">');
    });
    await new Promise((done) => server.listen(0, '127.0.0.1', done));
    try {
      const origin = `http://127.0.0.1:${server.address().port}`;
      const { page, errors } = await open('', undefined, origin);
      const alphas = await page.evaluate(async (csv, groups) => {
        const v = await import('/index.js');
        return v.reliability(csv, groups).report.groups.map((g) => g.alpha);
      }, readFileSync(demoCsv, 'utf8'), readFileSync(demoGroups, 'utf8'));
      assert.deepEqual(alphas, native(demoCsv, `@${demoGroups}`).groups.map((g) => g.alpha));
      assert.deepEqual(errors, []);
      await page.close();
    } finally {
      server.close();
    }
  });

  test('its Content-Security-Policy refuses every request the page could make', async () => {
    const { page } = await open();
    const outcome = await page.evaluate(async () => {
      const violations = [];
      document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
      const tries = await Promise.all([
        fetch('http://127.0.0.1:9/x').then(() => 'sent', () => 'refused'),
        new Promise((done) => {
          const img = new Image();
          img.onload = () => done('sent');
          img.onerror = () => done('refused');
          img.src = 'http://127.0.0.1:9/x.png';
        }),
      ]);
      await new Promise((r) => setTimeout(r, 100));
      return { tries, violations };
    });
    assert.deepEqual(outcome.tries, ['refused', 'refused']);
    assert.ok(outcome.violations.includes('connect-src'), outcome.violations.join());
    assert.ok(outcome.violations.includes('img-src'), outcome.violations.join());
    await page.close();
  });

  test('a file given through the file input, with groups typed in', async () => {
    const { page, errors } = await open();
    const input = await page.$('#file');
    await input.uploadFile(demoCsv);
    await page.waitForSelector('#setup:not([hidden])');
    const read = await page.$eval('#read-summary', (d) => d.textContent);
    assert.match(read, /correlation matrix/);
    const groups = 'spatial=1-4,verbal=5-9,speed=10-13,memory=14-19,mathematical reasoning=20-24';
    await page.type('#groups', groups);
    await page.$eval('#niter', (e) => e.select());
    await page.type('#niter', '5');
    await page.click('#analyse');
    await page.waitForSelector('#report:not([hidden])');
    await sameGroups(page, native(demoCsv, groups, ['--niter', '5']));
    await page.screenshot({ path: join(shots, 'file-desktop.png'), fullPage: true });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a survey export: the columns left out and why, the missing-code warning, then the codes set', async () => {
    const file = join(root, 'tests/fixtures/exports/survey_export.csv');
    const groups = 'sat=sat1-sat4,eng=eng1-eng4,str=str1-str4';
    const { page, errors } = await open();
    await (await page.$('#file')).uploadFile(file);
    await page.waitForSelector('#setup:not([hidden])');
    const left = await page.$$eval('#left-out tbody tr', (rows) => rows.map((r) => r.querySelector('th').textContent));
    assert.deepEqual(left, ['StartDate', 'EndDate', 'ResponseId', 'Comment']);
    const read = await page.$eval('#read-summary', (d) => d.textContent);
    assert.match(read, /Respondents\s*150/);
    assert.match(read, /Missing values/);
    await page.type('#groups', groups);
    await page.click('#analyse');
    await page.waitForSelector('#report:not([hidden])');
    const kinds = await page.$$eval('#warnings li', (li) => li.map((l) => l.dataset.kind));
    assert.ok(kinds.includes('missing_code'), kinds.join());
    await sameGroups(page, native(file, groups));
    await page.type('#missing', '-99, 999');
    await page.$eval('#missing', (e) => e.dispatchEvent(new Event('change')));
    await page.click('#analyse');
    await page.waitForSelector('#report:not([hidden])');
    await sameGroups(page, native(file, groups, ['--missing', '-99,999']));
    await page.screenshot({ path: join(shots, 'survey-desktop.png'), fullPage: true });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a group of one item and groups that share items: the core\'s nulls and notes, no model tables', async () => {
    const groups = 'spatial=1-4,alone=5,shared=4-7';
    const { page, errors } = await open();
    await (await page.$('#file')).uploadFile(demoCsv);
    await page.waitForSelector('#setup:not([hidden])');
    await page.type('#groups', groups);
    await page.click('#analyse');
    await page.waitForSelector('#report:not([hidden])');
    const report = native(demoCsv, groups);
    assert.deepEqual(['alpha', 'omega', 'alpha_ci'].map((k) => report.groups[1][k]), [null, null, null]);
    await sameGroups(page, report);
    const notes = await page.$$eval('#report-notes li', (li) => li.map((l) => l.textContent));
    assert.ok(notes.some((n) => /'alone' has one item/.test(n)), notes.join(' | '));
    assert.ok(notes.some((n) => /share/.test(n)), notes.join(' | '));
    assert.equal(await page.$('#loadings'), null);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('errors name the argument and the page stays usable', async () => {
    const { page } = await open();
    await (await page.$('#file')).uploadFile(demoCsv);
    await page.waitForSelector('#setup:not([hidden])');
    await page.type('#groups', 'spatial=1-4,verbal=5-99');
    await page.click('#analyse');
    await page.waitForSelector('#analyse-error:not([hidden])');
    const message = await page.$eval('#analyse-error', (e) => e.textContent);
    assert.match(message, /groups|99/);
    assert.equal(await page.$eval('#report', (e) => e.hidden), true);
    await page.close();
  });

  // Messages name the page's own fields by their labels, never the
  // command's flags: a missing-value code's advice on reading, an error
  // beside its field.
  test('messages name the fields as the page labels them', async () => {
    const { page, errors } = await open('', { width: 390, height: 844 });
    const coded = 'a,b,c\n1,2,3\n2,3,1\n3,1,2\n-99,2,3\n1,2,2\n2,2,3\n3,1,1\n1,3,2\n2,1,1\n3,3,3\n';
    await page.$eval('#paste', (e, text) => { e.value = text; }, coded);
    await page.$eval('#read-paste', (b) => b.click());
    await page.waitForSelector('#setup:not([hidden])');
    const notes = await page.$$eval('#read-notes li', (l) => l.map((e) => e.textContent));
    assert.ok(notes.some((n) => n.includes('(Missing-value codes: -99)')), notes.join(' | '));
    const cases = [
      ['groups', { groups: 'g=a,b,zz' }, /^Groups of items: group 'g': unknown item 'zz'/],
      ['niter', { groups: 'g=a,b,c', niter: '200000' }, /^Communality iterations: 200000 is outside/],
      ['missing', { groups: 'g=a,b,c', niter: '10', missing: '-99, x' }, /^Missing-value codes: 'x' is not a number/],
      ['seed', { missing: '-99', seed: '3' }, /^Bootstrap seed: applies to the bootstrap intervals only; give Bootstrap resamples \(/],
    ];
    for (const [id, fields, message] of cases) {
      await page.evaluate((f) => {
        for (const [k, v] of Object.entries(f)) document.getElementById(k).value = v;
        document.getElementById('missing').dispatchEvent(new Event('change'));
        document.getElementById('analyse').click();
      }, fields);
      await page.waitForSelector(`#${id}-error:not([hidden])`);
      const [note, alert] = await page.$$eval([`#${id}-error`, '#analyse-error'].join(','),
        (l) => l.map((e) => e.textContent));
      assert.match(note, message);
      assert.match(alert, /^Not analysed: /);
      for (const text of [note, alert]) assert.doesNotMatch(text, /--[a-z]|\bniter\b|\bmissing:/);
    }
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the sizes docs/web.md states are those the build measured', async () => {
    const sizes = JSON.parse(readFileSync(join(dirname(pagePath), 'sizes.json'), 'utf8'));
    const docs = readFileSync(join(root, 'docs/web.md'), 'utf8');
    const stated = (what) => {
      const m = docs.match(new RegExp(`${what} is about ([\\d,]+) KB after gzip`));
      assert.ok(m, `docs/web.md states the ${what}'s size`);
      return Number(m[1].replace(/,/g, '')) * 1000;
    };
    for (const [what, measured] of [['page', sizes.page.gzip], ['module', sizes.wasm.gzip]]) {
      const doc = stated(what);
      assert.ok(Math.abs(doc - measured) <= 0.05 * measured,
        `docs/web.md: the ${what} is about ${doc / 1000} KB after gzip; the build measured ${measured} bytes`);
    }
  });

  test('the downloads are the core\'s renderings', async () => {
    const { page } = await open('#demo');
    await page.waitForSelector('#report:not([hidden])');
    const dir = mkdtempSync(join(tmpdir(), 'vorlan-downloads-'));
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir });
    for (const kind of ['json', 'csv', 'svg', 'html']) await page.click(`[data-download="${kind}"]`);
    for (let i = 0; i < 100 && readdirSync(dir).filter((f) => !f.endsWith('.crdownload')).length < 4; ++i) {
      await new Promise((r) => setTimeout(r, 50));
    }
    const files = readdirSync(dir).sort();
    assert.deepEqual(files, ['harman24-report.csv', 'harman24-report.html', 'harman24-report.json',
      'harman24-report.svg']);
    const json = JSON.parse(readFileSync(join(dir, 'harman24-report.json'), 'utf8'));
    assert.deepEqual(json.groups.map((g) => g.alpha), native(demoCsv, `@${demoGroups}`).groups.map((g) => g.alpha));
    assert.match(readFileSync(join(dir, 'harman24-report.svg'), 'utf8'), /^<\?xml|^<svg/);
    const html = readFileSync(join(dir, 'harman24-report.html'), 'utf8');
    assert.match(html, /<html/i);
    assert.doesNotMatch(html, /<script/i, 'the HTML report needs no script');
    // The HTML report stands alone: opened from disk it shows the figures.
    const reportPage = await browser.newPage();
    await reportPage.setRequestInterception(true);
    const reportURL = pathToFileURL(join(dir, 'harman24-report.html')).href;
    reportPage.on('request', (req) => {
      const own = req.url() === reportURL || req.url().startsWith('data:');
      if (own) req.continue();
      else { offPage.push(req.url()); req.abort('blockedbyclient'); }
    });
    await reportPage.goto(reportURL, { waitUntil: 'load' });
    assert.match(await reportPage.$eval('body', (b) => b.textContent), /mathematical reasoning/);
    await reportPage.screenshot({ path: join(shots, 'report-html.png'), fullPage: true });
    await reportPage.close();
    rmSync(dir, { recursive: true, force: true });
    await page.close();
  });

  test('10,000 respondents x 100 items in under a second', async () => {
    // Whole scores 1-5 from one factor per block of 20 items, 1 % missing;
    // a fixed generator, so every run reads the same file.
    let seed = 12345;
    const next = () => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) / 2 ** 32);
    const names = Array.from({ length: 100 }, (_, j) => `q${j + 1}`);
    const lines = [names.join(',')];
    for (let i = 0; i < 10000; ++i) {
      const f = Array.from({ length: 5 }, next);
      lines.push(names.map((_, j) => (next() < 0.01 ? 'NA'
        : String(1 + Math.min(4, Math.floor(2.5 * f[Math.floor(j / 20)] + 2.5 * next()))))).join(','));
    }
    const dir = mkdtempSync(join(tmpdir(), 'vorlan-big-'));
    const file = join(dir, 'big.csv');
    writeFileSync(file, lines.join('\n') + '\n');
    const groups = 'a=1-20,b=21-40,c=41-60,d=61-80,e=81-100';
    const t0 = process.hrtime.bigint();
    const report = native(file, groups);
    const nativeMs = Number(process.hrtime.bigint() - t0) / 1e6;

    const { page, errors } = await open();
    await (await page.$('#file')).uploadFile(file);
    await page.waitForSelector('#setup:not([hidden])', { timeout: 60000 });
    await page.type('#groups', groups);
    await page.click('#analyse');
    await page.waitForSelector('#report:not([hidden])', { timeout: 60000 });
    const pageMs = Number(await page.$eval('body', (b) => b.dataset.analysisMs));
    await sameGroups(page, report);
    const line = `10000 x 100: page ${pageMs.toFixed(0)} ms (reading and analysis, in the page), ` +
      `native command ${nativeMs.toFixed(0)} ms (whole process)`;
    console.log(line);
    writeFileSync(join(shots, '..', 'timing.txt'), line + '\n');
    assert.ok(pageMs < 1000, `the page took ${pageMs} ms`);
    assert.deepEqual(errors, []);
    rmSync(dir, { recursive: true, force: true });
    await page.close();
  });
});

// At a phone's width: what was read reads as a list of labelled values,
// a mistake is shown where the user is, the demo's groups do not outlive
// it, and the heat map says what it shows and can be read and scrolled.
describe('the page at a phone\'s width (390 px)', () => {
  const phone = { width: 390, height: 844, isMobile: true, hasTouch: true };

  test('what was read: each value as wide as the screen allows, long lists wrapped by entry', async () => {
    const { page, errors } = await open('#demo', phone);
    await page.waitForSelector('#report:not([hidden])', { timeout: 30000 });
    const rows = await page.$$eval('#read-summary > div', (divs) => divs.map((d) => {
      const dd = d.querySelector('dd').getBoundingClientRect();
      const dt = d.querySelector('dt').getBoundingClientRect();
      return { term: d.querySelector('dt').textContent, width: dd.width, height: dd.height, below: dd.top >= dt.bottom - 1 };
    }));
    assert.ok(rows.length >= 3, JSON.stringify(rows));
    for (const r of rows) {
      assert.ok(r.width >= 300, `${r.term}: its value is ${r.width} px wide`);
      assert.ok(r.below, `${r.term}: the label above its value`);
    }
    const file = rows.find((r) => r.term === 'File');
    assert.ok(file.height < 40, `the file's name on one line (${file.height} px)`);
    // 24 names, each whole on a line, in a few lines.
    const items = await page.$$eval('#read-summary .inline-list li', (li) => li.map((l) => {
      const r = l.getBoundingClientRect();
      return { text: l.textContent, height: r.height, top: r.top };
    }));
    assert.equal(items.length, 24);
    for (const it of items) assert.ok(it.height < 30, `${it.text} breaks inside (${it.height} px)`);
    const items_ = rows.find((r) => r.term === 'Items');
    assert.ok(items_.height < 450, `the list of 24 items is ${items_.height} px tall`);
    await page.screenshot({ path: join(shots, 'read-phone.png'), fullPage: true });
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('the heat map: its caption says its order, its numbers readable, its box scrolls by keyboard', async () => {
    const { page, errors } = await open('#demo', phone);
    await page.waitForSelector('#report:not([hidden])', { timeout: 30000 });
    const report = native(demoCsv, `@${demoGroups}`);
    const map = await page.$eval('#heatmap', (f) => {
      const svg = f.querySelector('svg');
      const scale = svg.getBoundingClientRect().width / Number(svg.getAttribute('width'));
      const cells = [...svg.querySelectorAll('g[text-anchor="middle"] text')];
      return {
        caption: f.querySelector('figcaption').textContent,
        label: svg.getAttribute('aria-label'),
        rows: [...svg.querySelectorAll('text[text-anchor="end"]')].map((t) => t.textContent),
        cellPx: cells.length ? Math.min(...cells.map((t) => t.getBoundingClientRect().height)) : 0,
        scale,
      };
    });
    // Drawn in group order (not the chained order), and captioned so.
    const grouped = report.groups.flatMap((g) => g.items.map((it, i) => (g.reversed?.[i] ? '-' : '') + it));
    assert.deepEqual(map.rows, grouped);
    assert.notDeepEqual(report.order.map((k) => report.items[k]), grouped);
    assert.match(map.caption, /in group order/);
    assert.doesNotMatch(map.caption, /chained/);
    assert.equal(map.label, map.caption);
    assert.ok(map.cellPx >= 9, `the numbers in the cells are ${map.cellPx.toFixed(1)} px tall`);
    // Wider than the screen: a hint says so, and the arrow keys scroll it.
    const box = await page.$('#heatmap .heatmap-box');
    assert.equal(await page.$eval('#heatmap .scroll-hint', (h) => h.hidden), false);
    await box.focus();
    for (let i = 0; i < 5; ++i) await page.keyboard.press('ArrowRight');
    await page.waitForFunction((b) => b.scrollLeft > 0, { timeout: 2000 }, box)
      .catch(() => assert.fail('the arrow keys scroll the heat map'));
    await (await page.$('#heatmap')).screenshot({ path: join(shots, 'heatmap-phone.png') });
    // Every table wider than the screen says it scrolls; the model's
    // composites do not claim communalities on a diagonal of 1.
    const tables = await page.$$eval('.table-wrap', (ws) => ws.map((w) => ({
      id: w.querySelector('table').id, wide: w.scrollWidth > w.clientWidth + 1,
      hint: !w.previousElementSibling.hidden && w.previousElementSibling.getBoundingClientRect().height > 0 })));
    assert.ok(tables.some((t) => t.wide), JSON.stringify(tables));
    for (const t of tables) assert.equal(t.hint, t.wide, `${t.id}: a hint exactly when it scrolls`);
    const composites = await page.$eval('#composites', (t) => ({
      caption: t.caption.textContent,
      diagonal: [...t.tBodies[0].rows].map((r, i) => Number(r.cells[i + 1].dataset.value)) }));
    assert.ok(composites.diagonal.every((d) => Math.abs(d - 1) < 1e-6));
    assert.doesNotMatch(composites.caption, /on the diagonal/);
    assert.deepEqual(errors, []);
    await page.close();
  });

  // A mistake in each field: the field marked invalid, focused and in
  // view, the message beside it and, announced, beside the Analyse button.
  const mistakes = [
    ['groups', 'a group with an item the file does not have', async (page) => {
      await page.type('#groups', 'spatial=1-4,verbal=5-99');
      await page.click('#analyse');
    }],
    ['niter', 'too many iterations', async (page) => {
      await page.type('#groups', 'spatial=1-4,verbal=5-9');
      await page.$eval('#niter', (e) => { e.value = '1000000'; });
      await page.click('#analyse');
    }],
    ['missing', 'a missing-value code that is not a number', async (page) => {
      await page.type('#missing', 'minus ninety-nine');
      await page.$eval('#missing', (e) => e.dispatchEvent(new Event('change')));
    }],
  ];
  for (const [field, what, make] of mistakes) {
    test(`a mistake in ${field} (${what}) is shown at the field and at the Analyse button`, async () => {
      const { page, errors } = await open('', phone);
      await (await page.$('#file')).uploadFile(demoCsv);
      await page.waitForSelector('#setup:not([hidden])');
      await make(page);
      await page.waitForSelector('#analyse-error:not([hidden])');
      const seen = await page.evaluate((id) => {
        const f = document.getElementById(id);
        const r = f.getBoundingClientRect();
        const note = document.getElementById(`${id}-error`);
        const alert = document.getElementById('analyse-error');
        return {
          focused: document.activeElement === f, invalid: f.getAttribute('aria-invalid'),
          inView: r.bottom > 0 && r.top < innerHeight, note: note.hidden ? '' : note.textContent,
          described: (f.getAttribute('aria-describedby') ?? '').split(' ').includes(note.id),
          role: alert.getAttribute('role'), alert: alert.textContent,
          afterButton: alert.getBoundingClientRect().top >= document.getElementById('analyse').getBoundingClientRect().bottom,
        };
      }, field);
      assert.equal(seen.focused, true, 'the field focused');
      assert.equal(seen.invalid, 'true');
      assert.equal(seen.inView, true, 'the field in view');
      assert.ok(seen.note.length > 0 && seen.described, 'the message beside the field, and its description');
      assert.equal(seen.role, 'alert');
      assert.ok(seen.alert.includes(seen.note) && seen.afterButton, seen.alert);
      assert.equal(await page.$eval('#report', (e) => e.hidden), true);
      await page.screenshot({ path: join(shots, `mistake-${field}-phone.png`) });
      // Typing in the field clears its mark.
      await page.focus(`#${field}`);
      await page.keyboard.press('Backspace');
      assert.equal(await page.$eval(`#${field}`, (f) => f.getAttribute('aria-invalid')), null);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }

  // Each interval beside its own coefficient: Feldt's beside raw alpha
  // without the bootstrap, the bootstrap's beside every coefficient with
  // the resamples and seed given, all as the command gives them, and
  // readable at 390 px (the coefficient and its interval on one line).
  test('intervals: each beside its own coefficient, the caption saying which, at 390 px', async () => {
    const survey = join(root, 'tests/fixtures/exports/survey_export.csv');
    const groups = 'sat=sat1-sat4,eng=eng1-eng4,str=str1-str4';
    const { page, errors } = await open('', phone);
    await (await page.$('#file')).uploadFile(survey);
    await page.waitForSelector('#setup:not([hidden])');
    await page.type('#groups', groups);
    await page.type('#missing', '-99, 999');
    await page.$eval('#missing', (e) => e.dispatchEvent(new Event('change')));
    const shown = async () => page.$eval('#groups-table', (t) => ({
      caption: t.caption.textContent,
      beside: [...t.querySelectorAll('td > .ci')].map((s) => s.parentElement.dataset.key),
      lines: [...t.querySelectorAll('td > .ci')].map((s) => {
        const figure = document.createRange();
        figure.selectNodeContents(s.parentElement.firstChild);
        return s.getClientRects().length === 1 &&
          Math.abs(figure.getBoundingClientRect().top - s.getBoundingClientRect().top) < 2;
      }),
    }));
    for (const [resamples, seed, beside, legend] of [
      ['', '', ['raw_alpha'], /Feldt's 95% interval/],
      ['200', '3', ['alpha', 'raw_alpha', 'omega', 'g6', 'average_r', 'lambda2', 'omega_total'],
        /bootstrap 95% intervals \(BCa\) from 200 resamples of the respondents, seed 3/],
    ]) {
      await page.$eval('#bootstrap', (e, v) => { e.value = v; }, resamples);
      await page.$eval('#seed', (e, v) => { e.value = v; }, seed);
      await page.click('#analyse');
      await page.waitForSelector('#report:not([hidden])');
      const extra = resamples ? ['--bootstrap', resamples, '--seed', seed] : [];
      const report = native(survey, groups, ['--missing', '-99,999', ...extra]);
      await sameGroups(page, report);
      // Each group's response proportions, the core's table: per item the
      // share of each score and the share missing.
      const shares = await page.$$eval('#tables table', (ts) => ts
        .filter((t) => / response proportions$/.test(t.caption.textContent))
        .map((t) => [...t.tBodies[0].rows].map((r) => [...r.querySelectorAll('td')].map((c) => Number(c.dataset.value)))));
      assert.deepEqual(shares, report.groups.map((g) => g.item_analysis.map((it) =>
        [...it.response_freq.proportions, it.response_freq.missing])));
      const seen = await shown();
      assert.match(seen.caption, legend);
      for (let g = 0; g < 3; ++g) assert.deepEqual(seen.beside.slice(g * beside.length, (g + 1) * beside.length), beside);
      assert.ok(seen.lines.every(Boolean), 'each coefficient and its interval on one line');
      await (await page.$('#tables .scroller')).screenshot({
        path: join(shots, `intervals-${resamples ? 'bootstrap' : 'feldt'}-phone.png`) });
    }
    // The same seed gives the same intervals; another gives others.
    const ends = () => page.$$eval('#groups-table .ci', (s) => s.map((x) => x.dataset.lower));
    const first = await ends();
    await page.click('#analyse');
    await page.waitForSelector('#report:not([hidden])');
    assert.deepEqual(await ends(), first);
    await page.$eval('#seed', (e) => { e.value = '4'; });
    await page.click('#analyse');
    await page.waitForSelector('#report:not([hidden])');
    assert.notDeepEqual(await ends(), first);
    // At a desktop's width (the page reloads: the bootstrap's run again).
    await page.setViewport({ width: 1280, height: 900 });
    await page.waitForSelector('body[data-ready="true"]');
    await (await page.$('#file')).uploadFile(survey);
    await page.waitForFunction(() => /^Read survey_export/.test(document.getElementById('status').textContent));
    await page.$eval('#groups', (e, g) => { e.value = g; }, groups);
    await page.$eval('#missing', (e) => { e.value = '-99, 999'; e.dispatchEvent(new Event('change')); });
    await page.$eval('#bootstrap', (e) => { e.value = '200'; });
    await page.click('#analyse');
    await page.waitForSelector('#report:not([hidden])');
    await (await page.$('#tables .scroller')).screenshot({ path: join(shots, 'intervals-bootstrap-desktop.png') });
    // A matrix has no respondents to resample: the core's error, at the field.
    await (await page.$('#file')).uploadFile(demoCsv);
    await page.waitForFunction(() => /^Read harman24/.test(document.getElementById('status').textContent));
    await page.$eval('#groups', (e) => { e.value = 'spatial=1-4,verbal=5-9'; });
    await page.click('#analyse');
    await page.waitForSelector('#analyse-error:not([hidden])');
    assert.equal(await page.$eval('#bootstrap', (f) => f.getAttribute('aria-invalid')), 'true');
    assert.equal(await page.$eval('#report', (e) => e.hidden), true);
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('a file chosen after the demo does not keep the demo\'s groups; groups typed by hand stay, with a note', async () => {
    const survey = join(root, 'tests/fixtures/exports/survey_export.csv');
    const { page, errors } = await open('#demo', phone);
    await page.waitForSelector('#report:not([hidden])', { timeout: 30000 });
    await (await page.$('#file')).uploadFile(survey);
    await page.waitForFunction(() => /survey_export/.test(document.getElementById('status').textContent));
    assert.equal(await page.$eval('#groups', (g) => g.value), '');
    assert.match(await page.$eval('#status', (s) => s.textContent), /cleared/);
    assert.equal(await page.$eval('#report', (e) => e.hidden), true);
    // The user's own groups, then another file with other items.
    const groups = 'sat=sat1-sat4,eng=eng1-eng4';
    await page.type('#groups', groups);
    await page.click('#analyse');
    await page.waitForSelector('#report:not([hidden])');
    await sameGroups(page, native(survey, groups));
    await (await page.$('#file')).uploadFile(demoCsv);
    await page.waitForFunction(() => /harman24/.test(document.getElementById('status').textContent));
    assert.equal(await page.$eval('#groups', (g) => g.value), groups);
    assert.equal(await page.$eval('#groups-note', (n) => n.hidden), false);
    // The demo again, then a copy of the demo's file: its groups fit and stay.
    await page.click('#demo');
    await page.waitForSelector('#report:not([hidden])');
    const dir = mkdtempSync(join(tmpdir(), 'vorlan-copy-'));
    writeFileSync(join(dir, 'abilities.csv'), readFileSync(demoCsv));
    await (await page.$('#file')).uploadFile(join(dir, 'abilities.csv'));
    await page.waitForFunction(() => /abilities/.test(document.getElementById('status').textContent));
    assert.ok((await page.$eval('#groups', (g) => g.value)).includes('spatial'));
    rmSync(dir, { recursive: true, force: true });
    assert.deepEqual(errors, []);
    await page.close();
  });
});
