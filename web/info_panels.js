'use strict';
// The settings help and the tutorial of the single-movie workspace, drawn from
// their captions files. The help takes "vars.screen" as "%d;%s" (screen and the
// captions file, the first time) or "%d"; the tutorial takes "vars.xml_url",
// "vars.coords" (x of the three labels, 0, x of the first run button: each step is
// indented toward what it talks about) and
// "vars.bg_colors" (ten colours down the workspace's left edge).

class HelpPanel {
  constructor(root) {
    this.root = root;
    this.chapters = null;
    this.screen = 0;
  }

  async set(screenVar) {
    const [screen, url] = screenVar.split(';');
    this.screen = Number(screen);
    if (url || !this.chapters) await this.read(url || '/captions/help.xml');
    this.render();
  }

  async read(url) {
    const r = await fetch(url);
    const doc = new DOMParser().parseFromString(r.ok ? await r.text() : '<help/>', 'application/xml');
    this.chapters = [...doc.documentElement.querySelectorAll('chapter')].map((c) =>
      [...c.querySelectorAll('topic')].map((t) => ({title: t.getAttribute('title'), text: t.textContent})));
  }

  render() {
    const topics = (this.chapters || [])[this.screen - 1] || [];
    this.root.replaceChildren(...topics.map((t) => el('section', {class: 'topic'}, [
      el('h4', {text: t.title}), ...t.text.split(';').map((p) => el('p', {text: p})),
    ])));
  }
}

// The workspace's explanation of the two run buttons, shown under the tutorial.
const EXPLANATION = EN('"Preview compression" is different from "Compress" option in the \r\n following way: it doesn\'t save the compressed file to your hard\r\n disk. So it\'s a good way to try various compression settings at first.');

class TutorialPanel {
  constructor(root) {
    this.root = root;
    this.vars = {};
  }

  async set(name, value) {
    this.vars[name] = value;
    if (name === 'xml_url') this.captions = await ResultPanel.readCaptions(value.replace(/^\/captions\/|\.xml$/g, ''));
    this.render();
  }

  render() {
    if (!this.captions) return;
    const logo = this.captions.logo_text || [];
    const items = this.captions.item || [];
    const colours = (this.vars.bg_colors || '').split(';').filter(Boolean).map(Number);
    if (colours.length) {
      const css = (c) => `#${c.toString(16).padStart(6, '0')}`;
      this.root.style.background = `linear-gradient(${css(colours[0])}, ${css(colours[colours.length - 1])})`;
    }
    const indents = this.indents(items.length);
    this.root.replaceChildren(
      el('h3', {text: logo[0] || ''}), el('p', {class: 'logo', text: logo[1] || ''}),
      el('ol', {}, items.map((t, i) => {
        const li = el('li', {text: t});
        li.style.marginLeft = `${indents[i]}px`;
        return li;
      })),
      el('p', {class: 'explanation', text: T(EXPLANATION)}));
  }

  // Each step sits below what it talks about: the three fields' labels, the
  // settings at the left edge, the run buttons. Coordinates are the workspace's;
  // the panel's own left edge is taken off, and a step keeps room for its text.
  indents(count) {
    const coords = (this.vars.coords || '').split(';').filter((c) => c !== '').map(Number);
    const box = this.root.parentElement && this.root.parentElement.getBoundingClientRect();
    const ws = this.root.closest('.workspace');
    if (!box || !box.width || !ws || coords.length < count) return new Array(count).fill(0);
    const origin = box.left - ws.getBoundingClientRect().left;
    // At most a third of the panel in: a step stays near its field and keeps room for its words.
    const most = Math.max(0, Math.min(box.width - 280, box.width / 3));
    return coords.slice(0, count).map((x) => Math.round(Math.min(most, Math.max(0, x - origin))));
  }
}
