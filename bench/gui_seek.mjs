// Seek time of the GUI's player: opens a corpus movie with stream sound in
// `kelvara gui --no-browser` through headless Chromium, pauses it and seeks to
// frame 100 (and back to 1 and to 100 again) several times; prints each seek's
// wall time beside the playing time of those frames. Run by bench/gui_seek.sh.
import path from 'node:path';
import {freshHome, launchBrowser, openPage, startGui, corpus} from '../tests/e2e/harness.mjs';

const movie = path.join(corpus, process.argv[2] || 'generated/audio_only_mp3_44100_stereo.swf');
const target = Number(process.argv[3] || 100);
const rounds = Number(process.argv[4] || 5);
const home = freshHome();
const gui = await startGui(home);
const browser = await launchBrowser();
try {
  const context = await browser.newContext({viewport: {width: 757, height: 633}});
  const page = await openPage(context, gui.url);
  await page.fill('#movie-field', movie);
  await page.press('#movie-field', 'Enter');
  await page.waitForFunction(() => document.querySelector('#area-0 iframe').contentWindow.kelvaraPlayer?.loaded);
  await page.click('[data-bar=play]');
  const rate = await page.evaluate(() => document.querySelector('#area-0 iframe').contentWindow.kelvaraPlayer.metadata.frameRate);
  const seek = async (k) => {
    const t0 = Date.now();
    await page.$eval('[data-bar=position]', (e, v) => { e.value = String(v); e.dispatchEvent(new Event('input')); }, k);
    await page.waitForFunction(() => !document.querySelector('#area-0 iframe').contentWindow.kelvaraPlayer.seeking,
      null, {timeout: 600000});
    return Date.now() - t0;
  };
  const times = [];
  for (let i = 0; i < rounds; ++i) {
    times.push(await seek(target));
    await seek(1);
  }
  times.sort((a, b) => a - b);
  const playing = ((target - 1) / rate) * 1000;
  console.log(`${path.basename(movie)}: ${rate} fps; seek to frame ${target} (${rounds} times, from frame 1):` +
    ` median ${times[times.length >> 1]} ms, max ${times[times.length - 1]} ms;` +
    ` playing those frames takes ${Math.round(playing)} ms (target: under ${Math.round(playing / 2)} ms)`);
} finally {
  gui.proc.kill('SIGTERM');
  await gui.exited;
  await browser.close();
  home.remove();
}
