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

// Results are freed as soon as they are read: nothing of the core outlives a call.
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
  if (rows.length === 0) throw new DataError(`${argument} has no rows`, { argument });
  const objects = rows[0] !== null && typeof rows[0] === 'object' && !Array.isArray(rows[0]);
  if (objects && !names) names = Object.keys(rows[0]);
  const cols = objects ? names.length : (Array.isArray(rows[0]) ? rows[0].length : -1);
  const x = new Float64Array(rows.length * Math.max(cols, 0));
  rows.forEach((row, i) => {
    const ok = objects ? row !== null && typeof row === 'object' && !Array.isArray(row)
      : Array.isArray(row) && row.length === cols;
    if (!ok) {
      throw new ArgumentTypeError(objects ? `${argument}[${i}] is not an object like the first row`
        : `${argument}[${i}] has ${Array.isArray(row) ? row.length : 'no'} entries where the first row has ${cols}`,
      { argument, item: i });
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

// A square matrix: an array of rows, or { data, n } column-major.
function square(r, names, argument) {
  const t = table(r, null, argument);
  if (t.rows !== t.cols) {
    throw new ArgumentTypeError(`${argument} is ${t.rows} x ${t.cols}, not square`, { argument });
  }
  return { x: t.x, n: t.rows, names };
}

function splitOptions(options, keys) {
  const mine = {};
  const rest = {};
  for (const [k, v] of Object.entries(options ?? {})) (keys.includes(k) ? mine : rest)[k] = v;
  return [mine, rest];
}

// Options that say how to read the data go to the input, the rest to the run.
const INTAKE = ['input', 'missing', 'na', 'items', 'exclude', 'skipRows', 'recode', 'n', 'name',
  'names', 'delimiter'];

function makeInput(data, intake, argument) {
  const { name = argument, names, ...rest } = intake;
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

/**
 * The result of an analysis: the core's JSON report as an object, its
 * warnings, and its renderings (text, CSV, self-contained HTML, SVG heat
 * map) made when the result was read.
 */
export class Report {
  constructor(json, renderings) {
    /** The report, as the core's JSON object. */
    this.report = JSON.parse(json);
    this.warnings = this.report.warnings ?? [];
    this.renderings = renderings;
    this.jsonText = json;
  }

  /** The report as the core's JSON text (every number reads back to the same bits). */
  json() { return this.jsonText; }
  /** The aligned text report, as the command prints it. */
  text() { return this.renderings.text; }
  /** The long table: section,group,item,statistic,value. */
  csv() { return this.renderings.csv; }
  /** One self-contained HTML report. */
  html() { return this.renderings.html; }
  /** The heat map, as SVG text. */
  svg() { return this.renderings.svg; }
  toJSON() { return this.report; }
}

function readResult(result, f, formats) {
  const renderings = {};
  for (const format of formats) renderings[format] = render(result, f, format);
  return new Report(text(M._vorlan_result_json(result)), renderings);
}

function analyse(makeIn, analysis, options, formats) {
  return withInput(makeIn, (input, f) => {
    const result = run(input, f, analysis, optionsJSON(options));
    try {
      return readResult(result, f, formats);
    } finally {
      M._vorlan_result_free(result);
    }
  });
}

function groupsOption(groups) {
  if (groups === undefined || groups === null) {
    throw new ArgumentError('groups are needed: a text such as "verbal=1-5,speed=6-9", ' +
      'or an object of group name to items', { argument: 'groups' });
  }
  return groups;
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
 * or an object of group name to an array of items (names, or 1-based
 * positions).
 * options: missing, na, n, niter, recode, items, exclude, skipRows, input,
 * names, name (the data's name in messages), and the core's other keys.
 */
export function reliability(data, groups, options = {}) {
  const [intake, rest] = splitOptions(options, INTAKE);
  return analyse(makeInput(data, intake, 'data'), 'report',
    { ...rest, groups: groupsOption(groups), threads: 1 }, ['text', 'csv', 'html', 'svg']);
}

/**
 * What the core read from DATA (the same forms as reliability): the kind
 * of input, items, respondents, missing values, the columns left out and
 * why, and the notes and warnings of intake.
 */
export function inspect(data, options = {}) {
  const [intake] = splitOptions(options, INTAKE);
  return withInput(makeInput(data, intake, 'data'), (input) => JSON.parse(text(M._vorlan_input_json(input))));
}

/**
 * The multiple-group model of a correlation matrix R (an array of rows):
 * alpha and omega per group, composites, loadings and residuals.
 */
export function mimm(r, groups, options = {}) {
  const { names, ...rest } = options;
  const [intake, run] = splitOptions(rest, INTAKE);
  return analyse(matrixInput(r, names, intake), 'model', { ...run, groups: groupsOption(groups) }, []).report;
}

/** The chained order of the variables of R, each next the most correlated with the last. */
export function chainOrder(r, options = {}) {
  const { names, ...rest } = options;
  return analyse(matrixInput(r, names, {}), 'order', rest, []).report.order;
}

/** R's variables in ORDER (items, 1-based positions or names), with their signs as given. */
export function rearrange(r, order, options = {}) {
  const { names, ...rest } = options;
  return analyse(matrixInput(r, names, {}), 'order', { ...rest, order }, []).report.matrix;
}

/** R with the sign of the listed VARIABLES reversed. */
export function reflect(r, variables, options = {}) {
  const { names, ...rest } = options;
  return analyse(matrixInput(r, names, {}), 'order', { ...rest, reflect: variables }, []).report.matrix;
}

/**
 * Coefficients of proportionality between the rows of R, raised to a
 * power (leavePairOut: without the pair's own entries, the default).
 */
export function proportionality(r, options = {}) {
  const { names, leavePairOut = true, ...rest } = options;
  return analyse(matrixInput(r, names, {}), 'prop', { ...rest, whole: !leavePairOut }, []).report.matrix;
}

/** The analysis core's version. */
export const version = text(M._vorlan_analysis_version());
