'use strict';
// The Kelvara page: draws what the server holds and sends it the user's clicks.
// Every text passes through T() (texts.js), the translations the server hands over.

const LIBRARIES = [
  ['zlib', 'zlib License'],
  ['liblzma (XZ Utils)', 'public domain'],
  ['libdeflate', 'MIT'],
  ['Zopfli', 'Apache License 2.0'],
  ['libjpeg-turbo', 'IJG License, BSD 3-Clause, zlib License'],
  ['FFmpeg (libavcodec, libavutil, libswscale)', 'LGPL 2.1 or later (GPL 2 or later as built by Debian)'],
  ['LAME', 'LGPL 2 or later'],
  ['libimagequant', 'GPL 3 or later'],
  ['TinyXML-2', 'zlib License'],
  ['nlohmann/json', 'MIT'],
  ['cpp-httplib', 'MIT'],
  ['Ruffle', 'MIT or Apache License 2.0'],
];
// Built-in order of the selector's buttons; the last is "Custom".
const PRESET_BUTTONS = [EN('Best'), EN('Good'), EN('Basic'), EN('Medium'), EN('Sprite'), EN('Custom')];

const CUSTOM = 5;
const TEMPORARY_MS = 5000;

let state = null;
let events = null;
const $ = (id) => document.getElementById(id);

function el(tag, props = {}, children = []) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === 'text') e.textContent = v;
    else if (k === 'dataset') Object.assign(e.dataset, v);
    else if (k in e && typeof v !== 'string') e[k] = v;
    else e.setAttribute(k, v);
  }
  for (const c of children) e.append(c);
  return e;
}

async function api(path, body) {
  const init = body === undefined ? {} : {
    method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify(body),
  };
  const r = await fetch(path, init);
  if (!r.ok) throw new Error(`${path}: ${r.status}`);
  return r.json();
}

// ---- dialogs -------------------------------------------------------------

let dialogDone = null;
// Resolves with {button, remember}; button is the index of the pressed button, -1 when closed.
// `buttons` are English texts (EN-marked where they are kept).
function ask(text, buttons, {remember = false, body = null, id = null} = {}) {
  const d = $('dialog');
  if (d.open) closeDialog(-1);
  $('dialog-text').textContent = text;
  $('dialog-body').replaceChildren(...(body ? [body] : []));
  $('dialog-remember-row').hidden = !remember;
  $('dialog-remember').checked = false;
  d.dataset.questionId = id ?? '';
  $('dialog-buttons').replaceChildren(...buttons.map((b, i) => {
    const btn = el('button', {type: 'button', text: T(b)});
    btn.addEventListener('click', () => closeDialog(i));
    return btn;
  }));
  d.showModal();
  return new Promise((resolve) => { dialogDone = resolve; });
}

function closeDialog(button) {
  const d = $('dialog');
  const done = dialogDone;
  dialogDone = null;
  if (d.open) d.close();
  if (done) done({button, remember: $('dialog-remember').checked});
}

$('dialog').addEventListener('cancel', (e) => { e.preventDefault(); closeDialog(-1); });

// ---- status bar ----------------------------------------------------------

let permanentStatus = '';
let temporaryTimer = null;
function showStatus(text, temporary) {
  if (temporary) {
    if (temporaryTimer) return;
    temporaryTimer = setTimeout(() => { temporaryTimer = null; $('status').textContent = permanentStatus; }, TEMPORARY_MS);
  } else {
    permanentStatus = text;
    if (temporaryTimer) { clearTimeout(temporaryTimer); temporaryTimer = null; }
  }
  $('status').textContent = text;
}

// ---- main frame ----------------------------------------------------------

function applyTexts() {
  for (const e of document.querySelectorAll('[data-text]')) e.textContent = T(e.dataset.text);
  for (const e of document.querySelectorAll('[data-title]')) e.title = T(e.dataset.title);
  for (const e of document.querySelectorAll('[data-cue]')) e.placeholder = T(e.dataset.cue);
  for (const e of document.querySelectorAll('[data-label]')) e.setAttribute('aria-label', T(e.dataset.label));
  document.title = T('Kelvara');
}

function showTab(tab) {
  state.tab = tab;
  for (const i of [0, 1]) {
    $(`tab-${i}`).setAttribute('aria-selected', String(i === tab));
    $(`workspace-${i}`).hidden = i !== tab;
  }
}

const TAB_REFUSED = EN("You can't switch to another tab while compression process is running.");

async function switchTab(tab) {
  if (tab === state.tab) return;
  const r = await api('/api/tab', {tab});
  if (!r.ok) {
    // Refused during a run: said where the eye is, on the tab itself, and in the status bar.
    const b = $(`tab-${tab}`);
    b.classList.remove('refused');
    void b.offsetWidth;
    b.classList.add('refused');
    showStatus(T(TAB_REFUSED), true);
    return;
  }
  showTab(r.tab);
  state.settings = r.settings;
  refreshSelector(r.tab);
  renderPages(r.tab);
}

function buildMenu() {
  const languages = $('menu-languages');
  languages.replaceChildren(...state.languages.map((name, i) => {
    const b = el('button', {type: 'button', role: 'menuitemradio', text: T(name), dataset: {language: String(i)}});
    b.setAttribute('aria-checked', String(i === state.language));
    b.addEventListener('click', () => { closeMenu(); selectLanguage(i); });
    return b;
  }));
  $('menu-remember').setAttribute('aria-checked', String(state.remember));
}

function openMenu() {
  $('app-menu').hidden = false;
  $('menu-button').setAttribute('aria-expanded', 'true');
  $('menu-remember').focus();
}
function closeMenu() {
  $('app-menu').hidden = true;
  $('menu-button').setAttribute('aria-expanded', 'false');
}

// Yes: the page loads again in the new language (every page of this Kelvara
// does, on the server's word); No: it shows at the next start.
async function selectLanguage(i) {
  if (i === state.language || i >= state.languages.length) return;
  const {button} = await ask(T('To show the new language, Kelvara loads its page again.\r\nPress Yes to do it now, No to keep this language until Kelvara starts again, or Cancel to keep this language.'),
    [EN('Yes'), EN('No'), EN('Cancel')]);
  if (button !== 0 && button !== 1) return;
  const r = await api('/api/language', {index: i, now: button === 0});
  if (r.message) ask(r.message, OK);
}

async function quit() {
  let r = await api('/api/quit', {});
  if (r.question) {
    const {button, remember} = await ask(r.question, YES_NO, {remember: true});
    if (button !== 0) return;
    r = await api('/api/quit', {confirmed: true, remember});
  }
}

function aboutBox() {
  const body = el('div', {}, [
    el('p', {text: 'Kelvara'}),
    el('p', {text: state.about.version}),
    el('p', {text: `${T('Build')} ${state.about.build}`}),
  ]);
  ask(T('About'), CLOSE, {body});
}

function thirdPartyBox() {
  const rows = LIBRARIES.map(([name, licence]) => el('tr', {}, [el('td', {text: name}), el('td', {text: licence})]));
  const body = el('div', {}, [el('p', {text: T('Kelvara uses these libraries, each under its own licence:')}),
                               el('table', {}, [el('tbody', {}, rows)])]);
  ask(T('About third-party libraries'), CLOSE, {body});
}

// ---- settings area -------------------------------------------------------

const areas = [{}, {}];  // per workspace: page in view, name field state

const FREQUENCIES = [EN('11 kHz'), EN('22 kHz'), EN('44 kHz')];

function labelFor(control, value) {
  if (control.format === 'percent') return formatShare(value / 100, 0);
  if (control.format === 'kbps') return `${formatNumber(value)} ${T('kbps')}`;
  if (control.format === 'khz') return T(FREQUENCIES[Math.min(Math.max(value, 1), 3) - 1]);
  return '';
}

function buildSettingsArea(ws) {
  const root = document.querySelector(`.settings-area[data-workspace="${ws}"]`);
  const area = areas[ws];
  area.root = root;
  area.page = 0;
  const radios = PRESET_BUTTONS.map((name, i) => {
    const input = el('input', {type: 'radio', name: `preset-${ws}`, value: String(i), id: `preset-${ws}-${i}`});
    input.addEventListener('click', () => pressPresetButton(ws, i));
    return el('label', {}, [input, T(name)]);
  });
  const field = el('input', {type: 'text', id: `preset-name-${ws}`, 'aria-label': T('Custom'), autocomplete: 'off'});
  const drop = el('button', {type: 'button', text: '\u25BE', id: `preset-drop-${ws}`, 'aria-label': T('Custom')});
  const list = el('ul', {role: 'listbox', hidden: true, id: `preset-list-${ws}`});
  const save = el('button', {type: 'button', text: '\u2714', title: T('Save preset'), id: `preset-save-${ws}`});
  const del = el('button', {type: 'button', text: '\u2716', title: T('Delete preset'), id: `preset-delete-${ws}`});
  field.addEventListener('input', () => evaluateButtons(ws));
  drop.addEventListener('click', () => { if (list.children.length) list.hidden = !list.hidden; });
  save.addEventListener('click', () => savePreset(ws));
  del.addEventListener('click', () => deletePreset(ws));
  Object.assign(area, {field, list, save, del, radios: radios.map((l) => l.firstChild)});
  const selector = el('div', {class: 'selector'}, [el('span', {class: 'caption', text: T('Compression settings')}),
    el('span', {class: 'presets', role: 'radiogroup'}, radios), el('span', {class: 'combo'}, [field, drop, list]), save, del]);
  const pages = el('div', {class: 'pages'});
  const tabs = el('div', {class: 'page-tabs', role: 'tablist'});
  area.pagesRoot = pages;
  area.tabs = tabs;
  root.replaceChildren(selector, pages, tabs);
  save.disabled = del.disabled = true;
}

function renderPages(ws) {
  const area = areas[ws];
  const settings = state.settings;
  // The pages are drawn anew; the control that had the focus (a slider moved by
  // its keys) gets it back.
  const focused = area.root.contains(document.activeElement) ? document.activeElement.id : '';
  const simple = !settings.expanded[ws];
  area.root.classList.toggle('simple', simple);
  if (simple) area.page = 0;
  area.pagesRoot.replaceChildren(...settings.pages.map((page, p) => {
    // A slider without a caption of its own sits beside the box that enables it.
    const groups = [];
    const captions = new Map(page.controls.map((c) => [c.id, c.caption]));
    for (const c of page.controls) {
      const control = renderControl(ws, page, c, settings.disabled, captions.get(c.enabledBy));
      const last = groups[groups.length - 1];
      if (last && c.type === 'slider' && !c.caption && last.dataset.lead === c.enabledBy) last.append(control);
      else groups.push(el('div', {class: 'group', dataset: {lead: c.id}}, [control]));
    }
    const controls = groups;
    const mode = el('button', {type: 'button', class: 'mode-button', 'aria-pressed': String(simple),
                               title: simple ? T('Advanced mode') : T('Simple mode'), dataset: {mode: '1'}});
    mode.addEventListener('click', () => setMode(ws, simple));
    return el('div', {class: 'page', hidden: p !== area.page, dataset: {page: page.id}}, [
      ...(page.heading ? [el('h3', {text: page.heading})] : []), el('div', {class: 'controls'}, controls), mode]);
  }));
  area.tabs.replaceChildren(...settings.pages.map((page, p) => {
    const b = el('button', {type: 'button', role: 'tab', text: page.caption, dataset: {pageTab: page.id}});
    b.setAttribute('aria-selected', String(p === area.page));
    b.addEventListener('click', () => { if (!area.root.classList.contains('simple')) { area.page = p; renderPages(ws); } });
    return b;
  }));
  if (ws === 0 && typeof oneFileHelp === 'function' && oneFile.help) oneFileHelp(settings.pages[area.page].help || 0);
  for (const r of area.radios) r.disabled = settings.disabled;
  area.field.disabled = settings.disabled || !area.radios[CUSTOM].checked;
  evaluateButtons(ws);
  const again = focused && document.getElementById(focused);
  if (again && !again.disabled) again.focus();
}

// `lead` is the caption of the box that enables the control: a slider without a
// caption of its own is named after it.
function renderControl(ws, page, c, disabled, lead) {
  const id = `c-${ws}-${page.id}-${c.id}`;
  const wrap = el('div', {class: `control ${c.type === 'slider' ? 'slider' : 'box'}${c.enabled ? '' : ' disabled'}`,
    dataset: {control: c.id}});
  if (c.type === 'slider') {
    const input = el('input', {type: 'range', id, min: String(c.min), max: String(c.max), value: String(c.value),
                               'aria-label': c.caption || lead || ''});
    input.disabled = disabled || !c.enabled;
    const label = el('span', {class: 'value-label', text: labelFor(c, c.value) || c.label});
    input.addEventListener('input', () => { label.textContent = labelFor(c, Number(input.value)); });
    input.addEventListener('change', () => changeSettings(ws, '/api/settings/slide',
                                                          {page: page.id, control: c.id, value: Number(input.value)}));
    if (c.caption) wrap.append(el('label', {for: id, text: c.caption}));
    wrap.append(input, label);
  } else {
    const input = el('input', {type: 'checkbox', id});
    input.checked = c.value === 1;
    input.indeterminate = c.value === 2;
    input.disabled = disabled || !c.enabled;
    input.addEventListener('click', (e) => {
      e.preventDefault();  // the server decides; the box shows what it stored
      changeSettings(ws, '/api/settings/click', {page: page.id, control: c.id});
    });
    wrap.append(input, el('label', {for: id, text: c.caption}));
  }
  return wrap;
}

// Settings come back from several requests at once (a change, and the reload
// its event asks for), each numbered by the server; an older one than shown is
// dropped, so a slow answer never puts back a value the user has moved on from.
const newerSettings = (s) => !state.settings || !(s.version < state.settings.version);

async function changeSettings(ws, path, body) {
  const r = await api(path, body);
  if (r.changed) setCustomProfile(ws);
  if (!newerSettings(r.settings)) return;
  state.settings = r.settings;
  renderPages(ws);
}

async function setMode(ws, wasSimple) {
  const r = await api('/api/settings/mode', {workspace: ws, expanded: wasSimple});
  state.settings.expanded = r.expanded;
  areas[ws].page = 0;
  renderPages(ws);
}

// ---- preset selector -----------------------------------------------------

function fillNames(ws) {
  const area = areas[ws];
  area.list.replaceChildren(...state.settings.selector.names.map((name) => {
    const li = el('li', {role: 'option', text: name});
    li.addEventListener('click', () => pickName(ws, name));
    return li;
  }));
  if (!area.list.children.length) area.list.hidden = true;
}

function evaluateButtons(ws) {
  const area = areas[ws];
  const empty = area.field.value.length === 0;
  area.save.disabled = area.del.disabled = empty || state.settings.disabled;
}

function checkButton(ws, i) {
  const area = areas[ws];
  area.radios.forEach((r, j) => { r.checked = j === i; });
  area.field.disabled = state.settings.disabled || i !== CUSTOM;
}

function refreshSelector(ws) {
  const area = areas[ws];
  const sel = state.settings.selector;
  fillNames(ws);
  checkButton(ws, sel.button);
  area.field.value = '';
  if (sel.button === CUSTOM && sel.pristine) {
    const name = sel.names.find((n) => n.toLowerCase() === sel.current.toLowerCase());
    if (name !== undefined) area.field.value = name;
  }
  evaluateButtons(ws);
}

function setCustomProfile(ws) {
  checkButton(ws, CUSTOM);
  evaluateButtons(ws);
}

async function pressPresetButton(ws, i) {
  const area = areas[ws];
  checkButton(ws, i);
  area.field.value = '';
  evaluateButtons(ws);
  const r = await api('/api/preset/builtin', {button: i});
  state.settings = r.settings;
  renderPages(ws);
}

async function pickName(ws, name) {
  const area = areas[ws];
  area.list.hidden = true;
  area.field.value = name;
  area.field.focus();
  area.field.select();
  const r = await api('/api/preset/user', {name});
  state.settings = r.settings;
  renderPages(ws);
}

// Save or delete; the server returns the question when it needs an answer.
async function presetChange(path, name) {
  let r = await api(path, {name});
  if (r.question) {
    const {button} = await ask(r.question, YES_NO);
    r = await api(path, {name, answer: button === 0});
  }
  state.settings = r.settings;
  return r;
}

async function savePreset(ws) {
  const name = areas[ws].field.value.trim();
  if (!name) return;
  const r = await presetChange('/api/preset/save', name);
  fillNames(ws);
  if (!r.ok) renderPages(ws);
  else renderPages(ws);
}

async function deletePreset(ws) {
  const area = areas[ws];
  const text = area.field.value;
  const entry = state.settings.selector.names.find((n) => n.toLowerCase() === text.toLowerCase());
  if (entry === undefined) return;
  const r = await presetChange('/api/preset/delete', entry);
  fillNames(ws);
  if (r.ok) {
    const names = state.settings.selector.names;
    if (names.length) {
      await pickName(ws, names[0]);
      return;
    }
    area.field.value = '';
  }
  renderPages(ws);
}

// ---- events --------------------------------------------------------------

function setRunActive(active) {
  state.runActive = active;
  for (const i of [0, 1]) {
    const other = i !== state.tab && active;
    // Locked, not disabled: a click still says why it does nothing.
    $(`tab-${i}`).classList.toggle('locked', other);
    $(`tab-${i}`).title = other ? T(TAB_REFUSED) : '';
  }
  if (state.settings.disabled !== active) {
    state.settings.disabled = active;
    renderPages(0);
    renderPages(1);
  }
}

async function reloadSettings() {
  const settings = await api('/api/settings');
  if (!newerSettings(settings)) return;
  state.settings = settings;
  for (const ws of [0, 1]) { fillNames(ws); renderPages(ws); }
}

function connectEvents() {
  events = new EventSource('/events');
  const on = (type, f) => events.addEventListener(type, (e) => f(JSON.parse(e.data)));
  on('status', (d) => showStatus(d.text, d.temporary));
  on('run', (d) => { setRunActive(d.active); oneFileRunEvent(d.active); });
  on('single', (d) => applySingle(d, false));
  on('progress', (d) => {
    if (d.row < 0) return;
    batchProgress(d);
    if (!state.runActive) setRunActive(true);
  });
  on('complete', () => setRunActive(false));
  on('batch', (d) => listEvent(d));
  on('search', (d) => searchEvent(d));
  on('batchRun', (d) => { if (d.active) setRunActive(true); batchRunEvent(d); });
  on('progress', (d) => {
    if (d.row < 0 && oneFile.panel) {
      oneFile.single.panel.optimize_progress = String(d.file);
      const bar = $('single-progress');
      if (bar) bar.value = d.file;
    }
  });
  on('settings', () => reloadSettings());
  on('tab', (d) => { if (d.tab !== state.tab) { showTab(d.tab); renderPages(d.tab); } });
  on('question', async (d) => {
    const {button, remember} = await ask(d.text, YES_NO, {remember: d.remember, id: String(d.id)});
    if (button >= 0) api('/api/answer', {id: d.id, yes: button === 0, remember});
  });
  on('questionClosed', (d) => { if ($('dialog').dataset.questionId === String(d.id)) closeDialog(-1); });
  on('reload', () => location.reload());
  on('ended', (d) => {
    events.close();
    $('ended-text').textContent = d.text;
    $('ended').hidden = false;
  });
}

// ---- keys ----------------------------------------------------------------

// A text field keeps its own Ctrl+A and Delete.
const editing = () => ['INPUT', 'TEXTAREA', 'SELECT'].includes(document.activeElement?.tagName) &&
  document.activeElement.type !== 'range' && document.activeElement.type !== 'checkbox';

// Keys of the main frame, then of the workspace in view.
const KEYS = [
  {ctrl: true, key: '1', run: () => switchTab(0)},
  {ctrl: true, key: '2', run: () => switchTab(1)},
  {ctrl: true, alt: true, key: 'i', run: () => api('/api/stop', {})},
  ...ONE_FILE_KEYS.map((k) => ({...k, tab: 0})),
  {ctrl: true, key: 'l', tab: 1, run: () => batchCommand('optimize-all')},
  {ctrl: true, key: 'a', tab: 1, when: () => !editing(), run: () => batchCommand('select-all')},
  {key: 'delete', tab: 1, when: () => !editing(), run: () => batchCommand('remove')},
];

document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape') closeMenu();
  // Behind a dialog only the main frame's keys work (Stop ends a question's wait).
  const hit = KEYS.find((k) => !!k.ctrl === e.ctrlKey && !!k.alt === e.altKey && e.key.toLowerCase() === k.key &&
    (k.tab === undefined || (k.tab === state.tab && !$('dialog').open)) && (!k.when || k.when()));
  if (!hit) return;
  e.preventDefault();
  hit.run();
});

// ---- start ---------------------------------------------------------------

async function start() {
  state = await api('/api/state');
  setTexts(state.texts, state.locale);
  applyTexts();
  buildMenu();
  for (const ws of [0, 1]) buildSettingsArea(ws);
  showTab(state.tab);
  for (const ws of [0, 1]) { refreshSelector(ws); renderPages(ws); }
  oneFileInit();
  batchInit();
  dropInit();
  showStatus(state.status, false);

  $('menu-button').addEventListener('click', () => ($('app-menu').hidden ? openMenu() : closeMenu()));
  document.addEventListener('click', (e) => {
    if (!$('app-menu').contains(e.target) && e.target !== $('menu-button')) closeMenu();
    for (const a of areas) if (a.list && !a.list.parentElement.contains(e.target)) a.list.hidden = true;
  });
  for (const i of [0, 1]) $(`tab-${i}`).addEventListener('click', () => switchTab(i));
  $('menu-remember').addEventListener('click', async () => {
    closeMenu();
    const r = await api('/api/remember', {on: !state.remember});
    state.remember = r.remember;
    buildMenu();
  });
  $('menu-manual').addEventListener('click', () => { closeMenu(); window.open('/manual/index.html', '_blank', 'noopener'); });
  $('menu-third').addEventListener('click', () => { closeMenu(); thirdPartyBox(); });
  $('menu-about').addEventListener('click', () => { closeMenu(); aboutBox(); });
  $('menu-quit').addEventListener('click', () => { closeMenu(); quit(); });
  connectEvents();
  if (state.notices.length) ask(state.notices.join('\n'), OK);
  document.body.dataset.ready = '1';
}

start();
