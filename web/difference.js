'use strict';
// What changed between the movie and its result: from the two players' pictures
// of one frame, the PSNR over the red, green and blue of every pixel and the
// share of pixels that differ at all; and a picture of the result with those
// pixels marked.

// Below this a result differs visibly; from VISIBLE_DB to SAME_DB it differs on a close look.
const VISIBLE_DB = 30;
const SAME_DB = 40;
// A channel difference above this counts as a strong change in the picture.
const STRONG = 8;

// Two pictures of one size → {psnr (Infinity when equal), changed (0..1), width, height}; null when they cannot be compared.
function compareFrames(a, b) {
  if (!a || !b || a.width !== b.width || a.height !== b.height || !a.width) return null;
  const pa = a.data;
  const pb = b.data;
  let squares = 0;
  let changed = 0;
  for (let i = 0; i < pa.length; i += 4) {
    const dr = pa[i] - pb[i];
    const dg = pa[i + 1] - pb[i + 1];
    const db = pa[i + 2] - pb[i + 2];
    if (dr || dg || db) ++changed;
    squares += dr * dr + dg * dg + db * db;
  }
  const pixels = a.width * a.height;
  const mse = squares / (3 * pixels);
  return {psnr: mse === 0 ? Infinity : 10 * Math.log10((255 * 255) / mse), changed: changed / pixels,
    width: a.width, height: a.height};
}

// The plain word for a PSNR.
function differenceWord(psnr) {
  if (!Number.isFinite(psnr)) return T('Identical');
  if (psnr >= SAME_DB) return T('Looks the same');
  if (psnr >= VISIBLE_DB) return T('Slightly different');
  return T('Visibly different');
}

// "34.5 dB, 12.3 % of the pixels changed: slightly different".
function differenceText(d) {
  return `${F(T('%1, %2 of the pixels changed'), formatDecibels(d.psnr), formatPixelShare(d.changed))}: ${differenceWord(d.psnr)}`;
}

// The result's picture washed out, its changed pixels marked: red for strong
// changes, orange for slight ones.
function drawDifference(canvas, a, b) {
  canvas.width = b.width;
  canvas.height = b.height;
  const context = canvas.getContext('2d');
  const out = context.createImageData(b.width, b.height);
  const pa = a.data;
  const pb = b.data;
  const po = out.data;
  for (let i = 0; i < pb.length; i += 4) {
    const d = Math.max(Math.abs(pa[i] - pb[i]), Math.abs(pa[i + 1] - pb[i + 1]), Math.abs(pa[i + 2] - pb[i + 2]));
    if (d === 0) {
      const grey = 150 + ((pb[i] * 0.3 + pb[i + 1] * 0.59 + pb[i + 2] * 0.11) * 0.4);
      po[i] = po[i + 1] = po[i + 2] = grey;
    } else if (d > STRONG) {
      po[i] = 225; po[i + 1] = 20; po[i + 2] = 60;
    } else {
      po[i] = 255; po[i + 1] = 160; po[i + 2] = 0;
    }
    po[i + 3] = 255;
  }
  context.putImageData(out, 0, 0);
}
