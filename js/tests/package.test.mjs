// The npm package under Node's test runner, against the built package
// folder (build-wasm/js/package) or, with VORLAN_PACKAGE, an installed copy.
//
//   node --test js/tests/
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';

const root = resolve(new URL('.', import.meta.url).pathname, '../..');
const dir = resolve(process.env.VORLAN_PACKAGE ?? join(root, 'build-wasm/js/package'));
const vorlan = await import(pathToFileURL(join(dir, 'index.js')).href);
const { reliability, inspect, mimm, correlate, chainOrder, rearrange, reflect, proportionality, Report, VorlanError,
  ArgumentError, ArgumentTypeError, DataError } = vorlan;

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

// Forty respondents' answers to four items, as rows of arrays.
const names = ['p', 'q', 'r', 's'];
const rows = Array.from({ length: 40 }, (_, i) => [i % 5, (i * 3) % 5, (i * 7) % 5, (i % 5) + ((i * 3) % 2)]);
const csvOf = (header, table) => [header, ...table].map((r) => r.join(',')).join('\n') + '\n';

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

  test('CSV text and bytes, rows of arrays and of objects, and columns give the same report', () => {
    const groups = 'g=p,q,r,-s';
    const expected = reliability(csvOf(names, rows), groups).report.groups;
    const column = (j) => rows.map((r) => r[j]);
    const forms = [
      [new TextEncoder().encode(csvOf(names, rows))],
      [rows, { names }],
      [rows.map((r) => Object.fromEntries(names.map((n, j) => [n, r[j]])))],
      [Object.fromEntries(names.map((n, j) => [n, column(j)]))],
      [Object.fromEntries(names.map((n, j) => [n, Float64Array.from(column(j))]))],
    ];
    for (const [data, options] of forms) assert.deepEqual(reliability(data, groups, options).report.groups, expected);
  });

  test('missing scores: null, undefined and NaN, empty cells, and codes by the missing option', () => {
    const gap = (i, j) => (i === 3 && j === 0) || (i === 4 && (j === 1 || j === 3));
    const withGaps = rows.map((r, i) => r.map((v, j) => (gap(i, j) ? [null, undefined, NaN][j % 3] : v)));
    const coded = rows.map((r, i) => r.map((v, j) => (gap(i, j) ? -99 : v)));
    const expected = reliability(csvOf(names, rows.map((r, i) => r.map((v, j) => (gap(i, j) ? '' : v)))),
      'all=p,q,r,s').report.groups;
    assert.deepEqual(reliability(withGaps, 'all=p,q,r,s', { names }).report.groups, expected);
    assert.deepEqual(reliability(coded, 'all=p,q,r,s', { names, missing: [-99] }).report.groups, expected);
    assert.deepEqual(reliability(csvOf(names, coded), 'all=p,q,r,s', { missing: [-99] }).report.groups, expected);
    // Without the option the core warns of the code, in every form.
    for (const data of [coded, csvOf(names, coded)]) {
      const rep = reliability(data, 'all=p,q,r,s', Array.isArray(data) ? { names } : {});
      assert.notDeepEqual(rep.report.groups, expected);
      assert.ok(rep.warnings.some((w) => w.kind === 'missing_code' && /-99/.test(w.message)));
    }
  });

  test('scores(): each respondent\'s mean over the answered items, reversed over the group\'s range', () => {
    const withGap = rows.map((r, i) => (i === 2 ? [null, null, r[2], r[3]] : r));
    const rep = reliability(withGap, 'a=p,-q,b=r,s', { names });
    const got = rep.scores();
    assert.equal(got.length, 40);
    // p and q answer 0 to 4: a reversed q counts as 4 - q.
    withGap.forEach((r, i) => {
      const a = i === 2 ? NaN : (r[0] + (4 - r[1])) / 2;
      assert.ok(Object.is(got[i][0], a) || Math.abs(got[i][0] - a) < 1e-15, `row ${i}`);
      assert.ok(Math.abs(got[i][1] - (r[2] + r[3]) / 2) < 1e-15, `row ${i}`);
    });
    assert.equal(reliability(harmanCsv, harmanGroups).scores(), null);
  });

  test('a whole frame: each column of the kind its values have, read by the rules of a CSV', () => {
    // An identifier, a country, a date, a column nobody answered and one
    // that holds one number: none is an item, as in the file; a yes/no
    // (booleans) is scored 0 and 1, an item read.
    const frame = {
      id: rows.map((_, i) => `r${i + 1}`),
      country: rows.map((_, i) => ['NL', 'DE', 'FR'][i % 3]),
      started: rows.map((_, i) => new Date(Date.UTC(2024, 2, 1 + (i % 28), 9, 30))),
      consent: rows.map((_, i) => i % 4 !== 0),
      empty: rows.map(() => null),
      wave: rows.map(() => 2),
      ...Object.fromEntries(names.map((n, j) => [n, rows.map((r) => r[j])])),
    };
    // Numbers among numeric texts are texts, as the cells of a file are.
    frame.q = frame.q.map((v, i) => (i % 2 ? String(v) : v));
    const rep = reliability(frame, 'g=p,q,r,s');
    assert.deepEqual(rep.report.groups, reliability(csvOf(names, rows), 'g=p,q,r,s').report.groups);
    assert.deepEqual(rep.report.items, ['consent', ...names]);
    assert.deepEqual(rep.report.input.left_out.map((c) => c.name), ['id', 'country', 'started', 'empty', 'wave']);
    // The same frame as rows of objects, and row names beside it.
    const asRows = rows.map((_, i) => Object.fromEntries(Object.entries(frame).map(([k, v]) => [k, v[i]])));
    assert.deepEqual(reliability(asRows, 'g=p,q,r,s').report.groups, rep.report.groups);
    const named = reliability(frame, 'g=p,q,r,s', { rowNames: frame.id });
    assert.deepEqual(named.report.groups, rep.report.groups);
  });

  test('positions in structured groups count the columns as given', () => {
    const frame = {
      id: rows.map((_, i) => `r${i + 1}`),
      note: rows.map((_, i) => ['late', 'ok'][i % 2]),
      ...Object.fromEntries(names.map((n, j) => [n, rows.map((r) => r[j])])),
    };
    const byName = reliability(frame, [{ name: 'x', items: ['p', 'r', 's'] }], { reverse: ['r'] });
    assert.deepEqual(reliability(frame, [{ name: 'x', items: [2, 4, 5] }], { reverse: [4] }).report.groups,
      byName.report.groups);
    assert.throws(() => reliability(frame, [{ name: 'x', items: [1, 2, 3] }]),
      (err) => err instanceof DataError && /'note', is not an item of the input: it is left out/.test(err.message));
  });

  test('text answers are recoded by the core, as in a CSV', () => {
    const scale = { 'strongly disagree': 1, disagree: 2, neutral: 3, agree: 4, 'strongly agree': 5 };
    const words = Object.keys(scale);
    const answers = Array.from({ length: 30 }, (_, i) =>
      ({ a: words[i % 5], b: words[(i * 2) % 5], c: words[(i + 1) % 5], d: ((i * 3) % 5) + 1 }));
    answers[4].b = null;
    const numbers = answers.map((r) => Object.fromEntries(Object.entries(r).map(([k, v]) =>
      [k, typeof v === 'string' ? scale[v] : v])));
    const recoded = reliability(answers.map((r) => ({ ...r, a: r.a.toUpperCase() })), 'g=a,b,c,d', { recode: scale });
    assert.deepEqual(recoded.report.groups, reliability(numbers, 'g=a,b,c,d').report.groups);
    // Without recode the texts are a column left out, which a group cannot name.
    assert.throws(() => reliability(answers, 'g=a,b,c,d'), (err) => err instanceof DataError && /left out/.test(err.message));
  });

  test('input settles what a square table holds', () => {
    const four = [[1, 0.5, 0.3, 0.2], [0.5, 1, 0.25, 0.1], [0.3, 0.25, 1, 0.4], [0.2, 0.1, 0.4, 1]];
    const kind = (options) => inspect(four, { names: ['a', 'b', 'c', 'd'], ...options }).kind;
    assert.deepEqual([kind({}), kind({ input: 'cor' }), kind({ input: 'scores' })],
      ['correlations', 'correlations', 'scores']);
    assert.throws(() => inspect(rows, { names, input: 'cor' }), DataError);
  });

  test('inspect says what was read', () => {
    const info = inspect(harmanCsv);
    assert.equal(info.kind, 'correlations');
    assert.equal(info.items.length, 24);
    assert.equal(info.items[1], 'Cubes');
  });
});

describe('groups', () => {
  // An item named "-p" beside q, r and s.
  const frame = Object.fromEntries(['-p', ...names.slice(1)].map((n, j) => [n, rows.map((r) => r[j])]));

  test('go to the core as given: text, keys, a list, and a reverse list, by one -name rule', () => {
    const forms = [
      ['g=-p,q,r,-s'],
      [{ g: ['-p', 'q', 'r', '-s'] }],
      [[{ name: 'g', items: ['-p', 'q', 2, 's'], reversed: [false, false, false, true] }]],
      [[{ name: 'g', items: ['-p', 'q', 'r', 's'], reversed: ['s'] }]],
      [{ g: ['-p', 'q', 'r', 's'] }, { reverse: ['s'] }],
    ];
    const expected = reliability(frame, ...forms[0]).report.groups;
    assert.deepEqual(expected[0].items, ['-p', 'q', 'r', 's']);
    assert.deepEqual(expected[0].reversed, ['s']);
    for (const [groups, options] of forms.slice(1)) assert.deepEqual(reliability(frame, groups, options).report.groups, expected);
  });

  test('keys keep their order; a group of one item has no alpha, omega or interval, with the core\'s note', () => {
    const rep = reliability(frame, { second: ['q', 'r'], first: ['s'] });
    const [two, one] = rep.report.groups;
    assert.deepEqual([two.name, two.size, one.name, one.size], ['second', 2, 'first', 1]);
    assert.equal(typeof two.alpha, 'number');
    assert.deepEqual([one.alpha, one.raw_alpha, one.omega, one.alpha_ci], [null, null, null, null]);
    assert.ok(rep.report.notes.some((n) => /'first' has one item/.test(n)));
    assert.ok(Number.isNaN(rep.array('omega')[1]));
  });
});

describe('the other analyses', () => {
  const { names: tests, r } = harmanMatrix();

  test('mimm gives the model of a matrix as a Report, from rows or from the CSV text', () => {
    const groups = Object.fromEntries(harmanGroups.split('\n').filter((l) => l && !l.startsWith('#'))
      .map((l) => { const [g, items] = l.split(':'); return [g.trim(), items.trim().split(/\s+/)]; }));
    const out = mimm(r, groups, { names: tests });
    assert.ok(out instanceof Report);
    assert.deepEqual(Object.fromEntries(out.report.groups.map((g) => [g.name, bits(g.alpha)])), HARMAN_ALPHA);
    assert.deepEqual(out.array('omega'), mimm(harmanCsv, harmanGroups).array('omega'));
  });

  test('chainOrder: 0-based positions, from the item with the largest sum of squares or from first', () => {
    const order = chainOrder(r, { names: tests });
    assert.deepEqual(order.slice(0, 3).map((p) => tests[p]), ['WordMeaning', 'GeneralInformation', 'SentenceCompletion']);
    assert.deepEqual([...order].sort((a, b) => a - b), [...tests.keys()]);
    assert.deepEqual(chainOrder(harmanCsv), order);
    assert.equal(chainOrder(r, { names: tests, first: 'Cubes' })[0], 1);
    assert.equal(chainOrder(r, { first: 2 })[0], 2);
  });

  test('rearrange and reflect move and flip entries, nothing else', () => {
    const { order, matrix } = rearrange(r, { names: tests });
    assert.deepEqual(order, chainOrder(r, { names: tests }));
    order.forEach((p, i) => order.forEach((q, j) => assert.equal(matrix[i][j], r[p][q])));
    for (const indexBase of [0, 1]) {
      const f = reflect(r, ['Cubes', 3], { names: tests, indexBase });
      for (let i = 0; i < 24; ++i) {
        for (let j = 0; j < 24; ++j) {
          const flip = i !== j && ((i === 1 || i === 3) !== (j === 1 || j === 3));
          assert.equal(f[i][j], flip ? -r[i][j] : r[i][j], `${i},${j}`);
        }
      }
    }
  });

  test('proportionality: each pair left out, or whole profiles', () => {
    const left = proportionality(r, { names: tests });
    const whole = proportionality(r, { names: tests, leavePairOut: false });
    assert.equal(left.length, 24);
    assert.deepEqual(proportionality(r, { whole: true }), whole);
    assert.notDeepEqual(left, whole);
    assert.throws(() => proportionality(r, { whole: true, leavePairOut: true }), ArgumentError);
  });

  test('correlate gives the correlations of scores, the same from rows as from the CSV text', () => {
    const m = correlate(rows, { names });
    assert.deepEqual(m, correlate(csvOf(names, rows)));
    assert.deepEqual(m.map((row, i) => row[i]), [1, 1, 1, 1]);
    assert.equal(m[0][1], m[1][0]);
    assert.throws(() => correlate(harmanCsv), DataError);
  });

  test('the long form, its rows in any order, gives the correlations of the wide rows', () => {
    const answers = rows.flatMap((row, i) => row.map((v, j) => [i + 1, names[j], v])).reverse();
    const long = csvOf(['person', 'item', 'score'], answers);
    assert.deepEqual(correlate(long, { long: 'person,item,score' }), correlate(rows, { names }));
    assert.throws(() => correlate(long + '1,p,3\n', { long: ['person', 'item', 'score'] }), DataError);
  });
});

describe('errors name the argument', () => {
  const cases = [
    ['a group with an unknown item', () => reliability(harmanCsv, 'g=Cubes,Cubez'), ArgumentError, 'groups', /Cubez/],
    ['no groups', () => reliability(harmanCsv), ArgumentError, 'groups', /groups/],
    ['an unknown option', () => reliability(harmanCsv, harmanGroups, { nitre: 3 }), ArgumentError, 'nitre', /nitre/],
    ['an unknown option of reading', () => inspect(harmanCsv, { niter: 3 }), ArgumentError, 'niter', /niter/],
    ['niter out of range', () => reliability(harmanCsv, harmanGroups, { niter: -1 }), ArgumentError, 'niter', /niter/],
    ['a non-finite option', () => reliability(harmanCsv, harmanGroups, { niter: Infinity }), ArgumentError, 'niter', /finite/],
    ['a huge niter', () => reliability(harmanCsv, harmanGroups, { niter: 2 ** 40 }), ArgumentError, 'niter', /niter/],
    ['options that are not an object', () => reliability(harmanCsv, harmanGroups, 3), ArgumentTypeError, 'options', /object/],
    ['data of the wrong kind', () => reliability(42, 'g=1-2'), ArgumentTypeError, 'data', /CSV/],
    ['a ragged row', () => reliability([[1, 2], [3]], 'g=1-2'), ArgumentTypeError, 'data', /data\[1\]/],
    ['a row of another form', () => reliability([{ a: 1 }, [1]], 'g=a'), ArgumentTypeError, 'data', /data\[1\]/],
    ['a column that is not an array', () => reliability({ a: [1, 2], b: 'xy' }, 'g=a'), ArgumentTypeError, 'data', /"b"/],
    ['columns of unequal length', () => reliability({ a: [1, 2, 3], b: [1, 2] }, 'g=a,b'), ArgumentTypeError, 'data', /"b"/],
    ['a value of no kind', () => reliability({ a: [1, { x: 1 }] }, 'g=a'), ArgumentTypeError, 'data', /data\["a"\]\[1\]/],
    ['a column of numbers and booleans', () => reliability([{ a: 1 }, { a: true }], 'g=a'), ArgumentTypeError, 'data', /one kind/],
    ['a NUL in a text', () => reliability({ a: ['1', '2\0x'] }, 'g=a'), ArgumentTypeError, 'data', /NUL/],
    ['names for rows of objects', () => reliability([{ a: 1 }], 'g=a', { names: ['a'] }), ArgumentError, 'names', /arrays/],
    ['names of another count', () => reliability([[1, 2]], 'g=1-2', { names: ['a'] }), ArgumentError, 'names', /2 names/],
    ['row names for a CSV text', () => reliability(harmanCsv, harmanGroups, { rowNames: [] }), ArgumentError, 'rowNames', /options\.rowNames/],
    ['row names of another count', () => reliability(rows, 'g=1-4', { names, rowNames: ['x'] }), ArgumentTypeError, 'rowNames', /40 texts/],
    ['a stray text among numbers', () => reliability(rows.map((r, i) => (i === 5 ? [r[0], 'x', r[2], r[3]] : r)), 'g=p,q', { names }), DataError, undefined, /'x'/],
    ['a ragged CSV', () => reliability('a,b\n1,2\n3\n', 'g=a,b'), DataError, undefined, /./],
    ['a group that is not a list', () => mimm([[1, 0.5], [0.5, 1]], { g: 'x' }), ArgumentTypeError, 'groups', /array/],
    ['an item listed twice', () => reliability(rows, { g: ['p', 'q', 'p'] }, { names }), ArgumentError, 'groups', /twice/],
    // Empty data are named as given, whatever form they take.
    ['an empty array', () => reliability([], 'g=p,q'), DataError, 'data', /^data: no columns and no rows$/],
    ['an empty object', () => reliability({}, 'g=p,q'), DataError, 'data', /^data: no columns and no rows$/],
    ['columns of no rows', () => reliability({ p: [], q: [] }, 'g=p,q'), DataError, 'data', /^data: no rows$/],
    ['no rows of named arrays', () => mimm([], 'g=p,q', { names: ['p', 'q'] }), DataError, 'data', /^data: no rows$/],
    ['a pair no respondent answered', () => reliability({ p: [1, null, 2, null, 3, null], q: [null, 1, null, 2, null, 3],
      r: [1, 2, 3, 1, 2, 3] }, 'g=p,q,r'), DataError, 'data', /^data: too few respondents: 0 .* 'p' and 'q'/],
  ];
  for (const [what, call, Kind, argument, message] of cases) {
    test(what, () => {
      assert.throws(call, (err) => {
        assert.ok(err instanceof Kind, `${err.constructor.name}: ${err.message}`);
        assert.ok(err instanceof VorlanError && err instanceof Error);
        if (argument !== undefined) assert.equal(err.argument, argument, err.message);
        assert.match(err.message, message);
        return true;
      });
    });
  }

  // Options in messages as this package's callers write them (missing:,
  // skipRows:), or as a host labels them, never as the command's flags.
  const coded = 'a,b,c\n1,2,3\n2,3,1\n3,1,2\n-99,2,3\n1,2,2\n2,2,3\n3,1,1\n1,3,2\n2,1,1\n3,3,3\n';
  const labels = { missing: 'Missing-value codes', niter: 'Communality iterations', skipRows: 'Lines before the header' };
  const named = [
    [() => reliability(coded, 'g=a,b,c', { missing: '-99,x' }), 'missing', /^missing: 'x' is not a number/],
    [() => inspect(coded, { skipRows: -1 }), 'skipRows', /^skipRows: must be a count/],
    [() => reliability(coded, 'g=a,b,c', { minAnswers: -1 }), 'minAnswers', /^minAnswers: -1 is outside/],
    [() => reliability(coded, 'g=a,b,c', { nitre: 3 }), 'nitre', /\(groups, reverse, niter, .*minAnswers.*\); did you mean niter\?$/],
    [() => reliability(coded, 'g=a,b,c', { seed: 3 }), 'seed', /^seed: .*give bootstrap/],
    [() => reliability('a,b\nyes,no\nno,yes\nyes,yes\n', 'g=a,b'), 'data', /text answers get their scores with recode:/],
    [() => reliability(coded, 'g=a,b,c', { missing: '-99,x', frontEnd: { labels } }), 'missing',
      /^Missing-value codes: 'x' is not a number/],
    [() => inspect(coded, { skipRows: -1, frontEnd: { labels } }), 'skipRows', /^Lines before the header: must be/],
    [() => reliability(coded, 'g=a,b,c', { niter: -1, frontEnd: { labels } }), 'niter', /^Communality iterations: -1 /],
    [() => reliability(coded, 'g=a,b,c', { niter: NaN, frontEnd: { labels } }), 'niter',
      /^Communality iterations must be a finite number/],
    [() => reliability(coded, 'g=a,b,c', { nitre: 3, frontEnd: { labels } }), 'nitre', /did you mean Communality iterations\?$/],
    [() => reliability(coded, 'g=a,b,c', { missing: 'x', frontEnd: 'command' }), 'missing', /^--missing: 'x'/],
  ];
  test('messages name options in this package\'s words or the host\'s labels', () => {
    for (const [call, argument, message] of named) {
      assert.throws(call, (err) => {
        assert.ok(err instanceof VorlanError, String(err));
        assert.equal(err.argument, argument, err.message);
        assert.match(err.message, message);
        if (!/--missing/.test(message.source)) assert.doesNotMatch(err.message, /--[a-z]/);
        return true;
      });
    }
    // A warning's advice too, of reading and of the analysis.
    const said = (options) => reliability(coded, 'g=a,b,c', options).warnings.map((w) => w.message).join(' | ');
    assert.match(said({}), /\(missing: -99\)/);
    assert.match(said({ frontEnd: { labels } }), /\(Missing-value codes: -99\)/);
    assert.match(said({ n: 10 }), /^n: 10 respondents given for item scores|\| n: 10 respondents/);
    assert.doesNotMatch(said({ n: 10 }), /--[a-z]/);
    assert.throws(() => inspect(coded, { frontEnd: 'cobol' }), (err) => err.argument === 'frontEnd');
  });

  test('the entry at fault in a table, as its row and column', () => {
    assert.throws(() => reliability({ a: [1, 2, 3], b: [4, 5, 6], c: [1, [2], 3] }, 'g=a,b,c'),
      (err) => err instanceof ArgumentTypeError && err.item === 1 && err.column === 2);
  });

  test('the module stays usable after errors', () => {
    for (let i = 0; i < 200; ++i) assert.throws(() => reliability(harmanCsv, 'g=Cubez'), ArgumentError);
    for (let i = 0; i < 200; ++i) assert.throws(() => reliability(rows, 'g=p,x', { names }), ArgumentError);
    assert.equal(bits(reliability(harmanCsv, harmanGroups).report.groups[0].alpha), HARMAN_ALPHA.spatial);
  });
});

// The bootstrap's intervals: the command's, bit for bit, for the same
// seed (VORLAN_CLI, default build/vorlan; without it only the package's
// own checks), other resamples for another seed.
describe('bootstrap intervals', () => {
  const satact = join(root, 'examples/data/satact.csv');
  const groups = 'ability=ACT,SATV,SATQ';
  const options = { bootstrap: 200, seed: 7, level: 0.9 };
  const cli = resolve(process.env.VORLAN_CLI ?? join(root, 'build/vorlan'));
  const intervals = (rep) => rep.groups.map((g) => g.intervals);

  test('reach the core and come back as the report types them', () => {
    const rep = reliability(readFileSync(satact), groups, options).report;
    assert.deepEqual(rep.bootstrap, { resamples: 200, seed: 7, level: 0.9, generator: 'philox4x32-10' });
    const [g] = intervals(rep);
    assert.deepEqual(Object.keys(g), ['alpha', 'raw_alpha', 'omega_total', 'omega', 'g6', 'lambda2', 'average_r']);
    for (const i of Object.values(g)) {
      assert.equal(i.level, 0.9);
      assert.ok(['bca', 'percentile'].includes(i.method));
      assert.ok(i.lower < i.upper, JSON.stringify(i));
    }
    const other = intervals(reliability(readFileSync(satact), groups, { ...options, seed: 8 }).report);
    assert.notEqual(bits(other[0].alpha.lower), bits(g.alpha.lower));
    assert.notEqual(bits(other[0].raw_alpha.upper), bits(g.raw_alpha.upper));
  });

  test('equal the command\'s for the same seed', { skip: !existsSync(cli) && `no command at ${cli}` }, () => {
    for (const seed of [7, 8]) {
      const argv = ['report', satact, '--groups', groups, '--bootstrap', '200', '--seed', String(seed), '--level', '0.9',
        '--format', 'json'];
      const command = JSON.parse(execFileSync(cli, argv, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }));
      const ours = reliability(readFileSync(satact), groups, { ...options, seed }).report;
      // Numbers as their bits, so that -0 and NaN could not pass as others.
      const asBits = (v) => JSON.stringify(v, (k, x) => (typeof x === 'number' ? bits(x) : x));
      assert.equal(asBits(intervals(ours)), asBits(intervals(command)));
      assert.deepEqual(ours.bootstrap, command.bootstrap);
    }
  });
});

// The report's types name the keys of the core's JSON, as its schema
// lists them: a key the core adds or drops fails here until the types say so.
test('the report\'s types list the keys of the schema', () => {
  const types = readFileSync(join(dir, 'index.d.ts'), 'utf8');
  const keysOf = (name) => {
    const body = types.match(new RegExp(`export interface ${name} \\{\\n([\\s\\S]*?)\\n\\}`))?.[1];
    assert.ok(body, `index.d.ts declares ${name}`);
    return [...body.matchAll(/^  (\w+)\??:/gm)].map((m) => m[1]).sort();
  };
  const schema = JSON.parse(readFileSync(join(root, 'docs/report.schema.json'), 'utf8'));
  const group = schema.properties.groups.items;
  const props = (o) => Object.keys(o.properties).sort();
  const fit = group.properties.fit.oneOf.find((o) => o.type === 'object');
  const boot = schema.properties.bootstrap.oneOf.find((o) => o.type === 'object');
  const freq = group.properties.item_analysis.items.properties.response_freq.oneOf.find((o) => o.type === 'object');
  assert.deepEqual(keysOf('ReportJSON'), props(schema));
  assert.deepEqual(keysOf('GroupReport'), props(group));
  assert.deepEqual(keysOf('ItemRow'), props(group.properties.item_analysis.items));
  assert.deepEqual(keysOf('Intervals'), props(group.properties.intervals));
  assert.deepEqual(keysOf('Interval'), props(schema.$defs.interval));
  assert.deepEqual(keysOf('Fit'), props(fit));
  assert.deepEqual(keysOf('Bootstrap'), props(boot));
  assert.deepEqual(Object.keys(freq.properties).sort(), ['missing', 'proportions', 'values']);
  assert.match(types, /response_freq: \{ values: number\[\]; proportions: number\[\]; missing: number \} \| null;/);
});

// The package declares the repository's licence and carries its text, in
// the built folder as in an installed copy.
test('the package is MIT-licensed and ships LICENSE', () => {
  const manifest = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8'));
  assert.equal(manifest.license, 'MIT');
  assert.ok(manifest.files.includes('LICENSE'));
  assert.equal(readFileSync(join(dir, 'LICENSE'), 'utf8'), readFileSync(join(root, 'LICENSE'), 'utf8'));
});
