// Browser tests of the single-movie workspace: the chooser, the fields and their
// enabling, the players on Ruffle, preview and compress with the result panel.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {copyFileSync, existsSync, mkdirSync, readFileSync, unlinkSync, writeFileSync} from 'node:fs';
import path from 'node:path';
import {corpus, freshHome, withCorpus, getJson, launchBrowser, corpusMovies, endSession, expectProblem, openPage, openSession, quitFromMenu, root, startGui} from './harness.mjs';
import {frameNumberMovie, frameOfColour, pngPixel} from './movies.mjs';

const sample = path.join(root, 'resources', 'samples', 'sample.swf');

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const session = (home, args) => openSession(browser, home, args);

// Opens a file through the chooser: its folder typed in the path field, then the file double-clicked.
async function chooseMovie(page, file, filter = 'swf') {
  await page.click('#movie-browse');
  await page.waitForSelector('#chooser-list');
  await page.fill('#chooser-path', path.dirname(file));
  await page.press('#chooser-path', 'Enter');
  if (filter !== 'swf') await page.selectOption('#chooser-filter', filter);
  await page.dblclick(`#chooser-list li.file[data-name="${path.basename(file)}"]`);
}

// Waits until area `i` has a movie that Ruffle has read.
async function movieShown(page, i) {
  await page.waitForFunction((n) => {
    const w = document.querySelectorAll('.player-area iframe')[n].contentWindow;
    return w.kelvaraPlayer && w.kelvaraPlayer.loaded;
  }, i);
}

test('a movie opened through the chooser plays; names and enabling follow the fields', async () => {
  const home = freshHome();
  const movies = path.join(home.dir, 'movies');
  mkdirSync(movies);
  const intro = path.join(movies, 'intro.swf');
  copyFileSync(sample, intro);
  copyFileSync(sample, path.join(movies, 'intro'));
  const s = await session(home);
  const {page} = s;
  assert.equal(await page.isDisabled('#preview-button'), true);
  assert.equal(await page.isDisabled('#compress-button'), true);
  assert.equal(await page.getAttribute('#movie-field', 'placeholder'), 'Click here to browse');

  // The chooser lists each file with its size and time, folders with their icon.
  await page.click('#movie-browse');
  await page.fill('#chooser-path', home.dir);
  await page.press('#chooser-path', 'Enter');
  await page.waitForSelector('#chooser-list li.dir[data-name="movies"]');
  assert.match(await page.$eval('#chooser-list li.dir[data-name="movies"] .name', (e) => getComputedStyle(e, '::before').backgroundImage),
    /icons\/folder\.svg/);
  await page.click('#chooser-list li.dir[data-name="movies"]');
  await page.waitForSelector('#chooser-list li.file[data-name="intro.swf"]');
  const row = await page.$eval('#chooser-list li.file[data-name="intro.swf"]', (e) =>
    [...e.children].map((c) => c.textContent));
  assert.equal(row[0], 'intro.swf');
  assert.equal(row[1], `${(readFileSync(sample).length / 1000).toFixed(1)} kB`);
  assert.match(row[2], /^\d{1,2}\/\d{1,2}\/\d{2}, \d{1,2}:\d\d\s[AP]M$/);
  await page.click('#dialog-buttons button:has-text("Cancel")');
  await chooseMovie(page, intro);
  await movieShown(page, 0);
  const cases = [
    {what: 'intro.swf', name: 'intro_opt.swf', folder: movies, preview: true, compress: true},
    {what: 'an emptied name', clear: '#name-field', name: '', folder: movies, preview: true, compress: false},
    {what: 'an emptied folder', clear: '#folder-field', name: 'intro_opt.swf', folder: '', preview: true, compress: false},
    {what: 'intro', open: path.join(movies, 'intro'), name: 'intro_opt.swf', folder: movies, preview: true, compress: true},
  ];
  for (const c of cases) {
    if (c.open) {
      await page.fill('#movie-field', c.open);
      await page.press('#movie-field', 'Enter');
      await page.waitForFunction((p) => oneFile.single.movie?.path === p, c.open);
      await movieShown(page, 0);
    } else if (c.clear) {
      await page.fill('#name-field', 'intro_opt.swf');
      await page.fill('#folder-field', movies);
      await page.fill(c.clear, '');
    }
    assert.equal(await page.inputValue('#name-field'), c.name, c.what);
    assert.equal(await page.inputValue('#folder-field'), c.folder, c.what);
    assert.equal(await page.isEnabled('#preview-button'), c.preview, c.what);
    assert.equal(await page.isEnabled('#compress-button'), c.compress, c.what);
  }
  // The movie plays: the position slider moves on.
  await page.waitForFunction(() => Number(document.querySelector('[data-bar=position]').value) > 2);
  // Movie bytes by id only.
  expectProblem(s, /^403 .*\/movie\//);
  const single = await getJson(page, '/api/single');
  const status = (u) => page.evaluate(async (url) => (await fetch(url)).status, u);
  assert.equal(await status(`/movie/${single.movie.id}`), 200);
  assert.equal(await status(`/movie/${'0'.repeat(32)}`), 403);
  assert.equal(await status(`/movie/${single.movie.id}?path=${encodeURIComponent(intro)}`), 403);
  assert.equal(await status(`/movie/${encodeURIComponent(intro)}`), 403);
  const otherHome = freshHome();
  const other = await startGui(otherHome);
  const otherPage = await openPage(s.context, other.url);
  assert.equal(await otherPage.evaluate(async (u) => (await fetch(u)).status, `/movie/${single.movie.id}`), 403,
    "another instance's id");
  other.proc.kill('SIGTERM');
  await other.exited;
  otherHome.remove();
  await endSession(s);
  home.remove();
});

test('a broken movie and a projector', async () => {
  const home = freshHome();
  const broken = path.join(home.dir, 'broken.swf');
  writeFileSync(broken, 'XWS this is not a movie');
  // A projector: a player program, the movie, then the magic and the movie's length.
  const movie = readFileSync(sample);
  const trailer = Buffer.alloc(8);
  trailer.writeUInt32LE(0xFA123456, 0);
  trailer.writeUInt32LE(movie.length, 4);
  const projector = path.join(home.dir, 'game.exe');
  writeFileSync(projector, Buffer.concat([Buffer.from('MZ player program'), movie, trailer]));
  const s = await session(home);
  const {page} = s;
  await page.fill('#movie-field', broken);
  await page.press('#movie-field', 'Enter');
  await page.waitForSelector('#dialog[open]');
  assert.equal(await page.textContent('#dialog-text'), 'The selected file is not valid SWF file!');
  await page.click('#dialog-buttons button:has-text("OK")');
  assert.equal(await page.isDisabled('#compress-button'), true);

  await chooseMovie(page, projector, 'exe');
  await movieShown(page, 0);
  assert.equal(await page.inputValue('#name-field'), 'game_opt.swf');
  assert.equal(await page.isEnabled('#compress-button'), true);
  await endSession(s);
  home.remove();
});

test('preview and compress: progress, sizes, the result paused on frame 1, two players', async () => {
  const home = freshHome();
  const movies = path.join(home.dir, 'movies');
  mkdirSync(movies);
  const intro = path.join(movies, 'intro.swf');
  copyFileSync(sample, intro);
  const s = await session(home);
  const {page} = s;
  await page.fill('#movie-field', intro);
  await page.press('#movie-field', 'Enter');
  await movieShown(page, 0);

  await page.keyboard.press('Control+KeyP');
  await page.waitForSelector('#result-title');
  assert.equal(await page.textContent('#result-title'), 'PREVIEW RESULTS');
  assert.match(await page.textContent('#result-original'), /^[\d,]+\sB$/);
  assert.match(await page.textContent('#result-optimized'), /%\)$/);
  assert.equal(existsSync(path.join(movies, 'intro_opt.swf')), false, 'a preview writes nothing beside the movie');
  await movieShown(page, 1);
  await page.waitForFunction(() => !document.querySelector('#two-toggle').disabled);
  const result = await page.evaluate(() => {
    const p = document.querySelectorAll('.player-area iframe')[1].contentWindow.kelvaraPlayer;
    return {frame: p.frame(), playing: p.playing};
  });
  assert.deepEqual(result, {frame: 1, playing: false});
  assert.equal(await page.textContent('#preview-button'), 'Preview compression');
  assert.equal(await page.textContent('#status'), 'Ready');
  if (process.env.KELVARA_SCREENSHOTS) await page.screenshot({path: path.join(process.env.KELVARA_SCREENSHOTS, 'gui-result.png')});

  // Two players play and pause together.
  await page.click('#two-toggle');
  assert.equal(await page.isVisible('#area-1'), true);
  assert.equal(await page.isVisible('#area-0'), true);
  const players = () => page.evaluate(() => [...document.querySelectorAll('.player-area iframe')]
    .map((f) => f.contentWindow.kelvaraPlayer.playing));
  await page.click('[data-bar=play]');
  const first = await players();
  assert.equal(first[0], first[1]);
  await page.click('[data-bar=play]');
  const second = await players();
  assert.deepEqual(second, [!first[0], !first[0]]);
  // At 200 % both scroll, and together.
  await page.click('[data-bar=fit]');
  await page.$eval('[data-bar=zoom-slider]', (e) => { e.value = '200'; e.dispatchEvent(new Event('input')); });
  await page.$eval('#area-0 .scroller', (e) => { e.scrollLeft = 120; e.scrollTop = 80; });
  await page.waitForFunction(() => {
    const b = document.querySelector('#area-1 .scroller');
    return b.scrollLeft === 120 && b.scrollTop === 80;
  });
  if (process.env.KELVARA_SCREENSHOTS) await page.screenshot({path: path.join(process.env.KELVARA_SCREENSHOTS, 'gui-two-players.png')});
  await page.click('#two-toggle');

  await page.click('#compress-button');
  await page.waitForFunction(() => document.querySelector('#result-title')?.textContent === 'FILE OPTIMIZED SUCCESSFULLY');
  assert.equal(existsSync(path.join(movies, 'intro_opt.swf')), true);
  const stored = JSON.parse(readFileSync(path.join(home.env.XDG_CONFIG_HOME, 'kelvara', 'settings.json'), 'utf8'));
  assert.equal(stored.Options.LastOpenedFile, intro);
  assert.equal(stored.Options.DestinationFolder, movies);
  assert.equal(stored.Options.LastSavedFile, 'intro_opt.swf');

  // "Show me the file": the file manager, or where the file is when none opens.
  await page.click('#panel-show_file');
  const shownFile = path.join(movies, 'intro_opt.swf');
  await page.waitForFunction((f) => document.querySelector('#dialog').open ?
    document.querySelector('#dialog-text').textContent.includes(f) : document.querySelector('#status').textContent.includes(f), shownFile);
  if (await page.isVisible('#dialog')) {
    assert.equal(await page.textContent('#dialog-text'), `No file manager could be opened. The compressed movie is ${shownFile}`);
    await page.click('#dialog-buttons button:has-text("OK")');
  }
  // A name without ".swf" is refused, as its tooltip says.
  await page.fill('#name-field', 'intro_opt');
  await page.click('#compress-button');
  await page.waitForSelector('#dialog[open]');
  assert.equal(await page.textContent('#dialog-text'), 'The name of the compressed movie must end in ".swf".');
  await page.click('#dialog-buttons button:has-text("OK")');
  assert.equal(existsSync(path.join(movies, 'intro_opt')), false);
  await page.fill('#name-field', 'intro_opt.swf');

  // "Run SWF" plays the result in a tab of ours.
  const [tab] = await Promise.all([s.context.waitForEvent('page'), page.click('#panel-run_swf')]);
  await tab.waitForSelector('body[data-ready="1"]');
  assert.match(tab.url(), /\/play\.html#[0-9a-f]{32}$/);

  // The same name and folder as the movie itself: refused before the run.
  await page.fill('#name-field', 'intro.swf');
  await page.click('#compress-button');
  await page.waitForSelector('#dialog[open]');
  assert.match(await page.textContent('#dialog-text'), /would replace the selected movie/);
  await page.click('#dialog-buttons button:has-text("OK")');
  assert.equal(readFileSync(intro).equals(readFileSync(sample)), true);
  await endSession(s);
  home.remove();
});

test('an unwritable target folder gives the file error text and the log link', async () => {
  const home = freshHome();
  // A folder under a file: no one can make it, root included.
  const blocker = path.join(home.dir, 'a-file');
  writeFileSync(blocker, 'not a folder');
  const s = await session(home);
  const {page} = s;
  await page.fill('#movie-field', sample);
  await page.press('#movie-field', 'Enter');
  await movieShown(page, 0);
  await page.fill('#folder-field', path.join(blocker, 'inner'));
  await page.click('#compress-button');
  await page.waitForSelector('#fatal-error');
  assert.equal(await page.textContent('#fatal-error'),
    'Error creating file for preview, check free space, user rights and availability of the memory device.');
  assert.equal(await page.getAttribute('#view-log', 'href'), '/log');
  assert.equal(await page.evaluate(async () => (await fetch('/log')).status), 200);
  await endSession(s);
  home.remove();
});

test('zoom: fit at first, the slider mapping, fit and no scroll bars for a small movie', async () => {
  const home = freshHome();
  const s = await session(home);
  const {page} = s;
  await page.fill('#movie-field', sample);
  await page.press('#movie-field', 'Enter');
  await movieShown(page, 0);
  // The movie fits the player at first, and the label says so.
  assert.equal(await page.getAttribute('[data-bar=fit]', 'aria-pressed'), 'true');
  assert.equal(await page.textContent('[data-bar=zoom-label]'), 'Zoom: Fit');
  assert.equal(await page.isDisabled('[data-bar=zoom-slider]'), true);
  const fitted = await page.$eval('#area-0 .picture', (e) => [e.clientWidth, e.clientHeight]);
  const box = await page.$eval('#area-0 .scroller', (e) => [e.clientWidth, e.clientHeight]);
  assert.deepEqual(fitted, box);
  await page.keyboard.press('Control+KeyF');
  assert.equal(await page.textContent('[data-bar=zoom-label]'), 'Zoom: 100%');
  // A click on Zoom in or out moves the zoom one step each way.
  await page.click('[data-bar=zoom-in]');
  assert.equal(await page.textContent('[data-bar=zoom-label]'), 'Zoom: 110%');
  await page.click('[data-bar=zoom-out]');
  await page.click('[data-bar=zoom-out]');
  assert.equal(await page.textContent('[data-bar=zoom-label]'), 'Zoom: 91%');
  const zoomTo = (v) => page.$eval('[data-bar=zoom-slider]', (e, value) => {
    e.value = String(value);
    e.dispatchEvent(new Event('input'));
  }, v);
  for (const [position, label] of [[0, 'Zoom: 10%'], [150, 'Zoom: 150%'], [100, 'Zoom: 100%']]) {
    await zoomTo(position);
    assert.equal(await page.textContent('[data-bar=zoom-label]'), label);
  }
  await zoomTo(0);
  const bars = await page.$eval('#area-0 .scroller', (e) => [e.scrollWidth > e.clientWidth, e.scrollHeight > e.clientHeight]);
  assert.deepEqual(bars, [false, false], 'a small movie shows no scroll bars');
  await page.keyboard.press('Control+KeyF');
  assert.equal(await page.getAttribute('[data-bar=fit]', 'aria-pressed'), 'true');
  assert.equal(await page.isDisabled('[data-bar=zoom-slider]'), true);
  // A zoom of 5 % (set by a caller) comes back as 10 % when fit mode ends.
  await page.evaluate(() => { oneFile.areas[0].zoom = 5; });
  await page.keyboard.press('Control+KeyF');
  assert.equal(await page.isEnabled('[data-bar=zoom-slider]'), true);
  assert.equal(await page.evaluate(() => oneFile.areas[0].zoom), 10);
  // With a movie open, a settings page's help shows beside the player, which stays in view.
  await page.click('#workspace-0 .page:not([hidden]) .mode-button');
  await page.click('#workspace-0 [data-page-tab="images"]');
  await page.waitForSelector('#help-panel:not([hidden]) h4');
  assert.equal(await page.textContent('#help-panel h4'), 'Images compression ratio');
  const [help, player] = await Promise.all(['#help-panel', '#area-0'].map((e) => page.locator(e).boundingBox()));
  assert.ok(help.x >= player.x + player.width, 'beside, not over the movie');
  await endSession(s);
  home.remove();
});

test('seeking shows frame k: the picture of frames 1, 2, 50 and the last', async () => {
  const home = freshHome();
  const movie = path.join(home.dir, 'frames.swf');
  const frames = 60;
  writeFileSync(movie, frameNumberMovie(frames));
  const s = await session(home);
  const {page} = s;
  await page.fill('#movie-field', movie);
  await page.press('#movie-field', 'Enter');
  await movieShown(page, 0);
  await page.click('[data-bar=play]');  // pause
  const shown = async () => {
    await page.waitForFunction(() => !document.querySelector('#area-0 iframe').contentWindow.kelvaraPlayer.seeking);
    const box = await page.$eval('#area-0 .scroller', (e) => { const r = e.getBoundingClientRect(); return [r.width, r.height]; });
    const png = await page.locator('#area-0 .scroller').screenshot();
    return frameOfColour(pngPixel(png, Math.floor(box[0] / 2), Math.floor(box[1] / 2)));
  };
  for (const k of [50, 1, 2, 50, frames, 1]) {
    await page.$eval('[data-bar=position]', (e, v) => { e.value = String(v); e.dispatchEvent(new Event('input')); }, k);
    assert.equal(await shown(), k, `after seeking to ${k}`);
  }
  // Forward steps run on from there.
  await page.click('[data-bar=forward]', {delay: 30});
  await page.$eval('[data-bar=position]', (e) => { e.value = '7'; e.dispatchEvent(new Event('input')); });
  assert.equal(await shown(), 7);
  await endSession(s);
  home.remove();
});

test('the tutorial follows the layout; the single-frame notice comes and goes; the last movie comes back at start', async () => {
  const home = freshHome();
  const one = path.join(home.dir, 'one.swf');
  const many = path.join(home.dir, 'many.swf');
  writeFileSync(one, frameNumberMovie(1));
  writeFileSync(many, frameNumberMovie(10));
  let s = await session(home);
  // No movie yet: the tutorial, its last step ("click on Preview or Compress") moved toward the run buttons.
  await s.page.waitForSelector('#tutorial-panel li:nth-child(5)');
  const steps = await s.page.$$eval('#tutorial-panel li', (lis) => lis.map((li) => li.getBoundingClientRect().left));
  assert.equal(steps.length, 5);
  assert.ok(steps[4] > steps[0] + 100, `steps start at ${steps}`);
  assert.equal(await s.page.textContent('#tutorial-panel li'), 'Please, select the movie on top');
  // Before any movie the panel says what it will show, not sizes of nothing.
  assert.equal(await s.page.textContent('#panel-empty'), 'Open a movie to see its sizes here.');
  const open = async (file) => {
    await s.page.fill('#movie-field', file);
    await s.page.press('#movie-field', 'Enter');
    await s.page.waitForFunction((f) => oneFile.single.movie?.path === f, file);
    await movieShown(s.page, 0);
  };
  await open(one);
  await s.page.waitForSelector('[data-bar=notice]:not([hidden])');
  assert.equal(await s.page.textContent('[data-bar=notice]'), "This movie has only 1 frame, you can't rewind it");
  for (const b of ['position', 'play', 'stop', 'back', 'forward']) assert.equal(await s.page.isHidden(`[data-bar=${b}]`), true, b);
  await open(many);
  await s.page.waitForSelector('[data-bar=notice]', {state: 'hidden'});
  for (const b of ['position', 'play', 'stop', 'back', 'forward']) assert.equal(await s.page.isVisible(`[data-bar=${b}]`), true, b);
  await endSession(s);
  s = await session(home);
  await movieShown(s.page, 0);
  assert.equal(await s.page.inputValue('#movie-field'), many);
  await endSession(s);
  // Gone since: no movie and no message.
  unlinkSync(many);
  s = await session(home);
  assert.equal(await s.page.inputValue('#movie-field'), '');
  assert.equal(await s.page.isDisabled('#preview-button'), true);
  assert.equal(await s.page.evaluate(() => document.querySelector('#dialog').open), false);
  await endSession(s);
  home.remove();
});

test('a movie with filters is compressed without a question, its filters kept', withCorpus, async () => {
  const [movie] = corpusMovies(true, 1);
  const home = freshHome();
  const s = await session(home);
  const {page} = s;
  await page.fill('#movie-field', movie);
  await page.press('#movie-field', 'Enter');
  await movieShown(page, 0);
  await page.click('#preview-button');
  await page.waitForSelector('#result-title');
  assert.equal(await page.evaluate(() => document.querySelector('#dialog').open), false);
  const log = await page.evaluate(async () => (await fetch('/log')).text());
  assert.match(log, /Flash filter found/);
  assert.match(log, /The filters are kept/);
  await endSession(s);
  home.remove();
});

test('Stop during a run gives the movie screen again', withCorpus, async () => {
  const home = freshHome();
  const s = await session(home);
  const {page} = s;
  await page.click('#preset-0-0');  // Best: the slowest
  await page.fill('#movie-field', path.join(corpus, 'real/jpexs/sounds__sounds.swf'));
  await page.press('#movie-field', 'Enter');
  await movieShown(page, 0);
  await page.click('#preview-button');
  await page.waitForFunction(() => document.querySelector('#preview-button').textContent === 'Stop');
  assert.equal(await page.isDisabled('#compress-button'), true);
  assert.equal(await page.isDisabled('#movie-field'), true);
  await page.click('#preview-button');
  await page.waitForFunction(() => document.querySelector('#preview-button').textContent === 'Preview compression');
  assert.equal((await getJson(page, '/api/single')).panel.screen, '1');
  assert.equal(await page.getAttribute('#result-panel', 'data-view'), 'info');
  assert.equal(await page.isEnabled('#movie-field'), true);
  // A stopped preview says so.
  assert.equal(await page.textContent('#panel-notice'), 'Stopped: nothing was written, the movie is as it was.');
  // The run is over: quitting asks nothing.
  await quitFromMenu(page);
  await page.waitForSelector('#ended:not([hidden])');
  assert.equal(await page.evaluate(() => document.querySelector('#dialog').open), false);
  await endSession(s);
  home.remove();
});

// The frame each player counts, and the frame its picture shows (the colour at the centre, read back from Ruffle's canvas).
const frames = (page) => page.evaluate(() => [...document.querySelectorAll('.player-area iframe')].map((f) => {
  const p = f.contentWindow.kelvaraPlayer;
  const px = p.pixels();
  const at = px ? ((px.height >> 1) * px.width + (px.width >> 1)) * 4 : 0;
  return {frame: p.loaded ? p.frame() : 0, playing: p.playing, red: px ? px.data[at] : -1};
}));
const settled = (page) => page.waitForFunction(() => [...document.querySelectorAll('.player-area iframe')]
  .every((f) => !f.contentWindow.kelvaraPlayer.seeking));

test('the players: frame counters, one-frame steps, in step after a preview and a seek, the difference view', withCorpus, async () => {
  const home = freshHome();
  const movie = path.join(home.dir, 'frames.swf');
  writeFileSync(movie, frameNumberMovie(60));
  const s = await session(home);
  const {page} = s;
  await page.fill('#movie-field', movie);
  await page.press('#movie-field', 'Enter');
  await movieShown(page, 0);
  await page.click('[data-bar=play]');  // pause
  await settled(page);
  const shown = async () => (await frames(page))[0];
  const counter = (i) => page.textContent(`#area-${i} .frame-count`);
  let at = (await shown()).frame;
  await page.waitForFunction((k) => document.querySelector('#area-0 .frame-count').textContent === `frame ${k} / 60`, at);
  // A click steps one frame, the picture with it; the arrow keys too.
  await page.click('[data-bar=forward]');
  await settled(page);
  assert.deepEqual([(await shown()).frame, frameOfColour([(await shown()).red])], [at + 1, at + 1]);
  await page.click('[data-bar=back]');
  await page.click('[data-bar=back]');
  await settled(page);
  assert.equal((await shown()).frame, at - 1);
  await page.keyboard.press('ArrowRight');
  await settled(page);
  assert.equal((await shown()).frame, at);
  // Held, it repeats.
  at = (await shown()).frame;
  await page.hover('[data-bar=forward]');
  await page.mouse.down();
  await page.waitForFunction((k) => Number(document.querySelector('[data-bar=position]').value) >= k + 4, at);
  await page.mouse.up();
  await settled(page);
  assert.ok((await shown()).frame >= at + 4);
  assert.equal((await shown()).playing, false, 'a step leaves the movie paused');

  // After a preview both players show frame 1, paused; the panel compares their pictures.
  await page.click('#preview-button');
  await page.waitForSelector('#result-difference');
  await settled(page);
  assert.deepEqual((await frames(page)).map((f) => [f.frame, f.playing, frameOfColour([f.red])]), [[1, false, 1], [1, false, 1]]);
  assert.equal(await page.textContent('#result-difference'),
    'Difference at frame 1: \u221e\u00a0dB, 0% of the pixels changed: Identical');
  // Two players, a seek: both on the frame, both pictures.
  await page.click('#two-toggle');
  await page.$eval('[data-bar=position]', (e) => { e.value = '40'; e.dispatchEvent(new Event('input')); });
  await settled(page);
  assert.deepEqual((await frames(page)).map((f) => [f.frame, frameOfColour([f.red])]), [[40, 40], [40, 40]]);
  assert.equal(await counter(1), 'frame 40 / 60');
  // Played and paused again: still on one frame.
  await page.click('[data-bar=play]');
  await page.waitForFunction(() => Number(document.querySelector('[data-bar=position]').value) > 42);
  await page.click('[data-bar=play]');
  await settled(page);
  const [a, b] = await frames(page);
  assert.equal(a.frame, b.frame);
  await page.click('#two-toggle');

  // A result with the movie's own bytes (a compressed movie compressed again): ∞ and 0 % in the difference view.
  await page.click('#compress-button');
  await page.waitForFunction(() => document.querySelector('#result-title')?.textContent === 'FILE OPTIMIZED SUCCESSFULLY');
  const again = path.join(home.dir, 'frames_opt.swf');
  await page.fill('#movie-field', again);
  await page.press('#movie-field', 'Enter');
  await page.waitForFunction((p) => oneFile.single.movie?.path === p, again);
  await movieShown(page, 0);
  await page.click('#preview-button');
  await page.waitForSelector('#result-difference');
  const same = await page.evaluate(async () => {
    const bytes = async (id) => new Uint8Array(await (await fetch(`/movie/${id}`)).arrayBuffer()).join();
    return (await bytes(oneFile.movieId)) === (await bytes(oneFile.resultId));
  });
  assert.equal(same, true, 'the result is the movie byte for byte');
  await page.click('#difference-toggle');
  await page.waitForFunction(() => /: ∞\u00a0dB, 0% of the pixels changed: Identical$/.test(document.querySelector('#area-1 .frame-count').textContent));
  assert.equal(await page.isVisible('#difference'), true);
  await page.click('#difference-toggle');

  // "Best" on a photograph: a finite figure below 40 dB, said plainly, and the changed pixels marked.
  await page.click('#preset-0-0');
  const photo = path.join(corpus, 'real/gnash/media__lynch.swf');
  await page.fill('#movie-field', photo);
  await page.press('#movie-field', 'Enter');
  await page.waitForFunction((p) => oneFile.single.movie?.path === p, photo);
  await movieShown(page, 0);
  await page.click('#preview-button');
  await page.waitForSelector('#result-difference');
  const text = await page.textContent('#result-difference');
  const db = Number(/: (\d+\.\d)\u00a0dB/.exec(text)[1]);
  assert.ok(db < 40, text);
  assert.match(text, /pixels changed: (Visibly|Slightly) different$/);
  await page.click('#difference-toggle');
  await page.waitForFunction(() => /\sdB, /.test(document.querySelector('#area-1 .frame-count').textContent));
  const marked = await page.$eval('#difference', (c) => {
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let red = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] === 225 && d[i + 1] === 20) ++red;
    return red;
  });
  assert.ok(marked > 0, 'changed pixels are marked');
  if (process.env.KELVARA_SCREENSHOTS) await page.screenshot({path: path.join(root, 'resources', 'manual', 'gui-difference.png')});
  await endSession(s);
  home.remove();
});
