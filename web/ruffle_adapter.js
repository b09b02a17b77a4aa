'use strict';
// The one place that knows Ruffle: its configuration, the player element, loading
// bytes, playing and pausing, the movie's metadata and the picture's pixels. A
// Ruffle with CurrentFrame and GotoFrame would change this file alone.
(() => {
  // The page reads the picture back (the difference view): a WebGL canvas keeps
  // its drawing buffer only when asked to, and Ruffle does not ask. WebGPU's
  // canvas gives nothing back once shown, so Ruffle starts from its WebGL
  // renderer (and falls back to the canvas one, which reads back as it is).
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (type, options) {
    if (type === 'webgl' || type === 'webgl2') options = {...options, preserveDrawingBuffer: true};
    return getContext.call(this, type, options);
  };

  const CONFIG = {
    preferredRenderer: 'wgpu-webgl',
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
      // Ruffle covers a suspended movie with its play button (ours are paused on
      // purpose) and, on a machine without a GPU, with its advice on hardware acceleration.
      const style = document.createElement('style');
      style.textContent = '#play-button, #hardware-acceleration-modal { display: none !important; }';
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

    // The picture as shown: its RGBA pixels at the canvas's own size; null before the first frame.
    pixels() {
      const canvas = this.element.shadowRoot?.querySelector('canvas');
      if (!canvas || !canvas.width || !canvas.height) return null;
      const copy = new OffscreenCanvas(canvas.width, canvas.height);
      const context = copy.getContext('2d', {willReadFrequently: true});
      context.drawImage(canvas, 0, 0);
      return context.getImageData(0, 0, canvas.width, canvas.height);
    }

    remove() { this.element.remove(); }
  }

  window.RufflePlayerAdapter = RufflePlayerAdapter;
})();
