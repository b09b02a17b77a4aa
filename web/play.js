'use strict';
// A tab of ours that plays a result ("Run SWF"): the movie by its id, nothing run
// from a command line.
(async () => {
  // A file dropped here opens nowhere.
  for (const type of ['dragover', 'drop']) document.addEventListener(type, (e) => e.preventDefault());
  const id = location.hash.slice(1);
  const frame = document.getElementById('player');
  await new Promise((resolve) => {
    const check = () => (frame.contentWindow && frame.contentWindow.kelvaraPlayer ? resolve() : setTimeout(check, 20));
    check();
  });
  const player = frame.contentWindow.kelvaraPlayer;
  const r = await fetch(`/movie/${encodeURIComponent(id)}`);
  if (!r.ok) {
    document.title = `Kelvara: ${r.status}`;
    return;
  }
  const meta = await player.load(await r.arrayBuffer(), true);
  const [red, green, blue] = [(meta.backgroundColor >> 16) & 255, (meta.backgroundColor >> 8) & 255, meta.backgroundColor & 255];
  if (typeof meta.backgroundColor === 'number') document.body.style.background = `rgb(${red}, ${green}, ${blue})`;
  let last = null;
  const loop = (t) => {
    player.tick(last === null ? 0 : Math.min(t - last, 250));
    last = t;
    requestAnimationFrame(loop);
  };
  requestAnimationFrame(loop);
  document.body.dataset.ready = '1';
})();
