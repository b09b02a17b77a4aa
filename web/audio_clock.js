'use strict';
// The audio clock the player page gives Ruffle. Ruffle keeps a movie's stream
// sound and its timeline in step: it mixes the sound into short buffers and runs
// the timeline on as each buffer ends. With the browser's audio context alone a
// seek at full speed would wait for the sound in real time, so this stand-in has
// two modes: playing, it hands every buffer to a real audio context; seeking, the
// buffers are silent and end by the page's clock. Its time runs on without a jump
// when the mode changes. Ruffle takes the constructor when it loads, so this file
// comes first.
(() => {
  const Real = window.AudioContext || window.webkitAudioContext;
  if (!Real) {
    window.audioClock = {passed() {}, setVirtual() {}, reset() {}};
    return;
  }
  let virtual = false;
  let pageTime = 0;      // the page clock, in ms
  const contexts = new Set();

  class ClockedBufferSource {
    constructor(context) {
      this.context = context;
      this.buffer = null;
      this.onended = null;
    }
    connect() { return this; }
    disconnect() {}
    start(when = 0) {
      const c = this.context;
      const ended = () => { if (this.onended) this.onended(new Event('ended')); };
      if (virtual) {
        const from = Math.max(when, c.currentTime);
        c.pending.push({end: from + (this.buffer ? this.buffer.duration : 0), ended});
        c.pending.sort((a, b) => a.end - b.end);
        return;
      }
      const node = c.real.createBufferSource();
      node.buffer = this.buffer;
      node.connect(c.real.destination);
      node.onended = ended;
      node.start(Math.max(0, when - c.offset));
    }
    stop() {}
  }

  class ClockedAudioContext {
    constructor(options) {
      this.real = new Real(options);
      this.offset = 0;       // our time − the real context's time, in real mode
      this.base = 0;         // our time when the page clock took over
      this.baseMs = 0;       // the page clock then
      this.pending = [];     // silent buffers still playing, by end time
      if (virtual) this.base = this.real.currentTime;
      contexts.add(this);
    }
    get currentTime() {
      return virtual ? this.base + (pageTime - this.baseMs) / 1000 : this.real.currentTime + this.offset;
    }
    get sampleRate() { return this.real.sampleRate; }
    get destination() { return this.real.destination; }
    get state() { return virtual ? 'running' : this.real.state; }
    get onstatechange() { return this.real.onstatechange; }
    set onstatechange(f) { this.real.onstatechange = f; }
    createBuffer(channels, length, rate) { return this.real.createBuffer(channels, length, rate); }
    createBufferSource() { return new ClockedBufferSource(this); }
    // A context closed while Ruffle waits on it is no error of the movie's.
    resume() { return this.real.resume().catch(() => {}); }
    suspend() { return this.real.suspend().catch(() => {}); }
    close() {
      contexts.delete(this);
      return this.real.close();
    }
  }

  window.AudioContext = ClockedAudioContext;
  window.webkitAudioContext = ClockedAudioContext;

  window.audioClock = {
    // The page clock moved on: silent buffers that have ended say so, in order.
    passed(ms) {
      pageTime = ms;
      for (const c of contexts) {
        while (c.pending.length && c.pending[0].end <= c.currentTime) c.pending.shift().ended();
      }
    },
    // Seeking (true) or playing (false).
    setVirtual(on) {
      if (on === virtual) return;
      for (const c of contexts) {
        const now = c.currentTime;
        if (on) {
          c.base = now;
          c.baseMs = pageTime;
        } else {
          c.offset = now - c.real.currentTime;
        }
      }
      virtual = on;
    },
    reset(ms) {
      pageTime = ms;
      for (const c of contexts) {
        c.baseMs = ms;
        c.base = c.currentTime;
      }
    },
  };
})();
