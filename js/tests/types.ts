// A consumer of the package's types: compiles under tsc --strict against
// the installed package (the CI's wasm stage), or fails on a wrong type.
// Each @ts-expect-error line must be one (tsc fails on one that is not):
// every function's options are exact, a misspelt key a type error.
import { reliability, inspect, mimm, correlate, chainOrder, rearrange, proportionality, ArgumentError, VorlanError,
  version } from 'vorlan';
import type { Report, Warning, Groups, Group, Columns, Interval, GroupReport, ItemRow } from 'vorlan';

const groups: Groups = { g: ['a', 'b', 'c'] };
const listed: Group[] = [{ name: 'g', items: ['a', 1], reversed: [false, true] }];
const rep: Report = reliability('a,b,c\n1,2,3\n2,3,1\n', groups, { missing: [-99], niter: 5, input: 'scores' });
const warnings: Warning[] = rep.warnings;
const svg: string = rep.svg();
const read: Record<string, unknown> = inspect(new Uint8Array([97, 10, 49, 10]), { skipRows: 0 });
const frame: Columns = { id: ['x', 'y'], when: [new Date(0), null], ok: [true, false], a: Float64Array.of(1, 2) };
const model: Report = mimm(frame, listed, { niter: 0, rowNames: ['r1', 'r2'] });
const r: number[][] = correlate([{ a: 1, b: 'agree' }, { a: 2, b: null }], { recode: { agree: 4 } });
const order = chainOrder([[1, 0.5], [0.5, 1]], { first: 1 });
const p: number[][] = proportionality([[1, 0.5], [0.5, 1]], { leavePairOut: false, power: 2 });
const rearranged: { order: number[]; matrix: number[][] } = rearrange([[1, 0.5], [0.5, 1]], { first: 'b', reflect: [0] });
const reported: Report = reliability(frame, 'g=1-2', { top: 3, reverse: ['a'], skipRows: 1, indexBase: 1, missing: '-99, 999',
  scores: true, total: false, impute: 'mean', minAnswers: 2, bootstrap: 200, seed: 7, level: 0.9 });

// The report's JSON as typed: a group's intervals by coefficient, an item's response proportions.
const boot: Report = reliability(frame, 'g=1-2', { bootstrap: 200, seed: 7, level: 0.9 });
const group: GroupReport = boot.report.groups[0];
const alpha: Interval | undefined = group.intervals.alpha;
const bounds: [number | null, number | null] | undefined = alpha && [alpha.lower, alpha.upper];
const method: 'bca' | 'percentile' | 'feldt' | undefined = group.intervals.omega_total?.method;
const percentile: number | null | undefined = group.intervals.raw_alpha?.percentile?.lower;
const seed: number | undefined = boot.report.bootstrap?.seed;
const row: ItemRow = group.item_analysis[0];
const shares: number[] | undefined = row.response_freq?.proportions;
const unanswered: number | undefined = row.response_freq?.missing;
const labelled = inspect('a\n1\n', { frontEnd: { labels: { missing: 'Missing-value codes' } } });
const flags = inspect('a\n1\n', { frontEnd: 'command' });
// @ts-expect-error an interval's bounds are lower and upper
console.log(group.intervals.alpha?.low);
// @ts-expect-error no coefficient of that name has an interval
console.log(group.intervals.beta);
// @ts-expect-error response_freq is null for an item without one
console.log(row.response_freq.missing);
// @ts-expect-error a bound may be null
const sure: number = group.intervals.g6!.upper;
// @ts-expect-error not a front end
inspect('a\n1\n', { frontEnd: 'cobol' });
// @ts-expect-error labels are texts
inspect('a\n1\n', { frontEnd: { labels: { missing: 1 } } });

// @ts-expect-error a misspelt option
reliability('a,b\n1,2\n', 'g=a,b', { nitre: 5 });
// @ts-expect-error the text report's residuals are not an option of the model
mimm('a,b\n1,2\n', 'g=a,b', { top: 5 });
// @ts-expect-error an analysis's option is not one of reading the data
inspect('a,b\n1,2\n', { niter: 5 });
// @ts-expect-error the chain's first variable is not an option of the proportions
proportionality([[1, 0.5], [0.5, 1]], { first: 0 });
// @ts-expect-error a value of the wrong kind
reliability('a,b\n1,2\n', 'g=a,b', { niter: '5' });

try {
  reliability([[1, null], [2, 3]], 'g=1-2', { names: ['x', 'y'] });
} catch (err) {
  if (err instanceof ArgumentError) console.log(err.argument, err.item, err.column, err.line);
  else if (err instanceof VorlanError) console.log(err.message);
}
console.log(version, warnings.length, svg.length, read, model.report, r, order, p, rearranged, reported, bounds, method,
  percentile, seed, shares, unanswered, labelled, flags, sure);
