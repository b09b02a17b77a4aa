'use strict';
// The one place that knows Ruffle: its configuration, the player element, loading
// bytes, playing and pausing, the movie's metadata. A Ruffle with CurrentFrame and
// GotoFrame would change this file alone.
(() => {
  const CONFIG = {
    autoplay: 'on',
    splashScreen: false,
    unmuteOverlay: 'hidden',
    contextMenu: 'off',
    letterbox: 'off',
    scale: 'showAll',
    forceScale: true,
    allowScriptAccess: false,
    allowNetworking: 'none',
    openUrlMode: 'deny',
    backgroundExecutionMode: 'none',
    polyfills: false,
    publicPath: '/ruffle/',
    warnOnUnsupportedContent: false,
    showSwfDownload: false,
    logLevel: 'error',
  };
  window.RufflePlayer = {config: CONFIG};

  let ready = null;
  // Loads ruffle.js once, from our own files.
  function loadRuffle() {
    if (!ready) {
      ready = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = '/ruffle/ruffle.js';
        script.onload = () => resolve(window.RufflePlayer);
        script.onerror = () => reject(new Error('ruffle.js could not be loaded'));
        document.head.append(script);
      });
    }
    return ready;
  }

  class RufflePlayerAdapter {
    constructor(element) { this.element = element; }

    static async create(container) {
      const ruffle = (await loadRuffle()).newest();
      const element = ruffle.createPlayer();
      element.style.display = 'block';
      container.append(element);
      // Ruffle covers a suspended movie with its play button; ours are paused on purpose.
      const style = document.createElement('style');
      style.textContent = '#play-button { display: none !important; }';
      element.shadowRoot?.append(style);
      return new RufflePlayerAdapter(element);
    }

    // Resolves with {width, height, frameRate, numFrames, backgroundColor} once the whole movie is in.
    load(bytes) {
      return new Promise((resolve, reject) => {
        this.element.addEventListener('loadeddata', () => {
          const m = this.element.ruffle().metadata;
          resolve({width: m.width, height: m.height, frameRate: m.frameRate, numFrames: m.numFrames,
                   backgroundColor: m.backgroundColor});
        }, {once: true});
        Promise.resolve(this.element.ruffle().load({data: new Uint8Array(bytes), swfFileName: 'movie.swf'}))
          .catch(reject);
      });
    }

    play() { this.element.ruffle().resume(); }
    pause() { this.element.ruffle().suspend(); }
    get playing() { return this.element.ruffle().isPlaying; }
    set volume(v) { this.element.ruffle().volume = v; }
    get volume() { return this.element.ruffle().volume; }

    setSize(width, height) {
      this.element.style.width = `${width}px`;
      this.element.style.height = `${height}px`;
    }

    remove() { this.element.remove(); }
  }

  window.RufflePlayerAdapter = RufflePlayerAdapter;
})();
