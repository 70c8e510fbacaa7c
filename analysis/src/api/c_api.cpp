// The C API of vorlan_analysis.h over the C++ core: handles that own their
// C++ objects, every exception turned into a vorlan_error, nothing global.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <new>
#include <string>

#include "read/table.h"
#include "run/core.h"
#include "util/errors.h"
#include "util/quote.h"
#include "vorlan_analysis.h"

using namespace vorlan::analysis;

// Turns the C++ core into a C interface: each handle is a heap object wrapping a C++ value, and
// its pointer is what the caller holds until the matching free. A call that can fail does its work
// in a lambda run by guarded or status_of, which catch whatever is thrown and let store make a
// vorlan_error of it. Readers, tables and summaries produce an Input that wrap puts in a handle;
// vorlan_run turns that into a result, and the getters serve from the result. Inputs are not
// changed after they are made, while a result fills its caches later, under its own lock.
struct vorlan_error {
    vorlan_status status = VORLAN_OK;
    std::string message, argument;
    // The -1 defaults stand whenever store is given no Error to copy positions from, and the
    // getters return the same -1 for a null handle.
    std::int64_t item = -1, column = -1, line = -1;
};

struct vorlan_input {
    Input in;
    // Made together with the input in wrap, so vorlan_input_json only hands out a pointer and
    // needs neither a lock nor an error path.
    std::string json;
};

struct vorlan_table {
    Table t;
};

struct vorlan_summary {
    // Parsed once when the handle is made; the add calls read their blocks with these same
    // options.
    InputOptions options;
    std::optional<ScoresSummary> s;  // none until rows are added
    std::string bytes;               // the last serialisation
};

// A result and what is made from it on first use. The getters take it as
// const and may be called from several threads at once: the caches are
// filled under the lock, and an entry once made is never moved or changed
// (map nodes stay put), so the pointers handed out stay valid unlocked.
struct vorlan_result {
    // Set by vorlan_run before the caller sees the handle and only read after that, which is why
    // getters that touch nothing but this, the names or the warnings take no lock.
    Result res;
    std::vector<std::string> array_names;  // the arrays it has, listed when it is made
    std::vector<std::string> warnings;
    std::mutex lock;  // guards the three caches below
    std::string json;
    // Set only after render_json has succeeded, so a call that ran out of memory leaves it false
    // and the next call tries again.
    bool json_made = false;
    // std::less<> lets find take a string_view, so looking up an entry that already exists builds
    // no std::string.
    std::map<std::string, std::string, std::less<>> renders;
    std::map<std::string, Array, std::less<>> arrays;
};

namespace {

// Stores the error of the exception being handled in *OUT, when OUT is given.
void store(vorlan_error** out, vorlan_status status, std::string message, const Error* e = nullptr)
{
    // A caller that passed no error pointer gets only the failure value, and nothing is allocated
    // that nobody could free.
    if (out == nullptr) return;
    *out = nullptr;
    // nothrow because this runs while another failure is being reported. If even this small block
    // cannot be had, *out stays null, which status_of reads as VORLAN_MEMORY.
    vorlan_error* err = new (std::nothrow) vorlan_error;
    if (err == nullptr) return;
    try {
        // Set before the steps that can throw; if one of them does, the handler below replaces it
        // with VORLAN_MEMORY.
        err->status = status;
        // One line, whatever text of the user's a message quotes.
        // Options named in the C API's words where no front end named them.
        message = named(message, Naming{});
        // Each line-break character becomes one space, so the length stays the same: "a\r\nb"
        // turns into "a", two spaces, "b".
        for (char& c : message)
            if (c == '\n' || c == '\r') c = ' ';
        err->message = std::move(message);
        if (e != nullptr) {
            err->argument = e->argument;
            err->item = e->item;
            err->column = e->column;
            err->line = e->line;
        }
    } catch (...) {
        // Copying the texts failed, so the error becomes one of memory. The empty message is
        // deliberate: vorlan_error_message supplies a fixed text for it without allocating.
        err->status = VORLAN_MEMORY;
        err->message.clear();
    }
    *out = err;
}

// Runs F, returning its value, or FAILED with the error stored.
template <class F, class T>
T guarded(vorlan_error** error, T failed, F&& f)
{
    // Cleared before the work starts, so after a success the caller finds null there and not a
    // pointer left from an earlier call.
    if (error != nullptr) *error = nullptr;
    try {
        // T is deduced from the failed argument, not from F, so callers cast their nullptr to the
        // handle type; a bare nullptr would make T std::nullptr_t, and the handle could not be
        // returned.
        return f();
    } catch (...) {
        // Building the Error and copying its message into a string can themselves throw. This
        // second try keeps that from leaving through a C function.
        try {
            const Error e = current_error();
            store(error, static_cast<vorlan_status>(e.status), e.what(), &e);
        } catch (...) {
            store(error, VORLAN_MEMORY, {});  // not even the message could be copied
        }
    }
    return failed;
}

// Runs F, which returns VORLAN_OK, or returns the status of its failure
// with the error stored: the int-valued calls report as the others do.
template <class F>
int status_of(vorlan_error** error, F&& f)
{
    // Stands in when the caller gave no error pointer: the status must be returned all the same,
    // and it is read back from the stored error.
    vorlan_error* local = nullptr;
    vorlan_error** out = error != nullptr ? error : &local;
    // No vorlan_status has this value (they run from 0 to 5), so it cannot be taken for what a
    // successful call returns.
    const int failed = -1;
    const int status = guarded(out, failed, [&] {
        f();
        return static_cast<int>(VORLAN_OK);
    });
    if (status != failed) return status;
    // With no error stored, the allocation in store failed, so memory is the right status. For
    // example, a UsageError gives 1 here, and a null *out gives 5.
    const int s = *out != nullptr ? static_cast<int>((*out)->status) : static_cast<int>(VORLAN_MEMORY);
    if (local != nullptr) delete local;
    return s;
}

// Copies N C strings. A null array gives an empty vector, meaning unnamed, while a null entry
// inside an array is an error naming its 0-based position. A negative N reads nothing, since the
// loop does not start.
std::vector<std::string> names_of(const char* const* names, std::int64_t n)
{
    std::vector<std::string> out;
    if (names == nullptr) return out;
    for (std::int64_t i = 0; i < n; ++i) {
        if (names[i] == nullptr)
            throw TypeError("names: name " + std::to_string(i) + " is a null pointer", "names");
        out.emplace_back(names[i]);
    }
    return out;
}

UsageError no_such_array(const char* name)
{
    return UsageError("name: the result has no array " + in_quotes(name), "name");
}

// Maps null to an empty view, since building a string_view from a null pointer is undefined. NULL
// and "" options therefore reach the parser as the same thing.
std::string_view text(const char* s) { return s == nullptr ? std::string_view() : std::string_view(s); }

// The unique_ptr owns the handle until the last line, so it is freed if input_json throws. After
// release the caller owns it and gives it back through vorlan_input_free.
vorlan_input* wrap(Input in)
{
    auto h = std::make_unique<vorlan_input>();
    h->in = std::move(in);
    h->json = input_json(h->in);
    return h.release();
}

}  // namespace

extern "C" {

vorlan_status vorlan_error_status(const vorlan_error* e) { return e == nullptr ? VORLAN_OK : e->status; }
const char* vorlan_error_message(const vorlan_error* e)
{
    // An empty message with VORLAN_MEMORY is the mark store leaves when no text could be kept. The
    // literal returned for it needs no memory, and the pointer is valid like any other.
    return e == nullptr ? "" : e->message.empty() && e->status == VORLAN_MEMORY ? "out of memory" : e->message.c_str();
}
const char* vorlan_error_argument(const vorlan_error* e) { return e == nullptr ? "" : e->argument.c_str(); }
int64_t vorlan_error_item(const vorlan_error* e) { return e == nullptr ? -1 : e->item; }
int64_t vorlan_error_column(const vorlan_error* e) { return e == nullptr ? -1 : e->column; }
int64_t vorlan_error_line(const vorlan_error* e) { return e == nullptr ? -1 : e->line; }
void vorlan_error_free(vorlan_error* e) { delete e; }

vorlan_input* vorlan_input_csv(const char* data, size_t size, const char* name, const char* options,
                               vorlan_error** error)
{
    return guarded(error, static_cast<vorlan_input*>(nullptr), [&] {
        // Null with size 0 is accepted and read as an empty text; only null with a size above 0 is
        // refused, before anything is dereferenced.
        if (data == nullptr && size > 0) throw TypeError("data: a null pointer", "data");
        // Options are parsed before the data are read, so a bad option is reported first, even
        // when the data have faults too.
        const InputOptions o = parse_input_options(text(options));
        return wrap(read_csv(std::string_view(data == nullptr ? "" : data, size),
                             name == nullptr || *name == '\0' ? "data" : name, o));
    });
}

vorlan_input* vorlan_input_file(const char* path, const char* options, vorlan_error** error)
{
    return guarded(error, static_cast<vorlan_input*>(nullptr), [&] {
        if (path == nullptr) throw TypeError("path: a null pointer", "path");
        const InputOptions o = parse_input_options(text(options));
        return wrap(read_file(path, o));
    });
}

vorlan_input* vorlan_input_scores(const double* x, int64_t rows, int64_t cols, const char* const* names,
                                  const char* options, vorlan_error** error)
{
    return guarded(error, static_cast<vorlan_input*>(nullptr), [&] {
        const InputOptions o = parse_input_options(text(options));
        // names_of runs before from_scores is entered, so a null entry among the names is reported
        // ahead of anything from_scores checks.
        return wrap(from_scores(x, rows, cols, names_of(names, cols), o));
    });
}

vorlan_input* vorlan_input_matrix(const double* r, int64_t n, const char* const* names, const char* options,
                                  vorlan_error** error)
{
    return guarded(error, static_cast<vorlan_input*>(nullptr), [&] {
        const InputOptions o = parse_input_options(text(options));
        return wrap(from_matrix(r, n, names_of(names, n), o));
    });
}

vorlan_table* vorlan_table_new(int64_t rows, vorlan_error** error)
{
    return guarded(error, static_cast<vorlan_table*>(nullptr), [&] {
        // add_column casts this count to size_t, where a negative value would turn into a huge
        // one, so it must be stopped here.
        if (rows < 0) throw UsageError("rows: " + std::to_string(rows) + " is negative", "rows");
        auto h = std::make_unique<vorlan_table>();
        h->t.rows = rows;
        return h.release();
    });
}

void vorlan_table_free(vorlan_table* table) { delete table; }

}  // extern "C"

namespace {

// Adds a column named NAME to TABLE, FILL setting its values; 0 or the error's status.
template <class F>
int add_column(vorlan_table* table, const char* name, ColumnKind kind, const void* values, const uint8_t* missing,
               vorlan_error** error, F&& fill)
{
    // The column is built in a local and appended as the last step. If a check, an allocation or
    // FILL throws, the table keeps exactly the columns it had.
    return status_of(error, [&] {
        if (table == nullptr) throw TypeError("table: a null pointer", "table");
        const std::size_t rows = static_cast<std::size_t>(table->t.rows);
        // A table of no rows may pass null values: the fills then assign the range from null to
        // null + 0, which C++ defines as empty.
        if (values == nullptr && rows > 0) throw TypeError("x: a null pointer", "x");
        Column c;
        c.kind = kind;
        // Kept apart from the name itself, so that a column given the name "" is still told from
        // one given no name.
        c.named = name != nullptr;
        if (name != nullptr) c.name = name;
        // Every row starts as present, then the caller's marks are brought to 0 or 1: bytes 0, 2,
        // 0 become 0, 1, 0.
        c.missing.assign(rows, 0);
        if (missing != nullptr)
            for (std::size_t i = 0; i < rows; ++i) c.missing[i] = missing[i] != 0;
        // Runs after the caller's marks are in place, because the fills only add marks for values
        // that are missing in themselves and never clear one.
        fill(c, rows);
        table->t.columns.push_back(std::move(c));
    });
}

}  // namespace

extern "C" {

int vorlan_table_add_numbers(vorlan_table* table, const char* name, const double* x, const uint8_t* missing,
                             vorlan_error** error)
{
    return add_column(table, name, ColumnKind::numbers, x, missing, error, [&](Column& c, std::size_t rows) {
        c.numbers.assign(x, x + rows);
        // NaN is the one double that differs from itself. Values 1.5, NaN, 3 with caller marks 0,
        // 0, 1 end with marks 0, 1, 1. Building with options that assume there are no NaNs, such
        // as -ffast-math, would break this test.
        for (std::size_t i = 0; i < rows; ++i)
            if (c.numbers[i] != c.numbers[i]) c.missing[i] = 1;
    });
}

int vorlan_table_add_integers(vorlan_table* table, const char* name, const int64_t* x, const uint8_t* missing,
                              vorlan_error** error)
{
    return add_column(table, name, ColumnKind::integers, x, missing, error,
                      [&](Column& c, std::size_t rows) { c.integers.assign(x, x + rows); });
}

int vorlan_table_add_logicals(vorlan_table* table, const char* name, const uint8_t* x, const uint8_t* missing,
                              vorlan_error** error)
{
    return add_column(table, name, ColumnKind::logicals, x, missing, error, [&](Column& c, std::size_t rows) {
        // Logicals share the integers vector, and the column's kind tells them apart. Any non-zero
        // byte is stored as 1, so 255 and 1 give the same value.
        c.integers.resize(rows);
        for (std::size_t i = 0; i < rows; ++i) c.integers[i] = x[i] != 0;
    });
}

int vorlan_table_add_texts(vorlan_table* table, const char* name, const char* const* x, vorlan_error** error)
{
    return add_column(table, name, ColumnKind::texts, x, nullptr, error, [&](Column& c, std::size_t rows) {
        c.texts.resize(rows);
        for (std::size_t i = 0; i < rows; ++i) {
            // A null pointer marks the row missing and leaves an empty string in its place, so
            // positions stay aligned. An empty string from the caller gets no mark here.
            if (x[i] == nullptr)
                c.missing[i] = 1;
            else
                c.texts[i] = x[i];
        }
    });
}

int vorlan_table_add_categories(vorlan_table* table, const char* name, const int32_t* codes,
                                const char* const* levels, int32_t nlevels, int ordered, vorlan_error** error)
{
    return add_column(table, name, ColumnKind::categories, codes, nullptr, error, [&](Column& c, std::size_t rows) {
        if (nlevels < 0) throw UsageError("nlevels: " + std::to_string(nlevels) + " is negative", "nlevels");
        if (levels == nullptr && nlevels > 0) throw TypeError("levels: a null pointer", "levels");
        c.levels = names_of(levels, nlevels);
        c.ordered = ordered != 0;
        c.codes.assign(codes, codes + rows);
        for (std::size_t i = 0; i < rows; ++i) {
            // Valid codes run from 0 to nlevels - 1. With 3 levels, code 2 passes, code 3 is
            // refused with its 0-based row, and code -1 passes here to be marked missing below.
            // With no levels, only negative codes are accepted.
            if (c.codes[i] >= nlevels)
                throw at(UsageError("codes: code " + std::to_string(c.codes[i]) + " of row " + std::to_string(i) +
                                        " is past the " + std::to_string(nlevels) + " levels",
                                    "codes"),
                         static_cast<std::int64_t>(i));
            if (c.codes[i] < 0) c.missing[i] = 1;
        }
    });
}

int vorlan_table_add_datetimes(vorlan_table* table, const char* name, const double* seconds, const uint8_t* missing,
                               vorlan_error** error)
{
    return add_column(table, name, ColumnKind::datetimes, seconds, missing, error, [&](Column& c, std::size_t rows) {
        c.numbers.assign(seconds, seconds + rows);
        for (std::size_t i = 0; i < rows; ++i)
            if (c.numbers[i] != c.numbers[i]) c.missing[i] = 1;
    });
}

int vorlan_table_set_row_names(vorlan_table* table, const char* const* names, vorlan_error** error)
{
    return status_of(error, [&] {
        if (table == nullptr) throw TypeError("table: a null pointer", "table");
        if (names == nullptr && table->t.rows > 0) throw TypeError("names: a null pointer", "names");
        // The new names are complete before they are assigned, so a null entry leaves the earlier
        // ones in place; a second successful call replaces them.
        table->t.row_names = names_of(names, table->t.rows);
    });
}

vorlan_input* vorlan_input_table(const vorlan_table* table, const char* name, const char* options,
                                 vorlan_error** error)
{
    return guarded(error, static_cast<vorlan_input*>(nullptr), [&] {
        if (table == nullptr) throw TypeError("table: a null pointer", "table");
        const InputOptions o = parse_input_options(text(options));
        // The table is only read, so one table can give several inputs, for instance under
        // different options.
        return wrap(read_table(table->t, name == nullptr || *name == '\0' ? "data" : name, o));
    });
}

}  // extern "C"

// Outside the C linkage: they return C++ types.
namespace {

// PART's rows into H (its own when H is empty); H unchanged on failure.
void add_part(vorlan_summary& h, ScoresSummary&& part)
{
    if (!h.s) {
        // The first part is moved in whole, without the round trip through bytes that later parts
        // cost.
        h.s = std::move(part);
        return;
    }
    // Merged into a copy first: a failed merge leaves the summary as it was.
    ScoresSummary merged = load_summary(save_summary(*h.s), h.s->name, static_cast<unsigned>(h.options.threads));
    merge_summary(merged, std::move(part));
    // Reached only when the merge has succeeded; until here h.s holds the old rows untouched.
    h.s = std::move(merged);
}

// A separate summary with the same contents, for callers that must give one away while the
// original stays as it is. Of the options, only the thread count is used.
ScoresSummary copy_of(const ScoresSummary& s, const InputOptions& o)
{
    return load_summary(save_summary(s), s.name, static_cast<unsigned>(o.threads));
}

vorlan_summary& summary_of(vorlan_summary* s)
{
    if (s == nullptr) throw TypeError("summary: a null pointer", "summary");
    return *s;
}

}  // namespace

extern "C" {

vorlan_summary* vorlan_summary_new(const char* options, vorlan_error** error)
{
    return guarded(error, static_cast<vorlan_summary*>(nullptr), [&] {
        auto h = std::make_unique<vorlan_summary>();
        h->options = parse_input_options(text(options));
        // Refused when the summary is made and not at the first block. "auto" passes, since what
        // the rows are is not known yet.
        if (h->options.kind == InputKind::cor)
            throw UsageError(option_name("input") + ": a summary is of item scores, not of a matrix", "input");
        return h.release();
    });
}

void vorlan_summary_free(vorlan_summary* summary) { delete summary; }

int vorlan_summary_add_csv(vorlan_summary* summary, const char* data, size_t size, const char* name,
                           vorlan_error** error)
{
    return status_of(error, [&] {
        vorlan_summary& h = summary_of(summary);
        if (data == nullptr && size > 0) throw TypeError("data: a null pointer", "data");
        add_part(h, summarize_csv(std::string_view(data == nullptr ? "" : data, size),
                                  name == nullptr || *name == '\0' ? "data" : name, h.options));
    });
}

int vorlan_summary_add_file(vorlan_summary* summary, const char* path, vorlan_error** error)
{
    return status_of(error, [&] {
        vorlan_summary& h = summary_of(summary);
        if (path == nullptr) throw TypeError("path: a null pointer", "path");
        // A list of one path; the options are those of the handle, so files, texts and tables
        // added to one summary are read alike.
        add_part(h, summarize_files({path}, h.options));
    });
}

int vorlan_summary_add_table(vorlan_summary* summary, const vorlan_table* table, const char* name,
                             vorlan_error** error)
{
    return status_of(error, [&] {
        vorlan_summary& h = summary_of(summary);
        if (table == nullptr) throw TypeError("table: a null pointer", "table");
        add_part(h, summarize_table(table->t, name == nullptr || *name == '\0' ? "data" : name, h.options));
    });
}

int vorlan_summary_merge(vorlan_summary* summary, const vorlan_summary* other, vorlan_error** error)
{
    return status_of(error, [&] {
        vorlan_summary& h = summary_of(summary);
        if (other == nullptr) throw TypeError("other: a null pointer", "other");
        // Merging an empty summary succeeds and changes nothing. add_part needs a real part, so
        // this case has to leave first.
        if (!other->s) return;
        // add_part consumes its part, so it is given a copy and OTHER keeps its rows. The copy is
        // complete before h changes, which also keeps the two apart when both arguments are the
        // same handle.
        add_part(h, copy_of(*other->s, h.options));
    });
}

int64_t vorlan_summary_rows(const vorlan_summary* summary)
{
    return summary == nullptr || !summary->s ? 0 : summary_rows(*summary->s);
}

int vorlan_summary_serialize(vorlan_summary* summary, const char** data, size_t* size, vorlan_error** error)
{
    return status_of(error, [&] {
        vorlan_summary& h = summary_of(summary);
        if (data == nullptr || size == nullptr) throw TypeError("data: a null pointer", "data");
        if (!h.s) throw UsageError("summary: no rows added yet", "summary");
        // Replaces the bytes of the previous call, so a pointer from that call must not be used
        // any more. *data and *size are set only after this has succeeded.
        h.bytes = save_summary(*h.s);
        *data = h.bytes.data();
        *size = h.bytes.size();
    });
}

vorlan_summary* vorlan_summary_deserialize(const char* data, size_t size, const char* name, const char* options,
                                           vorlan_error** error)
{
    return guarded(error, static_cast<vorlan_summary*>(nullptr), [&] {
        if (data == nullptr && size > 0) throw TypeError("data: a null pointer", "data");
        auto h = std::make_unique<vorlan_summary>();
        h->options = parse_input_options(text(options));
        // Without a name of its own the buffer is called "summary" in messages, where the CSV and
        // table calls say "data".
        const std::string label = name == nullptr || *name == '\0' ? "summary" : name;
        h->s = load_summary(std::string_view(data == nullptr ? "" : data, size), label,
                            static_cast<unsigned>(h->options.threads));
        // Comes after loading because it compares the options the bytes carry with those given
        // here. If it throws, the unique_ptr frees the loaded summary and the caller gets no
        // handle.
        check_summary_options(*h->s, h->options);
        return h.release();
    });
}

vorlan_input* vorlan_summary_finish(const vorlan_summary* summary, vorlan_error** error)
{
    return guarded(error, static_cast<vorlan_input*>(nullptr), [&] {
        if (summary == nullptr) throw TypeError("summary: a null pointer", "summary");
        if (!summary->s) throw UsageError("summary: no rows added yet", "summary");
        // from_summary takes its argument over, so it works on a copy. The handle stays usable:
        // more rows can be added and the summary finished again.
        ScoresSummary s = copy_of(*summary->s, summary->options);
        return wrap(from_summary(std::move(s), summary->options));
    });
}

void vorlan_input_free(vorlan_input* input) { delete input; }

const char* vorlan_input_json(const vorlan_input* input) { return input == nullptr ? "" : input->json.c_str(); }

vorlan_result* vorlan_run(const vorlan_input* input, const char* analysis, const char* options, vorlan_error** error)
{
    return guarded(error, static_cast<vorlan_result*>(nullptr), [&] {
        if (input == nullptr) throw TypeError("input: a null pointer", "input");
        // Comes before the options because their parser takes the analysis as an argument: which
        // keys are allowed depends on it.
        const Analysis a = parse_analysis(text(analysis));
        // The options' errors in the input's front end's words, unless
        // they name a front end of their own.
        const RunOptions o = in_words(input->in.options.naming, [&] { return parse_run_options(text(options), a); });
        auto h = std::make_unique<vorlan_result>();
        h->res = run(input->in, a, o);
        // Names and warnings are prepared here, before the handle is shared, so their counts and
        // getters can read them without the lock.
        h->array_names = array_names(h->res);
        for (const Warning& w : h->res.warnings) {
            nlohmann::ordered_json j{{"kind", w.kind}, {"message", w.message}, {"items", w.items}, {"groups", w.groups}};
            // Compact JSON with UTF-8 left unescaped. The replace handler writes U+FFFD for bytes
            // that are not valid UTF-8; the default handler would throw, and one odd item name
            // would fail the whole run.
            h->warnings.push_back(j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
        }
        return h.release();
    });
}

void vorlan_result_free(vorlan_result* result) { delete result; }

}  // extern "C"

// Outside the C linkage: it returns a C++ reference.
namespace {

// The JSON is made when first asked for: a front end that reads the arrays
// does not pay for writing a large residual matrix as text.
const std::string& json_of(vorlan_result* r)
{
    const std::lock_guard<std::mutex> hold(r->lock);
    if (!r->json_made) {
        r->json = render_json(r->res);
        r->json_made = true;
    }
    return r->json;
}

}  // namespace

extern "C" {

const char* vorlan_result_json(const vorlan_result* result)
{
    if (result == nullptr) return "";
    try {
        // The const_cast is sound because vorlan_run creates every result as a non-const object;
        // only the caches change. Calls with no error parameter report failure through the null
        // below.
        return json_of(const_cast<vorlan_result*>(result)).c_str();
    } catch (...) {
        return nullptr;  // out of memory
    }
}

int vorlan_result_array(const vorlan_result* result, const char* name, const double** data, int64_t* rows,
                        int64_t* cols, vorlan_error** error)
{
    return status_of(error, [&] {
        if (result == nullptr) throw UsageError("result: a null pointer", "result");
        if (name == nullptr) throw UsageError("name: a null pointer", "name");
        if (data == nullptr || rows == nullptr || cols == nullptr)
            throw UsageError("data, rows, cols: a null pointer", "data");
        // The arrays are made once, on first use: the handle owns them.
        vorlan_result* r = const_cast<vorlan_result*>(result);
        // Held through both the lookup and the making, so two threads asking for the same array
        // cannot make it twice; the second waits and finds the entry.
        const std::lock_guard<std::mutex> hold(r->lock);
        auto& arrays = r->arrays;
        auto it = arrays.find(std::string_view(name));
        if (it == arrays.end()) {
            Array a;
            // An unknown name throws before emplace, so failed lookups leave no empty entries
            // behind, and the caller's three outputs are not written.
            if (!result_array(result->res, name, a)) throw no_such_array(name);
            it = arrays.emplace(name, std::move(a)).first;
        }
        *data = it->second.data.data();
        *rows = it->second.rows;
        *cols = it->second.cols;
    });
}

int vorlan_result_array_copy(const vorlan_result* result, const char* name, double* out, int64_t* rows,
                             int64_t* cols, int by_columns, vorlan_error** error)
{
    return status_of(error, [&] {
        if (result == nullptr) throw UsageError("result: a null pointer", "result");
        if (name == nullptr) throw UsageError("name: a null pointer", "name");
        if (rows == nullptr || cols == nullptr) throw UsageError("rows, cols: a null pointer", "rows");
        std::int64_t nr = 0, nc = 0;
        // Given no destination, this call yields only the shape. Nothing is cached, so the
        // function works from the unchanging result and needs no lock.
        if (!result_array(result->res, name, nullptr, false, nr, nc)) throw no_such_array(name);
        if (out == nullptr) {
            *rows = nr;
            *cols = nc;
            return;
        }
        // The shape the caller states vouches for the size of OUT, so it must match before
        // anything is written. A 3 x 2 array asked for as 2 x 3 is refused, although both hold 6
        // doubles.
        if (*rows != nr || *cols != nc)
            throw UsageError("rows, cols: array " + in_quotes(name) + " is " + std::to_string(nr) + " x " +
                                 std::to_string(nc) + ", not " + std::to_string(*rows) + " x " +
                                 std::to_string(*cols),
                             "rows");
        // For the rows (1 2 3) and (4 5 6), by rows writes 1 2 3 4 5 6 and by columns writes 1 4 2
        // 5 3 6.
        result_array(result->res, name, out, by_columns != 0, nr, nc);
    });
}

int64_t vorlan_result_array_count(const vorlan_result* result)
{
    return result == nullptr ? 0 : static_cast<int64_t>(result->array_names.size());
}

const char* vorlan_result_array_name(const vorlan_result* result, int64_t i)
{
    // The range is checked while i is still signed; cast first, a negative index would become a
    // huge unsigned one. An index equal to the count also gives null.
    if (result == nullptr || i < 0 || i >= static_cast<int64_t>(result->array_names.size())) return nullptr;
    return result->array_names[static_cast<std::size_t>(i)].c_str();
}

const char* vorlan_result_render(vorlan_result* result, const char* format, vorlan_error** error)
{
    return guarded(error, static_cast<const char*>(nullptr), [&]() -> const char* {
        if (result == nullptr) throw TypeError("result: a null pointer", "result");
        const std::string_view f = text(format);
        // Must come before the lock is taken: json_of locks the same mutex, and std::mutex cannot
        // be locked twice by one thread.
        if (f == "json") return json_of(result).c_str();
        const std::lock_guard<std::mutex> hold(result->lock);
        auto it = result->renders.find(f);
        if (it == result->renders.end())
            it = result->renders
                     .emplace(std::string(f), in_words(result->res.naming, [&] { return render(result->res, f); }))
                     .first;
        return it->second.c_str();
    });
}

int64_t vorlan_result_warning_count(const vorlan_result* result)
{
    return result == nullptr ? 0 : static_cast<int64_t>(result->warnings.size());
}

const char* vorlan_result_warning(const vorlan_result* result, int64_t i)
{
    if (result == nullptr || i < 0 || i >= static_cast<int64_t>(result->warnings.size())) return nullptr;
    return result->warnings[static_cast<std::size_t>(i)].c_str();
}

int64_t vorlan_result_note_count(const vorlan_result* result)
{
    return result == nullptr ? 0 : static_cast<int64_t>(result->res.notes.size());
}

const char* vorlan_result_note(const vorlan_result* result, int64_t i)
{
    if (result == nullptr || i < 0 || i >= static_cast<int64_t>(result->res.notes.size())) return nullptr;
    // Points straight into the result's own notes, which do not change after the run, so the
    // pointer is good until vorlan_result_free.
    return result->res.notes[static_cast<std::size_t>(i)].c_str();
}

const char* vorlan_analysis_version(void) { return VORLAN_ANALYSIS_VERSION; }

}  // extern "C"
