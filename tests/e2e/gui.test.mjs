// Browser tests of `kelvara gui`: each starts the binary with fresh XDG folders
// and drives its page in headless Chromium.
import {spawn} from 'node:child_process';
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync} from 'node:fs';
import path from 'node:path';
import {binary, corpus, dropFiles, freshHome, withCorpus, getJson, launchBrowser, corpusMovies, endSession, openPage, openSession, quitFromMenu, root, startGui, watchContext} from './harness.mjs';

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const session = (home, args) => openSession(browser, home, args);

const options = (page) => getJson(page, '/api/options');
const settings = (page) => getJson(page, '/api/settings');

test('tabs, menu and about boxes', async () => {
  const home = freshHome();
  const s = await session(home);
  const {page} = s;
  assert.equal(await page.getAttribute('#tab-0', 'aria-selected'), 'true');
  assert.equal(await page.textContent('#tab-0'), 'Compress one file');
  assert.equal(await page.textContent('#tab-1'), 'Compress many files');
  await page.keyboard.press('Control+2');
  await page.waitForSelector('#tab-1[aria-selected=true]');
  assert.equal(await page.isVisible('#workspace-0'), false);
  await page.click('#tab-0');
  await page.waitForSelector('#tab-0[aria-selected=true]');

  await page.click('#menu-button');
  const items = await page.$$eval('#app-menu > button, #app-menu > .submenu > button, #app-menu > hr',
    (es) => es.map((e) => (e.tagName === 'HR' ? '-' : e.textContent)));
  assert.deepEqual(items, ['Remember My Last SWF', '-', 'Localization', '-', 'User Manual', 'Third Part About',
    'About', '-', 'Quit']);
  assert.deepEqual(await page.$$eval('#menu-languages button', (es) => es.map((e) => [e.textContent,
    e.getAttribute('aria-checked')])), [['English (Default)', 'true'], ['Deutsch', 'false']]);
  assert.equal(await page.getAttribute('#menu-remember', 'aria-checked'), 'true');
  await page.click('#menu-remember');
  await page.waitForSelector('#menu-remember[aria-checked=false]', {state: 'attached'});
  assert.equal((await getJson(page, '/api/state')).remember, false);

  await page.click('#menu-button');
  await page.click('#menu-about');
  assert.match(await page.textContent('#dialog'), /Kelvara[\s\S]*Version 2\.0[\s\S]*Build/);
  await page.click('#dialog-buttons button:has-text("Close")');
  await page.click('#menu-button');
  await page.click('#menu-third');
  assert.equal(await page.textContent('#dialog-text'), 'About third-party libraries');
  assert.match(await page.textContent('#dialog-body'), /Ruffle[\s\S]*MIT/);
  await page.click('#dialog-buttons button:has-text("Close")');
  if (process.env.KELVARA_SCREENSHOTS) {
    mkdirSync(process.env.KELVARA_SCREENSHOTS, {recursive: true});
    await page.screenshot({path: path.join(process.env.KELVARA_SCREENSHOTS, 'gui-main.png')});
  }

  await quitFromMenu(page);
  await page.waitForSelector('#ended:not([hidden])');
  assert.equal(await page.textContent('#ended-text'), 'Kelvara has ended. You can close this window.');
  assert.equal(await s.gui.exited, 0);
  const stored = JSON.parse(readFileSync(path.join(home.env.XDG_CONFIG_HOME, 'kelvara', 'settings.json'), 'utf8'));
  assert.equal(stored.Options.RememberLastSwf, 0);
  await endSession(s);
  home.remove();
});

test('preset pick, save, overwrite and delete', async () => {
  const home = freshHome();
  const s = await session(home);
  const {page} = s;
  await page.click('#preset-0-5');
  assert.equal(await page.isEnabled('#preset-name-0'), true);
  assert.equal(await page.isEnabled('#preset-save-0'), false);
  assert.equal(await page.isEnabled('#preset-delete-0'), false);
  await page.fill('#preset-name-0', '  Mine ');
  assert.equal(await page.isEnabled('#preset-save-0'), true);
  await page.click('#preset-save-0');
  await page.waitForFunction(() => document.querySelector('#status').textContent === 'Preset was saved successfully');
  assert.deepEqual((await settings(page)).selector.names, ['Mine']);

  // A change checks "Custom" and keeps the name, so saving again asks to overwrite.
  await page.click('#preset-0-1');  // Best
  assert.equal(await page.inputValue('#preset-name-0'), '');
  assert.equal(await page.isEnabled('#preset-name-0'), false);
  await page.click('#preset-0-5');
  await pick(page, 'Mine');
  const before = (await options(page)).Pictures;
  await page.click('#c-0-main-images');
  await page.waitForFunction((b) => document.querySelector('#c-0-main-images').checked === !b, before);
  assert.equal(await page.isChecked('#preset-0-5'), true);
  assert.equal(await page.inputValue('#preset-name-0'), 'Mine');
  await page.click('#preset-save-0');
  await page.waitForSelector('#dialog[open]');
  assert.equal(await page.textContent('#dialog-text'),
    'Preset with the same name already exists. Do you want to overwrite it?');
  await page.click('#dialog-buttons button:has-text("Yes")');
  await page.click('#preset-0-2');  // Good
  await page.click('#preset-0-5');
  await pick(page, 'Mine');
  await page.waitForFunction((b) => document.querySelector('#c-0-main-images').checked === !b, before);
  assert.equal((await options(page)).Pictures, !before);

  await page.click('#preset-delete-0');
  await page.waitForSelector('#dialog[open]');
  assert.equal(await page.textContent('#dialog-text'), 'Do you really want to delete selected preset?');
  await page.click('#dialog-buttons button:has-text("Yes")');
  await page.waitForFunction(() => document.querySelector('#preset-name-0').value === '');
  assert.equal(await page.isEnabled('#preset-save-0'), false);
  assert.equal(await page.isEnabled('#preset-delete-0'), false);
  assert.deepEqual((await settings(page)).selector.names, []);
  await endSession(s);
  home.remove();
});

// Does `action` and waits until the page has the server's answer to `route`.
async function answered(page, route, action) {
  const response = page.waitForResponse((r) => r.url().endsWith(route));
  await action();
  await (await response).finished();
  await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 0)));
}

async function pick(page, name) {
  if (await page.isHidden('#preset-list-0')) await page.click('#preset-drop-0');
  if (process.env.E2E_TIMING) console.error(await page.$eval('#preset-list-0', (e) => e.outerHTML));
  await answered(page, '/api/preset/user', () => page.click(`#preset-list-0 li:has-text("${name}")`));
  assert.equal(await page.inputValue('#preset-name-0'), name);
}

// Sets a box to a state (true/false), clicks it once ('click') or releases a slider at a number.
async function act(page, [pageId, control, what]) {
  await page.click(`[data-page-tab="${pageId}"]`);
  const selector = `#c-0-${pageId}-${control}`;
  if (typeof what === 'number') {
    await answered(page, '/api/settings/slide', () =>
      page.$eval(selector, (e, v) => { e.value = String(v); e.dispatchEvent(new Event('change')); }, what));
    return;
  }
  const checked = await page.isChecked(selector);
  if (what === 'click' || checked !== what) await answered(page, '/api/settings/click', () => page.click(selector));
}

test('settings edge cases: clicks give the stored options', async () => {
  const home = freshHome();
  const s = await session(home);
  const {page} = s;
  await page.click('#workspace-0 .page:not([hidden]) .mode-button');
  await page.waitForSelector('#workspace-0 .settings-area:not(.simple)');
  const cases = [
    {what: 'a mixed Shapes box unchecks all four',
      steps: [['shapes', 'shapes', true], ['shapes', 'morphs', false], ['shapes', 'reduce', false],
        ['shapes', 'zbuffer', true], ['main', 'shapes', 'click']],
      expect: {Shapes: false, Morphs: false, UseReduceInShapes: false, ZBuffer: false}},
    {what: 'the last zero box off turns ZeroEnabled off',
      steps: [['format', 'zero', true], ['format', 'zero-fonts', false], ['format', 'styles', false],
        ['format', 'zero', false]],
      expect: {Zero: false, ZeroEnabled: false}},
    {what: '44 khz lifts a bit rate of 20 to 32, shown and stored',
      steps: [['sounds', 'sounds', true], ['sounds', 'mono', false], ['sounds', 'frequency', 2],
        ['sounds', 'bitrate', 20], ['sounds', 'frequency', 3]],
      expect: {SoundsFrequency: 3, SoundsBitrate: 32}, shown: ['#c-0-sounds-bitrate', '32']},
    {what: 'mono clamps a bit rate of 120 to 80',
      steps: [['sounds', 'frequency', 2], ['sounds', 'bitrate', 120], ['sounds', 'mono', true]],
      expect: {SoundsMono: true, SoundsBitrate: 80}, shown: ['#c-0-sounds-bitrate', '80']},
    {what: 'the main Videos slider at 40',
      steps: [['main', 'video', true], ['main', 'video-level', 40]],
      expect: {VideosBitrate: 124, VideosRatio: 40, GeneralVideo: 40}},
  ];
  for (const c of cases) {
    for (const step of c.steps) await act(page, step);
    const stored = await options(page);
    for (const [k, v] of Object.entries(c.expect)) assert.equal(stored[k], v, `${c.what}: ${k}`);
    if (c.shown) assert.equal(await page.inputValue(c.shown[0]), c.shown[1], c.what);
    assert.equal(await page.isChecked('#preset-0-5'), true, c.what);
  }
  // A slider keeps the focus as its keys move it, one step each.
  await act(page, ['images', 'pictures', true]);
  await page.focus('#c-0-images-quality');
  const quality = Number(await page.inputValue('#c-0-images-quality'));
  for (let k = 1; k <= 3; ++k) {
    await answered(page, '/api/settings/slide', () => page.keyboard.press('ArrowRight'));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'c-0-images-quality');
    assert.equal(Number(await page.inputValue('#c-0-images-quality')), quality + k);
  }
  assert.equal((await options(page)).JPEGQuality, quality + 3);
  // The sliders of the main page are named after their boxes; the frequency in kHz.
  await page.click('[data-page-tab="main"]');
  assert.equal(await page.getAttribute('#c-0-main-images-level', 'aria-label'), 'Images');
  await act(page, ['sounds', 'frequency', 3]);
  assert.equal(await page.textContent('#workspace-0 [data-control="frequency"] .value-label'), '44 kHz');
  // "Shapes && Morphs" shows one ampersand.
  assert.equal(await page.textContent('[data-page-tab="shapes"]'), 'Shapes & Morphs');
  await endSession(s);
  home.remove();
});

test('the settings mode is kept over a restart', async () => {
  const home = freshHome();
  let s = await session(home);
  assert.equal(await s.page.isVisible('#workspace-0 .page-tabs'), false);
  assert.equal(await s.page.getAttribute('#workspace-0 .page:not([hidden]) .mode-button', 'title'), 'Advanced mode');
  await s.page.click('#workspace-0 .page:not([hidden]) .mode-button');
  await s.page.waitForSelector('#workspace-0 .page-tabs', {state: 'visible'});
  s.gui.proc.kill('SIGKILL');  // saved on the change itself, not at the end
  await s.gui.exited;
  await s.context.close();
  s = await session(home);
  assert.equal(await s.page.isVisible('#workspace-0 .page-tabs'), true);
  assert.equal(await s.page.getAttribute('#workspace-0 .page:not([hidden]) .mode-button', 'title'), 'Simple mode');
  assert.equal(await s.page.isVisible('#workspace-1 .page-tabs'), false);
  await endSession(s);
  home.remove();
});

// Panels whose content must fit their width: the page's and each panel's scrollWidth ≤ clientWidth.
const PANELS = ['#tabbar', 'main', '.workspace', '.work-area', '.fields', '.field-row', '#stage', '.result-panel',
  '.player-bar', '.settings-area', '.selector', '.page', '.page-tabs', '.batch-side', '.batch-list', '#task-list',
  '.batch-buttons', '.batch-output', '#statusbar', '#tutorial-panel', '#help-panel', '#task-head .sort', '.selector .presets label',
  '.player-bar button', '.batch-buttons button'];
const overflowing = (page) => page.evaluate((selectors) => {
  const out = [];
  const root = document.documentElement;
  if (root.scrollWidth > root.clientWidth) out.push(`page ${root.scrollWidth} > ${root.clientWidth}`);
  for (const sel of selectors) {
    for (const e of document.querySelectorAll(sel)) {
      if (!e.offsetParent && e !== document.body) continue;  // not shown
      if (e.scrollWidth > e.clientWidth + 0) out.push(`${sel}${e.id ? '#' + e.id : ''} ${e.scrollWidth} > ${e.clientWidth}`);
    }
  }
  return out;
}, PANELS);

// Every page of the settings area in advanced mode, each checked for overflow.
async function advancedPagesFit(page, ws) {
  const area = `#workspace-${ws} .settings-area`;
  await page.click(`${area} .page:not([hidden]) .mode-button`);
  await page.waitForSelector(`${area}:not(.simple)`);
  const problems = [];
  for (const tab of await page.$$eval(`${area} [data-page-tab]`, (es) => es.map((e) => e.dataset.pageTab))) {
    await page.click(`${area} [data-page-tab="${tab}"]`);
    problems.push(...(await overflowing(page)).map((p) => `${tab}: ${p}`));
  }
  await page.click(`${area} .page:not([hidden]) .mode-button`);
  await page.waitForSelector(`${area}.simple`);
  return problems;
}

// The workspaces in each language are the manual's pictures (the README shows them from there).
async function manualScreenshot(page, name) {
  if (!process.env.KELVARA_SCREENSHOTS) return;
  await page.screenshot({path: path.join(root, 'resources', 'manual', name)});
}

test('English and German at 757 × 633: nothing overflows sideways; a language change loads the page again at once or at the next start', async () => {
  const home = freshHome();
  const movies = path.join(home.dir, 'movies');
  mkdirSync(movies);
  for (const name of ['intro.swf', 'normonds__website_banner_final.swf', 'menu.swf'])
    copyFileSync(path.join(root, 'resources', 'samples', 'sample.swf'), path.join(movies, name));
  let s = await session(home);
  let {page} = s;
  // Both workspaces with something in them: a preview in one, a run over three movies in the other.
  await page.fill('#movie-field', path.join(movies, 'intro.swf'));
  await page.press('#movie-field', 'Enter');
  await page.waitForFunction(() => document.querySelector('#area-0 iframe').contentWindow.kelvaraPlayer?.loaded);
  await page.keyboard.press('Control+KeyP');
  await page.waitForSelector('#result-difference');
  await page.keyboard.press('Control+2');
  await page.waitForSelector('#tab-1[aria-selected=true]');
  await dropFiles(page, '#task-list', [movies]);
  await page.waitForFunction(() => batch.rows.length === 3 && !batch.fetching);
  await page.keyboard.press('Control+l');
  await page.waitForSelector('#batch-state');
  await page.waitForFunction(() => !batch.running && batch.rows.every((r) => r.status.kind === 'text'));
  const layouts = async (language) => {
    const problems = [];
    for (const ws of [0, 1]) {
      await page.keyboard.press(`Control+${ws + 1}`);
      await page.waitForSelector(`#tab-${ws}[aria-selected=true]`);
      problems.push(...(await overflowing(page)).map((p) => `${language} ${ws}: ${p}`));
      await page.waitForFunction(() => oneFile.areas.every((a) => !a.movie || a.player.loaded));
      await manualScreenshot(page, `gui-${ws ? 'batch' : 'one-file'}-${language}.png`);
      problems.push(...(await advancedPagesFit(page, ws)).map((p) => `${language} ${ws} advanced ${p}`));
    }
    return problems;
  };
  assert.deepEqual(await layouts('en'), []);

  // Yes: the page loads again in German, the workspaces as they were.
  await page.click('#menu-button');
  await page.hover('#menu-localization');
  await page.click('#menu-languages button:has-text("Deutsch")');
  await page.waitForSelector('#dialog[open]');
  assert.match(await page.textContent('#dialog-text'), /^To show the new language, Kelvara loads its page again\./);
  const reloaded = page.waitForEvent('load');
  await page.click('#dialog-buttons button:has-text("Yes")');
  await reloaded;
  await page.waitForSelector('body[data-ready="1"]');
  // The run buttons say what they do at once, not once the movie has loaded.
  assert.deepEqual(await page.evaluate(() => [document.querySelector('#preview-button').textContent,
    document.querySelector('#compress-button').textContent]), ['Vorschau', 'Komprimieren']);
  assert.equal(await page.textContent('#tab-0'), 'Eine Datei komprimieren');
  assert.equal(await page.textContent('#status'), 'Bereit');
  assert.equal(await page.textContent('[data-page-tab="shapes"]'), 'Formen & Morphs');
  assert.equal(await page.evaluate(() => document.documentElement.lang), 'de');
  await page.keyboard.press('Control+1');
  await page.waitForSelector('#result-title');
  assert.equal(await page.textContent('#result-title'), 'VORSCHAU-ERGEBNISSE');
  assert.match(await page.textContent('#result-original'), /^\d+\.\d{3}\sB$/, 'sizes in German forms');
  assert.match(await page.textContent('#result-time'), /^\d+,\d\d\sSek\.$/, 'times in German forms');
  await page.waitForFunction(() => batch.rows.length === 3);
  assert.match(await page.textContent('#task-totals'), /^3 Filme, \d+,\d kB · 3 komprimiert: /);
  assert.deepEqual(await layouts('de'), []);
  await page.click('#menu-button');
  assert.equal(await page.getAttribute('#menu-languages button:has-text("Deutsch")', 'aria-checked'), 'true');

  // No: English at the next start only.
  await page.hover('#menu-localization');
  await page.click('#menu-languages button[data-language="0"]');
  await page.waitForSelector('#dialog[open]');
  await page.click('#dialog-buttons button:has-text("Nein")');
  assert.equal(await page.textContent('#tab-0'), 'Eine Datei komprimieren');
  await page.waitForFunction(() => oneFile.areas.every((a) => !a.movie || a.player.loaded));
  await endSession(s);
  s = await session(home);
  assert.equal(await s.page.textContent('#tab-0'), 'Compress one file');
  await endSession(s);
  home.remove();
});

test('during a run: the page answers, progress arrives, a tab switch is refused, closing asks', withCorpus, async () => {
  const home = freshHome();
  const out = path.join(home.dir, 'out');
  const args = [];
  // Every movie of the corpus: the run must still be going when Quit is chosen, on
  // however fast a machine; Quit cancels it at its next step.
  for (const m of corpusMovies(false)) args.push('/f', m);
  const s = await session(home, [...args, '/o', 'Best', '/d', out]);
  const {page} = s;
  await page.waitForSelector('#tab-1[aria-selected=true]');
  await page.waitForSelector('#run-progress:not([hidden])');
  await page.waitForFunction(() => document.querySelector('#run-file').textContent !== '');
  const first = await page.$eval('#run-bar', (e) => e.value);
  assert.equal((await getJson(page, '/api/state')).runActive, true);
  await page.waitForFunction((v) => document.querySelector('#run-bar').value > v, first);
  assert.equal(await page.isDisabled('#c-1-main-zlib'), true);

  assert.equal(await page.$eval('#tab-0', (e) => e.classList.contains('locked')), true);
  assert.equal(await page.getAttribute('#tab-0', 'title'), "You can't switch to another tab while compression process is running.");
  await page.click('#tab-0');
  await page.waitForFunction(() => document.querySelector('#status').textContent ===
    "You can't switch to another tab while compression process is running.");
  assert.equal(await page.getAttribute('#tab-1', 'aria-selected'), 'true');

  // A second tab shows the same run.
  const second = await s.context.newPage();
  await second.goto(new URL(s.gui.url).origin + '/');
  await second.waitForSelector('body[data-ready="1"]');
  await second.waitForSelector('#tab-1[aria-selected=true]');
  await second.waitForSelector('#run-progress:not([hidden])');

  await quitFromMenu(page);
  await page.waitForSelector('#dialog[open]');
  assert.match(await page.textContent('#dialog-text'), /Do you really want to close Kelvara\?/);
  await page.click('#dialog-buttons button:has-text("No")');
  assert.equal((await getJson(page, '/api/state')).runActive, true);
  await quitFromMenu(page);
  await page.waitForSelector('#dialog[open]');
  await page.check('#dialog-remember');
  await page.click('#dialog-buttons button:has-text("Yes")');
  await page.waitForSelector('#ended:not([hidden])');
  await second.waitForSelector('#ended:not([hidden])');
  assert.equal(await s.gui.exited, 0);
  const stored = JSON.parse(readFileSync(path.join(home.env.XDG_CONFIG_HOME, 'kelvara', 'settings.json'), 'utf8'));
  assert.equal(stored.Options.CloseQuestionAnswer, 1);
  assert.deepEqual(second.violations ?? [], []);
  await endSession(s);
  home.remove();
});

test('the command-line job runs a movie with filters to its end: nothing is asked', withCorpus, async () => {
  const [movie] = corpusMovies(true, 1);
  const home = freshHome();
  const out = path.join(home.dir, 'out');
  const s = await session(home, ['/f', movie, '/d', out]);
  const {page} = s;
  await page.waitForSelector('#batch-state');
  assert.equal(await page.evaluate(() => document.querySelector('#dialog').open), false);
  assert.ok((await getJson(page, '/api/state')).batch.panel.current_state.startsWith('1;1;'));
  assert.ok(readdirSync(out).some((f) => f.endsWith('.swf')));
  await endSession(s);
  home.remove();
});

test('two instances in one browser both keep working', async () => {
  const homes = [freshHome(), freshHome()];
  const guis = await Promise.all(homes.map((h) => startGui(h)));
  const context = watchContext(await browser.newContext());
  const pages = [];
  for (const g of guis) pages.push(await openPage(context, g.url));
  for (const [i, page] of pages.entries()) {
    await page.click('#tab-1');
    await page.waitForSelector('#tab-1[aria-selected=true]');
    assert.equal((await getJson(page, '/api/state')).tab, 1, `instance ${i}`);
    assert.deepEqual(page.violations, []);
  }
  for (const g of guis) g.proc.kill('SIGTERM');
  for (const g of guis) assert.equal(await g.exited, 0);
  await context.close();
  assert.deepEqual(context.problems, []);
  for (const h of homes) h.remove();
});

test('a damaged settings file: a clear message, the defaults, the file kept aside', async () => {
  const home = freshHome();
  const folder = path.join(home.env.XDG_CONFIG_HOME, 'kelvara');
  mkdirSync(folder, {recursive: true});
  writeFileSync(path.join(folder, 'settings.json'), '{"Options": {"FirstTabExpanded": 1,');
  const s = await session(home);
  await s.page.waitForSelector('#dialog[open]');
  assert.match(await s.page.textContent('#dialog-text'), /settings\.json/);
  assert.equal(readFileSync(path.join(folder, 'settings.json.bad'), 'utf8'), '{"Options": {"FirstTabExpanded": 1,');
  await s.page.click('#dialog-buttons button:has-text("OK")');
  assert.equal(await s.page.isChecked('#preset-0-2'), true);  // Basic
  await endSession(s);
  assert.equal(existsSync(path.join(folder, 'settings.json')), true);
  home.remove();
});

// Runs `kelvara gui` as a user would while one runs; resolves with its exit status and output.
function runGui(home, args) {
  return new Promise((resolve) => {
    const proc = spawn(binary, ['gui', ...args], {env: {...process.env, ...home.env}, stdio: ['ignore', 'pipe', 'pipe']});
    let stdout = '';
    let stderr = '';
    proc.stdout.on('data', (d) => { stdout += d; });
    proc.stderr.on('data', (d) => { stderr += d; });
    proc.on('exit', (code) => resolve({code, stdout, stderr}));
  });
}

test('kelvara gui again opens a new window on the one that runs; another browser is told what to do', async () => {
  const home = freshHome();
  const s = await session(home);
  await s.page.click('#tab-1');
  await s.page.waitForSelector('#tab-1[aria-selected=true]');
  // The window is closed: kelvara gui again prints a new address of the same Kelvara.
  await s.page.close();
  const again = await runGui(home, ['--no-browser']);
  assert.equal(again.code, 0, again.stderr);
  const address = again.stdout.trim();
  assert.match(address, new RegExp(`^${new URL(s.gui.url).origin}/\\?token=[0-9a-f]{64}$`));
  const page = await openPage(s.context, address);
  assert.equal(await page.getAttribute('#tab-1', 'aria-selected'), 'true', 'the same Kelvara, as it was');
  s.page = page;
  // With movies given, the window opens all the same, but they are not passed on: it says so.
  const job = await runGui(home, ['--no-browser', '/f', path.join(root, 'resources', 'samples', 'sample.swf')]);
  assert.equal(job.code, 1);
  assert.match(job.stderr, /were not passed on: add them in its window, or quit it first/);
  // A browser without the cookie, or an address used before, gets words, not a bare "Forbidden".
  const foreign = await browser.newContext();
  const other = await foreign.newPage();
  for (const url of [new URL(s.gui.url).origin + '/', address]) {
    const response = await other.goto(url);
    assert.equal(response.status(), 403);
    assert.match(await other.textContent('#forbidden'), /run "kelvara gui" again in a terminal; with --no-browser it prints the new address/);
  }
  await foreign.close();
  await endSession(s);
  home.remove();
});
