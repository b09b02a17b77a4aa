'use strict';
// The batch workspace: the folder tree, the task list with its Status column,
// Add / Remove / Compress All and the output folder, the small player with the
// statistics block, and the search and batch run panels. The server holds the
// list, the search and the run; the page shows them.

const ROW_HEIGHT = 20;
const ROW_MARGIN = 10;  // rows drawn beyond the visible ones, each way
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
  batch.area = new PlayerArea($('small-area'));
  batch.area.setFit(true);
  batch.folders = b.folders;
  batch.panel = b.panel || {};
  batch.searchComplete = b.searchComplete || '';
  batch.searching = b.searching;
  batch.running = state.runActive && batch.panel.current_state === '0';
  if (batch.panel.current_state) batch.view = 'run';
  applyRows(b, true);
  batch.latest = {generation: b.generation, count: b.count};

  const list = $('task-list');
  list.addEventListener('scroll', () => drawRows());
  new ResizeObserver(() => drawRows()).observe(list);
  list.addEventListener('pointerdown', rowPointer);
  list.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    if (!batch.running) openTaskMenu(e.clientX, e.clientY);
  });
  $('batch-add').addEventListener('click', addPressed);
  $('batch-remove').addEventListener('click', () => removeRows('remove', true));
  $('batch-compress').addEventListener('click', compressAll);
  $('batch-target').addEventListener('click', browseTarget);
  $('batch-target-drop').addEventListener('click', () => {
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
  drawRows();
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

function statusCell(status) {
  const cell = el('span', {class: 'status'});
  if (status.kind === 'bar') {
    cell.append(el('span', {class: 'bar'}, [el('span', {class: 'fill', style: `width: ${status.percent}%`}),
      el('span', {class: 'label', text: status.text})]));
  } else if (status.kind === 'text') {
    cell.textContent = status.text;
    if (status.red) cell.classList.add('red');
  }
  return cell;
}

function rowElement(row, i) {
  const file = el('span', {class: 'file', text: row.text, title: row.text});
  if (row.result) file.append(el('span', {class: 'result', text: ` \u2192 ${row.result}`}));
  const e = el('div', {class: 'row', role: 'row', dataset: {id: String(row.id), index: String(i)},
    style: `top: ${i * ROW_HEIGHT}px`}, [file, statusCell(row.status)]);
  e.setAttribute('aria-selected', String(batch.selected.has(row.id)));
  return e;
}

// Only the rows in view (and a few around them) are drawn.
function drawRows() {
  const list = $('task-list');
  const rows = $('task-rows');
  rows.style.height = `${batch.rows.length * ROW_HEIGHT}px`;
  const first = Math.max(0, Math.floor(list.scrollTop / ROW_HEIGHT) - ROW_MARGIN);
  const last = Math.min(batch.rows.length, Math.ceil((list.scrollTop + list.clientHeight) / ROW_HEIGHT) + ROW_MARGIN);
  const drawn = [];
  for (let i = first; i < last; ++i) drawn.push(rowElement(batch.rows[i], i));
  rows.replaceChildren(...drawn);
  $('task-empty').hidden = batch.rows.length > 0;
}

function redrawRow(row) {
  const i = batch.rows.indexOf(row);
  const old = $('task-rows').querySelector(`.row[data-id="${row.id}"]`);
  if (old) old.replaceWith(rowElement(row, i));
}

function scrollRowIntoView(i) {
  const list = $('task-list');
  const top = i * ROW_HEIGHT;
  if (top < list.scrollTop) list.scrollTop = top;
  else if (top + ROW_HEIGHT > list.scrollTop + list.clientHeight) list.scrollTop = top + ROW_HEIGHT - list.clientHeight;
}

function rowPointer(e) {
  // During a run the list takes no clicks; during a search it is off.
  if (batch.running || batch.searching || (e.button !== 0 && e.button !== 2)) return;
  const target = e.target.closest('.row');
  if (!target) {
    if (e.button === 0) setSelection([]);
    return;
  }
  const i = Number(target.dataset.index);
  const id = batch.rows[i].id;
  if (e.button === 2) {
    if (!batch.selected.has(id)) setSelection([id], i);
    return;
  }
  if (e.shiftKey && batch.anchor >= 0) {
    const [a, b] = [Math.min(batch.anchor, i), Math.max(batch.anchor, i)];
    setSelection(batch.rows.slice(a, b + 1).map((r) => r.id));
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
  batch.anchor = anchor;
  drawRows();
  evaluateBatch();
  if (!preview) return;
  if (ids.length === 1) previewRow(ids[0]);
  else if (ids.length === 0) showPreview(null, T('Select a SWF file'));
}

async function previewRow(id) {
  const r = await api('/api/batch/preview', {id});
  showPreview(r.ok ? r.movie : null, r.ok ? '' : r.message);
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

async function expandNode(li) {
  if (li.getAttribute('aria-expanded') === 'true') return;
  const r = await api('/api/tree', {folder: li.dataset.path});
  const children = el('ul', {role: 'group'});
  if (r.ok) {
    for (const d of r.dirs) children.append(treeNode(joinPath(r.folder, d), d, true));
    for (const f of r.files) children.append(treeNode(joinPath(r.folder, f), f, false));
  }
  li.querySelector(':scope > ul')?.remove();
  li.append(children);
  li.setAttribute('aria-expanded', 'true');
  li.querySelector('.toggle').textContent = '\u25BE';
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
  if (node !== root) {
    await selectTree(node);
    node.firstChild.scrollIntoView({block: 'nearest'});
  }
}

// ---- adding and searching ----------------------------------------------

async function addFile(path) {
  if (batch.running || batch.searching) return;
  const r = await api('/api/batch/add', {path});
  showPreview(r.movie || null, r.ok ? '' : (r.message || ''));
  if (!r.ok) return;
  batch.latest = {generation: batch.generation, count: batch.rows.length + 1};
  await syncRows();
  const i = batch.rows.findIndex((row) => row.id === r.id);
  if (i >= 0) { setSelection([r.id], i, false); scrollRowIntoView(i); }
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
  'remove-optimized': EN('Do you really want to delete all compressed files from the task list?'),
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

async function browseTarget() {
  if (batch.running) return;
  const current = batch.folders.recent[batch.folders.current] || '';
  const folder = await choosePath({start: current, folders: true,
    title: T('Please, select the folder where all thecompressed movies will be stored.')});
  if (!folder) return;
  const r = await api('/api/batch/output', {folder});
  batch.folders = r.folders;
  evaluateBatch();
}

function fillTargets() {
  $('batch-target-list').replaceChildren(...batch.folders.recent.map((f, i) => {
    const li = el('li', {role: 'menuitemradio', text: f});
    li.setAttribute('aria-checked', String(i === batch.folders.current));
    li.addEventListener('click', async () => {
      $('batch-target-list').hidden = true;
      const r = await api('/api/batch/output', {index: i});
      batch.folders = r.folders;
      evaluateBatch();
    });
    return li;
  }));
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
    reloadRows();
  }
  renderPreviewSide();
  evaluateBatch();
}

function batchProgress(d) {
  const row = batch.byId.get(d.id);
  if (row) {
    row.status = d.status;
    row.result = d.result || '';
    redrawRow(row);
    scrollRowIntoView(batch.rows.indexOf(row));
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
    el('td', {class: 'num', text: `${bytes[i]} ${T('bytes')}`})]));
  const total = bytes.reduce((a, b) => a + b, 0);
  rows.push(el('tr', {class: 'total'}, [el('td', {text: T('Total:')}), el('td', {class: 'num', text: `${total} ${T('bytes')}`})]));
  return el('tbody', {}, rows);
}

function renderPreviewSide() {
  const view = batch.view;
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
  const rows = [[0, 'batch-files', files], [1, 'batch-ratio', `${ratio}%`], [2, 'batch-time', time],
    [3, 'batch-errors', errors]].map(([i, id, value]) =>
    el('tr', {}, [el('td', {text: c('titles', i)}), el('td', {class: 'num', id, text: value})]));
  p.replaceChildren(el('div', {id: 'run-end', dataset: {state}}, [
    el('h4', {id: 'batch-state', text: c(RUN_STATES[state] || 'complete', 0)}),
    el('table', {}, [el('tbody', {}, rows)]),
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
  $('batch-target').disabled = $('batch-target-drop').disabled = batch.running;
  $('batch-target').title = batch.folders.recent[batch.folders.current] || T('Browse target folder');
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
