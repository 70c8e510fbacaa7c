// vorlan for Node and the browser: reliability analysis of test and
// questionnaire items, with the same analysis core as the vorlan command,
// compiled to WebAssembly.
//
// Every statistic and every check comes from the core. This module turns
// JavaScript values into the core's input (rows or a CSV text, options as
// JSON), and the core's results and errors into objects and Error
// subclasses. The module is ready when it is imported (top-level await):
// every function below is synchronous.
import { createVorlanModule, wasmBase64 } from './wasm.js';

function decodeBase64(text) {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; ++i) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

// The wasm bytes are handed over, so the module fetches nothing.
const M = await createVorlanModule({ wasmBinary: decodeBase64(wasmBase64) });

// ---- Errors ---------------------------------------------------------------

/** Any failure the core reports: its message, and the argument at fault. */
export class VorlanError extends Error {
  constructor(message, { argument = '', item = -1, column = -1, line = -1 } = {}) {
    super(message);
    this.name = new.target.name;
    /** The argument or option at fault ("groups", "niter", "data", ...), or "". */
    this.argument = argument;
    /** The 0-based item (row) at fault, or -1. */
    this.item = item;
    /** The 0-based column at fault, or -1. */
    this.column = column;
    /** For a CSV text, the 1-based line at fault, or -1. */
    this.line = line;
  }
}
/** A bad argument or option: an unknown key, a bad group, niter out of range, ... */
export class ArgumentError extends VorlanError {}
/** Bad data: a ragged row, not a number, an asymmetric matrix, a constant item, ... */
export class DataError extends VorlanError {}
/** A value of the wrong kind: text where a number is needed, a matrix that is not square, ... */
export class ArgumentTypeError extends VorlanError {}
/** The analysis needed more memory than the module could get. */
export class OutOfMemoryError extends VorlanError {}

// vorlan_status, in the header's order.
const ERROR_CLASSES = [VorlanError, ArgumentError, DataError, ArgumentTypeError, VorlanError,
  OutOfMemoryError];

// ---- Memory ---------------------------------------------------------------

// Blocks of the module's heap for one call, freed together at its end.
class Frame {
  constructor() { this.blocks = []; }

  alloc(bytes) {
    const p = M._malloc(Math.max(bytes, 1));
    if (!p) throw new OutOfMemoryError('not enough memory for the input');
    this.blocks.push(p);
    return p;
  }

  string(s) {
    const size = M.lengthBytesUTF8(s) + 1;
    const p = this.alloc(size);
    M.stringToUTF8(s, p, size);
    return p;
  }

  bytes(u8) {
    const p = this.alloc(u8.length);
    M.HEAPU8.set(u8, p);
    return p;
  }

  doubles(values) {
    const p = this.alloc(values.length * 8);
    M.HEAPF64.set(values, p / 8);
    return p;
  }

  // An array of COUNT pointers to NUL-terminated names, or 0 for none.
  names(list) {
    if (!list) return 0;
    const p = this.alloc(list.length * 4);
    list.forEach((s, i) => { M.HEAPU32[p / 4 + i] = this.string(s); });
    return p;
  }

  // A slot for the core's vorlan_error*.
  errorSlot() {
    const p = this.alloc(4);
    M.HEAPU32[p / 4] = 0;
    return p;
  }

  free() {
    for (const p of this.blocks) M._free(p);
    this.blocks = [];
  }
}

function text(p) { return p ? M.UTF8ToString(p) : ''; }

// Raises the error the core left in SLOT, and frees it.
function raise(slot) {
  const e = M.HEAPU32[slot / 4];
  if (!e) throw new OutOfMemoryError('the analysis core failed without saying why');
  const status = M._vorlan_error_status(e);
  const message = text(M._vorlan_error_message(e));
  const where = {
    argument: text(M._vorlan_error_argument(e)),
    item: Number(M._vorlan_error_item(e)),
    column: Number(M._vorlan_error_column(e)),
    line: Number(M._vorlan_error_line(e)),
  };
  M._vorlan_error_free(e);
  const Kind = ERROR_CLASSES[status] ?? VorlanError;
  throw new Kind(message, where);
}

// Options as the core's JSON: camelCase keys become the core's snake_case
// ones, undefined values are left out; the core checks every key and value.
function optionsJSON(options, name = 'options') {
  if (options === undefined || options === null) return '{}';
  if (typeof options !== 'object' || Array.isArray(options)) {
    throw new ArgumentTypeError(`${name} must be an object of options`, { argument: name });
  }
  const out = {};
  for (const [key, value] of Object.entries(options)) {
    if (value === undefined) continue;
    if (typeof value === 'number' && !Number.isFinite(value)) {
      throw new ArgumentError(`${name}.${key} must be a finite number, not ${value}`,
        { argument: key });
    }
    out[key.replace(/[A-Z]/g, (c) => '_' + c.toLowerCase())] = value;
  }
  return JSON.stringify(out);
}

// An input made for one call and freed at its end.
function withInput(make, body) {
  const f = new Frame();
  let input = 0;
  try {
    const slot = f.errorSlot();
    input = make(f, slot);
    if (!input) raise(slot);
    return body(input, f);
  } finally {
    if (input) M._vorlan_input_free(input);
    f.free();
  }
}

function run(input, f, analysis, options) {
  const slot = f.errorSlot();
  const r = M._vorlan_run(input, f.string(analysis), f.string(options), slot);
  if (!r) raise(slot);
  return r;
}

function render(result, f, format) {
  const slot = f.errorSlot();
  const p = M._vorlan_result_render(result, f.string(format), slot);
  if (!p) raise(slot);
  return text(p);
}

// ---- Converting the caller's data -----------------------------------------

const isText = (data) => typeof data === 'string';
const isBytes = (data) => data instanceof Uint8Array || data instanceof ArrayBuffer;

// Rows of item scores (arrays of numbers, or objects keyed by item name)
// as one column-major Float64Array; null, undefined and NaN are missing.
function table(rows, names, argument) {
  if (!Array.isArray(rows)) {
    throw new ArgumentTypeError(`${argument} must be a CSV text, CSV bytes or an array of rows`,
      { argument });
  }
  // No rows: the core says what an empty input lacks.
  const objects = rows[0] !== null && typeof rows[0] === 'object' && !Array.isArray(rows[0]);
  if (objects && !names) names = Object.keys(rows[0]);
  const cols = objects ? names.length : Array.isArray(rows[0]) ? rows[0].length : rows.length ? -1 : (names?.length ?? 0);
  const x = new Float64Array(rows.length * Math.max(cols, 0));
  rows.forEach((row, i) => {
    const ok = objects ? row !== null && typeof row === 'object' && !Array.isArray(row)
      : Array.isArray(row) && row.length === cols;
    if (!ok) {
      const what = objects ? 'an object keyed by item name, as the first row is'
        : cols < 0 ? 'a row (an array of scores, or an object keyed by item name)'
          : `an array of ${cols} scores, as the first row is`;
      const got = Array.isArray(row) ? `an array of ${row.length}` : JSON.stringify(row) ?? String(row);
      throw new ArgumentTypeError(`${argument}[${i}] is ${got}, not ${what}`, { argument, item: i });
    }
    for (let j = 0; j < cols; ++j) {
      const v = objects ? row[names[j]] : row[j];
      if (v === null || v === undefined) { x[j * rows.length + i] = NaN; continue; }
      if (typeof v !== 'number') {
        throw new ArgumentTypeError(`${argument}[${i}][${objects ? JSON.stringify(names[j]) : j}] ` +
          `is ${JSON.stringify(v)}, not a number`, { argument, item: i, column: j });
      }
      x[j * rows.length + i] = v;
    }
  });
  if (names && names.length !== cols) {
    throw new ArgumentError(`options.names has ${names.length} names for ${cols} columns`,
      { argument: 'names' });
  }
  return { x, rows: rows.length, cols, names };
}

// A square matrix, given as an array of rows.
function square(r, names, argument) {
  const t = table(r, null, argument);
  if (t.rows !== t.cols) {
    throw new ArgumentTypeError(`${argument} is ${t.rows} x ${t.cols}, not square`, { argument });
  }
  return { x: t.x, n: t.rows, names };
}

// Options that say how to read the data go to the input, the rest to the
// run. Positions count from 0, as in JavaScript arrays (and Python); the
// command's text syntax keeps its 1-based positions. One thread: the
// module has no others.
const INTAKE = ['input', 'missing', 'na', 'items', 'exclude', 'skipRows', 'recode', 'n', 'name',
  'names', 'threads'];
const BOTH = ['indexBase'];

function split(options, kinds = INTAKE) {
  const intake = { threads: 1, indexBase: 0 };
  const rest = { indexBase: 0 };
  if (options === undefined || options === null) return [intake, rest];
  if (typeof options !== 'object' || Array.isArray(options)) {
    throw new ArgumentTypeError('options must be an object of options', { argument: 'options' });
  }
  for (const [k, v] of Object.entries(options)) {
    if (BOTH.includes(k)) intake[k] = rest[k] = v;
    else (kinds.includes(k) ? intake : rest)[k] = v;
  }
  return [intake, rest];
}

// Rows with text answers, to be recoded: the core's reader recodes them,
// so they go to it as the CSV text they stand for.
function rowsAsCsv(rows, names, argument) {
  const objects = rows[0] !== null && typeof rows[0] === 'object' && !Array.isArray(rows[0]);
  const header = names ?? (objects ? Object.keys(rows[0]) : null);
  if (!header) {
    throw new ArgumentError(`${argument} has text answers to recode: give the items' names in options.names`,
      { argument: 'names' });
  }
  const field = (v) => (v === null || v === undefined || Number.isNaN(v) ? ''
    : `"${String(v).replace(/"/g, '""')}"`);
  const lines = [header.map(field).join(',')];
  rows.forEach((row, i) => {
    if (!row || typeof row !== 'object') {
      throw new ArgumentTypeError(`${argument}[${i}] is ${JSON.stringify(row) ?? String(row)}, not a row`,
        { argument, item: i });
    }
    lines.push((objects ? header.map((k) => row[k]) : row).map(field).join(','));
  });
  return lines.join('\n') + '\n';
}

const hasText = (rows) => Array.isArray(rows) && rows.some((row) => row && typeof row === 'object' &&
  Object.values(row).some((v) => typeof v === 'string'));

function makeInput(data, intake, argument) {
  const { name = argument, names, ...rest } = intake;
  if (rest.recode !== undefined && hasText(data)) {
    data = rowsAsCsv(data, names, argument);
    rest.input ??= 'scores';
  }
  const opts = optionsJSON(rest);
  return (f, slot) => {
    if (isText(data) || isBytes(data)) {
      const bytes = isText(data) ? new TextEncoder().encode(data) : new Uint8Array(data);
      return M._vorlan_input_csv(f.bytes(bytes), bytes.length, f.string(String(name)),
        f.string(opts), slot);
    }
    const t = table(data, names, argument);
    return M._vorlan_input_scores(f.doubles(t.x), BigInt(t.rows), BigInt(t.cols),
      f.names(t.names), f.string(opts), slot);
  };
}

function matrixInput(r, names, intake, argument = 'r') {
  const m = square(r, names, argument);
  const opts = optionsJSON(intake);
  return (f, slot) => M._vorlan_input_matrix(f.doubles(m.x), BigInt(m.n), f.names(m.names),
    f.string(opts), slot);
}

// ---- Results --------------------------------------------------------------

// A report keeps its input and result in the module until it is freed
// (free(), or when it is garbage-collected), so that its renderings are
// made only when asked for.
const live = new FinalizationRegistry(({ input, result }) => {
  M._vorlan_result_free(result);
  M._vorlan_input_free(input);
});

/**
 * The result of an analysis: the core's JSON report as an object, its
 * warnings, and its renderings (text, CSV, self-contained HTML, SVG heat
 * map), each made by the core when first asked for.
 */
export class Report {
  #handles;
  #json;
  #renderings = new Map();

  constructor(handles) {
    this.#handles = handles;
    this.#json = text(M._vorlan_result_json(handles.result));
    /** The report, as the core's JSON object. */
    this.report = JSON.parse(this.#json);
    /** The warnings: results that look wrong, each with its kind and what it concerns. */
    this.warnings = this.report.warnings ?? [];
    live.register(this, handles, this);
  }

  #render(format) {
    if (!this.#renderings.has(format)) {
      if (!this.#handles) throw new VorlanError('the report has been freed');
      const f = new Frame();
      try {
        this.#renderings.set(format, render(this.#handles.result, f, format));
      } finally {
        f.free();
      }
    }
    return this.#renderings.get(format);
  }

  /** The report as the core's JSON text (every number reads back to the same bits). */
  json() { return this.#json; }
  /** The aligned text report, as the command prints it. */
  text() { return this.#render('text'); }
  /** The long table: section,group,item,statistic,value. */
  csv() { return this.#render('csv'); }
  /** One self-contained HTML report. */
  html() { return this.#render('html'); }
  /** The heat map, as SVG text. */
  svg() { return this.#render('svg'); }
  toJSON() { return this.report; }

  /**
   * A named numeric array of the core's result ("alpha", "omega",
   * "loadings", "composites", "residuals", "order", "matrix", ...): a vector
   * as an array, a table as an array of rows; exactly the JSON's doubles.
   * null when the result has no such array.
   */
  array(name) {
    if (!this.#handles) throw new VorlanError('the report has been freed');
    const f = new Frame();
    try {
      const pp = f.alloc(4);
      const pr = f.alloc(8);
      const pc = f.alloc(8);
      if (M._vorlan_result_array(this.#handles.result, f.string(name), pp, pr, pc, 0) !== 0) return null;
      const i64 = (p) => M.HEAPU32[p / 4] + M.HEAPU32[p / 4 + 1] * 2 ** 32;
      const data = M.HEAPU32[pp / 4] / 8;
      const rows = i64(pr);
      const cols = i64(pc);
      const values = Array.from(M.HEAPF64.subarray(data, data + rows * cols));
      if (cols === 1) return values;
      return Array.from({ length: rows }, (_, i) => values.slice(i * cols, (i + 1) * cols));
    } finally {
      f.free();
    }
  }

  /** Frees the report's memory in the module now; renderings already made stay. */
  free() {
    if (!this.#handles) return;
    live.unregister(this);
    M._vorlan_result_free(this.#handles.result);
    M._vorlan_input_free(this.#handles.input);
    this.#handles = null;
  }
}

// Runs ANALYSIS on the input MAKEIN makes; the report keeps both handles.
function analyse(makeIn, analysis, options) {
  const f = new Frame();
  let input = 0;
  let result = 0;
  try {
    const slot = f.errorSlot();
    input = makeIn(f, slot);
    if (!input) raise(slot);
    result = run(input, f, analysis, optionsJSON(options));
    const report = new Report({ input, result });
    input = result = 0;
    return report;
  } finally {
    if (result) M._vorlan_result_free(result);
    if (input) M._vorlan_input_free(input);
    f.free();
  }
}

// The same, for a result read at once: READ(report), then it is freed.
function analyseNow(makeIn, analysis, options, read) {
  const report = analyse(makeIn, analysis, options);
  try {
    return read(report);
  } finally {
    report.free();
  }
}

// Groups as the core takes them: the command's text as it is, or an object
// of group name to items (names, or 0-based positions; "-name" marks a
// reverse-keyed item) as the core's list of {name, items, reversed}.
function groupsOption(groups) {
  if (groups === undefined || groups === null) {
    throw new ArgumentError('groups are needed: a text such as "verbal=1-5,speed=6-9", ' +
      'or an object of group name to items', { argument: 'groups' });
  }
  if (typeof groups === 'string') return groups;
  if (typeof groups !== 'object' || Array.isArray(groups)) {
    throw new ArgumentTypeError('groups must be a text or an object of group name to items',
      { argument: 'groups' });
  }
  return Object.entries(groups).map(([name, items]) => {
    if (!Array.isArray(items)) {
      throw new ArgumentTypeError(`groups[${JSON.stringify(name)}] must be an array of items`,
        { argument: 'groups' });
    }
    const reversed = items.map((it) => typeof it === 'string' && it.startsWith('-') && it.length > 1);
    return { name, items: items.map((it, i) => (reversed[i] ? it.slice(1) : it)), reversed };
  });
}

// ---- The analyses ---------------------------------------------------------

/**
 * The whole item analysis of groups of items.
 *
 * data: a CSV text or its bytes (scores or a correlation or covariance
 * matrix, read by the same rules as the command), or an array of rows of
 * item scores (arrays of numbers with options.names, or objects keyed by
 * item name; null, undefined and NaN are missing).
 * groups: the command's syntax ("spatial=1-4,verbal=5-9", names, "-item"
 * for a reverse-keyed one, or one group per line "name: item item ..."),
 * or an object of group name to an array of items (names, or 0-based
 * positions).
 * options: missing, na, n, niter, recode, items, exclude, skipRows, input,
 * names, name (the data's name in messages), and the core's other keys.
 */
export function reliability(data, groups, options = {}) {
  const [intake, rest] = split(options);
  return analyse(makeInput(data, intake, 'data'), 'report', { ...rest, groups: groupsOption(groups) });
}

/**
 * What the core read from DATA (the same forms as reliability): the kind
 * of input, items, respondents, missing values, the columns left out and
 * why, and the notes and warnings of intake.
 */
export function inspect(data, options = {}) {
  const [intake, rest] = split(options);
  const unknown = Object.keys(rest).filter((k) => k !== 'indexBase');
  if (unknown.length) {
    throw new ArgumentError(`options: '${unknown[0]}' is not an option of reading the data`,
      { argument: unknown[0] });
  }
  return withInput(makeInput(data, intake, 'data'), (input) => JSON.parse(text(M._vorlan_input_json(input))));
}

// The analyses of a matrix: R an array of rows; options.names its items.
function onMatrix(r, analysis, options, extra, read) {
  const [intake, rest] = split(options, ['n', 'names', 'threads']);
  const { names, ...matrixIntake } = intake;
  return analyseNow(matrixInput(r, names, matrixIntake), analysis, { ...rest, ...extra }, read);
}

/**
 * The multiple-group model of a correlation or covariance matrix R (an
 * array of rows): the core's model report (groups with alpha and omega,
 * composites, loadings).
 */
export function mimm(r, groups, options = {}) {
  return onMatrix(r, 'model', options, { groups: groupsOption(groups) }, (rep) => rep.report);
}

/**
 * The chained order of the variables of R, each next the one most
 * correlated with the last: 0-based positions. options.first: the first
 * variable (a name, or a 0-based position).
 */
export function chainOrder(r, options = {}) {
  return onMatrix(r, 'order', options, {}, (rep) => rep.array('order'));
}

/**
 * R rearranged to its chained order (options.first: the first variable),
 * with options.reflect's variables reflected: { order, matrix }.
 */
export function rearrange(r, options = {}) {
  return onMatrix(r, 'order', options, {}, (rep) => ({ order: rep.array('order'), matrix: rep.array('matrix') }));
}

/**
 * R with the sign of the listed VARIABLES (names or 0-based positions)
 * reversed, its variables in their own order.
 */
export function reflect(r, variables, options = {}) {
  return onMatrix(r, 'order', options, { reflect: variables }, (rep) => {
    const order = rep.array('order');
    const m = rep.array('matrix');
    // The core gives it in the chained order: each entry goes back to its place.
    const n = order.length;
    const out = Array.from({ length: n }, () => new Array(n));
    for (let i = 0; i < n; ++i) for (let j = 0; j < n; ++j) out[order[i]][order[j]] = m[i][j];
    return out;
  });
}

/**
 * Coefficients of proportionality between the rows of R (cosines of their
 * profiles) raised to options.power (default 1); options.leavePairOut
 * (default true): each pair's own two entries left out.
 */
export function proportionality(r, options = {}) {
  const { leavePairOut = true, ...rest } = options ?? {};
  return onMatrix(r, 'prop', rest, { whole: !leavePairOut }, (rep) => rep.array('matrix'));
}

/** The analysis core's version. */
export const version = text(M._vorlan_analysis_version());
