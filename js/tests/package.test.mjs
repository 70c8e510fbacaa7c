// The npm package under Node's test runner, against the built package
// folder (build-wasm/js/package) or, with VORLAN_PACKAGE, an installed copy.
//
//   node --test js/tests/
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

const root = resolve(new URL('.', import.meta.url).pathname, '../..');
const dir = resolve(process.env.VORLAN_PACKAGE ?? join(root, 'build-wasm/js/package'));
const vorlan = await import(pathToFileURL(join(dir, 'index.js')).href);
const { reliability, inspect, mimm, chainOrder, rearrange, reflect, proportionality, VorlanError, ArgumentError,
  ArgumentTypeError, DataError } = vorlan;

const harmanCsv = readFileSync(join(root, 'examples/data/harman24.csv'), 'utf8');
const harmanGroups = readFileSync(join(root, 'examples/data/harman24.groups'), 'utf8');

// A double's bits, as 16 hex digits: the exact expectation for a result.
function bits(x) {
  const v = new DataView(new ArrayBuffer(8));
  v.setFloat64(0, x);
  return v.getBigUint64(0).toString(16).padStart(16, '0');
}

// The 24 ability tests as a matrix (array of rows) and their names.
function harmanMatrix() {
  const lines = harmanCsv.trim().split('\n');
  const names = lines[0].split(',').slice(1).map((s) => JSON.parse(s));
  const r = lines.slice(1).map((l) => l.split(',').slice(1).map(Number));
  return { names, r };
}

// The alphas of the five groups, as the routines give them (exact in
// single precision) and the command reports them.
const HARMAN_ALPHA = {
  spatial: '3fe58cbe80000000',
  verbal: '3fecbc77c0000000',
  speed: '3fe96f4020000000',
  memory: '3fe798bb60000000',
  'mathematical reasoning': '3fe95f1ea0000000',
};

describe('reliability', () => {
  test('the 24 ability tests from a CSV text, with the groups file', () => {
    const rep = reliability(harmanCsv, harmanGroups);
    const alphas = Object.fromEntries(rep.report.groups.map((g) => [g.name, bits(g.alpha)]));
    assert.deepEqual(alphas, HARMAN_ALPHA);
    assert.equal(rep.report.groups.every((g) => typeof g.omega === 'number'), true);
    // The renderings are the core's: the same report in each form.
    assert.match(rep.text(), /mathematical reasoning/);
    assert.match(rep.csv(), /^section,group,item,statistic,value/);
    assert.match(rep.html(), /<html[\s\S]*spatial[\s\S]*<\/html>/i);
    assert.match(rep.svg(), /<svg[\s\S]*memory[\s\S]*<\/svg>/);
    assert.deepEqual(JSON.parse(rep.json()), rep.report);
  });

  test('CSV text, CSV bytes, rows of arrays and rows of objects give the same report', () => {
    const scores = [[1, 2, 2, 5], [2, 3, 3, 4], [3, 3, 4, 2], [4, 5, 4, 1], [5, 4, 5, 2], [2, 2, 1, 4],
      [3, 4, 3, 3], [4, 4, 5, 1], [1, 1, 2, 5], [5, 5, 4, 1]];
    const names = ['a', 'b', 'c', 'd'];
    const csv = [names.join(','), ...scores.map((r) => r.join(','))].join('\n') + '\n';
    const groups = 'g=a,b,c,-d';
    const expected = reliability(csv, groups, { input: 'scores' }).report.groups;
    const forms = [
      new TextEncoder().encode(csv),
      scores,
      scores.map((r) => Object.fromEntries(names.map((n, j) => [n, r[j]]))),
    ];
    for (const data of forms) {
      const got = reliability(data, groups, { names: Array.isArray(data[0]) ? names : undefined, input: 'scores' });
      assert.deepEqual(got.report.groups, expected);
    }
  });

  test('missing scores: null, undefined and NaN in rows, empty cells, and codes by the missing option', () => {
    const rows = [];
    for (let i = 0; i < 40; ++i) rows.push([i % 5, (i * 3) % 5, (i * 7) % 5, (i % 5) + ((i * 3) % 2)]);
    const gap = (i, j) => (i === 3 && j === 0) || (i === 4 && (j === 1 || j === 3));
    const names = ['p', 'q', 'r', 's'];
    const csv = (cell) => [names.join(','), ...rows.map((r, i) => r.map((v, j) => (gap(i, j) ? cell : v)).join(','))].join('\n');
    const withGaps = rows.map((r, i) => r.map((v, j) => (gap(i, j) ? [null, undefined, NaN][j % 3] : v)));
    const expected = reliability(csv(''), 'all=p,q,r,s').report.groups;
    assert.deepEqual(reliability(withGaps, 'all=p,q,r,s', { names }).report.groups, expected);
    const coded = rows.map((r, i) => r.map((v, j) => (gap(i, j) ? -99 : v)));
    assert.deepEqual(reliability(coded, 'all=p,q,r,s', { names, missing: [-99] }).report.groups, expected);
    assert.deepEqual(reliability(csv('-99'), 'all=p,q,r,s', { missing: [-99] }).report.groups, expected);
    assert.notDeepEqual(reliability(csv('-99'), 'all=p,q,r,s').report.groups, expected);
  });

  test('text answers in rows are recoded by the core, as in a CSV', () => {
    const scale = { 'strongly disagree': 1, disagree: 2, neutral: 3, agree: 4, 'strongly agree': 5 };
    const words = Object.keys(scale);
    const rows = [];
    for (let i = 0; i < 30; ++i) rows.push({ a: words[i % 5], b: words[(i * 2) % 5], c: words[(i + 1) % 5], d: (i * 3) % 5 + 1 });
    rows[4].b = null;
    const numbers = rows.map((r) => Object.fromEntries(Object.entries(r).map(([k, v]) => [k, typeof v === 'string' ? scale[v] : v])));
    const recoded = reliability(rows.map((r) => ({ ...r, a: r.a.toUpperCase() })), 'g=a,b,c,d', { recode: scale });
    assert.deepEqual(recoded.report.groups, reliability(numbers, 'g=a,b,c,d').report.groups);
    assert.throws(() => reliability(rows, 'g=a,b,c,d'), ArgumentTypeError);
    assert.throws(() => reliability(rows.map((r) => Object.values(r)), 'g=1-4', { recode: scale }),
      (err) => err instanceof ArgumentError && err.argument === 'names');
  });

  test('inspect says what was read', () => {
    const info = inspect(harmanCsv);
    assert.equal(JSON.stringify(info).includes('Cubes'), true);
  });
});

describe('the matrix functions', () => {
  const { names, r } = harmanMatrix();

  test('mimm gives the alphas of the 24 ability tests', () => {
    const groups = Object.fromEntries(harmanGroups.split('\n').filter((l) => l && !l.startsWith('#'))
      .map((l) => { const [g, items] = l.split(':'); return [g.trim(), items.trim().split(/\s+/)]; }));
    const out = mimm(r, groups, { names });
    assert.deepEqual(Object.fromEntries(out.groups.map((g) => [g.name, bits(g.alpha)])), HARMAN_ALPHA);
  });

  test('chainOrder: 0-based positions, from the item with the largest sum of squares or from first', () => {
    const order = chainOrder(r, { names });
    assert.deepEqual(order.slice(0, 3).map((p) => names[p]), ['WordMeaning', 'GeneralInformation', 'SentenceCompletion']);
    assert.deepEqual([...order].sort((a, b) => a - b), [...names.keys()]);
    assert.equal(chainOrder(r, { names, first: 'Cubes' })[0], 1);
    assert.equal(chainOrder(r, { first: 2 })[0], 2);
  });

  test('rearrange and reflect move and flip entries, nothing else', () => {
    const { order, matrix } = rearrange(r, { names });
    assert.deepEqual(order, chainOrder(r, { names }));
    order.forEach((p, i) => order.forEach((q, j) => assert.equal(matrix[i][j], r[p][q])));
    const f = reflect(r, ['Cubes', 3], { names });
    for (let i = 0; i < 24; ++i) {
      for (let j = 0; j < 24; ++j) {
        const flip = i !== j && ((i === 1 || i === 3) !== (j === 1 || j === 3));
        assert.equal(f[i][j], flip ? -r[i][j] : r[i][j], `${i},${j}`);
      }
    }
  });

  test('proportionality of a matrix with itself on the diagonal', () => {
    const p = proportionality(r, { names, power: 1 });
    assert.equal(p.length, 24);
  });
});

describe('errors name the argument', () => {
  const cases = [
    ['a group with an unknown item', () => reliability(harmanCsv, 'g=Cubes,Cubez'), ArgumentError, 'groups', /Cubez/],
    ['no groups', () => reliability(harmanCsv), ArgumentError, 'groups', /groups/],
    ['an unknown option', () => reliability(harmanCsv, harmanGroups, { nitre: 3 }), ArgumentError, '', /nitre/],
    ['niter out of range', () => reliability(harmanCsv, harmanGroups, { niter: -1 }), ArgumentError, 'niter', /niter/],
    ['a non-finite option', () => reliability(harmanCsv, harmanGroups, { niter: Infinity }), ArgumentError, 'niter', /finite/],
    ['options that are not an object', () => reliability(harmanCsv, harmanGroups, 3), ArgumentTypeError, 'options', /object/],
    ['data of the wrong kind', () => reliability(42, 'g=1-2'), ArgumentTypeError, 'data', /CSV/],
    ['a text score in a row', () => reliability([[1, 2], [3, 'x']], 'g=1-2'), ArgumentTypeError, 'data', /data\[1\]\[1\]/],
    ['a ragged row', () => reliability([[1, 2], [3]], 'g=1-2'), ArgumentTypeError, 'data', /data\[1\]/],
    ['a matrix that is not square', () => chainOrder([[1, 0.5], [0.5, 1], [0, 0]]), ArgumentTypeError, 'r', /square/],
    ['a ragged CSV', () => reliability('a,b\n1,2\n3\n', 'g=a,b'), DataError, undefined, /./],
    ['an infinite score', () => reliability([[1, 2], [2, Infinity], [3, 1], [4, 4]], 'g=1-2'), ArgumentTypeError, 'scores', /inf/],
    ['a NaN in a matrix', () => chainOrder([[1, NaN], [NaN, 1]]), DataError, 'r', /./],
    ['a group that is not a list', () => mimm([[1, 0.5], [0.5, 1]], { g: 'x' }), ArgumentTypeError, 'groups', /array/],
    ['a huge niter', () => reliability(harmanCsv, harmanGroups, { niter: 2 ** 40 }), ArgumentError, 'niter', /niter/],
  ];
  for (const [what, call, Kind, argument, message] of cases) {
    test(what, () => {
      assert.throws(call, (err) => {
        assert.ok(err instanceof Kind, `${err.constructor.name}: ${err.message}`);
        assert.ok(err instanceof VorlanError && err instanceof Error);
        if (argument !== undefined && argument !== '') assert.equal(err.argument, argument, err.message);
        assert.match(err.message, message);
        return true;
      });
    });
  }

  test('the module stays usable after errors', () => {
    for (let i = 0; i < 200; ++i) assert.throws(() => reliability(harmanCsv, 'g=Cubez'), ArgumentError);
    assert.equal(bits(reliability(harmanCsv, harmanGroups).report.groups[0].alpha), HARMAN_ALPHA.spatial);
  });
});
