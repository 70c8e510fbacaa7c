// The page: reads a CSV the user drops, picks or pastes, shows what the
// analysis core read, takes the groups and options, and shows the core's
// report. It computes no statistic of its own: every number on the page is
// one of the core's JSON, shown rounded, with the full value in the cell's
// data-value attribute (for checks and for copying). The report's tables
// (the groups, each coefficient with its interval beside it, the items, the
// composites and the loadings) are the core's own, taken from its HTML
// report, so that the page and that report cannot differ.
//
// Runs in the same module scope as the package's code (reliability,
// inspect, VorlanError, ...), after it; DEMO_CSV and DEMO_GROUPS are the
// bundled 24 ability tests.

const $ = (id) => document.getElementById(id);
// groupsFrom: the file whose items the groups box was filled for by the
// demo ('' once the user edits it); items: the items of the data read.
const state = { data: null, name: '', report: null, readNotes: new Set(), items: [], groupsFrom: '' };

function element(tag, attrs = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (v === undefined || v === null || v === false) continue;
    if (k === 'text') e.textContent = v;
    else e.setAttribute(k, v === true ? '' : String(v));
  }
  for (const c of children) if (c !== null && c !== undefined) e.append(c);
  return e;
}

function status(message) { $('status').textContent = message; }

function showError(err) {
  const box = $('error');
  box.hidden = false;
  box.replaceChildren(
    element('strong', { text: err instanceof VorlanError ? 'The data cannot be read: ' : 'Something went wrong: ' }),
    document.createTextNode(err.message));
  status('');
}
function clearError() { $('error').hidden = true; $('error').replaceChildren(); clearFieldErrors(); }

// The option fields, by the argument the core's errors name.
const FIELDS = {
  groups: 'groups', reverse: 'groups', missing: 'missing', na: 'missing', niter: 'niter', n: 'n', bootstrap: 'bootstrap',
  seed: 'seed',
};

// An error of the analysis or of an option: beside the field that caused
// it (marked invalid, focused and scrolled into view) and, announced, next
// to the Analyse button, so that it is seen wherever the user is.
function showOptionError(err) {
  const id = err instanceof VorlanError ? FIELDS[err.argument] : undefined;
  const field = id ? $(id) : null;
  // The field's label, where the message does not begin with it.
  const label = field?.labels?.[0]?.textContent ?? id;
  const where = field && !err.message.startsWith(label) ? ` (${label})` : '';
  const alert = $('analyse-error');
  alert.replaceChildren(element('strong', {
    text: err instanceof VorlanError ? `Not analysed${where}: ` : 'Something went wrong: ' }),
  document.createTextNode(err.message));
  alert.hidden = false;
  status('');
  if (field) {
    const note = $(`${id}-error`);
    note.textContent = err.message;
    note.hidden = false;
    field.setAttribute('aria-invalid', 'true');
    // The field's label at the top: the alert below may then be in view too.
    (field.labels?.[0] ?? field).scrollIntoView({ block: 'start' });
    field.focus({ preventScroll: true });
  } else {
    alert.scrollIntoView({ block: 'center' });
    alert.focus({ preventScroll: true });
  }
}
function clearFieldErrors() {
  $('analyse-error').hidden = true;
  $('analyse-error').replaceChildren();
  for (const id of new Set(Object.values(FIELDS))) clearFieldError(id);
}
function clearFieldError(id) {
  $(id).removeAttribute('aria-invalid');
  $(`${id}-error`).hidden = true;
  $(`${id}-error`).textContent = '';
}

// A number as shown: three decimals for figures within [-10, 10], else as
// many digits as it needs; the core's value itself stays in data-value.
function shown(v) {
  if (typeof v !== 'number') return String(v);
  if (!Number.isFinite(v)) return String(v);
  if (Number.isInteger(v)) return String(v);
  return Math.abs(v) < 10 ? v.toFixed(3) : v.toPrecision(4);
}

function cell(v) {
  if (v === null || v === undefined) return element('td', { class: 'na', text: '–', 'aria-label': 'none' });
  if (typeof v === 'number') return element('td', { class: 'num', 'data-value': String(v), text: shown(v) });
  if (Array.isArray(v) && v.length === 2 && v.every((x) => typeof x === 'number')) {
    return element('td', { class: 'num', 'data-value': JSON.stringify(v), text: `${shown(v[0])} – ${shown(v[1])}` });
  }
  if (typeof v === 'boolean') return element('td', { text: v ? 'yes' : 'no' });
  if (Array.isArray(v)) return element('td', { text: v.join(', ') });
  if (typeof v === 'object') return element('td', { text: Object.entries(v).map(([k, x]) => `${k}: ${x}`).join(', ') });
  return element('td', { text: String(v) });
}

// A table with a caption, column headers and (optionally) row headers.
function table(id, caption, columns, rows, rowHeader) {
  const head = element('tr', {}, ...(rowHeader ? [element('th', { scope: 'col', text: rowHeader.label })] : []),
    ...columns.map((c) => element('th', { scope: 'col', text: c.label, title: c.title })));
  const body = rows.map((r) => element('tr', {},
    ...(rowHeader ? [element('th', { scope: 'row', text: String(rowHeader.value(r)) })] : []),
    ...columns.map((c) => {
      const td = cell(c.value(r));
      if (c.key) td.dataset.key = c.key;
      return td;
    })));
  return scroller('table-wrap', caption,
    element('table', { id }, element('caption', { text: caption }),
      element('thead', {}, head), element('tbody', {}, ...body)));
}

// A box that scrolls sideways when its content is wider than the screen:
// focusable (the arrow keys scroll it) and, while it is too wide, preceded
// by a hint that says so.
function scroller(cls, label, content) {
  const hint = element('p', { class: 'scroll-hint', hidden: true, text: 'Wider than the screen: scroll it sideways.' });
  const box = element('div', { class: cls, tabindex: 0, role: 'region', 'aria-label': label }, content);
  hint.id = `hint-${++scroller.count}`;
  box.setAttribute('aria-describedby', hint.id);
  const wrap = element('div', { class: 'scroller' }, hint, box);
  scroller.boxes.add(box);
  return wrap;
}
scroller.count = 0;
scroller.boxes = new Set();
function updateScrollHints() {
  // The heat map fills its box where its smallest text stays legible so;
  // where it does not, it keeps the size at which that text is readable.
  const map = document.querySelector('#heatmap svg[data-fits]');
  if (map) {
    const room = map.parentElement.clientWidth;
    map.style.minWidth = room >= Number(map.dataset.fits) ? '' : `${map.dataset.readable}px`;
  }
  for (const box of scroller.boxes) {
    if (!box.isConnected) { scroller.boxes.delete(box); continue; }
    const wide = box.scrollWidth > box.clientWidth + 1;
    box.previousElementSibling.hidden = !wide;
    box.classList.toggle('wide', wide);
  }
}
new ResizeObserver(updateScrollHints).observe(document.body);

// ---- Reading ----------------------------------------------------------------

// The core's messages name the options the page has fields for by the
// fields' own labels ("Missing-value codes: -99"), the others as the
// package does.
function frontEnd() {
  const labels = {};
  // Each field's own option (not the others whose errors it shows).
  for (const [key, id] of Object.entries(FIELDS)) if (key === id) labels[key] = $(id).labels[0].textContent.trim();
  return { name: 'js', labels };
}

function intake() {
  const missing = $('missing').value.trim();
  const n = $('n').value.trim();
  const opts = { name: state.name || 'data', indexBase: 1, frontEnd: frontEnd() };
  // The codes as typed: the core reads them as the command's --missing.
  if (missing) opts.missing = missing;
  if (n) opts.n = Number(n);
  return opts;
}

// Reads DATA (named NAME) and shows what was read. A new file (not a
// re-read for changed options) whose items differ from those the demo's
// groups were filled in for clears those groups, so that the demo's cannot
// be analysed against the user's own file; groups the user typed stay,
// with a note when the items changed.
function read(data, name, { again = false } = {}) {
  clearError();
  const before = state.items;
  state.data = data;
  state.name = name;
  $('report').hidden = true;
  let info;
  try {
    info = inspect(data, intake());
  } catch (err) {
    if (again && FIELDS[err.argument]) {
      showOptionError(err);
      return false;
    }
    $('read').hidden = true;
    $('setup').hidden = true;
    state.items = [];
    showError(err);
    return false;
  }
  showRead(info);
  $('read').hidden = false;
  $('setup').hidden = false;
  const items = Array.isArray(info.items) ? info.items : [];
  state.items = items;
  const same = items.length === before.length && items.every((x, i) => x === before[i]);
  const note = $('groups-note');
  if (!again) note.hidden = true;
  let said = `Read ${name}.`;
  if (!again && !same && $('groups').value.trim()) {
    if (state.groupsFrom) {
      $('groups').value = '';
      state.groupsFrom = '';
      said += ' The groups of the 24 ability tests were cleared: give the groups of this file\'s items.';
    } else {
      note.textContent = 'These groups were written for other data: check that they name this file\'s items.';
      note.hidden = false;
    }
  }
  status(said);
  updateScrollHints();
  return true;
}

const KIND = { correlations: 'a correlation matrix', covariances: 'a covariance matrix', scores: 'item scores' };

// A list that wraps item by item (never inside a name), in a box of its
// own that scrolls down when it is long.
function list(entries, label) {
  const ul = element('ul', { class: 'inline-list' }, ...entries.map((t) => element('li', { text: t })));
  if (entries.length <= 40) return ul;
  return element('div', { class: 'long-list', tabindex: 0, role: 'region', 'aria-label': label }, ul);
}

function showRead(info) {
  const dl = $('read-summary');
  dl.replaceChildren();
  const add = (term, ...value) => {
    if (value[0] === undefined || value[0] === null) return;
    dl.append(element('div', {}, element('dt', { text: term }),
      element('dd', {}, ...value.map((v) => (typeof v === 'object' ? v : document.createTextNode(String(v)))))));
  };
  const items = info.items;
  add('File', state.name);
  add('Kind', KIND[info.kind] ?? info.kind);
  if (Array.isArray(items)) add('Items', `${items.length}`, list(items, 'Items read'));
  else add('Items', items);
  add('Respondents', info.respondents);
  add('Fewest answers to a pair of items', info.smallest_pairwise_count);
  if (Array.isArray(info.missing) && Array.isArray(items)) {
    const counts = info.missing.map((n, i) => [items[i], n]).filter(([, n]) => n > 0);
    const total = counts.reduce((s, [, n]) => s + n, 0);
    if (total === 0) add('Missing values', 'none');
    else {
      add('Missing values', `${total}, in ${counts.length} of ${items.length} items:`,
        list(counts.map(([name, n]) => `${name} ${n}`), 'Missing values by item'));
    }
  }
  if (info.labels?.length) add('Item labels', 'from a second header row');
  const left = info.left_out ?? [];
  const box = $('read-left-out');
  box.replaceChildren();
  if (left.length) {
    box.append(table('left-out', `Columns left out (${left.length})`, [
      { label: 'Column', value: (c) => c.column },
      { label: 'Why', value: (c) => c.why ?? c.reason }],
    left, { label: 'Name', value: (c) => c.name }));
  }
  state.readNotes = new Set(info.notes ?? []);
  const notes = $('read-notes');
  notes.replaceChildren(...[...(info.notes ?? []), ...(info.warnings ?? [])].map((w) =>
    element('li', { text: typeof w === 'string' ? w : w.message })));
}

// ---- The report -------------------------------------------------------------

// The core's HTML report's tables, as they are there, so that the page and
// the report cannot differ: each a box that scrolls, what its columns mean
// folded under it.
function coreTables(doc, block, id) {
  const out = [];
  for (const [k, source] of [...(block?.querySelectorAll('table') ?? [])].entries()) {
    const t = document.importNode(source, true);
    t.id = k === 0 ? id : `${id}-${k}`;
    t.classList.add('core');
    out.push(scroller('table-wrap', t.caption?.textContent ?? '', t));
    const notes = source.parentElement.nextElementSibling;
    if (notes?.matches('ul.notes')) {
      out.push(element('details', { class: 'column-notes' }, element('summary', { text: 'What each column means' }),
        document.importNode(notes, true)));
    }
  }
  return out;
}

function showReport(rep) {
  const r = rep.report;
  const groups = r.groups ?? [];
  const names = groups.map((g) => g.name);

  const warnings = $('warnings');
  warnings.replaceChildren();
  if (rep.warnings.length) {
    warnings.append(element('h3', { id: 'warnings-heading', text: `Warnings (${rep.warnings.length})` }),
      element('ul', { class: 'warnings', 'aria-labelledby': 'warnings-heading' },
        ...rep.warnings.map((w) => element('li', { 'data-kind': w.kind, text: w.message }))));
  }
  // The analysis's own notes (a group of one item, items in no group, ...);
  // those of reading are shown with what was read.
  const notes = (r.notes ?? []).filter((n) => !state.readNotes.has(n));
  if (notes.length) {
    warnings.append(element('h3', { id: 'report-notes-heading', text: 'Notes' }),
      element('ul', { id: 'report-notes', class: 'notes', 'aria-labelledby': 'report-notes-heading' },
        ...notes.map((n) => element('li', { text: n }))));
  }

  // The groups table (each coefficient with its interval beside it, the
  // caption saying what the brackets hold), each group's item tables (the
  // items' figures, the counts of each answer, the response proportions),
  // the composites and the loadings are the core's HTML report's.
  const doc = new DOMParser().parseFromString(rep.html(), 'text/html');
  const tables = $('tables');
  tables.replaceChildren();
  tables.append(element('h3', { text: 'Groups' }), ...coreTables(doc, doc.getElementById('groups'), 'groups-table'));
  for (const k of groups.keys()) {
    const block = doc.getElementById(`group-${k + 1}-items`);
    if (block) tables.append(...coreTables(doc, block, `items-${k}`));
  }

  // The model's composite correlations (observed, and the model's after
  // the iterations) and the loadings, the core's too.
  const composites = coreTables(doc, doc.getElementById('composites'), 'composites-observed');
  for (const box of composites) {
    const t = box.querySelector?.('table');
    if (t && /^Model composite/.test(t.caption?.textContent ?? '')) t.id = 'composites';
  }
  if (doc.querySelector('#composites table')) tables.append(element('h3', { text: 'Composites' }), ...composites);
  const loadings = coreTables(doc, doc.getElementById('loadings'), 'loadings');
  if (loadings.length) tables.append(element('h3', { text: 'Loadings' }), ...loadings);

  showHeatMap(rep.svg(), names);
  $('report').hidden = false;
}

// The core's heat map, with its own title and subtitle as the caption (so
// that the caption says what the map shows, in the order it is drawn). On
// a narrow screen it keeps a size at which the numbers in its cells can be
// read, and scrolls sideways (by keyboard too) inside its box.
const READABLE_PX = 11, LEGIBLE_PX = 8;
function showHeatMap(svg, names) {
  const figure = $('heatmap');
  figure.replaceChildren();
  if (!svg) return;
  const doc = new DOMParser().parseFromString(svg, 'image/svg+xml');
  const node = document.importNode(doc.documentElement, true);
  const [title, subtitle] = [...node.querySelectorAll(':scope > text')].map((t) => t.textContent.trim());
  const caption = [title, subtitle].filter(Boolean).join('. ');
  node.setAttribute('role', 'img');
  node.setAttribute('aria-label', caption || `Heat map, groups outlined: ${names.join(', ')}`);
  // The smallest text in the map: the values in its cells, if drawn.
  const sizes = [...node.querySelectorAll('[font-size]')].map((e) => Number(e.getAttribute('font-size')))
    .filter((x) => x > 0);
  const smallest = sizes.length ? Math.min(...sizes) : READABLE_PX;
  const width = Number(node.getAttribute('width')) || 0;
  if (width) {
    node.dataset.fits = String(Math.ceil(width * LEGIBLE_PX / smallest));
    node.dataset.readable = String(Math.ceil(width * Math.max(1, READABLE_PX / smallest)));
  }
  figure.append(scroller('heatmap-box', 'Heat map (scrolls sideways)', node),
    element('figcaption', { id: 'heatmap-caption', text: caption }));
}

function analyse() {
  clearError();
  if (!state.data) return;
  const groups = $('groups').value.trim();
  const niter = $('niter').value.trim();
  const t0 = performance.now();
  try {
    const opts = intake();
    if (niter) opts.niter = Number(niter);
    // Resamples for bootstrap intervals (none when empty), and their seed:
    // as typed, for the core to take or refuse.
    const resamples = $('bootstrap').value.trim();
    const seed = $('seed').value.trim();
    if (resamples) opts.bootstrap = Number(resamples);
    if (seed) opts.seed = Number(seed);
    state.report = reliability(state.data, groups, opts);
    const ms = performance.now() - t0;
    showReport(state.report);
    document.body.dataset.analysisMs = ms.toFixed(1);
    status(`Analysed in ${ms < 1000 ? ms.toFixed(0) + ' ms' : (ms / 1000).toFixed(2) + ' s'}.`);
    $('report-heading').focus?.();
    updateScrollHints();
  } catch (err) {
    $('report').hidden = true;
    showOptionError(err);
  }
}

// ---- Downloads --------------------------------------------------------------

const DOWNLOADS = {
  html: ['text/html', 'html', (r) => r.html()],
  json: ['application/json', 'json', (r) => r.json()],
  csv: ['text/csv', 'csv', (r) => r.csv()],
  svg: ['image/svg+xml', 'svg', (r) => r.svg()],
};

function download(kind) {
  if (!state.report) return;
  const [type, ext, body] = DOWNLOADS[kind];
  const base = (state.name || 'data').replace(/\.[^.]*$/, '') || 'vorlan';
  let content;
  try {
    content = body(state.report);
  } catch (err) {
    showOptionError(err);
    return;
  }
  const url = URL.createObjectURL(new Blob([content], { type: `${type};charset=utf-8` }));
  const a = element('a', { href: url, download: `${base}-report.${ext}` });
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

// ---- Wiring -----------------------------------------------------------------

async function readFile(file) {
  status(`Reading ${file.name} ...`);
  const bytes = new Uint8Array(await file.arrayBuffer());
  read(bytes, file.name);
}

function demo() {
  $('missing').value = '';
  $('n').value = '';
  $('niter').value = '10';
  $('bootstrap').value = '';
  if (read(DEMO_CSV, 'harman24.csv')) {
    $('groups').value = DEMO_GROUPS;
    state.groupsFrom = 'harman24.csv';
    $('groups-note').hidden = true;
    analyse();
  }
}

$('file').addEventListener('change', (e) => { const f = e.target.files?.[0]; if (f) readFile(f); });
const drop = $('drop');
drop.addEventListener('dragover', (e) => { e.preventDefault(); drop.classList.add('over'); });
drop.addEventListener('dragleave', () => drop.classList.remove('over'));
drop.addEventListener('drop', (e) => {
  e.preventDefault();
  drop.classList.remove('over');
  const f = e.dataTransfer?.files?.[0];
  if (f) readFile(f);
});
$('read-paste').addEventListener('click', () => { const t = $('paste').value; if (t.trim()) read(t, 'pasted text'); });
$('demo').addEventListener('click', () => { history.replaceState(null, '', '#demo'); demo(); });
$('options').addEventListener('submit', (e) => { e.preventDefault(); analyse(); });
for (const b of document.querySelectorAll('[data-download]')) b.addEventListener('click', () => download(b.dataset.download));
$('missing').addEventListener('change', () => { if (state.data) read(state.data, state.name, { again: true }); });
$('groups').addEventListener('input', () => { state.groupsFrom = ''; $('groups-note').hidden = true; });
for (const id of new Set(Object.values(FIELDS))) $(id).addEventListener('input', () => clearFieldError(id));
$('version').textContent = version;
$('report-heading').setAttribute('tabindex', '-1');
document.body.dataset.ready = 'true';
if (location.hash === '#demo') demo();
