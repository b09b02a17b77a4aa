'use strict';
// The file and folder chooser: a browser page cannot hand out paths, so the
// binary lists folders and the page picks from them.

const CHOOSER_FILTERS = [
  ['swf', EN('Flash movies (*.SWF)')],
  ['exe', EN('Flash players (*.EXE)')],
  ['all', EN('All Files (*.*)')],
];

// Resolves with the chosen path, or null. `folders` chooses a folder instead of a file;
// `title` (translated) replaces the dialog's usual title.
async function choosePath({start = '', folders = false, title = ''} = {}) {
  let kind = folders ? 'folders' : 'swf';
  let listing = null;
  let chosen = '';
  const pathField = el('input', {type: 'text', id: 'chooser-path', 'aria-label': T('Folder'), autocomplete: 'off'});
  const up = el('button', {type: 'button', id: 'chooser-up', text: '\u2191', title: T('Up one level')});
  const list = el('ul', {id: 'chooser-list', role: 'listbox', tabindex: '0'});
  const filter = el('select', {id: 'chooser-filter', 'aria-label': T('All Files (*.*)')},
    CHOOSER_FILTERS.map(([k, text]) => el('option', {value: k, text: T(text)})));
  const message = el('p', {id: 'chooser-message', class: 'chooser-message'});
  const body = el('div', {class: 'chooser'}, [el('div', {class: 'chooser-top'}, [up, pathField]), list,
    ...(folders ? [] : [filter]), message]);

  const join = (folder, name) => (folder.endsWith('/') ? folder + name : `${folder}/${name}`);

  // Only the newest listing is shown: an older one that answers late (the first,
  // while the user already typed a folder) is dropped.
  // A path the user is typing is not replaced by a listing asked for before.
  let asked = 0;
  let typing = false;
  let pending = Promise.resolve();  // the newest listing asked for
  pathField.addEventListener('input', () => { typing = true; });
  const go = (folder) => {
    typing = false;
    pending = show(folder);
    return pending;
  };
  async function show(folder) {
    const mine = ++asked;
    const r = await api('/api/browse', {folder, kind});
    if (mine !== asked) return;
    message.textContent = r.ok ? '' : r.message;
    if (!r.ok) return;
    listing = r;
    chosen = folders ? r.folder : '';
    if (!typing) pathField.value = r.folder;
    up.disabled = !r.parent;
    list.replaceChildren(
      ...r.dirs.map((d) => {
        const li = el('li', {role: 'option', class: 'dir', dataset: {name: d}}, [el('span', {class: 'name', text: d})]);
        li.addEventListener('click', () => go(join(r.folder, d)));
        return li;
      }),
      ...r.files.map((f, i) => {
        // A file's name, size and time of change, in the language's forms.
        const size = r.sizes && r.sizes[i] >= 0 ? formatSize(r.sizes[i]) : '';
        const time = r.times && r.times[i] >= 0 ? formatDate(r.times[i]) : '';
        const li = el('li', {role: 'option', class: `file${MOVIE_NAME.test(f) ? ' movie' : ''}`, dataset: {name: f}, title: f},
          [el('span', {class: 'name', text: f}), el('span', {class: 'size', text: size}), el('span', {class: 'time', text: time})]);
        li.addEventListener('click', () => {
          for (const o of list.children) o.setAttribute('aria-selected', String(o === li));
          chosen = join(r.folder, f);
        });
        li.addEventListener('dblclick', () => { chosen = join(r.folder, f); closeDialog(0); });
        return li;
      }));
  }

  up.addEventListener('click', () => { if (listing && listing.parent) go(listing.parent); });
  pathField.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    go(pathField.value);
  });
  filter.addEventListener('change', () => { kind = filter.value; show(listing ? listing.folder : start); });
  const heading = title || (folders ? T('Locate the target folder to save the result:') :
    T('Please, select a Flash movie to compress:'));
  const shown = ask(heading, [folders ? EN('Choose') : EN('Open'), EN('Cancel')], {body});
  pending = show(start);
  const {button} = await shown;
  // A folder chosen is the one listed last: a listing on its way is waited for.
  await pending;
  return button === 0 && chosen ? chosen : null;
}
