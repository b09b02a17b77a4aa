// Starts `kelvara gui --no-browser` with fresh XDG folders and opens its page
// in headless Chromium; every Content-Security-Policy violation fails the test.
import {spawn} from 'node:child_process';
import assert from 'node:assert/strict';
import {existsSync, mkdtempSync, readFileSync, rmSync} from 'node:fs';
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
  return {
    dir,
    env: {XDG_CONFIG_HOME: path.join(dir, 'config'), XDG_DATA_HOME: path.join(dir, 'data'), TMPDIR: dir},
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

// One GUI and one page in a context of the GUI window's size; the page's CSP
// violations and the GUI's exit status are checked at the end.
export async function openSession(browser, home, args = []) {
  const gui = await startGui(home, args);
  const context = await browser.newContext({viewport: {width: 757, height: 633}});
  const page = await openPage(context, gui.url);
  return {gui, context, page};
}

export async function endSession({gui, context, page}) {
  assert.deepEqual(page.violations, []);
  if (gui.proc.exitCode === null) gui.proc.kill('SIGTERM');
  assert.equal(await gui.exited, 0, gui.stderr());
  await context.close();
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

export async function quitFromMenu(page) {
  await page.click('#menu-button');
  await page.click('#menu-quit');
}
