// Starts `kelvara gui --no-browser` with fresh XDG folders and opens its page
// in headless Chromium; every Content-Security-Policy violation fails the test.
import {spawn} from 'node:child_process';
import assert from 'node:assert/strict';
import {existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import readline from 'node:readline';
import {chromium} from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '..', '..');
export const binary = process.env.KELVARA_BINARY || path.join(root, 'build', 'kelvara');
// Beside the checkout, or two levels up for a worktree (as the CMake build looks).
export const corpus =
  process.env.KELVARA_CORPUS ||
  [path.resolve(root, '..', 'shared', 'corpus'), path.resolve(root, '..', '..', 'shared', 'corpus')].find((c) =>
    existsSync(path.join(c, 'MANIFEST.tsv'))) ||
  path.resolve(root, '..', 'shared', 'corpus');
// For tests that take their movies from the corpus: skipped, saying so, without it.
export const withCorpus = {skip: existsSync(path.join(corpus, 'MANIFEST.tsv')) ? false : `no corpus at ${corpus}`};

export function freshHome() {
  const dir = mkdtempSync(path.join(tmpdir(), 'kelvara-e2e-'));
  mkdirSync(path.join(dir, 'home'));
  return {
    dir,
    env: {HOME: path.join(dir, 'home'), XDG_CONFIG_HOME: path.join(dir, 'config'), XDG_DATA_HOME: path.join(dir, 'data'),
      TMPDIR: dir},
    remove: () => rmSync(dir, {recursive: true, force: true}),
  };
}

// Starts the GUI; resolves with {url, proc, exited} once it printed its address.
export function startGui(home, args = []) {
  const proc = spawn(binary, ['gui', '--no-browser', ...args], {
    env: {...process.env, ...home.env}, stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => proc.on('exit', (code) => resolve(code)));
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({input: proc.stdout});
    lines.once('line', (url) => resolve({url, proc, exited, stderr: () => stderr}));
    proc.once('exit', (code) => reject(new Error(`kelvara gui ended (${code}): ${stderr}`)));
  });
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // Sound may start without a click, as it does after the user's click that opened the movie.
    args: ['--no-sandbox', '--disable-gpu', '--autoplay-policy=no-user-gesture-required'],
  });
}

// A page on the GUI's address, ready when the page says so; collects CSP
// violations and requests off loopback (which it refuses).
export async function openPage(context, url) {
  const t0 = Date.now();
  const page = await context.newPage();
  page.violations = [];
  // Nothing leaves the machine: a request off loopback is refused and counts as a violation.
  await page.route((u) => u.hostname !== '127.0.0.1', (route) => {
    page.violations.push(`request off loopback: ${route.request().url()}`);
    return route.abort('blockedbyclient');
  });
  page.on('console', (m) => {
    if (/Content Security Policy|Refused to/i.test(m.text())) page.violations.push(m.text());
  });
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      console.error(`Refused to load: CSP ${e.violatedDirective} ${e.blockedURI}`);
    });
  });
  await page.goto(url);
  await page.waitForSelector('body[data-ready="1"]');
  if (process.env.E2E_TIMING) console.error(`page ready in ${Date.now() - t0} ms`);
  return page;
}

// Everything a context's pages report that is not as it should be: console
// errors, uncaught exceptions, failed requests and answers of 400 and more, and
// texts the page showed untranslated. A test that provokes a failure on purpose
// names it with `expectProblem`.
export function watchContext(context) {
  const problems = [];
  const expected = [];
  const note = (text) => { if (!expected.some((re) => re.test(text))) problems.push(text); };
  // The answers tell about failed loads; Chromium's console line for them would say it twice.
  context.on('console', (m) => {
    if (m.type() === 'error' && !/^Failed to load resource/.test(m.text())) note(`console: ${m.text()}`);
  });
  context.on('weberror', (e) => note(`uncaught: ${e.error().message}`));
  context.on('response', (r) => { if (r.status() >= 400) note(`${r.status()} ${r.url()}`); });
  context.on('requestfailed', (r) => {
    const failure = r.failure()?.errorText ?? '';
    // Off loopback is refused by the route below and counted there; a page that goes away ends its streams.
    if (failure === 'net::ERR_BLOCKED_BY_CLIENT' || failure === 'net::ERR_ABORTED') return;
    note(`failed: ${r.url()} ${failure}`);
  });
  context.problems = problems;
  context.expected = expected;
  return context;
}

// Says that a test provokes what matches `pattern` on purpose.
export function expectProblem(sessionOrContext, pattern) {
  (sessionOrContext.context ?? sessionOrContext).expected.push(pattern);
}

// The English texts a page looked up without finding (its T() keeps them).
async function untranslated(page) {
  if (page.isClosed()) return [];
  return page.evaluate(() => [...(window.kelvaraUntranslated ?? [])]).catch(() => []);
}

// One GUI and one page in a context of the GUI window's size; the page's CSP
// violations, the context's problems, the texts the pages left untranslated and
// the GUI's exit status are checked at the end.
export async function openSession(browser, home, args = [], viewport = {width: 757, height: 633}) {
  const gui = await startGui(home, args);
  const context = watchContext(await browser.newContext({viewport}));
  const page = await openPage(context, gui.url);
  return {gui, context, page};
}

export async function endSession({gui, context, page}) {
  assert.deepEqual(page.violations, []);
  const missing = [];
  for (const p of context.pages()) missing.push(...await untranslated(p));
  assert.deepEqual([...new Set(missing)], [], 'texts without a translation entry');
  if (gui.proc.exitCode === null) gui.proc.kill('SIGTERM');
  assert.equal(await gui.exited, 0, gui.stderr());
  await context.close();
  assert.deepEqual(context.problems, [], 'console errors or failed requests');
}

// Movies of the corpus that are not broken, by its manifest: those with filter
// records, or the others; the first `count` by path.
export function corpusMovies(withFilters, count) {
  const rows = readFileSync(path.join(corpus, 'MANIFEST.tsv'), 'utf8').split('\n').slice(1);
  return rows.map((r) => r.split('\t'))
    .filter((f) => f.length > 7 && !f[0].startsWith('broken/') && /filters=/.test(f[7]) === withFilters)
    .map((f) => path.join(corpus, f[0])).sort().slice(0, count ?? Infinity);
}

export async function getJson(page, url) {
  return page.evaluate(async (u) => (await fetch(u)).json(), url);
}

// Drops files and folders of the file system on the middle of `selector`, as a
// file manager's drag does: the browser's own drag, so the page gets the
// folders as entries it can walk.
export async function dropFiles(page, selector, paths) {
  const box = await page.locator(selector).boundingBox();
  const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
  const cdp = await page.context().newCDPSession(page);
  const data = {items: [], files: paths, dragOperationsMask: 1};
  for (const type of ['dragEnter', 'dragOver', 'drop']) await cdp.send('Input.dispatchDragEvent', {type, x, y, data});
  await cdp.detach();
}

export async function quitFromMenu(page) {
  await page.click('#menu-button');
  await page.click('#menu-quit');
}
