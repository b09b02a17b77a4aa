// Browser tests of the batch workspace: the folder tree, adding and searching,
// the task list and its Status column, Compress All with the batch run panel,
// removing, and the command-line job.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, symlinkSync, writeFileSync} from 'node:fs';
import path from 'node:path';
import {corpus, freshHome, withCorpus, getJson, launchBrowser, corpusMovies, endSession, openSession, quitFromMenu, root, startGui} from './harness.mjs';

const sample = path.join(root, 'resources', 'samples', 'sample.swf');

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const session = (home, args) => openSession(browser, home, args);

// Settings the GUI starts with: the tree's last item.
function startIn(home, treeItem) {
  const folder = path.join(home.env.XDG_CONFIG_HOME, 'kelvara');
  mkdirSync(folder, {recursive: true});
  writeFileSync(path.join(folder, 'settings.json'), JSON.stringify({Options: {LastTreeItem: treeItem}}));
}

const post = (page, url, body) => page.evaluate(async ([u, b]) => (await fetch(u, {
  method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify(b)})).json(), [url, body]);
const rowTexts = (page) => page.evaluate(() => batch.rows.map((r) => r.text));
const statusOf = (page, text) => page.evaluate((t) => batch.rows.find((r) => r.text === t).status, text);

// Opens the batch tab with the tree on its last item.
async function batchTab(page) {
  await page.click('#tab-1');
  await page.waitForSelector('#tab-1[aria-selected=true]');
  await page.waitForSelector('#tree .node.selected');
}

async function searchDone(page) {
  await page.waitForSelector('#search-complete');
  await page.waitForFunction(() => !batch.searching && !batch.fetching &&
    batch.rows.length === batch.latest.count);
  return page.textContent('#search-count');
}

// The text of every cell of the rows drawn, in the order shown.
const cellTexts = (page, column) => page.$$eval(`#task-list .row .cell.${column}`, (es) =>
  es.sort((a, b) => a.parentElement.dataset.index - b.parentElement.dataset.index).map((e) => e.textContent));
const bytes = (n) => `${n.toLocaleString('en-US')}\u00a0B`;
const kilobytes = (n) => `${(n / 1000).toFixed(n < 10000 ? 2 : 1)} kB`;
// The exact bytes a size cell shows on hover.
const cellTitles = (page, column) => page.$$eval(`#task-list .row .cell.${column}`, (es) =>
  es.sort((a, b) => a.parentElement.dataset.index - b.parentElement.dataset.index).map((e) => e.title));

test('a folder search, single adds, the queue\'s columns, sorting and totals, Compress All with its panel, the output folder, Remove optimized', async () => {
  const home = freshHome();
  const movies = path.join(home.dir, 'movies');
  const movie = readFileSync(sample);
  const trailer = Buffer.alloc(8);
  trailer.writeUInt32LE(0xFA123456, 0);
  trailer.writeUInt32LE(movie.length, 4);
  for (const sub of ['one', 'two', 'sub']) mkdirSync(path.join(movies, sub), {recursive: true});
  copyFileSync(sample, path.join(movies, 'a.SWF'));
  copyFileSync(sample, path.join(movies, 'a.swf.bak'));
  copyFileSync(sample, path.join(movies, 'one', 'intro.swf'));
  copyFileSync(sample, path.join(movies, 'two', 'intro.swf'));
  copyFileSync(sample, path.join(movies, 'sub', 'b.swf'));
  writeFileSync(path.join(movies, 'sub', 'c.exe'), Buffer.concat([Buffer.from('MZ player program'), movie, trailer]));
  // A movie header over a body that is not there: taken by the search, an error in the run.
  writeFileSync(path.join(movies, 'broken.swf'), Buffer.from('FWS\x08\x00\x10\x00\x00\x78\x00\x05\x5f\x00\x00', 'latin1'));
  writeFileSync(path.join(movies, 'fake.swf'), 'GIF89a, not a movie');
  writeFileSync(path.join(movies, 'notes.txt'), 'FWS');
  writeFileSync(path.join(movies, 'plain.exe'), 'MZ a program that carries no movie');
  // A link to the parent folder: the search does not follow it.
  symlinkSync(movies, path.join(movies, 'sub', 'up'));
  startIn(home, movies);
  const s = await session(home);
  const {page} = s;
  await batchTab(page);
  assert.equal(await page.textContent('.batch-tree .pane-title'), 'Select movies to compress');
  assert.equal(await page.textContent('.batch-list .pane-title'), 'Movies to be compressed');
  assert.match(await page.textContent('#task-empty'), /^No active tasks\./);
  // Readable: at least 4.5 : 1 against the list's white.
  const grey = await page.$eval('#task-empty', (e) => getComputedStyle(e).color.match(/\d+/g).map(Number));
  const luminance = (c) => { const v = c / 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
  const l = 0.2126 * luminance(grey[0]) + 0.7152 * luminance(grey[1]) + 0.0722 * luminance(grey[2]);
  assert.ok(1.05 / (l + 0.05) >= 4.5, `contrast ${1.05 / (l + 0.05)}`);
  assert.equal(await page.textContent('#preview-message'), 'Select a SWF file');
  assert.equal(await page.textContent('#batch-add'), 'Add folder');
  assert.equal(await page.getAttribute('#batch-add', 'title'), 'Add files and folders recursively');
  // Compress All on an empty list says what to do.
  await page.click('#batch-compress');
  await page.waitForSelector('#dialog[open]');
  assert.match(await page.textContent('#dialog-text'), /^There is nothing to compress yet: drop movies or folders/);
  await page.click('#dialog-buttons button:has-text("OK")');
  assert.equal(await page.textContent('#batch-target'), 'Beside each movie');
  // The tree lists folders, movies and projectors only.
  const listed = await page.$$eval(`#tree li[data-path="${movies}"] > ul > li`, (es) => es.map((e) => e.dataset.path.split('/').pop()));
  assert.deepEqual(listed, ['one', 'sub', 'two', 'a.SWF', 'broken.swf', 'fake.swf']);
  await page.click(`#tree li[data-path="${path.join(movies, 'sub')}"] > .node .toggle`);
  await page.waitForSelector(`#tree li[data-path="${path.join(movies, 'sub', 'c.exe')}"]`);

  await page.click('#batch-add');
  assert.equal(await searchDone(page), '6 files were added');
  assert.equal(await page.textContent('#search-complete'), 'Search complete');
  assert.deepEqual(await rowTexts(page), ['a.SWF', 'broken.swf', 'one/intro.swf', 'sub/b.swf', 'sub/c.exe', 'two/intro.swf']);
  assert.equal(await page.textContent('#status'), 'Ready');
  // The columns: name, folder, the sizes before, nothing compressed yet; the totals.
  assert.deepEqual(await page.$$eval('#task-head .sort', (es) => es.map((e) => e.textContent)),
    ['Name', 'Folder', 'Before', 'After', 'Saving', 'Status']);
  const sizes = {'a.SWF': movie.length, 'broken.swf': 14, 'one/intro.swf': movie.length, 'sub/b.swf': movie.length,
    'sub/c.exe': movie.length, 'two/intro.swf': movie.length};
  assert.deepEqual(await cellTitles(page, 'before'), Object.values(sizes).map(bytes));
  assert.deepEqual(await cellTexts(page, 'before'), Object.values(sizes).map((n) => (n < 1000 ? bytes(n) : kilobytes(n))));
  assert.deepEqual(await cellTexts(page, 'folder'), ['', '', 'one', 'sub', 'sub', 'two'].map((f) => path.join(movies, f)));
  assert.deepEqual(await cellTexts(page, 'after'), ['', '', '', '', '', '']);
  assert.match(await page.textContent('#task-totals'), /^6 movies, \d+\.\d+ kB$/);
  // A header click sorts, a second one turns the order round; the name sorts without regard to case.
  await page.click('#task-head .sort[data-column=before]');
  assert.deepEqual((await cellTexts(page, 'file'))[0], 'broken.swf');
  assert.equal(await page.getAttribute('#task-head .cell[data-column=before]', 'aria-sort'), 'ascending');
  await page.click('#task-head .sort[data-column=before]');
  assert.deepEqual((await cellTexts(page, 'file'))[5], 'broken.swf');
  assert.equal(await page.getAttribute('#task-head .cell[data-column=before]', 'aria-sort'), 'descending');
  await page.click('#task-head .sort[data-column=name]');
  assert.deepEqual(await cellTexts(page, 'file'), ['a.SWF', 'broken.swf', 'one/intro.swf', 'sub/b.swf', 'sub/c.exe', 'two/intro.swf']);
  // A column's grip widens it.
  const width = () => page.$eval('#task-list .row .cell.folder', (e) => e.getBoundingClientRect().width);
  const before = await width();
  const grip = await page.$('#task-head .cell[data-column=folder] .grip');
  const box = await grip.boundingBox();
  await page.mouse.move(box.x + 3, box.y + 5);
  await page.mouse.down();
  await page.mouse.move(box.x + 43, box.y + 5, {steps: 4});
  await page.mouse.up();
  assert.ok(Math.abs(await width() - (before + 40)) <= 1, `${before} → ${await width()}`);

  // A file of the tree: previewed with its statistics; one that is not a movie disables Add.
  await page.click(`#tree li[data-path="${path.join(movies, 'fake.swf')}"] > .node`);
  await page.waitForFunction(() => document.querySelector('#preview-message').textContent === 'Corrupted SWF file');
  assert.equal(await page.isDisabled('#batch-add'), true);
  await page.click(`#tree li[data-path="${path.join(movies, 'a.SWF')}"] > .node`);
  await page.waitForSelector('#batch-stats:not([hidden])');
  assert.equal(await page.textContent('#batch-add'), 'Add file');
  const stats = await page.$$eval('#batch-stats td', (es) => es.map((e) => e.textContent));
  assert.deepEqual(stats.filter((_, i) => i % 2 === 0), ['Morphs:', 'Shapes:', 'Fonts:', 'Actions:', 'Images:', 'Sounds:',
    'Video:', 'Other:', 'Total:']);
  assert.ok(stats.filter((_, i) => i % 2 === 1).every((t) => /^[\d,]+\sB$/.test(t)), stats.join());
  // The small player plays it; Play/Pause stops it where it is.
  await page.waitForSelector('#small-bar:not([hidden])');
  await page.waitForFunction(() => Number(document.querySelector('#small-position').value) > 1);
  await page.click('#small-play');
  assert.equal(await page.getAttribute('#small-play', 'aria-label'), 'Play');
  assert.equal(await page.evaluate(() => batch.area.player.playing), false);
  // The same path again, and a name that is not a movie's: refused with the reason.
  await page.click('#batch-add');
  await page.waitForFunction(() => document.querySelector('#preview-message').textContent ===
    'This movie is already in the task list.');
  assert.equal((await post(page, '/api/batch/add', {path: path.join(movies, 'a.swf.bak')})).ok, false);
  assert.equal((await post(page, '/api/batch/add', {path: path.join(movies, 'sub', '..', 'a.SWF')})).ok, false);
  assert.equal((await rowTexts(page)).length, 6);

  // The output folder through its chooser, then the drop-down of recent folders.
  const out = path.join(home.dir, 'out');
  mkdirSync(out);
  await page.click('#batch-target');
  await page.click('#target-browse');
  await page.waitForSelector('#chooser-list');
  assert.equal(await page.textContent('#dialog-text'), 'Please, select the folder where all the compressed movies will be stored.');
  await page.fill('#chooser-path', out);
  await page.press('#chooser-path', 'Enter');
  await page.waitForFunction((o) => document.querySelector('#chooser-path').value === o, out);
  await page.click('#dialog-buttons button:has-text("Choose")');
  await page.waitForFunction((o) => batch.folders.recent[batch.folders.current] === o, out);
  await page.click('#batch-target');
  assert.deepEqual(await page.$$eval('#batch-target-list li', (es) => es.map((e) => [e.textContent, e.getAttribute('aria-checked')])),
    [['Beside each movie', 'false'], [out, 'true'], ['Browse target folder\u2026', 'false']]);
  await page.click('#batch-target');

  await page.click('#task-list .row[data-index="2"]');
  await page.waitForSelector('#batch-stats:not([hidden])');
  await page.click('#batch-compress');
  await page.waitForSelector('#batch-state');
  await page.waitForFunction(() => !batch.running && batch.rows.every((r) => r.status.kind !== 'bar'));
  const [state, files, ratio, time, errors] = (await getJson(page, '/api/state')).batch.panel.current_state.split(';');
  assert.deepEqual([state, files, errors], ['2', '6', '1']);
  assert.match(ratio, /^\d+\.\d\d$/);
  assert.match(time, /^\d+\.\d{6} seconds$/);
  assert.equal(await page.textContent('#batch-state'), 'OPTIMIZATION ERROR');
  assert.equal(await page.textContent('#batch-files'), '6');
  assert.equal(await page.textContent('#batch-errors'), '1');
  assert.match(await page.textContent('#batch-time'), /^\d+\.\d\d\ssec$/);
  assert.equal(await page.getAttribute('#batch-log', 'href'), '/log');
  const broken = await statusOf(page, 'broken.swf');
  assert.deepEqual([broken.kind, broken.text, broken.red], ['text', 'Error', true]);
  assert.equal(await page.$eval('#task-list .row[data-index="1"] .status', (e) => getComputedStyle(e).color), 'rgb(208, 16, 16)');
  for (const t of ['a.SWF', 'one/intro.swf', 'two/intro.swf', 'sub/b.swf', 'sub/c.exe'])
    assert.match((await statusOf(page, t)).text, /^(\d+\.\d\d% (saved|more)|almost the same)$/, t);
  // Same-named movies of two folders: the second result is numbered, and its row says so.
  assert.deepEqual(readdirSync(out).sort(), ['a_opt.swf', 'b_opt.swf', 'c_opt.swf', 'intro_opt-2.swf', 'intro_opt.swf']);
  assert.match(await page.textContent('#task-list .row[data-index="5"] .file'), /two\/intro\.swf → intro_opt-2\.swf/);
  // Sizes after and savings of what was written, and the totals of the run.
  const after = await cellTitles(page, 'after');
  assert.equal(after[0], bytes(readFileSync(path.join(out, 'a_opt.swf')).length));
  assert.equal((await cellTexts(page, 'after'))[1], '', 'the failed movie has no result');
  assert.match((await cellTexts(page, 'saving'))[0], /^\d+\.\d\u00a0%$|^\d+\.\d%$/);
  assert.match(await page.textContent('#task-totals'),
    /^6 movies, [\d.]+ kB · 5 compressed: [\d.]+ kB before, [\d.]+ kB after, [\d.]+ kB saved \(\d+\.\d%\)$/);
  assert.match(await page.textContent('#batch-saved'), /^[\d.]+ kB \(\d+\.\d%\)$/);
  await page.waitForFunction(() => document.querySelector('#status').textContent === 'Ready');
  if (process.env.KELVARA_SCREENSHOTS) {
    mkdirSync(process.env.KELVARA_SCREENSHOTS, {recursive: true});
    await page.screenshot({path: path.join(process.env.KELVARA_SCREENSHOTS, 'gui-batch.png')});
  }

  // Remove optimized leaves the failed one.
  await page.click('#task-list', {button: 'right'});
  assert.equal(await page.isEnabled('#menu-remove-optimized'), true);
  await page.click('#menu-remove-optimized');
  await page.waitForSelector('#dialog[open]');
  assert.equal(await page.textContent('#dialog-text'), 'Remove the compressed movies from the task list? Their files stay where they are.');
  await page.click('#dialog-buttons button:has-text("Yes")');
  await page.waitForFunction(() => batch.rows.length === 1);
  assert.deepEqual(await rowTexts(page), ['broken.swf']);
  assert.equal(existsSync(path.join(out, 'a_opt.swf')), true, 'the files stay');
  // Back to beside each movie: shown on the page and stored.
  await page.click('#batch-target');
  await page.click('#target-beside');
  await page.waitForFunction(() => document.querySelector('#batch-target').textContent === 'Beside each movie');
  assert.equal((await getJson(page, '/api/state')).batch.folders.current, -1);
  // The Delete key removes the selection without asking.
  await page.click('#task-list .row[data-index="0"]');
  await page.keyboard.press('Delete');
  await page.waitForFunction(() => batch.rows.length === 0);
  const stored = JSON.parse(readFileSync(path.join(home.env.XDG_CONFIG_HOME, 'kelvara', 'settings.json'), 'utf8'));
  assert.equal(stored.Options.LastTreeItem, path.join(movies, 'a.SWF'));
  await endSession(s);
  home.remove();
});

test('a search over 20,000 files answers and cancels; 200 rows draw only what shows; Quit during a search', async () => {
  const home = freshHome();
  const tiny = Buffer.from('FWS\x08\x15\x00\x00\x00\x30\x0a\x00\xa0\x00\x00\x0c\x01\x00\x40\x00\x00\x00', 'latin1');
  // 100 folders of 100 movies and 100 other files each.
  const bigFolder = (name) => {
    const big = path.join(home.dir, name);
    for (let d = 0; d < 100; ++d) {
      const folder = path.join(big, `f${String(d).padStart(3, '0')}`);
      mkdirSync(folder, {recursive: true});
      for (let i = 0; i < 200; ++i) writeFileSync(path.join(folder, i % 2 ? `m${i}.swf` : `n${i}.txt`), tiny);
    }
    return big;
  };
  const big = bigFolder('big');
  const many = path.join(home.dir, 'many');
  mkdirSync(many);
  for (let i = 0; i < 200; ++i) writeFileSync(path.join(many, `m${String(i).padStart(3, '0')}.swf`), tiny);
  startIn(home, many);
  const s = await session(home);
  const {page} = s;
  await batchTab(page);

  await page.click('#batch-add');
  assert.equal(await searchDone(page), '200 files were added');
  const drawn = await page.$$eval('#task-list .row', (es) => es.length);
  assert.ok(drawn < 60, `${drawn} rows drawn`);
  await page.$eval('#task-list', (e) => { e.scrollTop = e.scrollHeight; });
  await page.waitForSelector('#task-list .row[data-index="199"]');
  assert.equal(await page.textContent('#task-list .row[data-index="199"] .file'), 'm199.swf');
  // Ctrl+A selects every row, with the list focused.
  await page.focus('#task-list');
  await page.keyboard.press('Control+a');
  await page.waitForFunction(() => batch.selected.size === 200);

  await page.click('#task-list', {button: 'right'});
  await page.click('#menu-remove-all');
  await page.waitForSelector('#dialog[open]');
  assert.equal(await page.textContent('#dialog-text'), 'Do you really want to clear task list?');
  await page.click('#dialog-buttons button:has-text("Yes")');
  await page.waitForFunction(() => batch.rows.length === 0);

  // While the search runs the button reads "Cancel": read as the start arrives.
  const shown = page.evaluate(() => new Promise((resolve) => events.addEventListener('search', (e) => {
    const add = document.querySelector('#batch-add');
    if (JSON.parse(e.data).searching) resolve([add.textContent, add.title, document.querySelector('#batch-compress').disabled]);
  })));
  // Start, ask, cancel at once: the walk over 20,000 files takes far longer than two
  // requests, but on a loaded machine a request can wait: when the walk ended first,
  // clear the list and try again on a folder not searched yet.
  const startAskCancel = (folder) => page.evaluate(async (folder) => {
    const started = await api('/api/batch/search', {folder});
    const state = await api('/api/state');
    const cancel = await api('/api/batch/search', {});
    return {started: started.ok, answered: state.batch.searching, cancelled: cancel.cancelled === true};
  }, folder);
  let during = await startAskCancel(big);
  for (let attempt = 1; !during.cancelled && attempt < 3; ++attempt) {
    await searchDone(page);
    await page.evaluate(() => api('/api/batch/remove-all', {}));
    await page.waitForFunction(() => batch.rows.length === 0);
    during = await startAskCancel(bigFolder(`big${attempt}`));
  }
  assert.deepEqual(during, {started: true, answered: true, cancelled: true});
  assert.deepEqual(await shown, ['Cancel', 'Cancel searching', true]);
  const said = Number((await searchDone(page)).split(' ')[0]);
  assert.ok(said < 10000, `${said} of 10000 movies`);
  assert.equal((await rowTexts(page)).length, said);

  // Quit during a search: the search stops at its next entry and the program ends.
  const quitting = await page.evaluate(async (folder) => {
    await api('/api/batch/search', {folder});
    const state = await api('/api/state');
    return {searching: state.batch.searching, quit: (await api('/api/quit', {})).quit};
  }, big);
  assert.deepEqual(quitting, {searching: true, quit: true});
  await page.waitForSelector('#ended:not([hidden])');
  assert.equal(await s.gui.exited, 0);
  JSON.parse(readFileSync(path.join(home.env.XDG_CONFIG_HOME, 'kelvara', 'settings.json'), 'utf8'));
  assert.deepEqual(readdirSync(path.join(home.env.XDG_CONFIG_HOME, 'kelvara')), ['settings.json']);
  await endSession(s);
  home.remove();
});

test('the command-line job: targets, preset, output folder, then Compress All', async () => {
  const home = freshHome();
  const a = path.join(home.dir, 'a.swf');
  const b = path.join(home.dir, 'b.swf');
  copyFileSync(sample, a);
  copyFileSync(sample, b);
  const res = path.join(home.dir, 'res');
  const s = await session(home, ['/f', a, '/t', path.join(home.dir, 'out', 'x.swf'), '/f', b, '/o', 'Best', '/d', res]);
  const {page} = s;
  await page.waitForSelector('#tab-1[aria-selected=true]');
  await page.waitForSelector('#batch-state');
  assert.equal(await page.isChecked('#preset-1-0'), true);  // Best
  const st = await getJson(page, '/api/state');
  assert.deepEqual(st.batch.folders, {recent: [res], current: 0});
  assert.ok(st.batch.panel.current_state.startsWith('1;2;'), st.batch.panel.current_state);
  assert.deepEqual(readdirSync(res).sort(), ['b_opt.swf', 'x.swf']);
  await endSession(s);
  home.remove();
});

test('the command-line job with an unknown preset selects Basic, says so and starts nothing', async () => {
  const home = freshHome();
  const a = path.join(home.dir, 'a.swf');
  copyFileSync(sample, a);
  const res = path.join(home.dir, 'res');
  const s = await session(home, ['/f', a, '/o', 'Nope', '/d', res]);
  const {page} = s;
  await page.waitForSelector('#dialog[open]');
  assert.equal(await page.textContent('#dialog-text'), 'Preset Nope not found');
  await page.click('#dialog-buttons button:has-text("OK")');
  assert.equal(await page.getAttribute('#tab-1', 'aria-selected'), 'true');
  assert.equal(await page.isChecked('#preset-1-2'), true);  // Basic
  const st = await getJson(page, '/api/state');
  assert.equal(st.runActive, false);
  assert.deepEqual(st.batch.panel, {});
  assert.equal(st.batch.rows.length, 1);
  assert.deepEqual(st.batch.rows[0].status, {kind: '', percent: 0, text: '', red: false, reason: ''});
  assert.equal(await page.textContent('#status'), 'Preset Nope not found');
  assert.deepEqual(readdirSync(res), []);
  // The user's own Compress All then runs with Basic.
  await page.keyboard.press('Control+l');
  await page.waitForSelector('#batch-state');
  assert.deepEqual(readdirSync(res), ['a_opt.swf']);
  await endSession(s);
  home.remove();
});


test('during a run: progress in the rows and the panel, clicks and Delete do nothing, Stop cancels', withCorpus, async () => {
  const home = freshHome();
  // Every movie of the corpus: the run must still be going when the test acts,
  // on however fast a machine.
  const movies = corpusMovies(false);
  const args = movies.flatMap((m) => ['/f', m]);
  const s = await session(home, [...args, '/o', 'Best', '/d', path.join(home.dir, 'out')]);
  const {page} = s;
  await page.waitForSelector('#run-progress:not([hidden])');
  // A row with its bar, and the panel's file and bars.
  await page.waitForSelector('#task-list .row .bar');
  assert.match(await page.textContent('#task-list .row .bar .label'), /^\d+%$/);
  await page.waitForFunction(() => document.querySelector('#run-file').textContent !== '');
  assert.equal(await page.textContent('#batch-compress'), 'Stop');
  assert.equal(await page.isDisabled('#batch-add'), true);
  assert.equal(await page.isDisabled('#batch-remove'), true);
  const count = (await rowTexts(page)).length;
  await page.click('#task-list .row[data-index="0"]');
  await page.keyboard.press('Delete');
  const removed = await post(page, '/api/batch/remove', {ids: [await page.evaluate(() => batch.rows[0].id)]});
  assert.equal(removed.ok, false);
  assert.equal((await getJson(page, '/api/state')).runActive, true, 'the run was still going');
  assert.equal(await page.evaluate(() => batch.selected.size), 0);
  assert.equal((await rowTexts(page)).length, count);
  await page.keyboard.press('Control+Alt+KeyI');
  await page.waitForSelector('#batch-state');
  assert.equal(await page.textContent('#batch-state'), 'OPTIMIZATION CANCELLED');
  assert.ok((await getJson(page, '/api/state')).batch.panel.current_state.startsWith(`3;${movies.length};`));
  // The panel counts what was done of all, and the row that was running says it stopped.
  const {run} = (await getJson(page, '/api/state')).batch.panel;
  assert.equal(await page.textContent('#batch-files'), `${run.written + run.failed} of ${movies.length.toLocaleString('en-US')}`);
  await page.waitForFunction(() => batch.rows.some((r) => r.status.text === 'Stopped'));
  assert.equal(await page.evaluate(() => batch.rows.filter((r) => r.status.text === 'Stopped').length), 1);
  assert.equal(await page.textContent('#batch-compress'), 'Compress All');
  assert.equal((await rowTexts(page)).length, count);
  await endSession(s);
  home.remove();
});

// The movies of a folder by the rule the search keeps: a ".swf" name (any case) and a movie signature.
function moviesBelow(folder) {
  let n = 0;
  for (const e of readdirSync(folder, {withFileTypes: true, recursive: true})) {
    if (!e.isFile() || !/\.swf$/i.test(e.name)) continue;
    const head = readFileSync(path.join(e.parentPath ?? e.path, e.name)).subarray(0, 3).toString('latin1');
    if (['FWS', 'CWS', 'ZWS'].includes(head)) ++n;
  }
  return n;
}

test('a corpus folder: every movie once, and a second search adds none', withCorpus, async () => {
  const home = freshHome();
  startIn(home, corpus);
  const s = await session(home);
  const {page} = s;
  await batchTab(page);
  await page.click('#batch-add');
  const expected = moviesBelow(corpus);
  assert.equal(await searchDone(page), `${expected} files were added`);
  const texts = await rowTexts(page);
  assert.equal(texts.length, expected);
  assert.equal(new Set(texts).size, expected);
  assert.ok(texts.includes('broken/cws_corrupted_deflate_data.swf'));
  assert.ok(!texts.includes('broken/bad_signature_XWS.swf'));
  await page.click('#batch-add');
  await page.waitForFunction(() => document.querySelector('#search-count')?.textContent === '0 files were added');
  assert.equal((await rowTexts(page)).length, expected);
  await endSession(s);
  home.remove();
});
