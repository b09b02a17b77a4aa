'use strict';
// Movies and folders dropped on the page. The browser never navigates to a
// dropped file. A browser hands the page a dropped file's name and bytes, not
// its path, so each movie is uploaded into the program's temporary folder: on
// the single-movie workspace one movie opens there, several or a folder go to
// the task list; on the batch workspace they are added to it. A folder is
// walked here (webkitGetAsEntry), all the way down; a file that is not a movie
// (by its name, or by its bytes as the server finds) is named and skipped.

const MOVIE_NAME = /\.(swf|exe)$/i;

// The entries of a folder, every one (readEntries gives them in batches).
function readFolder(entry) {
  const reader = entry.createReader();
  const all = [];
  return new Promise((resolve, reject) => {
    const next = () => reader.readEntries((batchOf) => {
      if (!batchOf.length) { resolve(all); return; }
      all.push(...batchOf);
      next();
    }, reject);
    next();
  });
}

const entryFile = (entry) => new Promise((resolve, reject) => entry.file(resolve, reject));

// Every file below the dropped items as {file, path, folder}: the path inside
// the drop ("films/intro.swf"), and whether it came from a folder.
async function droppedFiles(dataTransfer) {
  const out = [];
  const walk = async (entry, inFolder) => {
    if (entry.isFile) out.push({file: await entryFile(entry), path: entry.fullPath.replace(/^\//, ''), folder: inFolder});
    else if (entry.isDirectory) for (const child of await readFolder(entry)) await walk(child, true);
  };
  const entries = [];
  const loose = [];
  for (const item of [...dataTransfer.items]) {
    if (item.kind !== 'file') continue;
    // Read every entry before the first await: the list is only valid during the event.
    const entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    if (entry) entries.push(entry);
    else if (item.getAsFile()) loose.push(item.getAsFile());
  }
  for (const entry of entries) await walk(entry, entry.isDirectory);
  for (const file of loose) out.push({file, path: file.name, folder: false});
  return out;
}

// A drop's name for the server: random hex, so two drops never share a folder.
function dropGroup() {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return [...bytes].map((b) => b.toString(16).padStart(2, '0')).join('');
}

async function upload(target, group, item) {
  const query = new URLSearchParams({target, group, name: item.path});
  const r = await fetch(`/api/drop?${query}`, {method: 'POST', headers: {'Content-Type': 'application/octet-stream'},
    body: item.file});
  if (r.status === 413) return {ok: false, message: T('This file is larger than 256 MB: too large to drop. Choose it in the tree or the file chooser instead.')};
  if (!r.ok) throw new Error(`/api/drop: ${r.status}`);
  return r.json();
}

// The files of a drop onto workspace `ws`, uploaded one after the other.
async function takeDrop(ws, items) {
  if (!items.length) return;
  const movies = items.filter((i) => MOVIE_NAME.test(i.path));
  const skipped = items.filter((i) => !MOVIE_NAME.test(i.path))
    .map((i) => ({name: i.path, why: T('not a SWF movie or a Flash Player projector')}));
  const single = ws === 0 && movies.length === 1 && !movies[0].folder;
  if (!single && state.tab !== 1 && movies.length) {
    await switchTab(1);
    if (state.tab !== 1) return;
  }
  const group = dropGroup();
  const before = permanentStatus;
  for (const [k, item] of movies.entries()) {
    showStatus(F(T('Taking the dropped movies: %1 of %2, %3'), formatNumber(k + 1), formatNumber(movies.length), item.path), false);
    const r = await upload(single ? 'single' : 'batch', group, item);
    if (r.ok) {
      if (single) applySingle(r.single, false);
    } else {
      skipped.push({name: item.path, why: r.message || ''});
    }
  }
  showStatus(before, false);
  if (skipped.length) {
    const list = el('ul', {id: 'drop-skipped'}, skipped.map((s) => el('li', {text: `${s.name}: ${s.why}`})));
    await ask(skipped.length === 1 ? T('This file was not taken:') : T('These files were not taken:'), OK, {body: list});
  }
}

const carriesFiles = (e) => e.dataTransfer && [...e.dataTransfer.types].includes('Files');
const markDropTarget = (ws) => {
  for (const w of document.querySelectorAll('.workspace')) w.classList.toggle('drop-target', w === ws);
};

// A drag event of this page or of a player's frame (`at` is the element it is over).
async function dragEvent(e, at) {
  // Nothing dropped anywhere on the page opens in the browser's place.
  e.preventDefault();
  const ws = at && at.closest ? at.closest('.workspace') : null;
  const open = ws && carriesFiles(e) && !$('dialog').open;
  if (e.type === 'dragenter' || e.type === 'dragover') {
    if (e.dataTransfer) e.dataTransfer.dropEffect = open ? 'copy' : 'none';
    markDropTarget(open ? ws : null);
    return;
  }
  if (e.type === 'dragleave') {
    if (!e.relatedTarget) markDropTarget(null);
    return;
  }
  markDropTarget(null);
  if (!open) return;
  if (state.runActive || batch.searching) {
    showStatus(T('Wait until the compression or the search has ended, then drop again.'), true);
    return;
  }
  const items = await droppedFiles(e.dataTransfer);
  await takeDrop(ws.id === 'workspace-0' ? 0 : 1, items);
}

function dropInit() {
  for (const type of ['dragenter', 'dragover', 'dragleave', 'drop'])
    document.addEventListener(type, (e) => dragEvent(e, e.target));
  // The players' frames hand their drag events on, with the frame as the place.
  window.kelvaraDragEvent = (e, frame) => dragEvent(e, frame);
}
