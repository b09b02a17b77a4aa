'use strict';
// The batch workspace: the folder tree, the task list with its Status column,
// Add / Remove / Compress All and the output folder, the small player with the
// statistics block, and the search and batch run panels. The server holds the
// list, the search and the run; the page shows them.

// Labels of the statistics block and the category each shows (the server's order:
// shapes, morphs, fonts, actions, images, sounds, video, other).
const STAT_ROWS = [[EN('Morphs:'), 1], [EN('Shapes:'), 0], [EN('Fonts:'), 2], [EN('Actions:'), 3], [EN('Images:'), 4],
  [EN('Sounds:'), 5], [EN('Video:'), 6], [EN('Other:'), 7]];
const RUN_STATES = {1: 'complete', 2: 'error', 3: 'cancel'};

const batch = {
  rows: [],
  byId: new Map(),
  generation: 0,
  latest: null,        // the last list state the server told
  fetching: false,
  selected: new Set(),
  anchor: -1,          // index of the last row clicked, for Shift
  searching: false,
  running: false,
  anyFinished: false,
  tree: {path: '', folder: false, ok: false},
  folders: {recent: [], current: -1},
  panel: {},           // the batch run panel's variables
  searchComplete: '',  // "vars._complete" of the search panel
  view: 'preview',     // the preview side: 'preview', 'search' or 'run'
  movie: null,         // the movie in the small player
  message: '',         // what the preview area says, translated
  area: null,
  playing: false,
  captions: {},        // the batch run panel's texts, from "vars.xml_url"
};

function batchInit() {
  const b = state.batch;
  batch.list = new TaskList($('task-list'), $('task-head'), $('task-rows'), $('task-totals'));
  batch.area = new PlayerArea($('small-area'));
  batch.area.setFit(true);
  batch.folders = b.folders;
  batch.downloadFolder = b.downloadFolder;
  batch.panel = b.panel || {};
  batch.searchComplete = b.searchComplete || '';
  batch.searching = b.searching;
  batch.running = state.runActive && batch.panel.current_state === '0';
  if (batch.panel.current_state) batch.view = 'run';
  applyRows(b, true);
  batch.latest = {generation: b.generation, count: b.count};

  const list = $('task-list');
  list.addEventListener('pointerdown', rowPointer);
  list.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    if (!batch.running) openTaskMenu(e.clientX, e.clientY);
  });
  $('batch-add').addEventListener('click', addPressed);
  $('batch-remove').addEventListener('click', () => removeRows('remove', true));
  $('batch-compress').addEventListener('click', compressAll);
  $('batch-target').addEventListener('click', () => {
    const l = $('batch-target-list');
    if (l.hidden) fillTargets();
    l.hidden = !l.hidden;
  });
  for (const [id, what] of [['menu-remove', 'remove'], ['menu-remove-all', 'remove-all'],
    ['menu-remove-optimized', 'remove-optimized']]) {
    $(id).addEventListener('click', () => { closeTaskMenu(); removeRows(what, true); });
  }
  document.addEventListener('click', (e) => {
    if (!$('task-menu').contains(e.target)) closeTaskMenu();
    if (!$('batch-target-list').parentElement.contains(e.target)) $('batch-target-list').hidden = true;
  });
  $('tree').addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && !batch.tree.folder && batch.tree.path) { e.preventDefault(); addFile(batch.tree.path); }
  });
  splitterInit();
  smallBarInit();
  readRunCaptions();
  treeInit(b.treeItem);
  renderPreviewSide();
  evaluateBatch();
}

// ---- the task list -------------------------------------------------------

function applyRows(r, replace) {
  if (replace) batch.rows = r.rows;
  else batch.rows.push(...r.rows);
  batch.generation = r.generation;
  batch.byId = new Map(batch.rows.map((row) => [row.id, row]));
  for (const id of [...batch.selected]) if (!batch.byId.has(id)) batch.selected.delete(id);
  batch.list.setRows(batch.rows);
  $('task-empty').hidden = batch.rows.length > 0;
  evaluateBatch();
}

// Reads what the page misses: the rows after its own, or all when rows went.
async function syncRows() {
  if (batch.fetching) return;
  const want = batch.latest;
  if (!want) return;
  const same = want.generation === batch.generation;
  if (same && want.count === batch.rows.length) return;
  batch.fetching = true;
  try {
    let r = await api('/api/batch/rows', {from: same ? batch.rows.length : 0});
    if (r.from !== 0 && r.generation !== batch.generation) r = await api('/api/batch/rows', {from: 0});
    applyRows(r, r.from === 0);
  } finally {
    batch.fetching = false;
  }
  const now = batch.latest;
  if (now.generation !== batch.generation || now.count !== batch.rows.length) syncRows();
}

// All rows again: their Status columns after a run.
async function reloadRows() {
  const r = await api('/api/batch/rows', {from: 0});
  applyRows(r, true);
}

function rowPointer(e) {
  // During a run the list takes no clicks; during a search it is off.
  if (batch.running || batch.searching || (e.button !== 0 && e.button !== 2)) return;
  if (e.target.closest('#task-head')) return;
  const target = e.target.closest('.row');
  const order = batch.list.order;
  if (!target) {
    if (e.button === 0) setSelection([]);
    return;
  }
  const i = Number(target.dataset.index);
  const id = order[i].id;
  if (e.button === 2) {
    if (!batch.selected.has(id)) setSelection([id], i);
    return;
  }
  if (e.shiftKey && batch.anchor >= 0) {
    const [a, b] = [Math.min(batch.anchor, i), Math.max(batch.anchor, i)];
    setSelection(order.slice(a, b + 1).map((r) => r.id));
  } else if (e.ctrlKey) {
    const ids = new Set(batch.selected);
    if (ids.has(id)) ids.delete(id); else ids.add(id);
    setSelection([...ids], i);
  } else {
    setSelection([id], i);
  }
}

// A new selection; one row shows its movie, none the "Select a SWF file" text.
function setSelection(ids, anchor = batch.anchor, preview = true) {
  batch.selected = new Set(ids);
  batch.list.selected = batch.selected;
  batch.anchor = anchor;
  batch.list.draw();
  evaluateBatch();
  if (!preview) return;
  if (ids.length === 1) previewRow(ids[0]);
  else if (ids.length === 0) showPreview(null, T('Select a SWF file'));
}

async function previewRow(id) {
  const r = await api('/api/batch/preview', {id});
  showPreview(r.ok ? r.movie : null, r.ok ? '' : r.message);
}

// ---- the splitter between the tree and the list ---------------------------

const SIDE_MIN = 150;
const LIST_MIN = 300;

function setSideWidth(px) {
  const area = document.querySelector('.many-files');
  const most = Math.max(SIDE_MIN, area.clientWidth - LIST_MIN);
  batch.sideWidth = Math.round(Math.min(Math.max(px, SIDE_MIN), most));
  area.style.setProperty('--side-width', `${batch.sideWidth}px`);
}

function splitterInit() {
  const splitter = $('batch-splitter');
  splitter.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    splitter.setPointerCapture(e.pointerId);
    const start = e.clientX;
    const width = document.querySelector('.batch-side').getBoundingClientRect().width;
    const move = (m) => setSideWidth(width + m.clientX - start);
    const up = () => { splitter.removeEventListener('pointermove', move); splitter.removeEventListener('pointerup', up); };
    splitter.addEventListener('pointermove', move);
    splitter.addEventListener('pointerup', up);
  });
  splitter.addEventListener('keydown', (e) => {
    const step = {ArrowLeft: -16, ArrowRight: 16}[e.key];
    if (!step) return;
    e.preventDefault();
    setSideWidth(document.querySelector('.batch-side').getBoundingClientRect().width + step);
  });
}

// ---- the tree ------------------------------------------------------------

const joinPath = (folder, name) => (folder.endsWith('/') ? folder + name : `${folder}/${name}`);

function treeNode(path, name, folder) {
  const toggle = el('span', {class: 'toggle', text: folder ? '\u25B8' : ''});
  const label = el('span', {class: 'label', text: name});
  const li = el('li', {role: 'treeitem', class: folder ? 'dir' : 'file', dataset: {path}},
    [el('div', {class: 'node'}, [toggle, label])]);
  if (folder) li.setAttribute('aria-expanded', 'false');
  toggle.addEventListener('click', (e) => { e.stopPropagation(); if (!treeOff()) toggleNode(li); });
  li.firstChild.addEventListener('click', (e) => { e.stopPropagation(); if (!treeOff()) selectTree(li); });
  li.firstChild.addEventListener('dblclick', (e) => {
    e.stopPropagation();
    if (treeOff()) return;
    if (folder) toggleNode(li);
    else addFile(path);
  });
  return li;
}

const treeOff = () => batch.running || batch.searching;

// Lists a folder's entries under its node; `again` lists an open node anew (a
// folder made meanwhile shows), keeping open the subfolders that were open.
async function expandNode(li, again = false) {
  const open = li.getAttribute('aria-expanded') === 'true';
  if (open && !again) return;
  const r = await api('/api/tree', {folder: li.dataset.path});
  const kept = new Map();
  if (open) {
    for (const child of li.querySelectorAll(':scope > ul > li[aria-expanded=true]')) kept.set(child.dataset.path, child);
  }
  const children = el('ul', {role: 'group'});
  if (r.ok) {
    for (const d of r.dirs) {
      const path = joinPath(r.folder, d);
      children.append(kept.get(path) || treeNode(path, d, true));
    }
    for (const f of r.files) children.append(treeNode(joinPath(r.folder, f), f, false));
  }
  const selected = batch.tree.path;
  li.querySelector(':scope > ul')?.remove();
  li.append(children);
  li.setAttribute('aria-expanded', 'true');
  li.querySelector('.toggle').textContent = '\u25BE';
  const node = [...li.querySelectorAll('li')].find((n) => n.dataset.path === selected);
  if (node) node.firstChild.classList.add('selected');
}

// Scrolls the tree up or down to a node, never sideways: the names keep their start.
function revealNode(node) {
  const tree = $('tree');
  const box = node.getBoundingClientRect();
  const view = tree.getBoundingClientRect();
  if (box.top < view.top) tree.scrollTop -= view.top - box.top;
  else if (box.bottom > view.bottom) tree.scrollTop += box.bottom - view.bottom;
  tree.scrollLeft = 0;
}

function collapseNode(li) {
  li.querySelector(':scope > ul')?.remove();
  li.setAttribute('aria-expanded', 'false');
  li.querySelector('.toggle').textContent = '\u25B8';
}

function toggleNode(li) {
  if (li.getAttribute('aria-expanded') === 'true') collapseNode(li);
  else expandNode(li);
}

async function selectTree(li) {
  for (const s of $('tree').querySelectorAll('.node.selected')) s.classList.remove('selected');
  li.firstChild.classList.add('selected');
  const folder = li.classList.contains('dir');
  batch.tree = {path: li.dataset.path, folder, ok: folder};
  revealNode(li.firstChild);
  if (folder && li.getAttribute('aria-expanded') === 'true') expandNode(li, true);
  evaluateBatch();
  const r = await api('/api/batch/tree-select', {path: li.dataset.path});
  if (batch.tree.path !== li.dataset.path) return;
  if (!folder) {
    batch.tree.ok = r.ok;
    showPreview(r.ok ? r.movie : null, r.ok ? '' : r.message);
  }
  evaluateBatch();
}

// The root, opened down to the last item and that item selected (and opened when a folder).
async function treeInit(item) {
  const root = treeNode('/', '/', true);
  $('tree').replaceChildren(root);
  await expandNode(root);
  if (!item || !item.startsWith('/')) return;
  let node = root;
  const parts = item.split('/').filter(Boolean);
  let path = '';
  for (const [k, part] of parts.entries()) {
    path += `/${part}`;
    const next = [...node.querySelectorAll(':scope > ul > li')].find((li) => li.dataset.path === path);
    if (!next) break;
    node = next;
    if (k < parts.length - 1 || next.classList.contains('dir')) await expandNode(next);
  }
  if (node !== root) await selectTree(node);
}

// ---- adding and searching ----------------------------------------------

async function addFile(path) {
  if (batch.running || batch.searching) return;
  const r = await api('/api/batch/add', {path});
  showPreview(r.movie || null, r.ok ? '' : (r.message || ''));
  if (!r.ok) return;
  batch.latest = {generation: batch.generation, count: batch.rows.length + 1};
  await syncRows();
  const i = batch.list.order.findIndex((row) => row.id === r.id);
  if (i >= 0) { setSelection([r.id], i, false); batch.list.scrollIntoView(i); }
}

async function addPressed() {
  if (batch.searching) { api('/api/batch/search', {}); return; }
  if (!batch.tree.path) return;
  if (!batch.tree.folder) { addFile(batch.tree.path); return; }
  const r = await api('/api/batch/search', {folder: batch.tree.path});
  if (!r.ok && r.message) ask(r.message, OK);
}

function searchEvent(d) {
  batch.searching = d.searching;
  if (d.searching) {
    batch.searchComplete = '';
    batch.view = 'search';
  } else {
    batch.searchComplete = d.complete || '';
    syncRows();
  }
  renderPreviewSide();
  evaluateBatch();
}

function listEvent(d) {
  batch.latest = d;
  batch.anyFinished = d.anyFinished;
  syncRows();
  evaluateBatch();
}

// ---- removing ----------------------------------------------------------

const REMOVE_QUESTIONS = {
  'remove': EN('Do you really want to delete selected item from the task list?'),
  'remove-all': EN('Do you really want to clear task list?'),
  'remove-optimized': EN('Remove the compressed movies from the task list? Their files stay where they are.'),
};

async function removeRows(what, asking) {
  if (batch.running || batch.searching) return;
  if (what === 'remove' && batch.selected.size === 0) return;
  if (asking) {
    const {button} = await ask(T(REMOVE_QUESTIONS[what]), YES_NO);
    if (button !== 0) return;
  }
  const r = await api(`/api/batch/${what}`, what === 'remove' ? {ids: [...batch.selected]} : {});
  if (r.ok) setSelection([]);
}

function openTaskMenu(x, y) {
  const m = $('task-menu');
  const idle = !batch.running && !batch.searching;
  $('menu-remove').disabled = !idle || batch.selected.size === 0;
  $('menu-remove-all').disabled = !idle || batch.rows.length === 0;
  $('menu-remove-optimized').disabled = !idle || !batch.anyFinished;
  m.style.left = `${x}px`;
  m.style.top = `${y}px`;
  m.hidden = false;
}

function closeTaskMenu() { $('task-menu').hidden = true; }

// ---- output folder -------------------------------------------------------

// The current output folder; "" when results go beside their movies.
const outputFolder = () => batch.folders.recent[batch.folders.current] || '';

async function setOutput(body) {
  $('batch-target-list').hidden = true;
  const r = await api('/api/batch/output', body);
  batch.folders = r.folders;
  evaluateBatch();
}

async function browseTarget() {
  if (batch.running) return;
  $('batch-target-list').hidden = true;
  const folder = await choosePath({start: outputFolder(), folders: true,
    title: T('Please, select the folder where all the compressed movies will be stored.')});
  if (folder) setOutput({folder});
}

// The menu of the output folder: beside each movie, the recent folders, another one.
function fillTargets() {
  const item = (text, checked, action, id) => {
    const li = el('li', {role: 'menuitemradio', text, tabindex: '-1', ...(id ? {id} : {})});
    li.setAttribute('aria-checked', String(checked));
    li.addEventListener('click', action);
    return li;
  };
  $('batch-target-list').replaceChildren(
    item(T('Beside each movie'), batch.folders.current < 0, () => setOutput({beside: true}), 'target-beside'),
    ...batch.folders.recent.map((f, i) => item(f, i === batch.folders.current, () => setOutput({index: i}))),
    item(`${T('Browse target folder')}\u2026`, false, browseTarget, 'target-browse'));
}

// ---- the run -------------------------------------------------------------

async function compressAll() {
  const r = await api('/api/batch/compress', {});
  if (!r.ok && r.message) ask(r.message, OK);
}

async function readRunCaptions() {
  const url = batch.panel.xml_url || '/captions/batch.xml';
  batch.captions = await ResultPanel.readCaptions(url.replace(/^\/captions\/|\.xml$/g, ''));
  if (batch.view === 'run') renderRunPanel();
}

function batchRunEvent(d) {
  batch.panel = d.panel;
  batch.view = 'run';
  if (d.active) {
    batch.running = true;
    setSelection([], -1, false);
  } else {
    batch.running = false;
    reloadRows().then(() => batch.list.reorder());
  }
  renderPreviewSide();
  evaluateBatch();
}

function batchProgress(d) {
  const row = batch.byId.get(d.id);
  if (row && d.entry) {
    Object.assign(row, d.entry);
    batch.list.updated(row);
    batch.list.scrollIntoView(batch.list.order.indexOf(row));
  }
  if (!batch.running) return;
  batch.panel.total = String(Math.floor(d.run));
  batch.panel.current = String(d.file);
  batch.panel.file_name = d.name;
  if (batch.view === 'run') {
    $('run-bar').value = Math.floor(d.run);
    $('file-bar').value = d.file;
    $('run-file').textContent = d.name;
  }
}

// ---- the preview side: small player and statistics, or a panel -----------

function showPreview(movie, message) {
  batch.view = 'preview';
  batch.message = message;
  const changed = !movie || !batch.movie || movie.id !== batch.movie.id;
  batch.movie = movie;
  renderPreviewSide();
  if (!changed) return;
  if (!movie) { batch.area.clear(); return; }
  loadSmall(movie);
}

async function loadSmall(movie) {
  try {
    const bytes = await fetchMovie(movie.id);
    if (batch.movie !== movie) return;
    const meta = await batch.area.load(movie, bytes, true);
    const single = meta.numFrames < 2;
    $('small-position').max = String(Math.max(meta.numFrames, 1));
    $('small-position').value = '1';
    batch.playing = !single;
    smallBarTexts();
  } catch (e) {
    console.error(e);
    if (batch.movie !== movie) return;
    batch.movie = null;
    batch.message = T('Can not preview');
    batch.area.clear();
    renderPreviewSide();
  }
}

function statsTable(bytes) {
  const rows = STAT_ROWS.map(([label, i]) => el('tr', {}, [el('td', {text: T(label)}),
    el('td', {class: 'num', text: formatBytes(bytes[i])})]));
  const total = bytes.reduce((a, b) => a + b, 0);
  rows.push(el('tr', {class: 'total'}, [el('td', {text: T('Total:')}), el('td', {class: 'num', text: formatBytes(total)})]));
  return el('tbody', {}, rows);
}

function renderPreviewSide() {
  const view = batch.view;
  // Without a movie or a panel the preview side is only its message: the tree takes the room.
  document.querySelector('.batch-side').classList.toggle('quiet', view === 'preview' && !batch.movie);
  $('small-preview').hidden = view !== 'preview';
  $('search-panel').hidden = view !== 'search';
  $('batch-panel').hidden = view !== 'run';
  const movie = view === 'preview' ? batch.movie : null;
  $('small-area').classList.toggle('off', !movie);
  $('small-bar').hidden = !movie;
  // A refused add keeps the movie in view and says why.
  const message = batch.message || (movie ? '' : T('Select a SWF file'));
  $('preview-message').textContent = message;
  $('preview-message').hidden = !message;
  $('batch-stats').replaceChildren(...(movie ? [statsTable(movie.bytes)] : []));
  $('batch-stats').hidden = !movie;
  $('batch-hint').hidden = !!movie;
  if (view === 'search') renderSearchPanel();
  if (view === 'run') renderRunPanel();
}

function renderSearchPanel() {
  const p = $('search-panel');
  if (batch.searching || !batch.searchComplete) {
    p.replaceChildren(el('h4', {text: T('Searching...')}), el('div', {class: 'spinner'}));
    return;
  }
  const [title, count] = batch.searchComplete.split(';');
  p.replaceChildren(el('h4', {id: 'search-complete', text: title}), el('p', {id: 'search-count', text: count}));
}

function renderRunPanel() {
  const v = batch.panel;
  const c = (element, i) => (batch.captions[element] || [])[i] ?? '';
  const p = $('batch-panel');
  if (!v.current_state || v.current_state === '0') {
    p.replaceChildren(el('div', {id: 'run-progress'}, [
      el('h4', {text: c('progress', 0)}),
      el('p', {text: c('progress', 1)}), el('progress', {id: 'run-bar', max: '100', value: v.total || '0'}),
      el('p', {}, [`${c('progress', 2)}: `, el('span', {id: 'run-file', text: v.file_name || ''})]),
      el('progress', {id: 'file-bar', max: '100', value: v.current || '0'}),
    ]));
    return;
  }
  const [state, files, ratio, time, errors] = v.current_state.split(';');
  // The figures in the language's forms when the server gave them as numbers.
  const run = v.run;
  const values = run ? [
    Number(run.state) === 3 ? F(T('%1 of %2'), formatNumber(run.written + run.failed), formatNumber(run.files)) :
      formatNumber(run.files),
    formatShare(run.averageSaving / 100, 2), formatDuration(run.microseconds), formatNumber(run.failed),
  ] : [files, `${ratio}%`, time, errors];
  const row = (label, id, value) => el('div', {class: 'figure'}, [el('span', {class: 'label', text: label}),
    el('span', {class: 'num', id, text: value})]);
  const rows = ['batch-files', 'batch-ratio', 'batch-time', 'batch-errors'].map((id, i) => row(c('titles', i), id, values[i]));
  if (run && run.written) {
    const saved = run.before - run.after;
    rows.push(row(T('Saved'), 'batch-saved', `${formatSize(saved)} (${formatShare(run.before ? saved / run.before : 0, 1)})`));
  }
  p.replaceChildren(el('div', {id: 'run-end', dataset: {state}}, [
    el('h4', {id: 'batch-state', text: c(RUN_STATES[state] || 'complete', 0)}),
    el('div', {class: 'figures'}, rows),
    el('a', {href: v.log_url || '/log', target: '_blank', rel: 'noopener', id: 'batch-log', text: c('titles', 4)}),
  ]));
}

// Play/Pause and the position slider, on a clock of their own.
function smallBarInit() {
  $('small-play').addEventListener('click', () => {
    batch.playing = !batch.playing;
    if (batch.area.player) batch.area.player.setPlaying(batch.playing);
    smallBarTexts();
  });
  $('small-position').addEventListener('input', () => {
    if (batch.area.player) batch.area.player.seek(Number($('small-position').value));
  });
  let last = null;
  const loop = (t) => {
    const dt = last === null ? 0 : Math.min(t - last, 250);
    last = t;
    if (batch.area.player && state.tab === 1) batch.area.player.tick(dt);
    requestAnimationFrame(loop);
  };
  requestAnimationFrame(loop);
  setInterval(() => {
    const p = batch.area.player;
    if (batch.playing && p && p.loaded) $('small-position').value = String(p.frame());
  }, 100);
  smallBarTexts();
}

function smallBarTexts() {
  const b = $('small-play');
  b.setAttribute('aria-pressed', String(batch.playing));
  b.setAttribute('aria-label', batch.playing ? T('Pause') : T('Play'));
  b.title = batch.playing ? T('Pause: pauses the movie at current frame') : '';
}

// ---- buttons and their states --------------------------------------------

function evaluateBatch() {
  const idle = !batch.running && !batch.searching;
  const add = $('batch-add');
  let text = T('Add file');
  let tip = T('Add selected movies for compression');
  if (batch.searching) { text = T('Cancel'); tip = T('Cancel searching'); }
  else if (batch.tree.folder) { text = T('Add folder'); tip = T('Add files and folders recursively'); }
  add.textContent = text;
  add.title = tip;
  add.disabled = batch.running || (!batch.searching && (!batch.tree.path || (!batch.tree.folder && !batch.tree.ok)));
  $('batch-remove').disabled = !idle || batch.selected.size === 0;
  const c = $('batch-compress');
  c.textContent = batch.running ? T('Stop') : T('Compress All');
  c.title = batch.running ? T('Stop optimization process') : T('Compress all tasks');
  c.disabled = batch.searching;
  const target = $('batch-target');
  target.disabled = batch.running;
  target.parentElement.classList.toggle('beside', !outputFolder());
  target.textContent = outputFolder() || T('Beside each movie');
  target.title = outputFolder() || T('Beside each movie');
  // Dropped movies have no folder of their own: beside them means the download folder.
  const drops = $('drop-output');
  drops.hidden = !!outputFolder() || !batch.rows.some((r) => r.dropped);
  drops.textContent = F(T('dropped movies: %1'), batch.downloadFolder);
  drops.title = drops.textContent;
  $('tree').classList.toggle('off', !idle);
  $('task-list').classList.toggle('off', batch.searching);
  $('task-list').classList.toggle('running', batch.running);
}

// Ctrl+L, Ctrl+A and Delete.
function batchCommand(name) {
  if (name === 'optimize-all') compressAll();
  if (name === 'select-all' && !batch.running && !batch.searching && $('task-list').contains(document.activeElement))
    setSelection(batch.rows.map((r) => r.id), batch.anchor, false);
  if (name === 'remove' && !batch.running) removeRows('remove', false);
}
