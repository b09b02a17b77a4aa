'use strict';
// Player areas and the player bar of the single-movie workspace. An area is a
// scrolling box holding an iframe with our player page and a frame counter;
// zoom sizes that frame to the movie's frame size × zoom, so Ruffle draws at that
// size and the box scrolls as it must; fit (the default) fills the box. The bar
// drives one area or all of them, from one clock, and keeps the driven ones on
// one frame.

const TWIPS_PER_PIXEL = 20;
const HOLD_MS = 400;      // a button held this long starts repeating
const STEP_MS = 80;       // Back/Forward held: one frame per tick
const ZOOM_STEP = 10;     // Zoom in/out: a click moves the zoom slider this far
const ZOOM_STEP_MS = 40;  // Zoom in/out held: one step per tick
const FOLLOW_MS = 100;    // the position slider and the counters follow playback

// Zoom slider position (0..200) → zoom percent.
function zoomForPosition(p) {
  return p <= 100 ? Math.trunc(p * 0.9 + 10) : p;
}
function positionForZoom(z) {
  return z <= 100 ? Math.max(0, Math.ceil((z - 10) / 0.9)) : z;
}

class PlayerArea {
  constructor(root) {
    this.root = root;
    this.scroller = root.querySelector('.scroller');
    this.picture = root.querySelector('.picture');
    this.frame = root.querySelector('iframe');
    this.counter = root.querySelector('.frame-count');
    this.note = '';     // written after the frame number (the difference view's figures)
    this.zoom = 100;
    this.fit = false;
    this.movie = null;  // {id, frame: [x0, y0, x1, y1], frameRate, frameCount, background}
    this.bar = null;
    this.syncing = false;
    this.ready = new Promise((resolve) => {
      const check = () => {
        const w = this.frame.contentWindow;
        if (w && w.kelvaraPlayer) resolve(w.kelvaraPlayer); else setTimeout(check, 20);
      };
      this.frame.addEventListener('load', check);
      check();
    });
    this.scroller.addEventListener('scroll', () => {
      if (!this.syncing && this.bar) this.bar.scrolled(this);
    });
    new ResizeObserver(() => this.layout()).observe(this.scroller);
  }

  get player() { return this.frame.contentWindow && this.frame.contentWindow.kelvaraPlayer; }

  // Loads the movie's bytes (fetched by id, kept by the player page).
  async load(movie, bytes, play) {
    const player = await this.ready;
    this.movie = movie;
    const [r, g, b] = movie.background;
    this.scroller.style.backgroundColor = `rgb(${r}, ${g}, ${b})`;
    this.root.classList.add('has-movie');
    this.layout();
    return player.load(bytes, play);
  }

  async clear() {
    const player = await this.ready;
    player.clear();
    this.movie = null;
    this.root.classList.remove('has-movie');
    this.scroller.style.backgroundColor = '';
    this.showFrame();
  }

  // The frame the player shows: "frame 12 / 240".
  showFrame() {
    if (!this.counter) return;
    const p = this.player;
    const ready = this.movie && p && p.loaded;
    this.counter.hidden = !ready;
    if (!ready) return;
    const frame = F(T('frame %1 / %2'), formatNumber(p.frame()), formatNumber(p.metadata.numFrames));
    this.counter.textContent = this.note ? `${frame}: ${this.note}` : frame;
  }

  setZoom(z) {
    this.zoom = z;
    this.layout();
  }

  setFit(on) {
    if (on === this.fit) return;
    this.fit = on;
    if (!on) this.zoom = Math.min(Math.max(this.zoom, 10), 200);
    this.layout();
  }

  // The movie at the zoom in pixels, as the player shows it.
  movieSize() {
    const [x0, y0, x1, y1] = this.movie.frame;
    const size = (twips) => Math.trunc((twips * this.zoom) / TWIPS_PER_PIXEL / 100 + 0.5);
    return [size(x1 - x0), size(y1 - y0)];
  }

  layout() {
    if (!this.movie || this.fit) {
      this.scroller.classList.toggle('fit', this.fit);
      this.picture.style.width = '';
      this.picture.style.height = '';
      return;
    }
    this.scroller.classList.remove('fit');
    const [w, h] = this.movieSize();
    this.picture.style.width = `${Math.max(w, 1)}px`;
    this.picture.style.height = `${Math.max(h, 1)}px`;
  }

  scrollTo(left, top) {
    this.syncing = true;
    this.scroller.scrollLeft = left;
    this.scroller.scrollTop = top;
    requestAnimationFrame(() => { this.syncing = false; });
  }
}

class PlayerBar {
  constructor(root, areas) {
    this.root = root;
    this.areas = areas;
    for (const a of areas) a.bar = this;
    this.current = 0;
    this.driveAll = false;
    this.playing = false;
    this.fit = true;
    this.zoom = 100;
    this.enabled = true;
    this.onFrame = null;   // called when the frame shown may have changed
    const q = (name) => root.querySelector(`[data-bar="${name}"]`);
    this.controls = {
      play: q('play'), stop: q('stop'), back: q('back'), forward: q('forward'), position: q('position'),
      zoomLabel: q('zoom-label'), zoomOut: q('zoom-out'), zoomSlider: q('zoom-slider'), zoomIn: q('zoom-in'),
      fit: q('fit'), notice: q('notice'),
    };
    const c = this.controls;
    c.play.addEventListener('click', () => this.setPlaying(!this.playing));
    c.stop.addEventListener('click', () => this.stopPlayback());
    this.holdButton(c.back, STEP_MS, () => this.stepBy(-1));
    this.holdButton(c.forward, STEP_MS, () => this.stepBy(1));
    this.holdButton(c.zoomOut, ZOOM_STEP_MS, () => this.zoomBy(-ZOOM_STEP));
    this.holdButton(c.zoomIn, ZOOM_STEP_MS, () => this.zoomBy(ZOOM_STEP));
    for (const a of areas) a.setFit(true);
    c.zoomSlider.addEventListener('input', () => this.setZoom(zoomForPosition(Number(c.zoomSlider.value))));
    c.fit.addEventListener('click', () => this.toggleFit());
    this.positionSlider(c.position);
    this.refreshTexts();
    this.showSingleFrame(false);

    // One clock for every area: real time while playing.
    let last = null;
    const loop = (t) => {
      const dt = last === null ? 0 : Math.min(t - last, 250);
      last = t;
      for (const a of this.areas) if (a.player) a.player.tick(dt);
      requestAnimationFrame(loop);
    };
    requestAnimationFrame(loop);
    setInterval(() => this.follow(), FOLLOW_MS);
  }

  driven() { return this.driveAll ? this.areas.filter((a) => a.movie) : [this.areas[this.current]].filter(Boolean); }
  lead() { return this.areas[Math.max(this.current, 0)]; }

  // A press acts once at once; held, it repeats every `ms` after a pause. The
  // keyboard's Enter and Space act once through the click.
  holdButton(button, ms, action) {
    let timer = null;
    let pointer = false;
    const stop = () => { clearTimeout(timer); clearInterval(timer); timer = null; };
    button.addEventListener('pointerdown', (e) => {
      if (button.disabled || e.button !== 0) return;
      stop();
      pointer = true;
      action();
      timer = setTimeout(() => { timer = setInterval(action, ms); }, HOLD_MS);
    });
    for (const type of ['pointerup', 'pointerleave', 'pointercancel']) button.addEventListener(type, stop);
    button.addEventListener('click', () => {
      if (!pointer && !button.disabled) action();
      pointer = false;
    });
  }

  // A press on the channel jumps there; dragging follows the pointer.
  positionSlider(slider) {
    slider.addEventListener('input', () => this.seek(Number(slider.value)));
  }

  refreshTexts() {
    const c = this.controls;
    c.zoomLabel.textContent = `${T('Zoom')}: ${this.fit ? T('Fit') : formatShare(this.zoom / 100, 0)}`;
    c.play.title = this.playing ? T('Pause: pauses the movie at current frame') : '';
    c.play.setAttribute('aria-pressed', String(this.playing));
    c.play.setAttribute('aria-label', this.playing ? T('Pause') : T('Play'));
    c.stop.title = T('Stop: stops playback and rewinds to the first frame. This will not stop playback, if the movie is set to autostart.');
    c.zoomOut.title = T('Zoom out');
    c.zoomIn.title = T('Zoom in');
    c.fit.title = this.fit ? T('Zoom to original size') : T('Fit to player area');
    c.fit.setAttribute('aria-pressed', String(this.fit));
  }

  setEnabled(on) {
    this.enabled = on;
    const c = this.controls;
    for (const k of ['play', 'stop', 'back', 'forward', 'position', 'fit']) c[k].disabled = !on;
    for (const k of ['zoomOut', 'zoomSlider', 'zoomIn']) c[k].disabled = !on || this.fit;
  }

  showSingleFrame(single) {
    const c = this.controls;
    for (const k of ['position', 'play', 'stop', 'back', 'forward']) c[k].hidden = single;
    c.notice.hidden = !single;
  }

  // Single-frame mode or the slider's range for a movie of `frameCount` frames.
  range(frameCount) {
    this.showSingleFrame(frameCount < 2);
    this.controls.position.max = String(Math.max(frameCount, 1));
    this.controls.position.min = '1';
  }

  // After a load: the range, the slider at frame 1, and playing.
  loaded(frameCount, play) {
    this.range(frameCount);
    this.controls.position.value = '1';
    this.playing = frameCount >= 2 && play;
    this.refreshTexts();
  }

  setPlaying(on) {
    this.playing = on;
    for (const a of this.driven()) if (a.player) a.player.setPlaying(on);
    const lead = this.lead();
    if (!on && lead && lead.player && lead.player.loaded) this.controls.position.value = String(lead.player.frame());
    this.refreshTexts();
  }

  async stopPlayback() {
    this.playing = false;
    this.controls.position.value = '1';
    await Promise.all(this.driven().map(async (a) => {
      if (!a.player) return;
      a.player.setPlaying(false);
      await a.player.seek(1);
    }));
    this.refreshTexts();
  }

  // Every driven area to frame `frame`; resolves once all show it.
  async seek(frame) {
    await Promise.all(this.driven().map((a) => (a.player ? a.player.seek(frame) : undefined)));
    for (const a of this.areas) a.showFrame();
    if (this.onFrame) this.onFrame();
  }

  // One frame (or `n`) on or back from the one shown; a step stops playback there.
  stepBy(n) {
    const p = this.controls.position;
    const lead = this.lead();
    const from = lead && lead.player && lead.player.loaded ? lead.player.frame() : Number(p.value);
    const v = Math.min(Math.max(from + n, Number(p.min)), Number(p.max));
    if (this.playing) this.setPlaying(false);
    p.value = String(v);
    if (v !== from) this.seek(v);
  }

  // Follows the lead area; a driven area that drifted from its frame is brought back to it.
  follow() {
    for (const a of this.areas) a.showFrame();
    const lead = this.lead();
    if (!lead || !lead.player || !lead.player.loaded || lead.player.seeking) return;
    const frame = lead.player.frame();
    if (this.playing) this.controls.position.value = String(frame);
    for (const a of this.driven()) {
      const p = a.player;
      if (a !== lead && p && p.loaded && !p.seeking && p.frame() !== frame) p.seek(frame);
    }
    if (this.onFrame) this.onFrame();
  }

  // The frame the driven areas show, when they all show the same one; 0 otherwise.
  sameFrame() {
    const frames = this.driven().map((a) => (a.player && a.player.loaded && !a.player.seeking ? a.player.frame() : 0));
    return frames.length && frames.every((f) => f === frames[0]) ? frames[0] : 0;
  }

  setZoom(z) {
    this.zoom = z;
    for (const a of this.driven()) a.setZoom(z);
    this.refreshTexts();
  }

  zoomBy(d) {
    if (this.fit) return;
    const s = this.controls.zoomSlider;
    const v = Math.min(Math.max(Number(s.value) + d, 0), 200);
    s.value = String(v);
    this.setZoom(zoomForPosition(v));
  }

  toggleFit() {
    this.fit = !this.fit;
    for (const a of this.areas) a.setFit(this.fit);
    if (!this.fit) {
      this.zoom = Math.min(Math.max(this.zoom, 10), 200);
      this.controls.zoomSlider.value = String(positionForZoom(this.zoom));
    }
    this.setEnabled(this.enabled);
    this.refreshTexts();
  }

  // Two areas scroll together.
  scrolled(from) {
    for (const a of this.areas) if (a !== from) a.scrollTo(from.scroller.scrollLeft, from.scroller.scrollTop);
  }
}
