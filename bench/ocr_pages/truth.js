// The visible words of the page with their boxes in CSS pixels and the category of how they
// are drawn; evaluated in the page by the text-recognition quality benchmark. Visible: drawn
// (not hidden, not faded out), inside what clips it, on the screen, not under something opaque
// nor drawn over other text, and, for a field, its value, or its placeholder while it is empty.
// Whether its letters stand out from their background the driver sees on the screenshot itself.
(() => {
  const W = innerWidth, H = innerHeight;
  const parse = (c) => {
    const m = c.match(/rgba?\(([^)]+)\)/);
    if (!m) return null;
    const p = m[1].split(/[ ,\/]+/).filter(Boolean).map(Number);
    return { r: p[0], g: p[1], b: p[2], a: p.length > 3 ? p[3] : 1 };
  };
  const lum = (c) => {
    const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * f(c.r) + 0.7152 * f(c.g) + 0.0722 * f(c.b);
  };
  const contrast = (a, b) => { const x = lum(a), y = lum(b); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); };
  // The colour behind an element: the first ancestor with an opaque enough background.
  const background = (el) => {
    for (let e = el; e && e.nodeType === 1; e = e.parentElement) {
      const s = getComputedStyle(e);
      const c = parse(s.backgroundColor);
      if (c && c.a > 0.5) return { colour: c, textured: s.backgroundImage !== 'none' };
      if (s.backgroundImage !== 'none' && s.backgroundImage.includes('gradient')) return { colour: { r: 128, g: 128, b: 128, a: 1 }, textured: true };
    }
    return { colour: { r: 255, g: 255, b: 255, a: 1 }, textured: false };
  };
  const outlined = (el) => {
    for (let e = el; e && e.nodeType === 1; e = e.parentElement) {
      const tag = e.tagName.toLowerCase();
      if (tag === 'button' || tag === 'a' || tag === 'select' || e.getAttribute('role') === 'button' || /\bbutton\b/.test(e.className || '')) {
        const s = getComputedStyle(e);
        const bw = parseFloat(s.borderTopWidth) || 0;
        const bg = parse(s.backgroundColor);
        if (bw >= 1 && s.borderTopStyle !== 'none' && (!bg || bg.a < 0.5)) return true;
      }
    }
    return false;
  };
  const categoryOf = (el, field, colour) => {
    if (field === 'value') return 'field value';
    const s = getComputedStyle(el);
    const size = parseFloat(s.fontSize), weight = parseInt(s.fontWeight, 10) || 400;
    if (size < 12 || /mono|courier|consolas|menlo/i.test(s.fontFamily)) return 'small/monospaced';
    if (size >= 20 && weight >= 600) return 'large bold';
    if (outlined(el)) return 'outlined control';
    const fg = colour || { r: 0, g: 0, b: 0, a: 1 };
    const bg = background(el);
    if (lum(fg) > lum(bg.colour)) return 'light on dark/colour';
    if (contrast(fg, bg.colour) < 7 || bg.textured || fg.a < 0.8) return 'grey on light';
    return 'dark on light';
  };
  // Drawn at all: nothing on the way up hides it, and the opacities it is drawn through,
  // multiplied, leave it legible.
  const visible = (el) => {
    let opacity = 1;
    for (let e = el; e && e.nodeType === 1; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.display === 'none' || (e === el && s.visibility !== 'visible')) return false;
      opacity *= parseFloat(s.opacity);
    }
    return opacity >= 0.3;
  };
  // What of a box its ancestors let show: each one that clips what overflows it (a scrolled
  // list, a field's listbox, a text cut to its line, the one-pixel box of a screen-reader
  // label) cuts the box to its padding box. A box taken out of the flow is clipped only by the
  // ancestors that place it: an absolutely placed one by its positioned ancestors, a fixed one
  // by none.
  const clipped = (el, r) => {
    let left = r.left, top = r.top, right = r.right, bottom = r.bottom;
    let position = getComputedStyle(el).position;
    for (let e = el; e && e.nodeType === 1 && e !== document.documentElement; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (e !== el) {
        const placing = position === 'absolute' ? s.position !== 'static' || s.transform !== 'none'
          : position === 'fixed' ? s.transform !== 'none' : true;
        if (!placing) continue;
        position = s.position;
        if (s.overflowX !== 'visible' || s.overflowY !== 'visible') {
          const b = e.getBoundingClientRect();
          const inner = { left: b.left + e.clientLeft, top: b.top + e.clientTop };
          if (s.overflowX !== 'visible') left = Math.max(left, inner.left), right = Math.min(right, inner.left + e.clientWidth);
          if (s.overflowY !== 'visible') top = Math.max(top, inner.top), bottom = Math.min(bottom, inner.top + e.clientHeight);
        }
      }
      // The old clip of an absolutely placed box: rect(0 0 0 0) hides it whole.
      if (s.clip && s.clip !== 'auto' && (s.position === 'absolute' || s.position === 'fixed')) {
        const p = s.clip.match(/-?[\d.]+px/g);
        if (p && p.length === 4) {
          const b = e.getBoundingClientRect();
          const [t, rr, bb, l] = p.map(parseFloat);
          left = Math.max(left, b.left + l), right = Math.min(right, b.left + rr);
          top = Math.max(top, b.top + t), bottom = Math.min(bottom, b.top + bb);
        }
      }
      if (/^inset\(50%/.test(s.clipPath)) return null;
      if (s.position === 'fixed') break;
    }
    if (right - left < 1 || bottom - top < 1) return null;
    return new DOMRect(left, top, right - left, bottom - top);
  };
  // Whether something opaque is painted over `el` at a point: an element stacked above it there
  // (not its own ancestor or descendant) with an opaque background or a picture. Transparent
  // boxes laid over text (a list that overflows its footer, a collapsing title) hide nothing.
  const hidden = (x, y, el) => {
    for (const e of document.elementsFromPoint(x, y)) {
      if (e === el || el.contains(e) || e.contains(el)) return false;
      const c = parse(getComputedStyle(e).backgroundColor);
      if ((c && c.a > 0.5) || /^(IMG|CANVAS|VIDEO|svg)$/.test(e.tagName)) return true;
    }
    return true;
  };
  // Hit testing must see every box, also those that let touches through.
  const everyBox = document.createElement('style');
  everyBox.textContent = '* { pointer-events: auto !important; }';
  document.head.appendChild(everyBox);
  const words = [];
  const drawnBy = new Map();
  // A word partly on the screen, or cut by the edge of its field, is neither a word the reader
  // must find nor a wrong one where it reads what is drawn of it: it is kept as a box to ignore.
  const ignore = (text, r) => {
    const left = Math.max(0, r.left), top = Math.max(0, r.top), right = Math.min(W, r.right), bottom = Math.min(H, r.bottom);
    if (right - left >= 2 && bottom - top >= 2) words.push({ text, x: left, y: top, w: right - left, h: bottom - top, ignore: true });
  };
  // `field`: the word is a field's value, its placeholder or an option of an open list, drawn in
  // that box (`r`), in the colour `colour` where it is not the element's own (a placeholder's).
  const add = (text, r, el, field, colour) => {
    if (r.width < 2 || r.height < 4) return;
    // Cut by what clips it: gone whole, or only part of it drawn.
    const shown = clipped(el, r);
    if (!shown) return;
    if (shown.width < r.width - 1 || shown.height < r.height - 1) return ignore(text, shown);
    if (r.left < 0 || r.top < 0 || r.right > W || r.bottom > H) return ignore(text, r);
    // Seen whole: nothing opaque lies over the top or the bottom of its middle. Half covered
    // (a list scrolled under a header), only part of it is drawn.
    const cx = r.left + r.width / 2;
    const covered = [r.top + r.height * 0.2, r.top + r.height * 0.8].filter((cy) => hidden(cx, cy, el)).length;
    if (covered === 2) return;
    if (covered === 1) return ignore(text, r);
    const s = getComputedStyle(el);
    const fg = colour || parse(s.color);
    if (fg && fg.a < 0.3) return;
    const word = { text, x: r.left, y: r.top, w: r.width, h: r.height, category: categoryOf(el, field, fg),
                   fontSize: parseFloat(s.fontSize) };
    // Where its letters are drawn, for the driver to see that they stand out from what is
    // around them: a field's box less its frame and padding.
    if (field) {
      const b = el.getBoundingClientRect();
      const left = b.left + el.clientLeft + (parseFloat(s.paddingLeft) || 0), top = b.top + el.clientTop + (parseFloat(s.paddingTop) || 0);
      const right = b.left + el.clientLeft + el.clientWidth - (parseFloat(s.paddingRight) || 0);
      const bottom = b.top + el.clientTop + el.clientHeight - (parseFloat(s.paddingBottom) || 0);
      word.ink = { x: left, y: top, w: Math.max(0, right - left), h: Math.max(0, bottom - top) };
    }
    drawnBy.set(word, el);
    words.push(word);
  };
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const pieces = /[\p{L}\p{N}]+/gu;
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const el = node.parentElement;
    if (!el || !visible(el)) continue;
    const tag = el.tagName.toLowerCase();
    if (tag === 'script' || tag === 'style' || tag === 'noscript' || tag === 'textarea') continue;
    if (tag === 'option') continue;
    const text = node.textContent;
    for (const m of text.matchAll(pieces)) {
      const range = document.createRange();
      range.setStart(node, m.index);
      range.setEnd(node, m.index + m[0].length);
      const rects = range.getClientRects();
      if (rects.length === 1) {
        add(m[0], rects[0], el, false);
        continue;
      }
      // A word broken across lines (code that wraps anywhere) is drawn as one piece a line.
      let from = 0, box = null;
      for (let i = 0; i <= m[0].length; ++i) {
        let r = null;
        if (i < m[0].length) {
          range.setStart(node, m.index + i);
          range.setEnd(node, m.index + i + 1);
          r = range.getBoundingClientRect();
        }
        if (box && (!r || Math.abs(r.top - box.top) > 1)) {
          add(m[0].slice(from, i), box, el, false);
          from = i, box = null;
        }
        if (!r || r.width === 0) continue;
        box = box ? new DOMRect(Math.min(box.left, r.left), box.top, Math.max(box.right, r.right) - Math.min(box.left, r.left),
                                Math.max(box.height, r.height)) : r;
      }
    }
  }
  // The words of a one-line field's value that it draws whole: a value longer than the field is
  // cut at its edge (a list shows "applicatio…" for "application/json", a field scrolled to its
  // caret hides its start), and a cut word is not on the screen to be read.
  const measure = document.createElement('canvas').getContext('2d');
  const shownWhole = (el, value) => {
    const found = [...value.matchAll(pieces)];
    if (el.tagName === 'TEXTAREA') return found.map((m) => m[0]);
    const s = getComputedStyle(el);
    measure.font = `${s.fontStyle} ${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
    const room = el.clientWidth - (parseFloat(s.paddingLeft) || 0) - (parseFloat(s.paddingRight) || 0);
    if (measure.measureText(value).width <= room) return found.map((m) => m[0]);
    const from = el.tagName === 'INPUT' ? el.scrollLeft : 0;
    const whole = [];
    for (const m of found) {
      const left = measure.measureText(value.slice(0, m.index)).width;
      const right = measure.measureText(value.slice(0, m.index + m[0].length)).width;
      if (left >= from - 0.5 && right <= from + room + 0.5) whole.push(m[0]);
      else if (right > from && left < from + room) cut.push({ text: m[0], el });
    }
    return whole;
  };
  const cut = [];
  // Values typed into fields and the chosen option of a list: the field's box holds them.
  for (const el of document.querySelectorAll('input, textarea, select')) {
    if (!visible(el)) continue;
    const type = (el.getAttribute('type') || 'text').toLowerCase();
    if (['checkbox', 'radio', 'hidden', 'range', 'color', 'file'].includes(type)) continue;
    // A list drawn open (several rows, or several choices) shows its options as lines of their
    // own, which have boxes but no text boxes: each option's box holds its words, as a field's.
    if (el.tagName === 'SELECT' && (el.multiple || el.size > 1)) {
      for (const option of el.options) {
        if (!visible(option)) continue;
        for (const word of shownWhole(option, option.textContent)) add(word, option.getBoundingClientRect(), option, 'option');
        for (const word of cut.splice(0)) ignore(word.text, option.getBoundingClientRect());
      }
      continue;
    }
    // A password field draws a dot a character.
    const value = type === 'password' ? '' : el.tagName === 'SELECT' ? (el.selectedOptions[0] || {}).textContent || '' : el.value;
    // A field wider than the screen shows its value in the part that is on it.
    const b = el.getBoundingClientRect();
    const r = new DOMRect(Math.max(0, b.left), b.top, Math.min(W, b.right) - Math.max(0, b.left), b.height);
    for (const word of shownWhole(el, value)) add(word, r, el, 'value');
    for (const word of cut.splice(0)) ignore(word.text, r);
    // A placeholder shows only while the field is empty, in its own colour.
    if (!value && el.placeholder && el.tagName !== 'SELECT') {
      const colour = parse(getComputedStyle(el, '::placeholder').color);
      for (const word of shownWhole(el, el.placeholder)) add(word, r, el, 'placeholder', colour);
      for (const word of cut.splice(0)) ignore(word.text, r);
    }
  }
  everyBox.remove();
  // Words of two elements drawn over each other (a heading that overflows into the next column,
  // a line wrapped under its neighbour's) are legible to no one: neither is a word to find, and
  // reading either is no mistake.
  const inkOf = (w) => w.ink || w;
  const counted = words.filter((w) => !w.ignore);
  const overlapped = new Set();
  for (let i = 0; i < counted.length; ++i)
    for (let j = i + 1; j < counted.length; ++j) {
      const a = inkOf(counted[i]), b = inkOf(counted[j]);
      if (drawnBy.get(counted[i]) === drawnBy.get(counted[j])) continue;
      const across = Math.min(a.x + a.w, b.x + b.w) - Math.max(a.x, b.x);
      const down = Math.min(a.y + a.h, b.y + b.h) - Math.max(a.y, b.y);
      if (across > 2 && down > 0.8 * Math.min(a.h, b.h)) overlapped.add(counted[i]).add(counted[j]);
    }
  for (const w of overlapped) Object.assign(w, { ignore: true, category: undefined, fontSize: undefined, ink: undefined });
  return words;
})()
