'use strict';
// One player area's page: one Ruffle player (through the adapter), the movie's
// bytes kept for reloading, and the frame number, which Ruffle does not give: it
// is the count of frames run since the load, wrapping at the frame count (exact
// for timelines that no script moves). The parent page drives the clock.
(() => {
  const stage = document.getElementById('stage');
  const EPSILON = 1e-6;
  const FIRST_FRAME_TICKS = 3;
  // A seek hands Ruffle a frame's time and a hair more: Ruffle takes the time
  // between two ticks by subtraction, and a difference rounded a hair short of a
  // frame's time would run no frame on that tick.
  const SLACK_MS = 1e-3;
  let adapter = null;
  let bytes = null;
  let meta = null;
  let frameMs = 1000 / 12;
  let played = 0;        // movie time run since the load, in ms
  let playing = false;   // what the user asked for
  let seeking = false;
  // Frames since the load were all run one per tick: the count is Ruffle's. After
  // real-time play Ruffle can be a frame off the count now and then, so a seek
  // from there starts again from the load.
  let counted = true;
  let generation = 0;    // a newer load or seek ends an older seek
  let volume = 1;

  document.addEventListener('contextmenu', (e) => e.preventDefault());
  // A file dragged over the player is the page's business (it takes dropped
  // movies); without a page to take it, nothing happens.
  for (const type of ['dragenter', 'dragover', 'dragleave', 'drop']) {
    document.addEventListener(type, (e) => {
      const page = window.parent !== window ? window.parent : null;
      if (page && page.kelvaraDragEvent) page.kelvaraDragEvent(e, window.frameElement);
      else e.preventDefault();
    });
  }

  // A fast task: setTimeout is clamped to 4 ms once nested.
  const channel = new MessageChannel();
  const waking = [];
  channel.port1.onmessage = () => waking.shift()?.();
  const nextTask = () => new Promise((resolve) => { waking.push(resolve); channel.port2.postMessage(0); });

  function step(ms, slack = 0) {
    played += ms;
    frameClock.advance(ms + slack);
  }

  // A new player with the kept bytes, at frame 1, muted.
  async function reload() {
    if (adapter) adapter.remove();
    audioClock.setVirtual(true);
    frameClock.reset();
    adapter = await RufflePlayerAdapter.create(stage);
    adapter.element.onFSCommand = () => true;  // commands of a previewed movie do nothing
    adapter.volume = 0;
    const m = await adapter.load(bytes);
    frameMs = 1000 / (m.frameRate > 0 ? m.frameRate : 12);
    played = 0;
    counted = true;
    // Ruffle takes the player's size on a tick that runs no frame, and runs frame 1
    // once a frame's time has passed.
    adapter.play();
    for (let i = 0; i < FIRST_FRAME_TICKS; ++i) {
      frameClock.advance(i === 1 ? frameMs + SLACK_MS : 0);
      await nextTask();
    }
    meta = m;
  }

  function settle() {
    audioClock.setVirtual(false);
    adapter.volume = volume;
    if (playing) adapter.play(); else adapter.pause();
  }

  // Loads and seeks run one after the other; one that a newer one replaced stops
  // at its next frame.
  let queue = Promise.resolve();
  function serially(gen, work) {
    const run = queue.then(() => (gen === generation ? work() : undefined));
    queue = run.catch(() => {});
    return run;
  }

  window.kelvaraPlayer = {
    // Loads a movie; resolves with its metadata once frame 1 shows. It plays when `play` is set.
    load(movieBytes, play) {
      const gen = ++generation;
      seeking = true;
      return serially(gen, async () => {
        bytes = movieBytes;
        meta = null;
        playing = play;
        await reload();
        if (gen === generation) {
          seeking = false;
          settle();
        }
        return meta;
      });
    },
    clear() {
      ++generation;
      bytes = null;
      meta = null;
      playing = false;
      seeking = false;
      if (adapter) adapter.remove();
      adapter = null;
    },
    get loaded() { return meta !== null; },
    // The picture shown, as RGBA pixels; null before the first frame or while seeking.
    pixels() { return adapter && meta && !seeking ? adapter.pixels() : null; },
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
    get seeking() { return seeking; },
    // Frame k (1-based): forward by running on, backward by reloading and running
    // from frame 1; one frame per task, muted.
    seek(k) {
      if (!bytes) return Promise.resolve();
      const gen = ++generation;
      seeking = true;
      return serially(gen, async () => {
        const target = (Math.max(1, Math.min(k, meta ? meta.numFrames : 1)) - 1) * frameMs;
        const wrapped = meta && played >= meta.numFrames * frameMs - EPSILON;
        if (!meta || !counted || target < played - EPSILON || wrapped) {
          await reload();
          if (gen !== generation) return;
        }
        adapter.volume = 0;
        audioClock.setVirtual(true);
        adapter.play();
        while (played + EPSILON < target) {
          step(frameMs, SLACK_MS);
          await nextTask();
          if (gen !== generation) return;
        }
        seeking = false;
        settle();
      });
    },
    // Real time from the parent's clock; nothing runs while paused.
    tick(ms) {
      if (seeking || !adapter) return;
      if (playing && meta) {
        step(ms);
        if (ms > 0) counted = false;
      } else {
        frameClock.advance(0);
      }
    },
    set volume(v) { volume = v; if (adapter && !seeking) adapter.volume = v; },
  };
  document.body.dataset.ready = '1';
})();
