// Polychoric and tetrachoric correlations through the npm package give the
// command's bits (tests/cases/ordinal/bits.tsv, which the command's tests
// hold to it), from the CSV bytes and from the same scores as rows.
//   node --test js/tests/ordinal.test.mjs
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

const root = resolve(new URL('.', import.meta.url).pathname, '../..');
const dir = resolve(process.env.VORLAN_PACKAGE ?? join(root, 'build-wasm/js/package'));
const vorlan = await import(pathToFileURL(join(dir, 'index.js')).href);
const here = join(root, 'tests/cases/ordinal');

const bits = (x) => {
  const v = new DataView(new ArrayBuffer(8));
  v.setFloat64(0, x);
  return '0x' + v.getBigUint64(0).toString(16).padStart(16, '0');
};

const text = readFileSync(join(here, 'items.csv'), 'utf8');
const [header, ...lines] = text.trim().split('\n');
const names = header.split(',');
const rows = lines.map((l) => l.split(',').map((v) => (v === '' ? null : Number(v))));
const runs = new Map();
for (const line of readFileSync(join(here, 'bits.tsv'), 'utf8').trim().split('\n').slice(1)) {
  const [correlation, items, i, j, b] = line.split('\t');
  const key = `${correlation}\t${items}`;
  if (!runs.has(key)) runs.set(key, []);
  runs.get(key).push([Number(i), Number(j), b]);
}

for (const [key, expected] of runs) {
  const [correlation, items] = key.split('\t');
  test(`${correlation} correlations of ${items} give the command's bits`, () => {
    for (const data of [new TextEncoder().encode(text), rows]) {
      const m = vorlan.correlate(data, { names: Array.isArray(data) ? names : undefined, items: items.split(','),
        correlation });
      assert.deepEqual(expected.map(([i, j]) => bits(m[i][j])), expected.map((e) => e[2]));
    }
  });
}
