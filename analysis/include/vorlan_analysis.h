/*
 * vorlan analysis core: the one place where the rules, the statistics and
 * the checks live. Every front end (the vorlan command, the R and Python
 * packages, the WebAssembly build for Node and the browser) hands the user's
 * values to these functions and turns the results and errors into its own
 * language's.
 *
 * The shape of a call
 * -------------------
 *   1. Make an input: a CSV text (vorlan_input_csv, vorlan_input_file),
 *      a data frame of named columns of any kind (vorlan_table_new, its
 *      columns added, then vorlan_input_table), a table of item scores in
 *      memory (vorlan_input_scores), or a correlation or covariance matrix
 *      in memory (vorlan_input_matrix).
 *      Reading applies the intake rules (missing codes, row names,
 *      identifier columns, encodings, symmetry, ...) and checks the data.
 *   2. Run an analysis on it: vorlan_run(input, "report", options, &err).
 *      The analyses are those of the command's subcommands:
 *        "report"      the whole item analysis: groups, item statistics,
 *                      model, composites, loadings, residuals, order
 *        "model"       the same without residuals and order
 *        "order"       the chained order and the rearranged matrix
 *        "prop"        coefficients of proportionality
 *        "correlate"   the correlation matrix of the input
 *   3. Read the result: vorlan_result_json (one JSON object, every double
 *      written so that it reads back to the same bits), named numeric
 *      arrays (vorlan_result_array, or vorlan_result_array_copy into the
 *      caller's memory), or a rendering (vorlan_result_render:
 *      "text", "csv", "html", "svg", "json").
 *   4. Free the result and the input.
 *
 * Options are one JSON object (UTF-8 text; NULL or "" means {}), the same
 * keys for every front end; an unknown key, a key given twice, and a key
 * that the analysis does not use ("power" for "report") are errors naming
 * the key. The keys are listed in docs/rules.md beside the rules they set
 * (for example "groups", "reverse", "niter", "n", "missing", "na",
 * "items", "exclude", "recode", "threads", "index_base", "first",
 * "reflect", "power", "whole", "top"). Groups are given as the command's
 * text, or as structure: [{"name", "items", "reversed"}, ...] or keys
 * {"name": ["item", "-reversed item", ...]}, items by name or 0-based
 * position; groups may share items (the model is then left out).
 *
 * Items in errors and messages are named by their names when the input has
 * names, and otherwise by position counted from "index_base" (0 or 1,
 * default 1), so that each front end's errors speak its own language.
 * Options in errors, warnings and notes are named as the "front_end" option
 * of the input (and of the run, which otherwise takes the input's) says:
 * "api" (the default: the keys themselves), "command" (its flags,
 * "--missing -99"), "r" or "python" (arguments, "missing = -99"), "js"
 * (camelCase keys, "missing: -99"), or {"name": one of those, "labels":
 * {"missing": "Missing-value codes", ...}} for a host that names some
 * options its own way. An unknown item or option comes with the names it
 * may have meant ("did you mean 'Cubes'?").
 *
 * Failures
 * --------
 * Every function that can fail takes a vorlan_error** last. On failure it
 * returns NULL (or a non-zero status), and, when the pointer is not NULL,
 * stores a new error there that the caller frees with vorlan_error_free.
 * No function prints, exits, or throws across this interface; running out
 * of memory is an error like any other ("memory").
 *
 * Threads
 * -------
 * There is no global state. Distinct handles may be used from distinct
 * threads at the same time. Inputs are read-only once made, so one input
 * may be run from several threads at once. One result may be read from
 * several threads at once: vorlan_result_json, vorlan_result_array,
 * vorlan_result_array_copy, vorlan_result_render and the other getters
 * make what they hand out under a lock inside the result, once. A table
 * (vorlan_table_*) is filled from one thread at a time, and no handle may
 * be freed while another thread uses it. The core may use several threads inside a call
 * when the "threads" option allows it (default: all cores), with results
 * identical to the last bit for any thread count.
 *
 * Strings are UTF-8 and NUL-terminated; a returned pointer stays valid
 * until the handle it came from is freed.
 */
#ifndef VORLAN_ANALYSIS_H
#define VORLAN_ANALYSIS_H

/* The core's version, the project's (as in vorlan.h), and the version of
   this interface's ABI: the N of the library's soname libvorlan_analysis.so.N,
   raised whenever a change here would break a host built before it. A host
   checks at run time with vorlan_analysis_version(). */
#define VORLAN_ANALYSIS_VERSION_MAJOR 0
#define VORLAN_ANALYSIS_VERSION_MINOR 1
#define VORLAN_ANALYSIS_VERSION_PATCH 0
#define VORLAN_ANALYSIS_ABI_VERSION 1

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && defined(VORLAN_ANALYSIS_DLL)
#  if defined(VORLAN_ANALYSIS_BUILDING)
#    define VORLAN_ANALYSIS_API __declspec(dllexport)
#  else
#    define VORLAN_ANALYSIS_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define VORLAN_ANALYSIS_API __attribute__((visibility("default")))
#else
#  define VORLAN_ANALYSIS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct vorlan_input vorlan_input;
typedef struct vorlan_result vorlan_result;
typedef struct vorlan_error vorlan_error;

/* ---- Errors ----------------------------------------------------------- */

/* What went wrong, in classes a front end maps to its own exceptions. */
typedef enum vorlan_status {
    VORLAN_OK = 0,
    VORLAN_USAGE = 1,  /* a bad option or argument: unknown key, bad group,
                          unknown item, niter or power out of range, ...
                          (the command's exit status 2) */
    VORLAN_DATA = 2,   /* bad data: ragged row, not a number, asymmetric
                          matrix, constant item, too few respondents, ...
                          (the command's exit status 1) */
    VORLAN_TYPE = 3,   /* a value of the wrong kind: text where a number is
                          needed, a matrix that is not square, ... */
    VORLAN_IO = 4,     /* a file that cannot be read or written */
    VORLAN_MEMORY = 5  /* not enough memory */
} vorlan_status;

VORLAN_ANALYSIS_API vorlan_status vorlan_error_status(const vorlan_error* e);
/* The whole message, one line, as the command prints it (without the
   program's name), e.g. "scores.csv:812:17 (column 'SATV'): not a number:
   'x4'" or "groups: 'spatial': unknown item 'Cubez'". */
VORLAN_ANALYSIS_API const char* vorlan_error_message(const vorlan_error* e);
/* The argument or option at fault ("groups", "niter", "missing", ...); for
   a fault in the data themselves, the argument that held them ("data" of
   vorlan_input_csv and vorlan_input_table, "path", "scores", "r"). */
VORLAN_ANALYSIS_API const char* vorlan_error_argument(const vorlan_error* e);
/* The entry at fault, for front ends that name it in their own terms:
   0-based item (row) and column positions, or -1 where none applies (for a
   CSV or a data frame, the item among those read and the 0-based column of
   the file); and for a CSV, the 1-based line of the file. */
VORLAN_ANALYSIS_API int64_t vorlan_error_item(const vorlan_error* e);
VORLAN_ANALYSIS_API int64_t vorlan_error_column(const vorlan_error* e);
VORLAN_ANALYSIS_API int64_t vorlan_error_line(const vorlan_error* e);
VORLAN_ANALYSIS_API void vorlan_error_free(vorlan_error* e);

/* ---- Inputs ------------------------------------------------------------ */

/* A CSV file's bytes (any encoding the intake reads), NAME standing for the
   file in messages. OPTIONS: the intake keys ("input": "auto"|"cor"|
   "scores", "missing", "na", "items", "exclude", "skip_rows", "recode",
   "n", ...). */
VORLAN_ANALYSIS_API vorlan_input* vorlan_input_csv(const char* data, size_t size, const char* name,
                                                   const char* options, vorlan_error** error);
/* The same from a file, streamed ("-" is the standard input). */
VORLAN_ANALYSIS_API vorlan_input* vorlan_input_file(const char* path, const char* options,
                                                    vorlan_error** error);
/* Item scores: ROWS respondents by COLS items, column-major (item j's
   scores at x[j*rows .. j*rows+rows-1]), NaN for a missing score. NAMES:
   COLS strings, or NULL for unnamed items. The data are copied. */
VORLAN_ANALYSIS_API vorlan_input* vorlan_input_scores(const double* x, int64_t rows, int64_t cols,
                                                      const char* const* names, const char* options,
                                                      vorlan_error** error);
/* A correlation or covariance matrix of order N, column-major; NAMES: N
   strings or NULL. Checked by the same rules as a matrix read from a file
   (symmetry, which triangle is kept, range, diagonal). The data are copied. */
VORLAN_ANALYSIS_API vorlan_input* vorlan_input_matrix(const double* r, int64_t n, const char* const* names,
                                                      const char* options, vorlan_error** error);
/* ---- Tables ------------------------------------------------------------ */

/* A data frame as a front end holds it: ROWS rows of columns, each of one
   kind, handed over column by column (each column is copied) and read by
   vorlan_input_table with the rules of a CSV file: identifier columns,
   columns that hold no items (text, dates, ...) left out with a note,
   "recode" of text and category labels, missing codes, and "input"
   deciding whether the table holds scores or a matrix.

   NAME is the column's name, or NULL for an unnamed column (named by its
   position). MISSING is NULL, or ROWS bytes, non-zero where the value is
   missing (on top of NaN for numbers and NULL for text). Each add returns
   0, or the status of the error stored in *ERROR (a column of the wrong
   length cannot be given: every column has the table's ROWS). */
typedef struct vorlan_table vorlan_table;
VORLAN_ANALYSIS_API vorlan_table* vorlan_table_new(int64_t rows, vorlan_error** error);
VORLAN_ANALYSIS_API void vorlan_table_free(vorlan_table* table);
/* Numbers: ROWS doubles, NaN missing. */
VORLAN_ANALYSIS_API int vorlan_table_add_numbers(vorlan_table* table, const char* name, const double* x,
                                                 const uint8_t* missing, vorlan_error** error);
/* Whole numbers: ROWS 64-bit integers. */
VORLAN_ANALYSIS_API int vorlan_table_add_integers(vorlan_table* table, const char* name, const int64_t* x,
                                                  const uint8_t* missing, vorlan_error** error);
/* Logicals: ROWS bytes, 0 false, anything else true. */
VORLAN_ANALYSIS_API int vorlan_table_add_logicals(vorlan_table* table, const char* name, const uint8_t* x,
                                                  const uint8_t* missing, vorlan_error** error);
/* Text: ROWS UTF-8 strings, NULL missing. */
VORLAN_ANALYSIS_API int vorlan_table_add_texts(vorlan_table* table, const char* name, const char* const* x,
                                               vorlan_error** error);
/* Categories (a factor): ROWS codes, 0-based into the NLEVELS labels LEVELS,
   negative for missing; ORDERED not 0 for an ordered factor. */
VORLAN_ANALYSIS_API int vorlan_table_add_categories(vorlan_table* table, const char* name, const int32_t* codes,
                                                    const char* const* levels, int32_t nlevels, int ordered,
                                                    vorlan_error** error);
/* Date-times: ROWS seconds since 1970-01-01 00:00 UTC, NaN missing. */
VORLAN_ANALYSIS_API int vorlan_table_add_datetimes(vorlan_table* table, const char* name, const double* seconds,
                                                   const uint8_t* missing, vorlan_error** error);
/* Row names: ROWS UTF-8 strings (the respondents' names in scores, the
   items' names in a matrix). */
VORLAN_ANALYSIS_API int vorlan_table_set_row_names(vorlan_table* table, const char* const* names,
                                                   vorlan_error** error);
/* TABLE read as a CSV file is: NAME stands for it in messages ("data");
   OPTIONS are the intake keys of vorlan_input_csv. The table may be freed
   once the input is made. */
VORLAN_ANALYSIS_API vorlan_input* vorlan_input_table(const vorlan_table* table, const char* name,
                                                     const char* options, vorlan_error** error);
VORLAN_ANALYSIS_API void vorlan_input_free(vorlan_input* input);
/* What was read, as one JSON object: kind, items, respondents, missing
   counts, the columns left out and why, the notes and warnings of intake. */
VORLAN_ANALYSIS_API const char* vorlan_input_json(const vorlan_input* input);

/* ---- Summaries --------------------------------------------------------- */

/* A summary of item scores: what every analysis needs from a block of rows
   (the pairwise sums and counts, each item's range, tallies and
   frequencies, the columns read and the notes of intake), formed from any
   block of rows, merged with other summaries, written to bytes and read
   back, and finished into an input. Its size depends on the items, not on
   the respondents (with the rows themselves while the merged data have at
   most 4,194,304 scores). With "groups" (and "reverse") among its options
   it carries the sums of those groups' scale scores, so that a run with
   the same groups has their mean, sd and raw_r for data of any size:
   exact for decimal scores of up to six places, whatever the split and
   the order of the merges. Merged summaries give the figures of one pass
   over all their rows: to the last bit for whole-number scores, whatever
   the split and the order of the merges; other scores are merged in
   doubles in the order of the merges.
   The calls on one summary are not to be made from several threads at
   once; different summaries are independent. */
typedef struct vorlan_summary vorlan_summary;
/* An empty summary. OPTIONS: the intake keys of vorlan_input_csv ("input"
   may be "auto" or "scores": a summary holds item scores), which every
   block added is read with. NULL with the error stored in *ERROR for a bad
   option. */
VORLAN_ANALYSIS_API vorlan_summary* vorlan_summary_new(const char* options, vorlan_error** error);
VORLAN_ANALYSIS_API void vorlan_summary_free(vorlan_summary* summary);
/* Adds a block of rows to SUMMARY: a CSV file's bytes (DATA, SIZE; NAME
   stands for them in messages), a file (PATH, streamed; a file written by
   vorlan_summary_serialize is read as the summary it holds), or a table
   (as vorlan_input_table reads it; NAME as there). Every block has a header
   of its own; blocks whose headers differ, or whose columns are read
   differently, are an error naming the first difference (VORLAN_DATA), and
   SUMMARY is then as it was. Each returns 0 or the status of the error
   stored in *ERROR. */
VORLAN_ANALYSIS_API int vorlan_summary_add_csv(vorlan_summary* summary, const char* data, size_t size,
                                               const char* name, vorlan_error** error);
VORLAN_ANALYSIS_API int vorlan_summary_add_file(vorlan_summary* summary, const char* path, vorlan_error** error);
VORLAN_ANALYSIS_API int vorlan_summary_add_table(vorlan_summary* summary, const vorlan_table* table,
                                                 const char* name, vorlan_error** error);
/* Adds OTHER's rows to SUMMARY's (OTHER is unchanged; it may be empty).
   The same rules as an added block; both must have been made with the
   same intake options. Returns 0 or the status of the error. */
VORLAN_ANALYSIS_API int vorlan_summary_merge(vorlan_summary* summary, const vorlan_summary* other,
                                             vorlan_error** error);
/* The respondents summarised so far (0 for an empty summary). */
VORLAN_ANALYSIS_API int64_t vorlan_summary_rows(const vorlan_summary* summary);
/* SUMMARY as bytes: *DATA and *SIZE are set to bytes the summary keeps
   until the next call on it or its free. The bytes are versioned, carry
   their length and a checksum, and are the same on every platform
   (little-endian, fixed widths). An empty summary cannot be written
   (VORLAN_USAGE). Returns 0 or the status of the error. */
VORLAN_ANALYSIS_API int vorlan_summary_serialize(vorlan_summary* summary, const char** data, size_t* size,
                                                 vorlan_error** error);
/* The summary that SIZE bytes at DATA hold, as written by
   vorlan_summary_serialize on any platform; NAME stands for them in
   messages. A damaged, truncated or foreign buffer, or a version this
   build does not read, is a VORLAN_DATA error, never a wrong number.
   OPTIONS as for vorlan_summary_new: the summary keeps the intake options
   it was made with, and options given here must be none ({}) or the same
   (VORLAN_USAGE). */
VORLAN_ANALYSIS_API vorlan_summary* vorlan_summary_deserialize(const char* data, size_t size, const char* name,
                                                               const char* options, vorlan_error** error);
/* The input of every analysis from SUMMARY's rows (SUMMARY is unchanged):
   what vorlan_input_csv gives for the same rows read in one pass, with
   constant and empty columns left out, the missing-code warning, and the
   errors of too few respondents or a constant item (VORLAN_DATA). An empty
   summary is a VORLAN_USAGE error. */
VORLAN_ANALYSIS_API vorlan_input* vorlan_summary_finish(const vorlan_summary* summary, vorlan_error** error);

/* ---- Analyses ---------------------------------------------------------- */

/* Runs ANALYSIS ("report", "model", "order", "prop", "correlate") on INPUT
   with OPTIONS (a JSON object). */
VORLAN_ANALYSIS_API vorlan_result* vorlan_run(const vorlan_input* input, const char* analysis,
                                              const char* options, vorlan_error** error);
VORLAN_ANALYSIS_API void vorlan_result_free(vorlan_result* result);

/* The result as one JSON object (docs/report.schema.json), made on the
   first call; NULL only when memory runs out. */
VORLAN_ANALYSIS_API const char* vorlan_result_json(const vorlan_result* result);
/* A named numeric array of the result, row-major ROWS x COLS (a vector has
   COLS = 1), exactly the doubles the JSON holds. Names as in the JSON
   ("alpha", "omega", "raw_alpha", "composites", "composites_observed",
   "loadings", "communality", "residuals", "matrix", "order", ...; the
   result's own list from vorlan_result_array_name). Returns 0 and sets
   *DATA, *ROWS, *COLS; otherwise returns the status of the error it stores
   in *ERROR: VORLAN_USAGE when the result has no such array, VORLAN_MEMORY
   when memory runs out. docs/rules.md lists the arrays of each analysis;
   positions (order, model_items, ...) are counted from "index_base". */
VORLAN_ANALYSIS_API int vorlan_result_array(const vorlan_result* result, const char* name,
                                            const double** data, int64_t* rows, int64_t* cols,
                                            vorlan_error** error);
/* The same array copied into the caller's OUT, by rows (BY_COLUMNS 0) or
   by columns (BY_COLUMNS not 0, as R and Fortran hold a matrix), with no
   copy kept in the result. With OUT NULL it only sets *ROWS and *COLS;
   otherwise *ROWS and *COLS must hold the array's shape, and OUT room for
   ROWS x COLS doubles. Returns 0, or the status of the error stored in
   *ERROR: VORLAN_USAGE when the result has no such array or the shape
   given is not its shape (OUT is then untouched). */
VORLAN_ANALYSIS_API int vorlan_result_array_copy(const vorlan_result* result, const char* name, double* out,
                                                 int64_t* rows, int64_t* cols, int by_columns,
                                                 vorlan_error** error);
/* The number of named arrays the result has, and the name of array I
   (0 <= I < count; NULL otherwise), in the order the JSON holds them. */
VORLAN_ANALYSIS_API int64_t vorlan_result_array_count(const vorlan_result* result);
VORLAN_ANALYSIS_API const char* vorlan_result_array_name(const vorlan_result* result, int64_t i);
/* The result rendered as FORMAT: "text" (the aligned report), "csv" (the
   long table, or the matrix of order, prop and correlate), "html" (one
   self-contained page: every table, the warnings and the heat map inline,
   no script and nothing fetched), "svg" (the heat map), "json" (as
   vorlan_result_json). Made on the first call and kept
   with the result. NULL with a VORLAN_USAGE error for any other format. */
VORLAN_ANALYSIS_API const char* vorlan_result_render(vorlan_result* result, const char* format,
                                                     vorlan_error** error);
/* Number of warnings, and warning I as JSON ({"kind", "message", "items",
   "groups"}); the same objects as the JSON's "warnings". */
VORLAN_ANALYSIS_API int64_t vorlan_result_warning_count(const vorlan_result* result);
VORLAN_ANALYSIS_API const char* vorlan_result_warning(const vorlan_result* result, int64_t i);
/* Number of notes, and note I: one line each on what the analysis left
   out or took for something else (columns left out, items in no group,
   figures a group cannot have); the same strings as the JSON's "notes". */
VORLAN_ANALYSIS_API int64_t vorlan_result_note_count(const vorlan_result* result);
VORLAN_ANALYSIS_API const char* vorlan_result_note(const vorlan_result* result, int64_t i);

/* The core's version, "MAJOR.MINOR.PATCH". */
VORLAN_ANALYSIS_API const char* vorlan_analysis_version(void);

#ifdef __cplusplus
}
#endif

#endif
