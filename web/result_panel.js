'use strict';
// The result panel of the single-movie workspace: it takes the variables the
// server sets ("screen", "file_info", "optimizing_items", "optimize_progress",
// "fatal_error", "optimize_result", "preview_info", "log_url") in their text
// formats, reads its texts from the result captions file, and raises the
// commands "show_file", "optimized_info", "original_info" and "run_swf".

const CATEGORY_COUNT = 8;

class ResultPanel {
  constructor(root, onCommand) {
    this.root = root;
    this.onCommand = onCommand;
    this.captions = {};
    this.runCaptions = {};
    this.vars = {};
    this.showOriginal = false;
    this.difference = null;  // the first frame's figures, once the page has compared the players
    this.download = null;    // {href, name} of a dropped movie's result
  }

  setDownload(download) {
    if (JSON.stringify(download) === JSON.stringify(this.download)) return;
    this.download = download;
    this.render();
  }

  // Each element's items, split at the semicolons.
  static async readCaptions(name) {
    const r = await fetch(`/captions/${name}.xml`);
    if (!r.ok) return {};
    const doc = new DOMParser().parseFromString(await r.text(), 'application/xml');
    const out = {};
    for (const e of doc.documentElement.children) {
      const items = e.textContent.split(';');
      (out[e.tagName] = out[e.tagName] || []).push(...items);
    }
    return out;
  }

  async init() {
    [this.captions, this.runCaptions] = await Promise.all([ResultPanel.readCaptions('result'),
      ResultPanel.readCaptions('batch')]);
  }

  caption(element, i) { return (this.captions[element] || [])[i] ?? ''; }

  set(vars) {
    this.vars = vars;
    if (vars.view !== 'result') this.difference = null;
    this.render();
  }

  setDifference(d) {
    this.difference = d;
    this.render();
  }

  // "path;compressed;stored;input;eight totals" → numbers after the path.
  static numbers(text, skip) {
    return (text || '').split(';').slice(skip).map(Number);
  }

  sizeRows(numbers, items) {
    const rows = [];
    for (let i = 0; i < CATEGORY_COUNT; ++i) {
      const omitted = items && items[i] === 0;
      rows.push(el('tr', {class: omitted ? 'omitted' : ''}, [
        el('td', {text: this.caption('captions', i)}),
        el('td', {class: 'num', text: items ? (omitted ? this.vars.optimizing_items.split(';')[0] : '') :
          formatBytes(numbers[2 + i] || 0)}),
      ]));
    }
    return el('table', {class: 'sizes'}, [el('tbody', {}, rows)]);
  }

  render() {
    const v = this.vars;
    const view = v.view || 'info';
    this.root.dataset.view = view;
    const parts = [];
    if (view === 'info') {
      const n = ResultPanel.numbers(v.file_info, 1);
      if (v.notice) parts.push(el('p', {id: 'panel-notice', class: 'notice', text: v.notice}));
      // No movie yet: nothing to give sizes of.
      if (!n[1]) {
        parts.push(el('p', {id: 'panel-empty', text: T('Open a movie to see its sizes here.')}));
        this.root.replaceChildren(...parts);
        return;
      }
      const compressed = n[0] === 1;
      parts.push(el('h4', {text: this.caption('zlib', compressed ? 1 : 0)}));
      parts.push(el('p', {}, [`${this.caption('review', 1)}: `, el('b', {text: formatBytes(n[1] || 0)})]));
      parts.push(el('p', {}, [`${this.caption('review', 0)}: `, el('b', {text: formatBytes(n[2] || 0)})]));
      parts.push(this.sizeRows(n.slice(1)));
    } else if (view === 'progress') {
      const items = (v.optimizing_items || '').split(';').slice(1).map(Number);
      parts.push(el('h4', {text: (this.runCaptions.progress || ['OPTIMIZING'])[0]}));
      parts.push(el('progress', {id: 'single-progress', max: '100', value: v.optimize_progress || '0'}));
      parts.push(this.sizeRows([], items));
    } else if (view === 'error') {
      parts.push(el('h4', {text: (this.runCaptions.error || ['OPTIMIZATION ERROR'])[0]}));
      parts.push(el('p', {class: 'fatal', id: 'fatal-error', text: v.fatal_error || ''}));
      parts.push(this.logLink());
    } else if (view === 'result') {
      const element = v.preview ? 'preview' : 'complete';
      const info = (v.preview_info || '').split(';');
      const [orig, opt] = [Number(info[0]), Number(info[1])];
      const saving = orig > 0 ? ((orig - opt) / orig) * 100 : 0;
      parts.push(el('h4', {id: 'result-title', text: this.caption(element, 0)}));
      parts.push(el('table', {class: 'summary'}, [el('tbody', {}, [
        el('tr', {}, [el('td', {text: this.caption(element, 1)}), el('td', {class: 'num', id: 'result-original', text: formatBytes(orig)})]),
        el('tr', {}, [el('td', {text: this.caption(element, 2)}), el('td', {class: 'num', id: 'result-optimized', text: `${formatBytes(opt)} (${formatChange(-saving / 100)})`})]),
        el('tr', {}, [el('td', {text: this.caption(element, 3)}), el('td', {class: 'num', id: 'result-time',
          text: v.microseconds === undefined ? info[2] || '' : formatDuration(v.microseconds)})]),
        el('tr', {}, [el('td', {text: `${info[3] || 0} ${this.caption(element, 4)}, ${info[4] || 0} ${this.caption(element, 5)}`}), el('td')]),
      ])]));
      if (this.difference) {
        const d = this.difference;
        parts.push(el('p', {id: 'result-difference', class: d.psnr < VISIBLE_DB ? 'visible' : '',
          text: `${T('Difference at frame 1:')} ${differenceText(d)}`}));
      }
      const numbers = this.showOriginal ? ResultPanel.numbers(v.file_info, 1).slice(1) :
        ResultPanel.numbers(v.optimize_result, 0);
      const details = el('button', {type: 'button', class: 'link', id: 'panel-details',
        text: this.caption('details', this.showOriginal ? 3 : 2)});
      details.addEventListener('click', () => this.command(this.showOriginal ? 'optimized_info' : 'original_info'));
      parts.push(el('p', {}, [el('b', {text: this.caption('details', 1)}), ' ', details]));
      parts.push(this.sizeRows(numbers));
      const buttons = [['show_file', 0], ['run_swf', 1]].map(([command, i]) => {
        const b = el('button', {type: 'button', id: `panel-${command}`, text: this.caption('buttons', i)});
        b.addEventListener('click', () => this.command(command));
        return b;
      });
      parts.push(el('div', {class: 'panel-buttons'}, buttons));
      if (this.download) {
        parts.push(el('p', {}, [el('a', {id: 'panel-download', href: this.download.href, download: this.download.name,
          text: F(T('Download %1'), this.download.name)})]));
      }
      parts.push(this.logLink());
    }
    this.root.replaceChildren(...parts);
  }

  logLink() {
    const text = (this.runCaptions.titles || [])[4] || '(view log)';
    return el('a', {href: this.vars.log_url || '/log', target: '_blank', rel: 'noopener', id: 'view-log', text});
  }

  command(name) {
    if (name === 'original_info') this.showOriginal = true;
    if (name === 'optimized_info' || name === 'show_file') this.showOriginal = false;
    this.render();
    this.onCommand(name);
  }
}
