'use strict';
// The single-movie workspace: the movie, target folder and name fields, Preview
// compression / Compress / Stop, two player areas with their bar, and the result
// panel. The server holds the movie and the run; the page shows them.

const oneFile = {
  single: null,        // the server's record: movie, result, panel, fields
  movieId: '',
  resultId: '',
  running: false,
  pressed: null,       // 'preview' or 'compress' while running
  details: false,      // details shown beside the player
  twoPlayers: false,
  difference: false,   // the result shown with its changed pixels marked
  differenceFrame: 0,  // the frame the difference view last drew
  shown: 0,            // the area in view in one-player mode: 0 the movie, 1 the result
  helpScreen: 0,       // the settings help of the page in view; 0 for none
  helpLoaded: false,
  areas: [],
  bar: null,
  panel: null,
};

function oneFileInit() {
  const ws = $('workspace-0');
  oneFile.areas = [...ws.querySelectorAll('.player-area')].map((e) => new PlayerArea(e));
  oneFile.bar = new PlayerBar(ws.querySelector('.player-bar'), oneFile.areas);
  oneFile.bar.onFrame = updateDifference;
  oneFile.panel = new ResultPanel($('result-panel'), panelCommand);
  oneFile.panel.init().then(() => oneFile.panel.set(oneFile.single.panel));
  oneFile.help = new HelpPanel($('help-panel'));
  oneFile.tutorial = new TutorialPanel($('tutorial-panel'));
  oneFile.tutorial.set('xml_url', '/captions/tutorial.xml');
  tutorialLayout();
  new ResizeObserver(tutorialLayout).observe($('workspace-0'));

  // Enter or leaving the field; a path already open is not opened again.
  $('movie-field').addEventListener('change', () => {
    if ($('movie-field').value !== currentMoviePath()) openMovie($('movie-field').value);
  });
  $('movie-browse').addEventListener('click', async () => {
    const path = await choosePath({start: folderOf($('movie-field').value)});
    if (path) openMovie(path);
  });
  $('folder-browse').addEventListener('click', async () => {
    const path = await choosePath({start: $('folder-field').value, folders: true});
    if (path) { $('folder-field').value = path; evaluateRunButtons(); }
  });
  for (const id of ['folder-field', 'name-field']) $(id).addEventListener('input', evaluateRunButtons);
  $('preview-button').addEventListener('click', () => runOrStop(true));
  $('compress-button').addEventListener('click', () => runOrStop(false));
  $('details-toggle').addEventListener('click', () => setDetails(!oneFile.details));
  $('two-toggle').addEventListener('click', () => setTwoPlayers(!oneFile.twoPlayers));
  $('difference-toggle').addEventListener('click', () => setDifference(!oneFile.difference));
  $('two-toggle').disabled = true;
  $('difference-toggle').disabled = true;
  setDifference(false);
  $('details-toggle').disabled = true;
  oneFile.bar.setEnabled(false);
  // The buttons say what they do at once, before the movie has loaded.
  oneFile.single = state.single;
  evaluateRunButtons();
  applySingle(state.single, true);
}

function currentMoviePath() { return oneFile.single && oneFile.single.movie ? oneFile.single.movie.path : ''; }
function folderOf(path) { const i = path.lastIndexOf('/'); return i > 0 ? path.slice(0, i) : ''; }

let opening = null;
async function openMovie(path) {
  if (oneFile.running || !path || opening === path) return;
  opening = path;
  const r = await api('/api/movie/open', {path}).finally(() => { opening = null; });
  if (!r.ok) {
    if (r.message) await ask(r.message, OK);
    $('compress-button').disabled = true;
    return;
  }
  applySingle(r.single, false);
}

async function fetchMovie(id) {
  const r = await fetch(`/movie/${id}`);
  if (!r.ok) throw new Error(`movie ${id}: ${r.status}`);
  return r.arrayBuffer();
}

// The server's record, from a request or an event.
async function applySingle(single, first) {
  const previous = oneFile.single;
  oneFile.single = single;
  const movie = single.movie;
  if (first) {
    $('folder-field').value = single.folder || '';
    $('name-field').value = single.name || '';
  }
  // The buttons leave the running state as the run ends, not once its result has loaded.
  setSingleRunning(single.panel.view === 'progress');
  if (movie && movie.id !== oneFile.movieId) {
    oneFile.movieId = movie.id;
    oneFile.resultId = '';
    $('movie-field').value = movie.path;
    $('name-field').value = movie.outputName;
    $('folder-field').value = movie.outputFolder;
    setTwoPlayers(false);
    setDetails(false);
    setDifference(false);
    $('two-toggle').disabled = true;
    $('difference-toggle').disabled = true;
    showPlayer(0);
    oneFile.areas[1].clear();
    try {
      const meta = await oneFile.areas[0].load(movie, await fetchMovie(movie.id), true);
      oneFile.bar.loaded(meta.numFrames, true);
      oneFile.bar.setEnabled(!oneFile.running);
      $('details-toggle').disabled = oneFile.running;
    } catch (e) {
      console.error(e);
      await ask(T('put_Movie error'), OK);
    }
  }
  const result = single.result;
  if (result && result.id !== oneFile.resultId) {
    oneFile.resultId = result.id;
    try {
      const meta = await oneFile.areas[1].load(result, await fetchMovie(result.id), false);
      oneFile.resultFrames = meta.numFrames;
      $('two-toggle').disabled = oneFile.running;
      $('difference-toggle').disabled = oneFile.running;
      // The movie and its result from here on on one frame: both paused on the first.
      showPlayer(1);
      await oneFile.bar.stopPlayback();
      firstFrameDifference(result.id);
    } catch (e) {
      console.error(e);
      await ask(T('put_Movie error'), OK);
    }
  }
  showDropNote();
  setSingleRunning(single.panel.view === 'progress');
  if (oneFile.panel && (!previous || JSON.stringify(previous.panel) !== JSON.stringify(single.panel))) {
    oneFile.panel.showOriginal = false;
    oneFile.panel.set(single.panel);
  }
  layoutStage();
  evaluateRunButtons();
}

// A dropped movie: where its result goes, and the download link once there is one.
function showDropNote() {
  const s = oneFile.single;
  const dropped = !!(s && s.movie && s.movie.dropped);
  const note = $('drop-note');
  note.hidden = !dropped;
  if (dropped) {
    note.textContent = F(T('%1 was dropped on the page: the browser gives no path, so Kelvara keeps a copy of it. Its result goes to the folder above, and can be downloaded from the result panel.'),
      s.movie.name);
  }
  oneFile.panel.setDownload(dropped && s.result ? {href: `/download/${s.result.id}`, name: s.result.name} : null);
}

function evaluateRunButtons() {
  const hasMovie = !!(oneFile.single && oneFile.single.movie);
  const p = $('preview-button');
  const c = $('compress-button');
  if (oneFile.running) {
    p.disabled = oneFile.pressed !== 'preview';
    c.disabled = oneFile.pressed !== 'compress';
  } else {
    p.disabled = !hasMovie;
    c.disabled = !hasMovie || !$('folder-field').value || !$('name-field').value;
  }
  const stopText = T('Stop');
  const stopTip = T('Stop optimization process');
  const running = (which) => oneFile.running && oneFile.pressed === which;
  p.textContent = running('preview') ? stopText : T('Preview compression');
  p.title = running('preview') ? stopTip : T('Preview compression without saving the resulting file to the hard disk');
  c.textContent = running('compress') ? stopText : T('Compress');
  c.title = running('compress') ? stopTip : T('Compress movie');
  for (const id of ['movie-field', 'movie-browse', 'folder-field', 'folder-browse', 'name-field'])
    $(id).disabled = oneFile.running;
}

async function runOrStop(preview) {
  if (oneFile.running) { api('/api/stop', {}); return; }
  const button = $(preview ? 'preview-button' : 'compress-button');
  if (button.disabled) return;
  oneFile.pressed = preview ? 'preview' : 'compress';
  const r = await api('/api/single/run', {preview, folder: $('folder-field').value, name: $('name-field').value});
  if (!r.ok) {
    oneFile.pressed = null;
    if (r.message) await ask(r.message, OK);
    return;
  }
  setSingleRunning(true);
}

// The running state: fields, players and settings off; details and two players off.
function setSingleRunning(on) {
  if (oneFile.running === on) return;
  oneFile.running = on;
  if (on) {
    setDetails(false);
    setTwoPlayers(false);
    areas[0].page = 0;  // the settings area shows its first page
    renderPages(0);
    if (!oneFile.pressed) oneFile.pressed = 'compress';
  } else {
    oneFile.pressed = null;
  }
  oneFile.bar.setEnabled(!on && !!oneFile.movieId);
  $('details-toggle').disabled = on || !oneFile.movieId;
  $('two-toggle').disabled = on || !oneFile.resultId;
  $('difference-toggle').disabled = on || !oneFile.resultId;
  if (on) setDifference(false);
  layoutStage();
  evaluateRunButtons();
}

function setDetails(on) {
  oneFile.details = on;
  const t = $('details-toggle');
  t.setAttribute('aria-pressed', String(on));
  t.title = on ? T('Hide details, show movie closer') : T('Show movie details (makes player smaller)');
  layoutStage();
}

function setTwoPlayers(on) {
  oneFile.twoPlayers = on;
  const t = $('two-toggle');
  t.setAttribute('aria-pressed', String(on));
  t.title = on ? T('Switch to 1 player mode') : T('Switch to 2 players mode');
  const bar = oneFile.bar;
  if (on) {
    bar.driveAll = true;
    bar.current = 0;
    bar.setPlaying(bar.playing);
    layoutStage();
  } else {
    showPlayer(oneFile.difference ? 1 : oneFile.shown);
  }
}

// The difference view: the result with the pixels that changed marked, and its figures.
function setDifference(on) {
  oneFile.difference = on && !!oneFile.resultId;
  const t = $('difference-toggle');
  t.setAttribute('aria-pressed', String(oneFile.difference));
  t.title = oneFile.difference ? T('Show the compressed movie as it plays') :
    T('Show what changed: the pixels of this frame that differ from the original');
  $('difference').hidden = !oneFile.difference;
  oneFile.differenceFrame = 0;
  if (oneFile.difference && !oneFile.twoPlayers) showPlayer(1);
  updateDifference();
}

// The two pictures of the frame both players show; null while they show different frames.
function framePictures() {
  const frame = oneFile.bar.sameFrame();
  if (!frame || !oneFile.resultId) return null;
  const [a, b] = oneFile.areas.map((area) => area.player.pixels());
  const d = compareFrames(a, b);
  return d ? {frame, a, b, d} : null;
}

// Redraws the difference view when the frame shown changed.
function updateDifference() {
  const area = oneFile.areas[1];
  if (!oneFile.difference) {
    if (area.note) { area.note = ''; area.showFrame(); }
    return;
  }
  const frame = oneFile.bar.sameFrame();
  if (!frame || (frame === oneFile.differenceFrame && !oneFile.bar.playing)) return;
  const p = framePictures();
  if (!p) return;
  oneFile.differenceFrame = p.frame;
  drawDifference($('difference'), p.a, p.b);
  area.note = differenceText(p.d);
  area.showFrame();
}

// After a preview: the figures of the first frame for the result panel, once both players show it.
async function firstFrameDifference(resultId) {
  for (let tries = 0; tries < 50 && resultId === oneFile.resultId; ++tries) {
    const p = framePictures();
    if (p && p.frame === 1) {
      oneFile.panel.setDifference(p.d);
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The settings page in view changed: its help, in place of the player.
function oneFileHelp(screen) {
  if (screen === oneFile.helpScreen) return;
  oneFile.helpScreen = screen;
  if (screen > 0) {
    oneFile.help.set(oneFile.helpLoaded ? String(screen) : `${screen};/captions/help.xml`);
    oneFile.helpLoaded = true;
  }
  layoutStage();
}

// "vars.coords" and "vars.bg_colors" for the tutorial, from the workspace's layout.
function tutorialLayout() {
  const ws = $('workspace-0');
  const left = (e) => Math.round(e.getBoundingClientRect().left - ws.getBoundingClientRect().left);
  const labels = [...ws.querySelectorAll('.fields label')].map(left);
  oneFile.tutorial.set('coords', [...labels, 0, left($('preview-button'))].join(';'));
  const colour = getComputedStyle(document.body).backgroundColor.match(/\d+/g) || [233, 238, 244];
  const rgb = (Number(colour[0]) << 16) | (Number(colour[1]) << 8) | Number(colour[2]);
  oneFile.tutorial.set('bg_colors', `${rgb};`.repeat(10));
}

// What the stage shows: one player, two players, or a player and the panel.
function layoutStage() {
  const stage = $('stage');
  const view = oneFile.single ? (oneFile.single.panel.view || 'info') : 'info';
  // The settings help of the page in view takes the side of the player, unless a
  // run, its result or its error, the details or two players are showing.
  const busy = oneFile.twoPlayers || oneFile.details || oneFile.running || view === 'result' || view === 'error';
  const help = !busy && oneFile.helpScreen > 0;
  const panel = !oneFile.twoPlayers && !help && (busy || !oneFile.movieId);
  stage.classList.toggle('two', oneFile.twoPlayers);
  stage.classList.toggle('with-panel', panel);
  oneFile.areas.forEach((a, i) => a.root.classList.toggle('off', !oneFile.twoPlayers && i !== oneFile.shown));
  $('help-panel').hidden = !help;
  $('tutorial-panel').hidden = !!oneFile.movieId;
  $('result-panel').hidden = !panel;
}

// The player in view and the bar on it: the movie (0) or the result (1), paused on its frame when it is the result.
// The player in view: the movie (0) or the result (1). With a result both are
// driven, so both stay on one frame whichever is shown.
function showPlayer(i) {
  oneFile.shown = i;
  const bar = oneFile.bar;
  bar.driveAll = !!oneFile.resultId;
  bar.current = i;
  const area = oneFile.areas[i];
  bar.range(area.movie && area.player && area.player.metadata ? area.player.metadata.numFrames : 1);
  layoutStage();
}

// Arrow keys step one frame back or on, outside fields and sliders.
const stepping = () => !['INPUT', 'TEXTAREA', 'SELECT'].includes(document.activeElement?.tagName) &&
  !$('dialog').open && oneFile.bar.enabled && !oneFile.bar.controls.forward.hidden;

// "Show me the file": the file manager opened says so in the status bar; when none opens, a dialog says where the file is.
async function showFile() {
  const r = await api('/api/single/show-file', {});
  if (r.opened) showStatus(r.message, true);
  else ask(r.message, OK);
}

function panelCommand(name) {
  if (name === 'show_file') showFile();
  if (name === 'run_swf' && oneFile.resultId) window.open(`/play.html#${oneFile.resultId}`, '_blank', 'noopener');
  if ((name === 'show_file' || name === 'optimized_info') && oneFile.resultId && !oneFile.twoPlayers) showPlayer(1);
  if (name === 'original_info' && !oneFile.twoPlayers) showPlayer(0);
}

function oneFileRunEvent(active) {
  if (!active) setSingleRunning(false);
}

const ONE_FILE_KEYS = [
  {ctrl: true, key: 'f', run: () => { if (!oneFile.bar.controls.fit.disabled) oneFile.bar.toggleFit(); }},
  {ctrl: true, key: 't', run: () => { if (!$('two-toggle').disabled) setTwoPlayers(!oneFile.twoPlayers); }},
  {key: 'f5', run: () => { if (!$('details-toggle').disabled) setDetails(!oneFile.details); }},
  {ctrl: true, key: 'p', run: () => runOrStop(true)},
  {key: 'arrowleft', when: stepping, run: () => oneFile.bar.stepBy(-1)},
  {key: 'arrowright', when: stepping, run: () => oneFile.bar.stepBy(1)},
  {ctrl: true, key: 'r', run: () => runOrStop(false)},
];
