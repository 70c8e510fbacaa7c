// Types of the vorlan package.

/** A failure the analysis core reports, naming the argument at fault. */
export class VorlanError extends Error {
  /** The argument or option at fault, as this package names it ("groups", "skipRows", "data", ...). */
  readonly argument: string;
  /** The 0-based item (row) at fault, or -1. */
  readonly item: number;
  /** The 0-based column at fault, or -1. */
  readonly column: number;
  /** For a CSV text, the 1-based line at fault, or -1. */
  readonly line: number;
}
/** A bad argument or option: an unknown key, a bad group, niter out of range, ... */
export class ArgumentError extends VorlanError {}
/** Bad data: a ragged row, not a number, an asymmetric matrix, a constant item, ... */
export class DataError extends VorlanError {}
/** A value of the wrong kind: text where a number is needed, a matrix that is not square, ... */
export class ArgumentTypeError extends VorlanError {}
/** The analysis needed more memory than the module could get. */
export class OutOfMemoryError extends VorlanError {}

/**
 * One value of a table: a number (NaN missing), a text, a boolean, a Date,
 * or null or undefined for a missing value. A column's kind is that of its
 * values; numbers among texts are texts, read as a CSV's cells are.
 */
export type Value = number | string | boolean | Date | null | undefined;
/** A row: an array of values (names in options.names) or an object keyed by column name. */
export type Row = ReadonlyArray<Value> | Readonly<Record<string, Value>>;
/** A table as columns: equal-length arrays (or typed arrays of numbers), keyed by column name. */
export type Columns = Readonly<Record<string, ReadonlyArray<Value> | ArrayLike<number>>>;
/**
 * Item scores or a matrix: a CSV text, its bytes (any encoding the reader
 * takes), rows or columns. The core reads each by the rules of a CSV file;
 * options.input says which it holds where its rule should not decide.
 */
export type Data = string | Uint8Array | ArrayBuffer | ReadonlyArray<Row> | Columns;
/** A square matrix as an array of rows: one form of Data. */
export type Matrix = ReadonlyArray<ReadonlyArray<number>>;
/** An item: its name, or its 0-based position. */
export type Item = string | number;
/**
 * A group in the core's structure: its name, its items, and which of them
 * are reverse-keyed (one flag per item, or the list of those items).
 */
export interface Group {
  name: string;
  items: ReadonlyArray<Item>;
  reversed?: ReadonlyArray<boolean> | ReadonlyArray<Item>;
}
/**
 * Groups of items, handed to the core as given: the command's syntax
 * ("spatial=1-4,verbal=5-9" with 1-based positions, names, "-item"
 * reverse-keyed, or one group per line "name: item item ..."), a list of
 * groups, or keys, an object of group name to its items ("-item"
 * reverse-keyed unless an item has that whole name).
 */
export type Groups = string | ReadonlyArray<Group> | Readonly<Record<string, ReadonlyArray<Item>>>;

/** How to read the data. */
export interface IntakeOptions {
  /** What the data hold: "auto" (the default), "cor" (a matrix) or "scores". */
  input?: 'auto' | 'cor' | 'scores';
  /** Scores that stand for a missing answer, e.g. [-99, 999], one score, or their text "-99, 999". */
  missing?: number | string | ReadonlyArray<number>;
  /** The texts read as missing (replaces the default list: NA, N/A, #N/A, NaN, null, ., -, ""). */
  na?: ReadonlyArray<string>;
  /** The columns to analyse: names or ranges ("q1-q12"). */
  items?: string | ReadonlyArray<Item>;
  /** Columns to leave out. */
  exclude?: string | ReadonlyArray<Item>;
  /** Preamble lines to skip before the header. */
  skipRows?: number;
  /** Scores for text answers, e.g. { "Strongly disagree": 1, ... } (case and blanks ignored). */
  recode?: Readonly<Record<string, number>>;
  /** Long form: the columns of the person, the item and the score ("person,item,score"), one row per answer in any order; an absent row is a missing answer. */
  long?: string | ReadonlyArray<string>;
  /** The respondents behind a correlation or covariance matrix (for confidence intervals). */
  n?: number;
  /**
   * How item scores are correlated: "pearson" (the default), "polychoric" (ordinal items of 2 to 10
   * categories) or "tetrachoric" (items of two), for ordinal alpha and omega; every figure then comes
   * from that matrix (no raw alpha, no figure of the raw scores).
   */
  correlation?: 'pearson' | 'polychoric' | 'tetrachoric';
  /** With correlation: added to each empty cell of a pair's table, 0 to 1 (default 0). */
  correct?: number;
  /** With correlation: a matrix that is not positive definite replaced by the nearest one (the eigenvalue fix). */
  smooth?: boolean;
  /** The columns' names, for rows given as arrays. */
  names?: ReadonlyArray<string>;
  /** The rows' names, for data in memory (the respondents of scores, the items of a matrix). */
  rowNames?: ReadonlyArray<string>;
  /** The data's name in messages (default "data"). */
  name?: string;
  /** How unnamed columns are named, and positions counted in messages and results: 0 (the default) or 1. */
  indexBase?: 0 | 1;
  /**
   * Whose words messages name options in: this package's keys (missing:, the default), another
   * front end's, or a host's own labels of some options, keyed as the options are (a page's fields:
   * { labels: { missing: 'Missing-value codes' } }).
   */
  frontEnd?: FrontEndName | { name?: FrontEndName; labels?: Readonly<Record<string, string>> };
}

/** The words of messages: the C API's keys, the command's flags, R's and Python's arguments, this package's keys. */
export type FrontEndName = 'api' | 'command' | 'r' | 'python' | 'js';

/**
 * The options of the multiple-group model (mimm). Each options type lists
 * every key its function takes, so that a misspelt key is a type error as
 * it is an error at run time.
 */
export interface ModelOptions extends IntakeOptions {
  /** Communality iterations, 0 to 100,000 (default 10). */
  niter?: number;
  /** Items reverse-keyed wherever they are grouped: names and 0-based positions, or text "a,b,3". */
  reverse?: string | ReadonlyArray<Item>;
  /** Each respondent's scale scores, as the array "scores" (item scores only; default false). */
  scores?: boolean;
  /** Scale scores as sums rather than means (default false). */
  total?: boolean;
  /** A missing answer in a scale score imputed with the item's "mean" or "median" (default "none"). */
  impute?: 'none' | 'mean' | 'median';
  /** The fewest answers a scale score needs (default 1 without imputation, 0 with). */
  minAnswers?: number;
  /** Resamples of the respondents for the groups' bootstrap intervals, 0 (none, the default) to 1,000,000. */
  bootstrap?: number;
  /** The resamples' seed, a whole number up to 2^53 here (default 1); with bootstrap only. */
  seed?: number;
  /** The bootstrap intervals' level, strictly between 0 and 1 (default 0.95); with bootstrap only. */
  level?: number;
}

/** The options of reliability(): the model's and the text report's. */
export interface ReliabilityOptions extends ModelOptions {
  /** The largest residuals the text report lists (default 10). */
  top?: number;
}

/** The options of chainOrder(). */
export interface OrderOptions extends IntakeOptions {
  /** The first variable of the chain (default the first). */
  first?: Item;
}

/** The options of rearrange(). */
export interface RearrangeOptions extends OrderOptions {
  /** The variables to reflect (names or 0-based positions). */
  reflect?: ReadonlyArray<Item>;
}

/** The options of proportionality(): give leavePairOut or whole, not both. */
export interface ProportionalityOptions extends IntakeOptions {
  /** Leave each pair's own two entries out of their profiles (default true). */
  leavePairOut?: boolean;
  /** The whole profiles: the opposite of leavePairOut. */
  whole?: boolean;
  /** The power, on the 0.01 grid: a number or its decimal text (default 1). */
  power?: number | string;
}

/** A warning of the core: a result that looks wrong, and what it concerns. */
export interface Warning {
  kind: string;
  message: string;
  items?: string[];
  groups?: string[];
}

/**
 * A coefficient's interval: the bootstrap's (BCa, with its percentile
 * interval beside it, or percentile) with options.bootstrap, else Feldt's
 * of alpha. Figures the report cannot give are null, as in its JSON.
 */
export interface Interval {
  lower: number | null;
  upper: number | null;
  method: 'bca' | 'percentile' | 'feldt';
  level: number;
  /** The bootstrap's percentile interval, beside its BCa interval. */
  percentile?: { lower: number | null; upper: number | null };
  /** The resamples that gave the coefficient. */
  resamples?: number;
  bias?: number | null;
  acceleration?: number | null;
}

/** A group's intervals, each under its coefficient's name. */
export interface Intervals {
  alpha?: Interval;
  raw_alpha?: Interval;
  omega_total?: Interval;
  omega?: Interval;
  g6?: Interval;
  lambda2?: Interval;
  average_r?: Interval;
}

/** The fit of a group's one-factor model. */
export interface Fit {
  chisq: number | null;
  df: number;
  cfi: number | null;
  rmsea: number | null;
  srmr: number | null;
}

/** One item of a group: its descriptives and the group's figures without it. */
export interface ItemRow {
  item: string;
  reversed: boolean;
  n: number | null;
  missing: number | null;
  mean: number | null;
  sd: number | null;
  min: number | null;
  max: number | null;
  /** Each score and its count, in increasing order, for an item of at most ten scores; else null. */
  frequencies: Array<{ value: number; count: number }> | null;
  raw_r: number | null;
  std_r: number | null;
  r_drop: number | null;
  alpha_if_deleted: number | null;
  std_alpha_if_deleted: number | null;
  r_cor: number | null;
  g6_if_deleted: number | null;
  average_r_if_deleted: number | null;
  signal_noise_if_deleted: number | null;
  alpha_se_if_deleted: number | null;
  var_r_if_deleted: number | null;
  median_r_if_deleted: number | null;
  lambda2_if_deleted: number | null;
  omega_total_if_deleted: number | null;
  loading_1f: number | null;
  unique_1f: number | null;
  /** The share of each score among the answers and the share of the group's respondents without one; else null. */
  response_freq: { values: number[]; proportions: number[]; missing: number } | null;
}

/** A group's reliability (docs/item-analysis.md says what each figure is). */
export interface GroupReport {
  name: string;
  size: number;
  items: string[];
  reversed: string[];
  alpha: number | null;
  raw_alpha: number | null;
  omega: number | null;
  g6: number | null;
  average_r: number | null;
  median_r: number | null;
  signal_noise: number | null;
  alpha_se: number | null;
  /** Feldt's 95 % interval of raw alpha (of alpha for a matrix); null without n. */
  alpha_ci: [number, number] | null;
  intervals: Intervals;
  n: number | null;
  mean: number | null;
  sd: number | null;
  lambda2: number | null;
  var_r: number | null;
  /** Omega of the one-factor model (omega is the multiple-group model's). */
  omega_total: number | null;
  coefficient_h: number | null;
  fit: Fit | null;
  item_analysis: ItemRow[];
}

/** The resampling behind the bootstrap intervals. */
export interface Bootstrap {
  resamples: number;
  seed: number;
  level: number;
  generator: 'philox4x32-10';
}

/**
 * The core's JSON report of reliability() and mimm() (docs/report.schema.json,
 * which describes the sections typed unknown here).
 */
export interface ReportJSON {
  analysis: string;
  version: string;
  input: Record<string, unknown>;
  items: string[];
  niter: number;
  bootstrap?: Bootstrap | null;
  groups: GroupReport[];
  ungrouped: string[];
  reflected?: unknown;
  shared?: unknown;
  loadings?: unknown;
  composites_observed: Array<Array<number | null>> | null;
  composites: Array<Array<number | null>> | null;
  residuals?: unknown;
  order?: unknown;
  scores?: unknown;
  first?: unknown;
  first_chosen?: unknown;
  profiles?: unknown;
  power?: unknown;
  matrix?: unknown;
  warnings: Warning[];
  notes: string[];
}

/** The result of reliability(): the core's report and its renderings. */
export class Report {
  /** The report, as the core's JSON object. */
  readonly report: ReportJSON;
  /** The warnings of the analysis. */
  readonly warnings: Warning[];
  /** The report as the core's JSON text; every number reads back to the same bits. */
  json(): string;
  /** The aligned text report, as the command prints it. */
  text(): string;
  /** The long table: section,group,item,statistic,value. */
  csv(): string;
  /** One self-contained HTML report. */
  html(): string;
  /** The heat map of the correlations, with the groups outlined and named, as SVG text. */
  svg(): string;
  toJSON(): ReportJSON;
  /**
   * A named numeric array of the core's result ("alpha", "omega", "loadings",
   * "composites", "residuals", "order", ...): a vector as an array, a table as
   * an array of rows; null when there is none.
   */
  array(name: string): number[] | number[][] | null;
  /**
   * The respondents' scale scores (item scores only): one row per respondent,
   * one number per group, the mean of the group's items answered (reverse-keyed
   * ones as lo + hi - x over the group's range), NaN for none; null for a matrix.
   */
  scores(): number[][] | null;
  /** Frees the report's memory in the module now (it is freed when collected otherwise). */
  free(): void;
}

/** The whole item analysis of groups of items, from scores or a matrix. */
export function reliability(data: Data, groups: Groups, options?: ReliabilityOptions): Report;

/** What the core read: kind, items, respondents, missing values, columns left out and why. */
export function inspect(data: Data, options?: IntakeOptions): Record<string, any>;

/** The multiple-group model: alpha, omega, composites, loadings (the core's "model"). */
export function mimm(data: Data, groups: Groups, options?: ModelOptions): Report;

/** The correlations of item scores, each pair over the respondents who answered both. */
export function correlate(data: Data, options?: IntakeOptions): number[][];

/** The chained order of the variables (0-based positions), each next the most correlated with the last. */
export function chainOrder(data: Data, options?: OrderOptions): number[];

/** The matrix rearranged to its chained order, with the listed variables reflected. */
export function rearrange(data: Data, options?: RearrangeOptions):
  { order: number[]; matrix: number[][] };

/** The matrix with the sign of the listed variables (names or 0-based positions) reversed. */
export function reflect(data: Data, variables: ReadonlyArray<Item>, options?: IntakeOptions): number[][];

/**
 * Coefficients of proportionality between the rows of the matrix, raised to
 * a power; leavePairOut (default true) is the core's whole: false.
 */
export function proportionality(data: Data, options?: ProportionalityOptions): number[][];

/** The analysis core's version. */
export const version: string;
