// vorlan for Node and the browser: reliability analysis of test and
// questionnaire items, with the same analysis core as the vorlan command,
// compiled to WebAssembly.
//
// Every statistic, every check and every rule of reading the data comes
// from the core. This module hands the core the caller's data as they are
// (a CSV text or its bytes, or a table's columns, each of the kind its
// JavaScript values have) and the options as JSON, and turns the core's
// results and errors into objects and Error subclasses. The module is
// ready when it is imported (top-level await): every function below is
// synchronous.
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
    /** The argument or option at fault, as this package names it ("groups", "skipRows", "data", ...). */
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

const encoder = new TextEncoder();

// Blocks of the module's heap for one call, freed together at its end.
// The heap may grow at any allocation, which replaces M.HEAP*: a view is
// taken after the last allocation it writes into.
class Frame {
  constructor() { this.blocks = []; }

  alloc(bytes) {
    const p = M._malloc(Math.max(bytes, 1));
    if (!p) throw new OutOfMemoryError('not enough memory for the input', { argument: 'data' });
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

  // An array of pointers to NUL-terminated UTF-8 strings (0 for null), the
  // strings together in one block.
  strings(list) {
    const utf8 = list.map((s) => (s === null ? null : encoder.encode(s)));
    const size = utf8.reduce((sum, u) => sum + (u ? u.length + 1 : 0), 0);
    const table = this.alloc(list.length * 4);
    let at = this.alloc(size);
    const u8 = M.HEAPU8;
    const u32 = M.HEAPU32;
    utf8.forEach((u, i) => {
      u32[table / 4 + i] = u ? at : 0;
      if (!u) return;
      u8.set(u, at);
      u8[at + u.length] = 0;
      at += u.length + 1;
    });
    return table;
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
  if (!e) throw new OutOfMemoryError('the analysis core failed without saying why', { argument: 'data' });
  const status = M._vorlan_error_status(e);
  const message = text(M._vorlan_error_message(e));
  const where = {
    // The option as this package's callers write its key.
    argument: camel(text(M._vorlan_error_argument(e))),
    item: Number(M._vorlan_error_item(e)),
    column: Number(M._vorlan_error_column(e)),
    line: Number(M._vorlan_error_line(e)),
  };
  M._vorlan_error_free(e);
  const Kind = ERROR_CLASSES[status] ?? VorlanError;
  throw new Kind(message, where);
}

// ---- Options --------------------------------------------------------------

const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v) && !ArrayBuffer.isView(v) &&
  !(v instanceof ArrayBuffer) && !(v instanceof Date);
const describe = (v) => (Array.isArray(v) ? `an array of ${v.length}`
  : v instanceof Date ? `the date ${v}` : typeof v === 'bigint' ? `${v}n` : JSON.stringify(v) ?? String(v));

// The keys of reading the data go to the input, the others to the
// analysis (the core takes an options object for each), index_base to
// both; name, names and row_names are the package's own. Positions count
// from 0, as in JavaScript arrays (the command's text syntax keeps its
// 1-based ones). One thread: the module has no others.
const INTAKE = new Set(['input', 'missing', 'na', 'items', 'exclude', 'skip_rows', 'recode', 'long', 'n', 'threads',
  'correlation', 'correct', 'smooth', 'name', 'names', 'row_names']);

const snake = (key) => key.replace(/[A-Z]/g, (c) => '_' + c.toLowerCase());
const camel = (key) => key.replace(/_([a-z])/g, (_, c) => c.toUpperCase());

// Whose words the core's messages name options in: this package's keys
// (missing:, skipRows:) unless options.frontEnd says otherwise, a host's
// own labels of some options keyed as the options are (a page, its
// fields' labels: { labels: { missing: 'Missing-value codes' } }).
function frontEnd(given) {
  if (given === undefined) return 'js';
  if (!isRecord(given)) return given;
  const { labels, ...rest } = given;
  const out = { name: 'js', ...rest };
  if (labels !== undefined) {
    out.labels = isRecord(labels) ? Object.fromEntries(Object.entries(labels).map(([k, v]) => [snake(k), v])) : labels;
  }
  return out;
}

// OPTIONS with the core's snake_case keys (camelCase ones converted,
// undefined values left out), as [intake, analysis]; the core checks
// every key and value. Both name options in JavaScript's words.
function split(options) {
  const intake = { threads: 1, index_base: 0, front_end: 'js' };
  const run = { index_base: 0, front_end: 'js' };
  if (options === undefined || options === null) return [intake, run];
  if (!isRecord(options)) {
    throw new ArgumentTypeError('options must be an object of options', { argument: 'options' });
  }
  const labels = isRecord(options.frontEnd?.labels) ? options.frontEnd.labels : {};
  for (const [key, value] of Object.entries(options)) {
    if (value === undefined) continue;
    const k = snake(key);
    // JSON has no NaN or infinity: such a value would reach the core as null.
    if (typeof value === 'number' && !Number.isFinite(value)) {
      const label = labels[key] ?? labels[k];
      throw new ArgumentError(`${typeof label === 'string' ? label : `options.${key}`} must be a finite number, ` +
        `not ${value}`, { argument: camel(k) });
    }
    if (k === 'index_base' || k === 'front_end') intake[k] = run[k] = k === 'front_end' ? frontEnd(value) : value;
    else (INTAKE.has(k) ? intake : run)[k] = value;
  }
  return [intake, run];
}

// ---- The caller's data ----------------------------------------------------

const isBytes = (data) => data instanceof Uint8Array || data instanceof ArrayBuffer;
const isBigArray = (v) => v instanceof BigInt64Array || v instanceof BigUint64Array;
const isColumn = (v) => Array.isArray(v) || (ArrayBuffer.isView(v) && !(v instanceof DataView));

// DATA as named columns: { rows, columns: [{ name, values, at }] }, AT(i)
// naming row i's entry ([text, item, column]) in messages. Rows of arrays
// take their names from NAMES (without them the core names the columns by
// position); rows of objects and columns are named by their keys, a key
// missing from a row being a missing value.
function columnsOf(data, names, argument) {
  const arrays = Array.isArray(data) && (data.length ? Array.isArray(data[0]) : names !== undefined);
  if (names !== undefined && !arrays) {
    throw new ArgumentError('options.names names the columns of rows given as arrays; these data name their own',
      { argument: 'names' });
  }
  if (arrays) {
    const width = data.length ? data[0].length : names.length;
    data.forEach((row, i) => {
      if (!Array.isArray(row) || row.length !== width) {
        throw new ArgumentTypeError(`${argument}[${i}] is ${describe(row)}, not an array of ${width} values ` +
          'as the first row is', { argument, item: i });
      }
    });
    if (names !== undefined && (!Array.isArray(names) || names.length !== width)) {
      throw new ArgumentError(`options.names must be an array of ${width} names, one per column, not ` +
        describe(names), { argument: 'names' });
    }
    return {
      rows: data.length,
      columns: Array.from({ length: width }, (_, j) => ({
        name: names?.[j] ?? null, values: data.map((row) => row[j]), at: (i) => [`${argument}[${i}][${j}]`, i, j] })),
    };
  }
  if (Array.isArray(data)) {
    const keys = new Set();
    data.forEach((row, i) => {
      if (!isRecord(row)) {
        throw new ArgumentTypeError(`${argument}[${i}] is ${describe(row)}, not an object keyed by column name ` +
          'as the first row is', { argument, item: i });
      }
      for (const k of Object.keys(row)) keys.add(k);
    });
    return {
      rows: data.length,
      columns: [...keys].map((k, j) => ({
        name: k, values: data.map((row) => row[k]), at: (i) => [`${argument}[${i}][${JSON.stringify(k)}]`, i, j] })),
    };
  }
  if (isRecord(data)) {
    const entries = Object.entries(data);
    entries.forEach(([k, values], j) => {
      const length = entries[0][1].length;
      const what = !isColumn(values) ? 'a column (an array of values)' : values.length !== length
        ? `a column of ${length} values, as ${argument}[${JSON.stringify(entries[0][0])}] is` : null;
      if (what) {
        throw new ArgumentTypeError(`${argument}[${JSON.stringify(k)}] is ${describe(values)}, not ${what}`,
          { argument, column: j });
      }
    });
    const rows = entries.length ? entries[0][1].length : 0;
    return {
      rows,
      columns: entries.map(([k, values], j) => ({
        name: k, values, at: (i) => [`${argument}[${JSON.stringify(k)}][${i}]`, i, j] })),
    };
  }
  throw new ArgumentTypeError(`${argument} must be a CSV text or its bytes, an array of rows or an object of ` +
    `columns, not ${describe(data)}`, { argument });
}

const KINDS = { number: 'numbers', string: 'texts', boolean: 'logicals' };

// A column's kind, from its JavaScript values: numbers, texts, logicals
// (booleans) or date-times (Dates); null and undefined are missing in any
// kind, NaN among numbers. Numbers among texts are texts, which the core
// reads by the rules of a CSV's fields.
function kindOf(column, argument) {
  const { values, at } = column;
  if (ArrayBuffer.isView(values) && !isBigArray(values)) return 'numbers';
  const first = new Map();
  for (let i = 0; i < values.length; ++i) {
    const v = values[i];
    if (v === null || v === undefined) continue;
    const kind = v instanceof Date ? 'datetimes' : KINDS[typeof v];
    // A NUL would end the text in the core, which would read what came before it.
    if (!kind || (kind === 'texts' && v.includes('\0'))) {
      const [where, item, col] = at(i);
      throw new ArgumentTypeError(`${where} is ${describe(v)}: a value is a number, a text (without NUL), ` +
        'a boolean, a Date, null or undefined', { argument, item, column: col });
    }
    if (!first.has(kind)) first.set(kind, i);
  }
  if (first.size === 2 && first.has('numbers') && first.has('texts')) return 'texts';
  if (first.size > 1) {
    const [i, k] = [...first.values()];
    const [where, item, col] = at(k);
    throw new ArgumentTypeError(`${where} is ${describe(values[k])}, where ${at(i)[0]} is ${describe(values[i])}: ` +
      'a column holds one kind of value (numbers and texts together are texts)', { argument, item, column: col });
  }
  return first.keys().next().value ?? 'numbers';
}

// A text column's entry: numbers written as the shortest text that reads
// back to them, so that the core's reader gets the same double.
const textOf = (v) => (v === null || v === undefined || Number.isNaN(v) ? null
  : Object.is(v, -0) ? '-0' : String(v));

// Adds COLUMN to the core's table T as KIND: 0, or the status of the error
// left in SLOT. Its copy in the module's heap is freed at once.
function addColumn(t, column, kind, slot) {
  const f = new Frame();
  try {
    const { values } = column;
    const n = values.length;
    const name = column.name === null ? 0 : f.string(String(column.name));
    if (kind === 'texts') return M._vorlan_table_add_texts(t, name, f.strings(Array.from(values, textOf)), slot);
    if (kind === 'logicals') {
      const x = f.alloc(n);
      const missing = f.alloc(n);
      const u8 = M.HEAPU8;
      for (let i = 0; i < n; ++i) {
        u8[missing + i] = values[i] === null || values[i] === undefined ? 1 : 0;
        u8[x + i] = values[i] ? 1 : 0;
      }
      return M._vorlan_table_add_logicals(t, name, x, missing, slot);
    }
    const x = f.alloc(n * 8);
    const f64 = M.HEAPF64;
    if (ArrayBuffer.isView(values)) f64.set(values, x / 8);
    else if (kind === 'datetimes') for (let i = 0; i < n; ++i) f64[x / 8 + i] = values[i] ? values[i].getTime() / 1000 : NaN;
    else for (let i = 0; i < n; ++i) f64[x / 8 + i] = values[i] ?? NaN;
    return kind === 'datetimes' ? M._vorlan_table_add_datetimes(t, name, x, 0, slot)
      : M._vorlan_table_add_numbers(t, name, x, 0, slot);
  } finally {
    f.free();
  }
}

// The maker of the core's input for DATA: a CSV text or its bytes go to
// the CSV reader, anything else to the table reader, column by column.
// Every check of the JavaScript values is made before the core is called.
function makeInput(data, intake, argument) {
  const { name = argument, names, row_names: rowNames, ...rest } = intake;
  const options = JSON.stringify(rest);
  if (typeof data === 'string' || isBytes(data)) {
    if (names !== undefined || rowNames !== undefined) {
      const key = names !== undefined ? 'names' : 'rowNames';
      throw new ArgumentError(`options.${key} is for data in memory; a CSV text names its own columns and rows`,
        { argument: key });
    }
    const bytes = typeof data === 'string' ? encoder.encode(data) : new Uint8Array(data);
    return (f, slot) => M._vorlan_input_csv(f.bytes(bytes), bytes.length, f.string(String(name)),
      f.string(options), slot);
  }
  const { rows, columns } = columnsOf(data, names, argument);
  const kinds = columns.map((c) => kindOf(c, argument));
  const nul = columns.find((c) => c.name !== null && String(c.name).includes('\0'));
  if (nul) throw new ArgumentTypeError(`${argument}: the column name ${JSON.stringify(nul.name)} holds a NUL`, { argument });
  if (rowNames !== undefined && !(Array.isArray(rowNames) && rowNames.length === rows &&
      rowNames.every((s) => typeof s === 'string' && !s.includes('\0')))) {
    throw new ArgumentTypeError(`options.rowNames must be an array of ${rows} texts, one per row, not ` +
      describe(rowNames), { argument: 'rowNames' });
  }
  return (f, slot) => {
    const t = M._vorlan_table_new(BigInt(rows), slot);
    if (!t) return 0;
    try {
      for (const [j, c] of columns.entries()) if (addColumn(t, c, kinds[j], slot) !== 0) return 0;
      if (rowNames && M._vorlan_table_set_row_names(t, f.strings(rowNames), slot) !== 0) return 0;
      return M._vorlan_input_table(t, f.string(String(name)), f.string(options), slot);
    } finally {
      M._vorlan_table_free(t);
    }
  };
}

// ---- Results --------------------------------------------------------------

// A report keeps its input and result in the module until it is freed
// (free(), or when it is garbage-collected), so that its renderings are
// made only when asked for.
const live = new FinalizationRegistry(({ input, result }) => {
  M._vorlan_result_free(result);
  M._vorlan_input_free(input);
});

// The named array of RESULT as { values, rows, cols }, or null.
function resultArray(result, name) {
  const f = new Frame();
  try {
    const pp = f.alloc(4);
    const pr = f.alloc(8);
    const pc = f.alloc(8);
    if (M._vorlan_result_array(result, f.string(name), pp, pr, pc, 0) !== 0) return null;
    const i64 = (p) => M.HEAPU32[p / 4] + M.HEAPU32[p / 4 + 1] * 2 ** 32;
    const data = M.HEAPU32[pp / 4] / 8;
    const rows = i64(pr);
    const cols = i64(pc);
    return { values: Array.from(M.HEAPF64.subarray(data, data + rows * cols)), rows, cols };
  } finally {
    f.free();
  }
}

const asRows = ({ values, rows, cols }) =>
  Array.from({ length: rows }, (_, i) => values.slice(i * cols, (i + 1) * cols));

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

  #result() {
    if (!this.#handles) throw new VorlanError('the report has been freed', { argument: 'report' });
    return this.#handles.result;
  }

  #render(format) {
    if (!this.#renderings.has(format)) {
      const result = this.#result();
      const f = new Frame();
      try {
        const slot = f.errorSlot();
        const p = M._vorlan_result_render(result, f.string(format), slot);
        if (!p) raise(slot);
        this.#renderings.set(format, text(p));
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
   * as an array, a table as an array of rows; exactly the JSON's doubles
   * (NaN where the JSON has null). null when the result has no such array.
   */
  array(name) {
    const a = resultArray(this.#result(), name);
    return a === null ? null : a.cols === 1 ? a.values : asRows(a);
  }

  /**
   * The respondents' scale scores (reliability() of item scores): one row
   * per respondent in the order of the data, one number per group in
   * group order, the mean of the group's items the respondent answered
   * (a reverse-keyed score x as lo + hi - x over the group's range), NaN
   * for none. null for a matrix.
   */
  scores() {
    const a = resultArray(this.#result(), 'scores');
    return a === null ? null : asRows(a);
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

// Runs ANALYSIS with the options RUN on DATA read with INTAKE, and gives
// READ(result) (the input and result handles kept, for a Report) or, with
// KEEP false, reads the result and frees both.
// With SCORES, the respondents' scale scores are asked for when the input
// holds item scores.
function analyse(data, intake, analysis, run, read = (handles) => new Report(handles), keep = true,
  scores = false) {
  const make = makeInput(data, intake, 'data');
  const f = new Frame();
  let input = 0;
  let result = 0;
  try {
    const slot = f.errorSlot();
    input = make(f, slot);
    if (!input) raise(slot);
    if (scores && !('scores' in run) && JSON.parse(text(M._vorlan_input_json(input))).kind === 'scores') {
      run = { ...run, scores: true };
    }
    result = M._vorlan_run(input, f.string(analysis), f.string(JSON.stringify(run)), slot);
    if (!result) raise(slot);
    const out = read({ input, result });
    if (keep) input = result = 0;
    return out;
  } finally {
    if (result) M._vorlan_result_free(result);
    if (input) M._vorlan_input_free(input);
    f.free();
  }
}

// The named arrays of ANALYSIS of DATA, as { name: { values, rows, cols } }.
function arrays(data, options, analysis, extra, names) {
  const [intake, run] = split(options);
  return analyse(data, intake, analysis, { ...run, ...extra },
    ({ result }) => Object.fromEntries(names.map((n) => [n, resultArray(result, n)])), false);
}

// ---- The analyses ---------------------------------------------------------

/**
 * The whole item analysis of groups of items.
 *
 * data: a CSV text or its bytes (scores or a correlation or covariance
 * matrix), an array of rows (objects keyed by column name, or arrays with
 * options.names), or an object of columns (equal-length arrays); the core
 * reads each by the rules of a CSV file.
 * groups, handed to the core as given: the command's syntax
 * ("spatial=1-4,verbal=5-9"), a list of { name, items, reversed }, or an
 * object of group name to its items.
 * options: the core's options (input, missing, na, recode, items,
 * exclude, skipRows, n, niter, reverse, ...), names, rowNames and name
 * (the data's name in messages).
 */
export function reliability(data, groups, options = {}) {
  const [intake, run] = split(options);
  return analyse(data, intake, 'report', { ...run, groups }, undefined, true, true);
}

/**
 * The multiple-group model of DATA (the forms of reliability): the core's
 * model (groups with alpha and omega, composites, loadings) as a Report.
 */
export function mimm(data, groups, options = {}) {
  const [intake, run] = split(options);
  return analyse(data, intake, 'model', { ...run, groups });
}

/**
 * What the core read from DATA (the forms of reliability): the kind of
 * input, items, respondents, missing values, the columns left out and why,
 * and the notes and warnings of reading.
 */
export function inspect(data, options = {}) {
  const [intake, run] = split(options);
  // Every option goes to the reader, which names any it does not know.
  const make = makeInput(data, { ...run, ...intake }, 'data');
  const f = new Frame();
  let input = 0;
  try {
    const slot = f.errorSlot();
    input = make(f, slot);
    if (!input) raise(slot);
    return JSON.parse(text(M._vorlan_input_json(input)));
  } finally {
    if (input) M._vorlan_input_free(input);
    f.free();
  }
}

/**
 * The correlations of the item scores in DATA (the forms of reliability),
 * each pair over the respondents who answered both: an array of rows.
 */
export function correlate(data, options = {}) {
  return asRows(arrays(data, options, 'correlate', {}, ['matrix']).matrix);
}

/**
 * The chained order of the variables of DATA (a correlation or covariance
 * matrix, or item scores, in the forms of reliability), each next the one
 * most correlated with the last: 0-based positions. options.first: the
 * first variable (a name, or a 0-based position).
 */
export function chainOrder(data, options = {}) {
  return arrays(data, options, 'order', {}, ['order']).order.values;
}

/**
 * The matrix of DATA rearranged to its chained order (options.first: the
 * first variable), with options.reflect's variables reflected:
 * { order, matrix }.
 */
export function rearrange(data, options = {}) {
  const { order, matrix } = arrays(data, options, 'order', {}, ['order', 'matrix']);
  return { order: order.values, matrix: asRows(matrix) };
}

/**
 * The matrix of DATA with the sign of the listed VARIABLES (names or
 * 0-based positions) reversed, its variables in their own order.
 */
export function reflect(data, variables, options = {}) {
  const { order, matrix } = arrays(data, options, 'order', { reflect: variables }, ['order', 'matrix']);
  // The core gives it in the chained order: each entry goes back to its
  // place, counted from index_base.
  const base = split(options)[1].index_base === 1 ? 1 : 0;
  const p = order.values.map((v) => v - base);
  const n = p.length;
  const out = Array.from({ length: n }, () => new Array(n));
  for (let i = 0; i < n; ++i) for (let j = 0; j < n; ++j) out[p[i]][p[j]] = matrix.values[i * n + j];
  return out;
}

/**
 * Coefficients of proportionality between the rows of the matrix of DATA
 * (cosines of their profiles) raised to options.power (default 1);
 * options.leavePairOut (default true) leaves each pair's own two entries
 * out, the core's whole: false.
 */
export function proportionality(data, options = {}) {
  split(options);  // options that are not an object are refused as everywhere
  const { leavePairOut, ...rest } = options ?? {};
  if (leavePairOut !== undefined && rest.whole !== undefined) {
    throw new ArgumentError('options.leavePairOut and options.whole say the same: give one',
      { argument: 'whole' });
  }
  const extra = leavePairOut === undefined ? {} : { whole: !leavePairOut };
  return asRows(arrays(data, rest, 'prop', extra, ['matrix']).matrix);
}

/** The analysis core's version. */
export const version = text(M._vorlan_analysis_version());
