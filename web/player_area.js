'use strict';
// Player areas and the player bar of the single-movie workspace. An area is a
// scrolling box holding an iframe with our player page; zoom sizes that frame to
// the movie's frame size × zoom, so Ruffle draws at that size and the box scrolls
// as it must. The bar drives one area or all of them, from one clock.

const TWIPS_PER_PIXEL = 20;
const STEP_MS = 20;       // Back/Forward held: ±10 frames per tick
const ZOOM_STEP_MS = 25;  // Zoom in/out held: ±1 per tick
const FOLLOW_MS = 100;    // the position slider follows playback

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
    this.frame = root.querySelector('iframe');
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
      this.frame.style.width = '';
      this.frame.style.height = '';
      return;
    }
    this.scroller.classList.remove('fit');
    const [w, h] = this.movieSize();
    this.frame.style.width = `${Math.max(w, 1)}px`;
    this.frame.style.height = `${Math.max(h, 1)}px`;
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
    this.fit = false;
    this.zoom = 100;
    this.enabled = true;
    const q = (name) => root.querySelector(`[data-bar="${name}"]`);
    this.controls = {
      play: q('play'), stop: q('stop'), back: q('back'), forward: q('forward'), position: q('position'),
      zoomLabel: q('zoom-label'), zoomOut: q('zoom-out'), zoomSlider: q('zoom-slider'), zoomIn: q('zoom-in'),
      fit: q('fit'), notice: q('notice'),
    };
    const c = this.controls;
    c.play.addEventListener('click', () => this.setPlaying(!this.playing));
    c.stop.addEventListener('click', () => this.stopPlayback());
    this.holdButton(c.back, STEP_MS, () => this.stepBy(-10));
    this.holdButton(c.forward, STEP_MS, () => this.stepBy(10));
    this.holdButton(c.zoomOut, ZOOM_STEP_MS, () => this.zoomBy(-1));
    this.holdButton(c.zoomIn, ZOOM_STEP_MS, () => this.zoomBy(1));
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

  driven() { return this.driveAll ? this.areas : [this.areas[this.current]].filter(Boolean); }
  lead() { return this.driveAll ? this.areas[0] : this.areas[this.current]; }

  // A held button repeats its action every `ms`; a click released before the first tick does nothing.
  holdButton(button, ms, action) {
    let timer = null;
    const stop = () => { clearInterval(timer); timer = null; };
    button.addEventListener('pointerdown', (e) => {
      if (button.disabled || e.button !== 0) return;
      stop();
      timer = setInterval(action, ms);
    });
    for (const type of ['pointerup', 'pointerleave', 'pointercancel']) button.addEventListener(type, stop);
  }

  // A press on the channel jumps there; dragging follows the pointer.
  positionSlider(slider) {
    slider.addEventListener('input', () => this.seek(Number(slider.value)));
  }

  refreshTexts() {
    const c = this.controls;
    c.zoomLabel.textContent = `${T('Zoom')}: ${this.zoom}%`;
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

  // After a load: single-frame mode or the slider's range, and playing.
  loaded(frameCount, play) {
    const single = frameCount < 2;
    this.showSingleFrame(single);
    this.controls.position.max = String(Math.max(frameCount, 1));
    this.controls.position.min = '1';
    this.controls.position.value = '1';
    this.playing = !single && play;
    this.refreshTexts();
  }

  setPlaying(on) {
    this.playing = on;
    for (const a of this.driven()) if (a.player) a.player.setPlaying(on);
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

  seek(frame) {
    for (const a of this.driven()) if (a.player) a.player.seek(frame);
  }

  stepBy(n) {
    const p = this.controls.position;
    const v = Math.min(Math.max(Number(p.value) + n, Number(p.min)), Number(p.max));
    if (v === Number(p.value)) return;
    p.value = String(v);
    this.seek(v);
  }

  follow() {
    const a = this.lead();
    if (!this.playing || !a || !a.player || !a.player.loaded) return;
    this.controls.position.value = String(a.player.frame());
  }

  setZoom(z) {
    this.zoom = z;
    for (const a of this.driven()) a.setZoom(z);
    this.refreshTexts();
  }

  zoomBy(d) {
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
