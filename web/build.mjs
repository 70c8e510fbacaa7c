// Assembles the page: one index.html with its style, its script (the npm
// package's code, the module's wasm in base64, and app.js) and the demo
// data inline, and a Content-Security-Policy that allows that one script,
// WebAssembly, inline style and images from data: and blob:, and no
// request of any kind. Opened from disk (file://) or from any static host
// it needs nothing else.
//
// It prints the page's size and the module's, raw and after gzip (level
// 9, as a server would send them), and writes them to OUT_DIR/sizes.json
// for the documentation's check.
//
//   node build.mjs PACKAGE_DIR WEB_DIR DEMO.csv DEMO.groups OUT_DIR [MODULE.wasm]
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';

const [pkg, web, demoCsv, demoGroups, out, wasm] = process.argv.slice(2);
const read = (f) => readFileSync(f, 'utf8');

// The package's two modules in one scope: its import and exports go.
function unmodule(text, file) {
  const body = text
    .replace(/^import \{[^}]*\} from '\.\/wasm\.js';$/m, '')
    .replace(/^export \{ createVorlanModule \};$/m, '')
    .replace(/^export (const|function|class|async function) /gm, '$1 ');
  const left = body.match(/^(import|export)\b.*$/m);
  if (left) throw new Error(`${file}: cannot inline '${left[0]}'`);
  return body;
}

// A JSON string literal that cannot close the script element.
const literal = (s) => JSON.stringify(s).replace(/</g, '\\u003c');
const groups = read(demoGroups).split('\n').filter((l) => l.trim() && !l.startsWith('#')).join('\n');
const script = [
  unmodule(read(join(pkg, 'wasm.js')), 'wasm.js'),
  unmodule(read(join(pkg, 'index.js')), 'index.js'),
  `const DEMO_CSV = ${literal(read(demoCsv))};`,
  `const DEMO_GROUPS = ${literal(groups)};`,
  // app.js in a block of its own: its names may shadow the package's.
  `{\n${read(join(web, 'app.js'))}\n}`,
].join('\n');
if (/<\/script/i.test(script)) throw new Error('the script holds </script');
const hash = createHash('sha256').update(script, 'utf8').digest('base64');
const csp = [
  "default-src 'none'",
  `script-src 'sha256-${hash}' 'wasm-unsafe-eval'`,
  "style-src 'unsafe-inline'",
  'img-src data: blob:',
  "connect-src 'none'",
  "form-action 'none'",
  "base-uri 'none'",
].join('; ');
const html = read(join(web, 'index.html'))
  .replace('{{CSP}}', () => csp)
  .replace('{{STYLE}}', () => read(join(web, 'style.css')))
  .replace('{{SCRIPT}}', () => script);
mkdirSync(out, { recursive: true });
writeFileSync(join(out, 'index.html'), html);

const measure = (bytes) => ({ bytes: bytes.length, gzip: gzipSync(bytes, { level: 9 }).length });
const sizes = { page: measure(Buffer.from(html, 'utf8')), ...(wasm ? { wasm: measure(readFileSync(wasm)) } : {}) };
writeFileSync(join(out, 'sizes.json'), JSON.stringify(sizes, null, 2) + '\n');
const kb = (n) => `${Math.round(n / 1000).toLocaleString('en')} KB`;
console.log(Object.entries(sizes).map(([k, s]) => `${k}: ${kb(s.bytes)}, ${kb(s.gzip)} after gzip`).join('; '));
