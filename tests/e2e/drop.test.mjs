// Browser tests of movies and folders dropped on the page: a file manager's drag
// (the browser's own, with the folders as entries the page walks) onto each
// workspace; the uploads into the temporary folder, where results go, the
// download links; and the page never navigating away.
import {test, before, after} from 'node:test';
import assert from 'node:assert/strict';
import {copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync} from 'node:fs';
import path from 'node:path';
import {dropFiles, endSession, freshHome, launchBrowser, openSession, root} from './harness.mjs';

const sample = path.join(root, 'resources', 'samples', 'sample.swf');

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const post = (page, url, bytes) => page.evaluate(async ([u, b]) =>
  (await fetch(u, {method: 'POST', body: new Uint8Array(b)})).json(), [url, [...bytes]]);
// The bytes behind a link of the page, as the browser downloads them.
const download = (page, selector) => page.evaluate(async (s) => {
  const a = document.querySelector(s);
  const r = await fetch(a.href);
  return {status: r.status, disposition: r.headers.get('Content-Disposition'), name: a.download,
    bytes: [...new Uint8Array(await r.arrayBuffer())]};
}, selector);

test('movies and folders dropped on either workspace: taken, named when skipped, results in the download folder with links', async () => {
  const home = freshHome();
  const drop = path.join(home.dir, 'drop');
  mkdirSync(path.join(drop, 'films', 'sub'), {recursive: true});
  mkdirSync(path.join(drop, 'more'));
  copyFileSync(sample, path.join(drop, 'one.swf'));
  copyFileSync(sample, path.join(drop, 'single.swf'));
  copyFileSync(sample, path.join(drop, 'films', 'a.swf'));
  copyFileSync(sample, path.join(drop, 'films', 'sub', 'b.SWF'));
  writeFileSync(path.join(drop, 'films', 'notes.txt'), 'not a movie');
  writeFileSync(path.join(drop, 'films', 'fake.swf'), 'GIF89a, not a movie');
  copyFileSync(sample, path.join(drop, 'more', 'a_movie_with_a_rather_long_name_that_the_list_must_cut_somewhere.swf'));
  const downloads = path.join(home.env.HOME, 'Downloads');
  const s = await openSession(browser, home);
  const {page} = s;
  const address = page.url();
  let loads = 0;
  page.on('load', () => ++loads);

  // One movie on the single-movie workspace: opened there, its result goes to the download folder.
  await dropFiles(page, '#stage', [path.join(drop, 'single.swf')]);
  await page.waitForFunction(() => oneFile.single.movie?.dropped);
  assert.match(await page.textContent('#drop-note'), /^single\.swf was dropped on the page: the browser gives no path/);
  assert.equal(await page.inputValue('#folder-field'), downloads);
  assert.equal(await page.inputValue('#name-field'), 'single_opt.swf');
  await page.click('#compress-button');
  await page.waitForSelector('#panel-download');
  const result = path.join(downloads, 'single_opt.swf');
  assert.equal(existsSync(result), true);
  const got = await download(page, '#panel-download');
  assert.deepEqual([got.status, got.disposition, got.name], [200, 'attachment', 'single_opt.swf']);
  assert.deepEqual(Buffer.from(got.bytes), readFileSync(result));
  assert.equal(await page.textContent('#panel-download'), 'Download single_opt.swf');

  // A folder and a file on the single-movie workspace: to the task list, the folder walked
  // all the way down; what is not a movie is named and skipped.
  await dropFiles(page, '#stage', [path.join(drop, 'films'), path.join(drop, 'one.swf')]);
  await page.waitForSelector('#drop-skipped');
  assert.equal(await page.getAttribute('#tab-1', 'aria-selected'), 'true');
  assert.equal(await page.textContent('#dialog-text'), 'These files were not taken:');
  assert.deepEqual(await page.$$eval('#drop-skipped li', (es) => es.map((e) => e.textContent).sort()),
    ['films/fake.swf: Corrupted SWF file', 'films/notes.txt: not a SWF movie or a Flash Player projector']);
  await page.click('#dialog-buttons button:has-text("OK")');
  await page.waitForFunction(() => batch.rows.length === 3 && !batch.fetching);
  assert.deepEqual(await page.evaluate(() => batch.rows.map((r) => [r.text, r.dropped])),
    [['films/a.swf', true], ['films/sub/b.SWF', true], ['one.swf', true]]);
  assert.equal(await page.textContent('#task-list .row[data-index="0"] .folder'), 'dropped');
  assert.equal(await page.textContent('#drop-output'), `dropped movies: ${downloads}`);

  // A folder on the batch workspace, onto the list; a long name is cut in the middle, whole on hover.
  await dropFiles(page, '#task-list', [path.join(drop, 'more')]);
  await page.waitForFunction(() => batch.rows.length === 4 && !batch.fetching);
  const long = 'more/a_movie_with_a_rather_long_name_that_the_list_must_cut_somewhere.swf';
  const cell = '#task-list .row[data-index="3"] .file';
  assert.equal(await page.getAttribute(cell, 'title'), long);
  assert.equal(await page.textContent(cell), long);
  assert.ok(await page.$eval(`${cell} .head`, (e) => e.scrollWidth > e.clientWidth), 'the start is cut');
  assert.equal(await page.textContent(`${cell} .tail`), 'somewhere.swf');
  assert.ok(await page.$eval(`${cell} .tail`, (e) => e.getBoundingClientRect().right <= e.parentElement.getBoundingClientRect().right + 1),
    'the end shows');

  // Compressed: into the download folder, each row with its download link.
  await page.click('#batch-compress');
  await page.waitForSelector('#batch-state');
  await page.waitForFunction(() => !batch.running && batch.rows.every((r) => r.download));
  assert.deepEqual(readdirSync(downloads).sort(),
    ['a_movie_with_a_rather_long_name_that_the_list_must_cut_somewhere_opt.swf', 'a_opt.swf', 'b_opt.swf', 'one_opt.swf', 'single_opt.swf']);
  const link = await download(page, '#task-list .row[data-index="0"] .download');
  assert.deepEqual([link.status, link.name], [200, 'a_opt.swf']);
  assert.deepEqual(Buffer.from(link.bytes), readFileSync(path.join(downloads, 'a_opt.swf')));

  // A name from outside never chooses a path outside the drop's folder.
  const escape = await post(page, '/api/drop?target=batch&group=00112233445566778899aabbccddeeff&name=..%2F..%2F..%2Fescape.swf',
    readFileSync(sample));
  assert.equal(escape.ok, true);
  assert.equal(existsSync(path.join(home.dir, 'escape.swf')), false);
  assert.ok(readdirSync(home.dir, {recursive: true}).some((f) => f.endsWith(path.join('00112233445566778899aabbccddeeff', 'escape.swf'))));
  const bad = await post(page, '/api/drop?target=batch&group=..%2Fx&name=x.swf', Buffer.from('FWS'));
  assert.deepEqual([bad.ok, bad.message], [false, "This file's name cannot be used."]);

  // The page stayed where it was.
  assert.equal(page.url(), address);
  assert.equal(loads, 0);
  await endSession(s);
  home.remove();
});
