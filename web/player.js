'use strict';
// One player area's page: one Ruffle player (through the adapter), the movie's
// bytes kept for reloading, and the frame number, which Ruffle does not give: it
// is the count of frames run since the load, wrapping at the frame count (exact
// for timelines that no script moves). The parent page drives the clock.
(() => {
  const stage = document.getElementById('stage');
  const EPSILON = 1e-6;
  const FIRST_FRAME_TICKS = 3;
  let adapter = null;
  let bytes = null;
  let meta = null;
  let frameMs = 1000 / 12;
  let played = 0;        // movie time run since the load, in ms
  let playing = false;   // what the user asked for
  let seeking = false;
  let generation = 0;    // a newer load or seek ends an older seek
  let volume = 1;

  document.addEventListener('contextmenu', (e) => e.preventDefault());

  // A fast task: setTimeout is clamped to 4 ms once nested.
  const channel = new MessageChannel();
  let wake = null;
  channel.port1.onmessage = () => { const w = wake; wake = null; if (w) w(); };
  const nextTask = () => new Promise((resolve) => { wake = resolve; channel.port2.postMessage(0); });

  function step(ms) {
    played += ms;
    frameClock.advance(ms);
  }

  // A new player with the kept bytes, at frame 1, paused and muted.
  async function reload() {
    if (adapter) adapter.remove();
    adapter = await RufflePlayerAdapter.create(stage);
    adapter.element.onFSCommand = () => true;  // commands of a previewed movie do nothing
    adapter.volume = 0;
    meta = await adapter.load(bytes);
    frameMs = 1000 / (meta.frameRate > 0 ? meta.frameRate : 12);
    played = 0;
    // Ruffle takes the player's size on a tick that runs no frame, and runs frame 1
    // once a frame's time has passed.
    adapter.play();
    for (let i = 0; i < FIRST_FRAME_TICKS; ++i) {
      frameClock.advance(i === 1 ? frameMs : 0);
      await nextTask();
    }
  }

  function settle() {
    adapter.volume = volume;
    if (playing) adapter.play(); else adapter.pause();
  }

  window.kelvaraPlayer = {
    // Loads a movie; resolves with its metadata. It plays when `play` is set.
    async load(movieBytes, play) {
      const gen = ++generation;
      bytes = movieBytes;
      playing = play;
      seeking = true;
      await reload();
      if (gen !== generation) return meta;
      seeking = false;
      settle();
      return meta;
    },
    clear() {
      ++generation;
      bytes = null;
      meta = null;
      playing = false;
      if (adapter) adapter.remove();
      adapter = null;
    },
    get loaded() { return meta !== null; },
    get metadata() { return meta; },
    frame() {
      if (!meta) return 0;
      const n = Math.max(meta.numFrames, 1);
      return (Math.floor(played / frameMs + EPSILON) % n) + 1;
    },
    setPlaying(on) {
      playing = on;
      if (adapter && !seeking) settle();
    },
    get playing() { return playing; },
    // Frame k (1-based): forward by running on, backward by reloading and running
    // from frame 1; one frame per task, muted.
    async seek(k) {
      if (!bytes) return;
      const gen = ++generation;
      seeking = true;
      const target = (Math.max(1, Math.min(k, meta.numFrames)) - 1) * frameMs;
      const wrapped = played >= meta.numFrames * frameMs - EPSILON;
      if (target < played - EPSILON || wrapped) {
        await reload();
        if (gen !== generation) return;
      }
      adapter.volume = 0;
      adapter.play();
      while (played + EPSILON < target) {
        step(frameMs);
        await nextTask();
        if (gen !== generation) return;
      }
      seeking = false;
      settle();
    },
    // Real time from the parent's clock; nothing runs while paused.
    tick(ms) {
      if (seeking || !adapter) return;
      if (playing && meta) step(ms); else frameClock.advance(0);
    },
    set volume(v) { volume = v; if (adapter && !seeking) adapter.volume = v; },
  };
  document.body.dataset.ready = '1';
})();
