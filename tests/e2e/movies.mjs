// Movies the browser tests make: a timeline whose frame k fills the stage with a
// colour that encodes k, so a screenshot tells which frame the player shows.
import {inflateSync} from 'node:zlib';

class BitWriter {
  constructor() { this.bytes = []; this.acc = 0; this.n = 0; }
  bits(count, value) {
    for (let i = count - 1; i >= 0; --i) {
      this.acc = (this.acc << 1) | ((value >>> i) & 1);
      if (++this.n === 8) { this.bytes.push(this.acc); this.acc = 0; this.n = 0; }
    }
  }
  sbits(count, value) { this.bits(count, value & ((1 << count) - 1)); }
  align() { if (this.n) this.bits(8 - this.n, 0); }
  u8(v) { this.align(); this.bytes.push(v & 255); }
  u16(v) { this.u8(v); this.u8(v >> 8); }
  u32(v) { this.u16(v & 0xffff); this.u16(v >>> 16); }
}

const signedBits = (v) => { let n = 1; while (v < -(1 << (n - 1)) || v >= (1 << (n - 1))) ++n; return n; };

function rect(w, x0, y0, x1, y1) {
  const n = Math.max(...[x0, y0, x1, y1].map(signedBits));
  w.bits(5, n);
  for (const v of [x0, x1, y0, y1]) w.sbits(n, v);
  w.align();
}

function tag(out, code, body) {
  if (body.length < 63) out.u16((code << 6) | body.length);
  else { out.u16((code << 6) | 63); out.u32(body.length); }
  for (const b of body) out.u8(b);
}

// The colour of frame k (1-based) and back.
export const frameColour = (k) => [(k * 4) & 255, 255 - ((k * 4) & 255), 128];
export const frameOfColour = ([r]) => Math.round(r / 4);

// An uncompressed movie of `frames` frames (at most 63), 400 × 300 pixels, `rate`
// frames a second; with `sound`, a stream sound (a 5.5 kHz tone, raw 8-bit samples)
// that players keep the timeline in step with.
export function frameNumberMovie(frames, rate = 24, sound = false) {
  const W = 8000;
  const H = 6000;
  const body = new BitWriter();
  rect(body, 0, 0, W, H);
  body.u16(rate << 8);
  body.u16(frames);
  tag(body, 9, [255, 255, 255]);  // SetBackgroundColor
  const samples = Math.round(5512 / rate);
  // SoundStreamHead: 5.5 kHz, 8 bits, mono, raw little-endian samples.
  if (sound) tag(body, 18, [0x00, 0x30, samples & 255, samples >> 8]);
  for (let k = 1; k <= frames; ++k) {
    const s = new BitWriter();
    s.u16(k);                          // character id
    rect(s, 0, 0, W, H);
    s.u8(1); s.u8(0x00);              // one fill style: solid
    for (const c of frameColour(k)) s.u8(c);
    s.u8(0);                           // no line styles
    s.bits(4, 1); s.bits(4, 0);        // fill and line index bits
    const n = signedBits(W);
    s.bits(6, 0b000101);               // style change: fill style 1, move to
    s.bits(5, 1); s.sbits(1, 0); s.sbits(1, 0);
    s.bits(1, 1);                      // fill style 1
    for (const [vertical, d] of [[0, W], [1, H], [0, -W], [1, -H]]) {
      s.bits(1, 1); s.bits(1, 1); s.bits(4, n - 2); s.bits(1, 0); s.bits(1, vertical); s.sbits(n, d);
    }
    s.bits(6, 0);                      // end of shape
    s.align();
    tag(body, 2, s.bytes);             // DefineShape
    tag(body, 26, k === 1 ? [0x02, 1, 0, k & 255, k >> 8] : [0x03, 1, 0, k & 255, k >> 8]);  // PlaceObject2
    if (sound) tag(body, 19, Array.from({length: samples}, (_, i) => 128 + Math.round(60 * Math.sin(i / 4))));
    tag(body, 1, []);                  // ShowFrame
  }
  tag(body, 0, []);
  const header = [0x46, 0x57, 0x53, 6];
  const length = 8 + body.bytes.length;
  return Buffer.from([...header, length & 255, (length >> 8) & 255, (length >> 16) & 255, length >>> 24, ...body.bytes]);
}

// The RGB of pixel (x, y) of a PNG screenshot (8-bit RGB or RGBA, not interlaced).
export function pngPixel(png, x, y) {
  let pos = 8;
  let width = 0;
  let channels = 0;
  const data = [];
  while (pos < png.length) {
    const len = png.readUInt32BE(pos);
    const type = png.toString('latin1', pos + 4, pos + 8);
    const chunk = png.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') { width = chunk.readUInt32BE(0); channels = chunk[9] === 6 ? 4 : 3; }
    if (type === 'IDAT') data.push(chunk);
    pos += 12 + len;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  let prev = Buffer.alloc(stride);
  for (let row = 0; row <= y; ++row) {
    const filter = raw[row * (stride + 1)];
    const line = Buffer.from(raw.subarray(row * (stride + 1) + 1, (row + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0;
      const b = prev[i];
      const c = i >= channels ? prev[i - channels] : 0;
      const p = a + b - c;
      const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
      const predictor = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][filter];
      line[i] = (line[i] + predictor) & 255;
    }
    prev = line;
  }
  return [...prev.subarray(x * channels, x * channels + 3)];
}
