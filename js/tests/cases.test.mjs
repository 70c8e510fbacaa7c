// The conformance cases of tests/cases/cases.tsv (format in
// tests/cases/README.md) through the npm package's public functions: each
// must give the bits the case states, or refuse it as the case states
// (status, argument, item and column), as the command, R and Python do.
// Against the built package folder or, with VORLAN_PACKAGE, an installed copy.
//
//   node --test js/tests/cases.test.mjs
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { basename, join, resolve } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

const root = resolve(new URL('.', import.meta.url).pathname, '../..');
const dir = resolve(process.env.VORLAN_PACKAGE ?? join(root, 'build-wasm/js/package'));
const vorlan = await import(pathToFileURL(join(dir, 'index.js')).href);
const casesDir = join(root, 'tests/cases');

const bits = (x) => {
  const v = new DataView(new ArrayBuffer(8));
  v.setFloat64(0, x);
  return '0x' + v.getBigUint64(0).toString(16).padStart(16, '0');
};

// A header of names and rows of numbers, NA missing, as columns.
function numbers(path) {
  const [header, ...lines] = readFileSync(path, 'utf8').trim().split(/\r?\n/);
  const names = header.split(',');
  return columns(names, names.map((_, j) => lines.map((l) => {
    const v = l.split(',')[j];
    return v === 'NA' ? null : Number(v);
  })));
}

// A frame's JSON description as JavaScript columns: numbers, booleans,
// strings (a category's labels) and Dates, null missing.
function frame(path) {
  const { columns: cols, row_names: rowNames } = JSON.parse(readFileSync(`${path}.json`, 'utf8'));
  const values = cols.map((c) => (c.kind === 'datetime' ? c.values.map((v) => (v === null ? null : new Date(v)))
    : c.values));
  return { ...columns(cols.map((c) => c.name), values), rowNames };
}

// An object of columns, or, where an object cannot hold the names as they
// are (a repeated name, or one that an object puts first, such as "1"),
// rows of arrays with their names.
function columns(names, values) {
  const object = Object.fromEntries(names.map((n, j) => [n, values[j]]));
  if (Object.keys(object).join('\0') === names.join('\0')) return { data: object };
  return { data: values[0].map((_, i) => values.map((v) => v[i])), names };
}

function input(described) {
  const colon = described.indexOf(':');
  const kind = described.slice(0, colon);
  const path = join(casesDir, described.slice(colon + 1));
  if (kind === 'csv') return { data: new Uint8Array(readFileSync(path)), name: basename(path) };
  if (kind === 'matrix') return { ...numbers(path), input: 'cor' };
  if (kind === 'scores') return { ...numbers(path), input: 'scores' };
  if (kind === 'frame') return frame(path);
  throw new Error(`unknown input kind in ${described}`);
}

// The case through the public functions: its input read with its reading
// options (inspect), then its analysis with all its options together; the
// result's named arrays, warnings, columns left out and items read.
function analyse({ data, ...given }, inputOptions, analysis, options) {
  // Positions in results count from index_base, 1 unless the case says.
  const reading = { indexBase: 1, ...given, ...inputOptions };
  const read = vorlan.inspect(data, reading);
  const { groups, ...all } = { ...reading, ...options };
  const fromRead = {
    warnings: (read.warnings ?? []).map((w) => w.kind),
    left_out: (read.left_out ?? []).map((c) => `${c.name}:${c.reason}`),
    items: read.items,
  };
  if (analysis === 'report' || analysis === 'model') {
    const rep = (analysis === 'report' ? vorlan.reliability : vorlan.mimm)(data, groups, all);
    return {
      ...fromRead,
      array: (name) => rep.array(name)?.flat(),
      warnings: rep.warnings.map((w) => w.kind),
      left_out: (rep.report.input.left_out ?? []).map((c) => `${c.name}:${c.reason}`),
      items: rep.report.items,
    };
  }
  const arrays = analysis === 'order' ? vorlan.rearrange(data, all)
    : { matrix: (analysis === 'prop' ? vorlan.proportionality : vorlan.correlate)(data, all) };
  return { ...fromRead, array: (name) => arrays[name]?.flat() };
}

const STATUS = new Map([[vorlan.ArgumentError, 'usage'], [vorlan.DataError, 'data'],
  [vorlan.ArgumentTypeError, 'type'], [vorlan.OutOfMemoryError, 'memory'], [vorlan.VorlanError, 'io']]);

function refusal(err) {
  assert.ok(err instanceof vorlan.VorlanError, String(err));
  return `${STATUS.get(err.constructor)} ${err.argument || '-'} ${err.item} ${err.column}`;
}

const list = (names) => (names.length ? names.join(',') : '-');

// The rows of cases.tsv, one case to a run of rows.
const [header, ...lines] = readFileSync(join(casesDir, 'cases.tsv'), 'utf8').split('\n').filter(Boolean);
const fields = header.split('\t');
const cases = new Map();
for (const line of lines) {
  const row = Object.fromEntries(line.split('\t').map((v, i) => [fields[i], v]));
  if (!cases.has(row.case)) cases.set(row.case, []);
  cases.get(row.case).push(row);
}

test('the file is read whole', () => {
  assert.deepEqual(fields, ['case', 'input', 'input_options', 'analysis', 'options', 'check', 'index', 'expected']);
  assert.ok(cases.size > 40 && lines.every((l) => l.split('\t').length === fields.length));
});

// Each check of one case's rows; throws at the first that fails.
function check(rows) {
  const [{ input: described, input_options: inputOptions, analysis, options }] = rows;
  let result;
  let error;
  try {
    result = analyse(input(described), JSON.parse(inputOptions), analysis, JSON.parse(options));
  } catch (err) {
    error = err;
  }
  for (const { check: kind, index, expected } of rows) {
    const what = `${kind} ${index}`;
    if (kind === 'error') {
      assert.ok(error, `${what}: no error`);
      assert.equal(refusal(error), expected, `${what}: ${error.message}`);
      continue;
    }
    if (error) throw error;
    if (kind === 'warnings') assert.equal(list([...result.warnings].sort()), expected, what);
    else if (kind === 'left_out') assert.equal(list(result.left_out), expected, what);
    else if (kind === 'items') assert.equal(list(result.items), expected, what);
    else {
      const values = result.array(kind);
      assert.ok(values, `${what}: no such array`);
      const value = values[Number(index)];
      const [want, tolerance] = expected.split('~');
      if (tolerance === undefined) assert.equal(bits(value), want, `${what}: ${value}`);
      else {
        // An estimate, within a tolerance of an independent computation's value.
        const near = new DataView(new ArrayBuffer(8));
        near.setBigUint64(0, BigInt(want));
        assert.ok(Math.abs(value - near.getFloat64(0)) <= Number(tolerance), `${what}: ${value}, not within ${tolerance} of ${want}`);
      }
    }
  }
}

// Refusals that the core's table reader, which takes every front end's
// data in memory, does not yet give as its matrix and scores readers do
// (vorlan_input_matrix and vorlan_input_scores, which the C API's own run
// of the cases uses): reported as to do, and a failure once they pass, so
// that the list is kept short.
const TODO = {
  asymmetric: 'the table reader names the CSV line, not the matrix entry',
  correlation_above_1: 'the table reader names the CSV line, not the matrix entry',
  diagonal_zero: 'the table reader names the CSV line, not the matrix entry',
  constant_item: 'the table reader leaves a constant column out, the scores reader refuses it',
};

for (const [name, rows] of cases) {
  test(`${name} (${rows[0].input}, ${rows[0].analysis})`, (t) => {
    if (!TODO[name]) return check(rows);
    assert.throws(() => check(rows), assert.AssertionError, `${name} passes now: take it off the to-do list`);
    t.todo(TODO[name]);
  });
}
