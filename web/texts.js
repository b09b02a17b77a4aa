'use strict';
// The page's texts and formats. Every visible text is an English text passed
// through T(), which gives the interface language's translation from the table
// the server hands over; EN() marks a text kept in a table for a later T(), so
// the test that checks the language files finds it. Numbers, sizes, shares and
// times are written with the browser's Intl in the interface language's own forms.

let texts = {};
let locale = 'en';
// Texts looked up without an entry: a language file could not translate them.
window.kelvaraUntranslated = new Set();

const T = (english) => {
  if (english in texts) return texts[english];
  if (english) window.kelvaraUntranslated.add(english);
  return english;
};
const EN = (english) => english;
// The buttons of the usual dialogs.
const YES_NO = [EN('Yes'), EN('No')];
const OK = [EN('OK')];
const CLOSE = [EN('Close')];

// A translated text with its %1, %2 … replaced by the values, in order.
function F(text, ...values) {
  return text.replace(/%(\d)/g, (m, i) => (values[Number(i) - 1] === undefined ? m : String(values[Number(i) - 1])));
}

function setTexts(table, tag) {
  texts = table;
  try {
    locale = Intl.getCanonicalLocales(tag)[0] || 'en';
  } catch {
    locale = 'en';
  }
  document.documentElement.lang = locale;
}

const formats = new Map();
function numberFormat(options) {
  const key = JSON.stringify([locale, options]);
  if (!formats.has(key)) formats.set(key, new Intl.NumberFormat(locale, options));
  return formats.get(key);
}

const formatNumber = (n, digits = 0) =>
  numberFormat({minimumFractionDigits: digits, maximumFractionDigits: digits}).format(n);
// 21741 → "21,741 B" (English), "21.741 B" (German).
const formatBytes = (n) => `${formatNumber(Number(n) || 0)}\u00a0B`;
// A share of 0..1 → "17.4 %" in the language's form; `digits` after the point.
const formatShare = (share, digits = 1) =>
  numberFormat({style: 'percent', minimumFractionDigits: digits, maximumFractionDigits: digits}).format(share);

// A share of pixels: none as 0, a trace as below 0.1 %, else with one decimal.
function formatPixelShare(share) {
  if (share === 0) return formatShare(0, 0);
  if (share < 0.001) return `< ${formatShare(0.001, 1)}`;
  return formatShare(share, 1);
}

// A change of size as a signed share: −56.4 % smaller, +5.0 % larger.
const formatChange = (share, digits = 1) => numberFormat({style: 'percent', signDisplay: 'exceptZero',
  minimumFractionDigits: digits, maximumFractionDigits: digits}).format(share);

// A run time in microseconds → "0.33 s", "1 min, 5.5 s" in the language's words.
function formatDuration(microseconds) {
  const seconds = Math.max(0, Number(microseconds) || 0) / 1e6;
  const minutes = Math.floor(seconds / 60);
  const rest = seconds - minutes * 60;
  const digits = seconds < 10 ? 2 : 1;
  const secondsPart = numberFormat({style: 'unit', unit: 'second', unitDisplay: 'short',
    minimumFractionDigits: digits, maximumFractionDigits: digits}).format(rest);
  if (minutes === 0) return secondsPart;
  const minutesPart = numberFormat({style: 'unit', unit: 'minute', unitDisplay: 'short'}).format(minutes);
  return `${minutesPart} ${secondsPart}`;
}

// A size for totals: bytes below a kilobyte, else kB, MB or GB (of 1000) with one or two decimals.
function formatSize(n) {
  const units = [['gigabyte', 1e9], ['megabyte', 1e6], ['kilobyte', 1e3]];
  for (const [unit, size] of units) {
    if (n < size) continue;
    const value = n / size;
    const digits = value < 10 ? 2 : 1;
    return numberFormat({style: 'unit', unit, unitDisplay: 'short', minimumFractionDigits: digits,
      maximumFractionDigits: digits}).format(value);
  }
  return formatBytes(n);
}

// A file time (seconds since 1970) → the date and time in the language's form.
function formatDate(seconds) {
  return new Intl.DateTimeFormat(locale, {dateStyle: 'short', timeStyle: 'short'}).format(new Date(seconds * 1000));
}

// The decibels of a PSNR; Infinity for identical pictures.
const formatDecibels = (db) => (Number.isFinite(db) ? `${formatNumber(db, 1)}\u00a0dB` : '\u221e\u00a0dB');
