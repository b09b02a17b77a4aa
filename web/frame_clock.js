'use strict';
// The player page's clock. Ruffle runs its frames from one requestAnimationFrame
// callback and reads performance.now; both are replaced here, before Ruffle
// loads, by a clock that the parent page drives. Playing, the parent hands on
// real time; seeking, it hands one frame's time per tick, as fast as the
// browser runs them, so seeks take a fraction of the playing time.
(() => {
  let time = 0;
  let nextId = 1;
  let waiting = new Map();
  window.requestAnimationFrame = (callback) => {
    const id = nextId++;
    waiting.set(id, callback);
    return id;
  };
  window.cancelAnimationFrame = (id) => { waiting.delete(id); };
  performance.now = () => time;

  window.frameClock = {
    now: () => time,
    // Back to 0 for a new player: Ruffle measures its first tick from a time it
    // took once, and runs the frames it thinks it missed.
    reset() {
      time = 0;
      waiting = new Map();
      audioClock.reset(0);
    },
    // Moves the clock on by `ms` and runs the callbacks that asked for a frame.
    advance(ms) {
      time += ms;
      audioClock.passed(time);
      const callbacks = waiting;
      waiting = new Map();
      for (const callback of callbacks.values()) {
        try { callback(time); } catch (e) { console.error(e); }
      }
    },
  };
})();
