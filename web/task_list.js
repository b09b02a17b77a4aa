'use strict';
// The task list of the batch workspace as a table: a header with a button per
// column (a click sorts, the grip at its right edge widens or narrows it), only
// the rows in view drawn, and the totals under it. Names are cut in the middle
// and folders at their start, so the ends that tell files apart stay; the whole
// text is the cell's tooltip. The rows are the server's; the order is the page's.

const ROW_HEIGHT = 20;
const ROW_MARGIN = 10;  // rows drawn beyond the visible ones, each way
const MIN_COLUMN = 40;

// A saving in percent as the Saving column writes it; red when the result grew.
const savingText = (r) => (r.saving === null || r.saving === undefined ? '' : formatShare(r.saving / 100, 1));
// Not started, running, stopped or ignored, failed, then done by saving.
function statusRank(r) {
  const s = r.status;
  if (s.kind === '') return [0, 0];
  if (s.kind === 'bar') return [1, s.percent];
  if (s.saving !== undefined) return [4, s.saving];
  return [s.red ? 3 : 2, 0];
}

// The columns: key, header text, width in pixels (the name takes what is left;
// `share` columns grow with the list until the user sizes one), and the sort
// key. Numbers sort as numbers, texts without regard to case.
const TASK_COLUMNS = [
  {key: 'name', title: EN('Name'), sort: (r) => r.text.toLowerCase()},
  {key: 'folder', title: EN('Folder'), width: 70, share: 0.16, sort: (r) => r.folder.toLowerCase()},
  {key: 'before', title: EN('Before'), width: 64, numeric: true, sort: (r) => r.size},
  {key: 'after', title: EN('After'), width: 64, numeric: true, sort: (r) => r.after ?? -1},
  {key: 'saving', title: EN('Saving'), width: 62, numeric: true, sort: (r) => r.saving ?? -Infinity},
  {key: 'status', title: EN('Status'), width: 84, share: 0.2, sort: statusRank},
];
const MIN_NAME = 120;
const HEADER_ROOM = 20;

function compareKeys(a, b) {
  if (Array.isArray(a)) {
    for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
  }
  return a < b ? -1 : a > b ? 1 : 0;
}

// A text in two parts: the start, cut with an ellipsis when the cell is narrow,
// and the end, always shown. The cell's text stays whole.
function elided(text, tail) {
  const cut = Math.max(0, text.length - tail);
  return [el('span', {class: 'head', text: text.slice(0, cut)}), el('span', {class: 'tail', text: text.slice(cut)})];
}
// A file name keeps its extension and a few letters before it; a folder its last part.
const nameTail = (name) => Math.min(name.length, Math.max(name.length - name.lastIndexOf('.'), 0) + 9);
const folderTail = (folder) => Math.min(folder.length, Math.max(folder.length - folder.lastIndexOf('/'), 12));

class TaskList {
  constructor(root, head, rowsRoot, totals) {
    this.root = root;
    this.head = head;
    this.rowsRoot = rowsRoot;
    this.totalsRoot = totals;
    this.rows = [];          // the server's rows, in list order
    this.order = [];         // the rows as shown
    this.sort = null;        // {key, descending}
    this.selected = new Set();
    this.widths = Object.fromEntries(TASK_COLUMNS.filter((c) => c.width).map((c) => [c.key, c.width]));
    this.sized = false;      // the user has sized a column
    this.buildHead();
    this.applyWidths();
    root.addEventListener('scroll', () => this.draw());
    new ResizeObserver(() => {
      if (!this.sized) this.fitWidths();
      this.draw();
    }).observe(root);
  }

  // Widths for the list's width: the growing columns take their share of it,
  // and no column is narrower than its header's text.
  fitWidths() {
    const width = this.root.clientWidth;
    if (!width) return;
    for (const c of TASK_COLUMNS) {
      if (!c.width) continue;
      // The header's words, its padding and border, and room for the sort arrow.
      const label = this.head.querySelector(`.sort[data-column="${c.key}"] .label`);
      const text = label ? Math.ceil(label.getBoundingClientRect().width) + HEADER_ROOM : 0;
      const base = c.share ? Math.min(Math.max(width * c.share, c.width), c.width * 3) : c.width;
      this.widths[c.key] = Math.round(Math.max(base, text));
    }
    this.applyWidths();
  }

  buildHead() {
    this.head.replaceChildren(...TASK_COLUMNS.map((c) => {
      const button = el('button', {type: 'button', class: 'sort', dataset: {column: c.key}},
        [el('span', {class: 'label', text: T(c.title)})]);
      button.addEventListener('click', () => this.sortBy(c.key));
      const cell = el('div', {class: `cell ${c.key}${c.numeric ? ' num' : ''}`, role: 'columnheader',
        dataset: {column: c.key}}, [button]);
      cell.setAttribute('aria-sort', 'none');
      if (c.width) cell.append(this.grip(c.key));
      return cell;
    }));
  }

  // The grip at a header cell's right edge: dragging changes the column's width.
  grip(key) {
    const grip = el('span', {class: 'grip', role: 'separator', 'aria-orientation': 'vertical'});
    grip.addEventListener('pointerdown', (e) => {
      e.preventDefault();
      e.stopPropagation();
      grip.setPointerCapture(e.pointerId);
      const start = e.clientX;
      const width = this.widths[key];
      this.sized = true;
      const move = (m) => {
        this.widths[key] = Math.max(MIN_COLUMN, Math.round(width + m.clientX - start));
        this.applyWidths();
      };
      const up = () => {
        grip.removeEventListener('pointermove', move);
        grip.removeEventListener('pointerup', up);
        grip.removeEventListener('pointercancel', up);
      };
      grip.addEventListener('pointermove', move);
      grip.addEventListener('pointerup', up);
      grip.addEventListener('pointercancel', up);
    });
    return grip;
  }

  applyWidths() {
    const columns = TASK_COLUMNS.map((c) => (c.width ? `${this.widths[c.key]}px` : `minmax(${MIN_NAME}px, 1fr)`));
    this.root.style.setProperty('--task-columns', columns.join(' '));
  }

  sortBy(key) {
    const descending = this.sort && this.sort.key === key ? !this.sort.descending : false;
    this.sort = {key, descending};
    for (const cell of this.head.children) {
      const on = cell.dataset.column === key;
      cell.setAttribute('aria-sort', on ? (descending ? 'descending' : 'ascending') : 'none');
    }
    this.reorder();
  }

  // The shown order from the list order and the sort; ties keep the list order.
  reorder() {
    const index = new Map(this.rows.map((r, i) => [r, i]));
    this.order = [...this.rows];
    if (this.sort) {
      const column = TASK_COLUMNS.find((c) => c.key === this.sort.key);
      const sign = this.sort.descending ? -1 : 1;
      const keys = new Map(this.order.map((r) => [r, column.sort(r)]));
      this.order.sort((a, b) => sign * compareKeys(keys.get(a), keys.get(b)) || index.get(a) - index.get(b));
    }
    this.draw();
  }

  setRows(rows) {
    this.rows = rows;
    this.reorder();
    this.drawTotals();
  }

  // A row's fields changed (a run reported on it); the order follows at the next reorder.
  updated(row) {
    const old = this.rowsRoot.querySelector(`.row[data-id="${row.id}"]`);
    if (old) old.replaceWith(this.rowElement(row, this.order.indexOf(row)));
    this.drawTotals();
  }

  cells(row) {
    const name = el('span', {class: 'cell file', role: 'gridcell',
      title: row.result ? `${row.text} \u2192 ${row.result}` : row.text}, elided(row.text, nameTail(row.text)));
    if (row.result) name.append(el('span', {class: 'result', text: ` \u2192 ${row.result}`}));
    if (row.download) {
      const result = row.written.slice(row.written.lastIndexOf('/') + 1);
      name.prepend(el('a', {class: 'download', href: `/download/${row.download}`, download: result, text: '\u2913',
        title: F(T('Download %1'), result)}));
    }
    // A dropped movie has no folder of its own: the cell says so, and where its result goes.
    const folder = row.dropped ?
      el('span', {class: 'cell folder dropped', role: 'gridcell', text: T('dropped'),
        title: row.written ? row.written : T('dropped on the page')}) :
      el('span', {class: 'cell folder', role: 'gridcell', title: row.folder}, elided(row.folder, folderTail(row.folder)));
    // Sizes in kB or MB; the exact bytes on hover.
    const number = (key, text, title, red = false) =>
      el('span', {class: `cell num ${key}${red ? ' red' : ''}`, role: 'gridcell', text, ...(title ? {title} : {})});
    const size = (n) => (n === null || n === undefined ? ['', ''] : [formatSize(n), formatBytes(n)]);
    return [name, folder, number('before', ...size(row.size)), number('after', ...size(row.after)),
      number('saving', savingText(row), '', (row.saving ?? 0) < 0), statusCell(row.status)];
  }

  rowElement(row, i) {
    const e = el('div', {class: 'row', role: 'row', dataset: {id: String(row.id), index: String(i)},
      style: `top: ${i * ROW_HEIGHT}px`}, this.cells(row));
    e.setAttribute('aria-selected', String(this.selected.has(row.id)));
    return e;
  }

  // Only the rows in view, and a few around them.
  draw() {
    const list = this.root;
    const headHeight = this.head.offsetHeight;
    this.rowsRoot.style.height = `${this.order.length * ROW_HEIGHT}px`;
    const top = Math.max(0, list.scrollTop);
    const first = Math.max(0, Math.floor(top / ROW_HEIGHT) - ROW_MARGIN);
    const last = Math.min(this.order.length,
      Math.ceil((top + list.clientHeight - headHeight) / ROW_HEIGHT) + ROW_MARGIN);
    const drawn = [];
    for (let i = first; i < last; ++i) drawn.push(this.rowElement(this.order[i], i));
    this.rowsRoot.replaceChildren(...drawn);
  }

  scrollIntoView(i) {
    const list = this.root;
    const headHeight = this.head.offsetHeight;
    const top = i * ROW_HEIGHT;
    if (top < list.scrollTop) list.scrollTop = top;
    else if (top + ROW_HEIGHT > list.scrollTop + list.clientHeight - headHeight)
      list.scrollTop = top + ROW_HEIGHT - (list.clientHeight - headHeight);
  }

  // The movies, their bytes before, and of those compressed the bytes after and saved.
  totals() {
    let before = 0;
    let done = 0;
    let doneBefore = 0;
    let after = 0;
    for (const r of this.rows) {
      before += r.size;
      if (r.after === null || r.after === undefined) continue;
      ++done;
      doneBefore += r.size;
      after += r.after;
    }
    return {count: this.rows.length, before, done, doneBefore, after};
  }

  drawTotals() {
    const t = this.totals();
    const parts = [];
    if (t.count) parts.push(F(T('%1 movies, %2'), formatNumber(t.count), formatSize(t.before)));
    if (t.done) {
      const saved = t.doneBefore - t.after;
      parts.push(F(T('%1 compressed: %2 before, %3 after, %4 saved (%5)'), formatNumber(t.done),
        formatSize(t.doneBefore), formatSize(t.after), formatSize(saved),
        formatShare(t.doneBefore ? saved / t.doneBefore : 0, 1)));
    }
    this.totalsRoot.textContent = parts.join(' \u00b7 ');
    this.totalsRoot.hidden = !parts.length;
  }
}

// The Status column: the run's bar, or its word with the reason beside it.
function statusCell(status) {
  const cell = el('span', {class: 'cell status', role: 'gridcell'});
  if (status.kind === 'bar') {
    cell.append(el('span', {class: 'bar'}, [el('span', {class: 'fill', style: `width: ${status.percent}%`}),
      el('span', {class: 'label', text: formatShare(status.percent / 100, 0)})]));
    return cell;
  }
  if (status.kind !== 'text') return cell;
  const saving = status.saving;
  let text = status.text;
  if (saving !== undefined && Math.abs(saving) >= 0.01)
    text = saving < 0 ? `${formatShare(-saving / 100, 2)} ${T('more')}` : `${formatShare(saving / 100, 2)} ${T('saved')}`;
  cell.append(el('span', {class: 'word', text}));
  if (status.red) cell.classList.add('red');
  if (status.reason) cell.append(el('span', {class: 'reason', text: ` ${status.reason}`}));
  cell.title = status.reason ? `${text}: ${status.reason}` : text;
  return cell;
}
