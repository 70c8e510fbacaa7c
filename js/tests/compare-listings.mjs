// Compares two listings of the random cases (tests/crosscheck.cpp), the
// native library's and the WebAssembly build's, value by value.
//
//   node compare-listings.mjs NATIVE WASM
//
// Every value must have the same bits, with two exceptions: a NaN that an
// operation makes may differ in sign and payload (which NaN comes out is
// not part of the results: x86 makes the negative default NaN, WebAssembly
// the positive one), and on a "pow" line (prop_ at a power other than 1, 2,
// -1 and 0.5) a value may differ by one unit in the last place, where the
// C libraries' pow round differently. Those are counted and reported.
import { readFileSync } from 'node:fs';

const [nativeFile, wasmFile] = process.argv.slice(2);
if (!wasmFile) {
  console.error('usage: node compare-listings.mjs NATIVE WASM');
  process.exit(2);
}
const lines = (file) => readFileSync(file, 'utf8').trimEnd().split('\n');
const a = lines(nativeFile);
const b = lines(wasmFile);
const isNaN64 = (bits) => (bits & 0x7ff0000000000000n) === 0x7ff0000000000000n &&
  (bits & 0x000fffffffffffffn) !== 0n;

let values = 0;
let powValues = 0;
let powUlp = 0;
let powLines = 0;
const bad = [];
if (a.length !== b.length) bad.push(`${a.length} lines against ${b.length}`);
for (let i = 0; i < Math.min(a.length, b.length); ++i) {
  const x = a[i].split(' ');
  const y = b[i].split(' ');
  if (x[0] !== y[0] || x[1] !== y[1] || x.length !== y.length) {
    bad.push(`line ${i + 1}: '${x.slice(0, 2).join(' ')}' against '${y.slice(0, 2).join(' ')}'`);
    continue;
  }
  const pow = x[0] === 'pow';
  let ulpHere = false;
  for (let k = 2; k < x.length; ++k) {
    ++values;
    if (pow) ++powValues;
    if (x[k] === y[k]) continue;
    if (!/^[0-9a-f]{16}$/.test(x[k])) {  // an integer (an order), must agree
      bad.push(`line ${i + 1} (${x[0]} ${x[1]}), value ${k - 1}: ${x[k]} against ${y[k]}`);
      continue;
    }
    const u = BigInt('0x' + x[k]);
    const v = BigInt('0x' + y[k]);
    if (isNaN64(u) && isNaN64(v)) continue;
    const sameSign = (u >> 63n) === (v >> 63n);
    if (pow && sameSign && (u - v === 1n || v - u === 1n)) {
      ++powUlp;
      ulpHere = true;
      continue;
    }
    bad.push(`line ${i + 1} (${x[0]} ${x[1]}), value ${k - 1}: ${x[k]} against ${y[k]}`);
  }
  if (ulpHere) ++powLines;
}
console.log(`${a.length} lines, ${values} values; at free powers ${powUlp} of ${powValues} ` +
  `values (on ${powLines} lines) differ in the last place of pow; ${bad.length} other differences`);
for (const m of bad.slice(0, 20)) console.log('  ' + m);
process.exit(bad.length === 0 ? 0 : 1);
