// The R side of the analysis core's C API: R values in, R values out.
//
// Every entry point returns list(value, error). A failure of the core comes
// back as error = list(status, message, argument, item, column, line) and
// the R code signals it as a condition of class "vorlan_error"; nothing
// here calls Rf_error, so no R error ever jumps over a C++ destructor. The
// options travel as JSON, built here from an R list with nlohmann-json.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorlan_analysis.h"

// R's headers last, without their short macro names (length, error, ...),
// which would break the C++ headers.
#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

using json = nlohmann::ordered_json;

namespace {

// Turns an R value into JSON: a named list is an object, any other list an
// array; an atomic vector of length 1 is a scalar unless it has class
// "AsIs" (I()), any other an array. NA and NaN are null; a whole double is
// an integer.
json to_json(SEXP x)
{
    const R_xlen_t n = Rf_xlength(x);
    const bool scalar = n == 1 && !Rf_inherits(x, "AsIs");
    json out = json::array();
    switch (TYPEOF(x)) {
    case NILSXP: return nullptr;
    case VECSXP: {
        SEXP names = Rf_getAttrib(x, R_NamesSymbol);
        if (names != R_NilValue) {
            out = json::object();
            for (R_xlen_t i = 0; i < n; ++i) out[Rf_translateCharUTF8(STRING_ELT(names, i))] = to_json(VECTOR_ELT(x, i));
        } else {
            for (R_xlen_t i = 0; i < n; ++i) out.push_back(to_json(VECTOR_ELT(x, i)));
        }
        return out;
    }
    case LGLSXP:
        for (R_xlen_t i = 0; i < n; ++i) {
            const int v = LOGICAL(x)[i];
            out.push_back(v == NA_LOGICAL ? json(nullptr) : json(v != 0));
        }
        break;
    case INTSXP:
        for (R_xlen_t i = 0; i < n; ++i) {
            const int v = INTEGER(x)[i];
            out.push_back(v == NA_INTEGER ? json(nullptr) : json(v));
        }
        break;
    case REALSXP:
        for (R_xlen_t i = 0; i < n; ++i) {
            // A whole number goes as a JSON integer, as R writes counts
            // and positions as doubles (skip_rows = 2).
            const double v = REAL(x)[i];
            if (std::isnan(v)) out.push_back(nullptr);
            else if (v == std::trunc(v) && std::fabs(v) < 0x1p53) out.push_back(static_cast<int64_t>(v));
            else out.push_back(v);
        }
        break;
    case STRSXP:
        for (R_xlen_t i = 0; i < n; ++i) {
            SEXP s = STRING_ELT(x, i);
            out.push_back(s == NA_STRING ? json(nullptr) : json(Rf_translateCharUTF8(s)));
        }
        break;
    default: return nullptr;  // R has checked the types it passes
    }
    return scalar ? out[0] : out;
}

SEXP mkutf8(const std::string& s) { return Rf_mkCharLenCE(s.data(), static_cast<int>(s.size()), CE_UTF8); }

// A JSON array whose elements are all numbers (or null), all strings or all
// booleans becomes an atomic vector; any other array a list.
SEXP from_json(const json& j)
{
    using t = json::value_t;
    switch (j.type()) {
    case t::null: return Rf_ScalarLogical(NA_LOGICAL);
    case t::boolean: return Rf_ScalarLogical(j.get<bool>());
    case t::number_integer:
    case t::number_unsigned:
    case t::number_float: return Rf_ScalarReal(j.get<double>());
    case t::string: return Rf_ScalarString(mkutf8(j.get_ref<const std::string&>()));
    case t::object: {
        SEXP out = PROTECT(Rf_allocVector(VECSXP, static_cast<R_xlen_t>(j.size())));
        SEXP names = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(j.size())));
        R_xlen_t i = 0;
        for (const auto& [key, value] : j.items()) {
            SET_STRING_ELT(names, i, mkutf8(key));
            SET_VECTOR_ELT(out, i++, from_json(value));
        }
        Rf_setAttrib(out, R_NamesSymbol, names);
        UNPROTECT(2);
        return out;
    }
    case t::array: {
        bool numbers = true, strings = true, flags = true;
        for (const json& e : j) {
            numbers = numbers && (e.is_number() || e.is_null());
            strings = strings && (e.is_string() || e.is_null());
            flags = flags && (e.is_boolean() || e.is_null());
        }
        const auto n = static_cast<R_xlen_t>(j.size());
        if (n && numbers && !strings) {
            SEXP out = PROTECT(Rf_allocVector(REALSXP, n));
            for (R_xlen_t i = 0; i < n; ++i) REAL(out)[i] = j[i].is_null() ? NA_REAL : j[i].get<double>();
            UNPROTECT(1);
            return out;
        }
        if (n && strings) {
            SEXP out = PROTECT(Rf_allocVector(STRSXP, n));
            for (R_xlen_t i = 0; i < n; ++i)
                SET_STRING_ELT(out, i, j[i].is_null() ? NA_STRING : mkutf8(j[i].get_ref<const std::string&>()));
            UNPROTECT(1);
            return out;
        }
        if (n && flags) {
            SEXP out = PROTECT(Rf_allocVector(LGLSXP, n));
            for (R_xlen_t i = 0; i < n; ++i) LOGICAL(out)[i] = j[i].is_null() ? NA_LOGICAL : j[i].get<bool>();
            UNPROTECT(1);
            return out;
        }
        SEXP out = PROTECT(Rf_allocVector(VECSXP, n));
        for (R_xlen_t i = 0; i < n; ++i) SET_VECTOR_ELT(out, i, from_json(j[i]));
        UNPROTECT(1);
        return out;
    }
    default: return R_NilValue;
    }
}

SEXP error_list(vorlan_error* e)
{
    const char* names[] = {"status", "message", "argument", "item", "column", "line", ""};
    SEXP out = PROTECT(Rf_mkNamed(VECSXP, names));
    if (!e) {
        SET_VECTOR_ELT(out, 0, Rf_ScalarInteger(VORLAN_MEMORY));
        SET_VECTOR_ELT(out, 1, Rf_mkString("memory: not enough memory"));
        SET_VECTOR_ELT(out, 2, Rf_mkString(""));
        for (int k = 3; k < 6; ++k) SET_VECTOR_ELT(out, k, Rf_ScalarReal(-1));
    } else {
        SET_VECTOR_ELT(out, 0, Rf_ScalarInteger(static_cast<int>(vorlan_error_status(e))));
        SET_VECTOR_ELT(out, 1, Rf_ScalarString(mkutf8(vorlan_error_message(e))));
        SET_VECTOR_ELT(out, 2, Rf_ScalarString(mkutf8(vorlan_error_argument(e))));
        SET_VECTOR_ELT(out, 3, Rf_ScalarReal(static_cast<double>(vorlan_error_item(e))));
        SET_VECTOR_ELT(out, 4, Rf_ScalarReal(static_cast<double>(vorlan_error_column(e))));
        SET_VECTOR_ELT(out, 5, Rf_ScalarReal(static_cast<double>(vorlan_error_line(e))));
        vorlan_error_free(e);
    }
    UNPROTECT(1);
    return out;
}

// list(value = VALUE, error = ERROR).
SEXP outcome(SEXP value, SEXP error)
{
    const char* names[] = {"value", "error", ""};
    PROTECT(value);
    PROTECT(error);
    SEXP out = PROTECT(Rf_mkNamed(VECSXP, names));
    SET_VECTOR_ELT(out, 0, value);
    SET_VECTOR_ELT(out, 1, error);
    UNPROTECT(3);
    return out;
}

// The options as JSON text: an R list made into JSON, or one string taken
// as JSON text already; "" when there are none. A C++ exception must not
// cross into R: a failure here is reported as a core error would be.
bool options_text(SEXP options, std::string& text, std::string& failure)
{
    try {
        if (TYPEOF(options) == STRSXP && Rf_xlength(options) == 1)
            text = Rf_translateCharUTF8(STRING_ELT(options, 0));
        else if (TYPEOF(options) == VECSXP && Rf_xlength(options) == 0)
            text = "{}";  // list(): no options, not an empty array
        else
            text = options == R_NilValue ? std::string() : to_json(options).dump();
        return true;
    } catch (const std::exception& e) {
        failure = e.what();
        return false;
    }
}

SEXP failure(const std::string& message)
{
    const char* names[] = {"status", "message", "argument", "item", "column", "line", ""};
    SEXP out = PROTECT(Rf_mkNamed(VECSXP, names));
    SET_VECTOR_ELT(out, 0, Rf_ScalarInteger(VORLAN_USAGE));
    SET_VECTOR_ELT(out, 1, Rf_ScalarString(mkutf8("options: " + message)));
    SET_VECTOR_ELT(out, 2, Rf_mkString("options"));
    for (int k = 3; k < 6; ++k) SET_VECTOR_ELT(out, k, Rf_ScalarReal(-1));
    UNPROTECT(1);
    return outcome(R_NilValue, out);
}

void free_input(SEXP p)
{
    if (auto* in = static_cast<vorlan_input*>(R_ExternalPtrAddr(p))) {
        vorlan_input_free(in);
        R_ClearExternalPtr(p);
    }
}

// NAMES as UTF-8 strings that live as long as STORE, or NULL.
const char* const* name_table(SEXP names, std::vector<std::string>& store, std::vector<const char*>& ptrs)
{
    if (names == R_NilValue) return nullptr;
    const R_xlen_t n = Rf_xlength(names);
    store.resize(static_cast<std::size_t>(n));
    ptrs.resize(static_cast<std::size_t>(n));
    for (R_xlen_t i = 0; i < n; ++i) {
        SEXP s = STRING_ELT(names, i);
        store[i] = s == NA_STRING ? std::string("NA") : std::string(Rf_translateCharUTF8(s));
    }
    for (R_xlen_t i = 0; i < n; ++i) ptrs[i] = store[i].c_str();
    return ptrs.data();
}

SEXP wrap_input(vorlan_input* in, vorlan_error* err)
{
    if (!in) return outcome(R_NilValue, error_list(err));
    SEXP p = PROTECT(R_MakeExternalPtr(in, R_NilValue, R_NilValue));
    R_RegisterCFinalizerEx(p, free_input, TRUE);
    SEXP out = outcome(p, R_NilValue);
    UNPROTECT(1);
    return out;
}

}  // namespace

extern "C" {

// X: a double matrix (scores, or a correlation or covariance matrix);
// NAMES: its items' names or NULL; SCORES: TRUE for scores.
SEXP vr_input(SEXP x, SEXP names, SEXP options, SEXP scores)
{
    std::string text, why;
    if (!options_text(options, text, why)) return failure(why);
    std::vector<std::string> store;
    std::vector<const char*> ptrs;
    const char* const* nm = nullptr;
    try {
        nm = name_table(names, store, ptrs);
    } catch (const std::exception& e) {
        return failure(e.what());
    }
    vorlan_error* err = nullptr;
    SEXP dim = Rf_getAttrib(x, R_DimSymbol);
    const auto rows = static_cast<int64_t>(INTEGER(dim)[0]);
    const auto cols = static_cast<int64_t>(INTEGER(dim)[1]);
    vorlan_input* in = Rf_asLogical(scores) == TRUE
        ? vorlan_input_scores(REAL(x), rows, cols, nm, text.c_str(), &err)
        : vorlan_input_matrix(REAL(x), rows, nm, text.c_str(), &err);
    return wrap_input(in, err);
}

// A CSV text (a raw vector of its bytes), NAME standing for it in messages.
SEXP vr_input_csv(SEXP data, SEXP name, SEXP options)
{
    std::string text, why;
    if (!options_text(options, text, why)) return failure(why);
    vorlan_error* err = nullptr;
    vorlan_input* in = vorlan_input_csv(reinterpret_cast<const char*>(RAW(data)), static_cast<size_t>(Rf_xlength(data)),
                                        Rf_translateCharUTF8(STRING_ELT(name, 0)), text.c_str(), &err);
    return wrap_input(in, err);
}

// The CSV file at PATH, read by the core's own reader.
SEXP vr_input_file(SEXP path, SEXP options)
{
    std::string text, why;
    if (!options_text(options, text, why)) return failure(why);
    vorlan_error* err = nullptr;
    vorlan_input* in = vorlan_input_file(Rf_translateCharUTF8(STRING_ELT(path, 0)), text.c_str(), &err);
    return wrap_input(in, err);
}

// A data frame handed over column by column, each with its kind, as the
// core reads a file. COLUMNS is a list of R vectors, or one matrix whose
// columns are taken in place; KINDS gives each column's kind ("numbers",
// "integers", "logicals", "texts", "categories" (a factor: codes from 1
// and its levels) or "datetimes" (seconds since 1970 UTC)), one for a
// matrix; NAMES the columns' names or NULL; ROW_NAMES the rows' or NULL;
// ROWS the number of rows.
SEXP vr_input_table(SEXP columns, SEXP kinds, SEXP names, SEXP row_names, SEXP rows, SEXP name, SEXP options)
{
    std::string text, why;
    if (!options_text(options, text, why)) return failure(why);
    const auto n = static_cast<int64_t>(Rf_asReal(rows));
    vorlan_error* err = nullptr;
    std::unique_ptr<vorlan_table, void (*)(vorlan_table*)> table(vorlan_table_new(n, &err), vorlan_table_free);
    if (!table) return outcome(R_NilValue, error_list(err));
    const bool matrix = TYPEOF(columns) != VECSXP;
    const R_xlen_t ncol = matrix ? Rf_ncols(columns) : Rf_xlength(columns);
    try {
        std::vector<std::string> store;
        std::vector<const char*> ptrs;
        const char* const* column_names = name_table(names, store, ptrs);
        std::vector<uint8_t> missing(static_cast<std::size_t>(n));
        for (R_xlen_t k = 0; k < ncol; ++k) {
            SEXP v = matrix ? columns : VECTOR_ELT(columns, k);
            const R_xlen_t at = matrix ? k * n : 0;
            const std::string kind = CHAR(STRING_ELT(kinds, matrix ? 0 : k));
            const char* cname = column_names ? column_names[k] : nullptr;
            int status = 0;
            if ((kind == "numbers" || kind == "datetimes") && TYPEOF(v) == REALSXP) {
                status = kind == "numbers" ? vorlan_table_add_numbers(table.get(), cname, REAL(v) + at, nullptr, &err)
                                           : vorlan_table_add_datetimes(table.get(), cname, REAL(v) + at, nullptr, &err);
            } else if (kind == "integers" && TYPEOF(v) == INTSXP) {
                std::vector<int64_t> x(static_cast<std::size_t>(n));
                for (int64_t i = 0; i < n; ++i) {
                    const int e = INTEGER(v)[at + i];
                    missing[i] = e == NA_INTEGER;
                    x[i] = e == NA_INTEGER ? 0 : e;
                }
                status = vorlan_table_add_integers(table.get(), cname, x.data(), missing.data(), &err);
            } else if (kind == "logicals" && TYPEOF(v) == LGLSXP) {
                std::vector<uint8_t> x(static_cast<std::size_t>(n));
                for (int64_t i = 0; i < n; ++i) {
                    const int e = LOGICAL(v)[at + i];
                    missing[i] = e == NA_LOGICAL;
                    x[i] = e == NA_LOGICAL ? 0 : e != 0;
                }
                status = vorlan_table_add_logicals(table.get(), cname, x.data(), missing.data(), &err);
            } else if (kind == "texts" && TYPEOF(v) == STRSXP) {
                std::vector<std::string> held(static_cast<std::size_t>(n));
                std::vector<const char*> x(static_cast<std::size_t>(n));
                for (int64_t i = 0; i < n; ++i) {
                    SEXP e = STRING_ELT(v, at + i);
                    if (e != NA_STRING) held[i] = Rf_translateCharUTF8(e);
                    x[i] = e == NA_STRING ? nullptr : held[i].c_str();
                }
                status = vorlan_table_add_texts(table.get(), cname, x.data(), &err);
            } else if (kind == "categories" && TYPEOF(v) == INTSXP) {
                std::vector<std::string> lstore;
                std::vector<const char*> lptrs;
                SEXP levels = Rf_getAttrib(v, R_LevelsSymbol);
                const char* const* labels = name_table(levels == R_NilValue ? R_NilValue : levels, lstore, lptrs);
                std::vector<int32_t> codes(static_cast<std::size_t>(n));
                for (int64_t i = 0; i < n; ++i) {
                    const int e = INTEGER(v)[at + i];
                    codes[i] = e == NA_INTEGER ? -1 : e - 1;
                }
                status = vorlan_table_add_categories(table.get(), cname, codes.data(), labels,
                                                     static_cast<int32_t>(lstore.size()),
                                                     Rf_inherits(v, "ordered"), &err);
            } else {
                return failure("column " + std::to_string(k + 1) + " is not of its kind '" + kind + "'");
            }
            if (status != 0) return outcome(R_NilValue, error_list(err));
        }
        if (row_names != R_NilValue) {
            std::vector<std::string> rstore;
            std::vector<const char*> rptrs;
            if (vorlan_table_set_row_names(table.get(), name_table(row_names, rstore, rptrs), &err) != 0)
                return outcome(R_NilValue, error_list(err));
        }
    } catch (const std::exception& e) {
        return failure(e.what());
    }
    vorlan_input* in = vorlan_input_table(table.get(), CHAR(STRING_ELT(name, 0)), text.c_str(), &err);
    return wrap_input(in, err);
}

// What the input holds, as an R list.
SEXP vr_input_info(SEXP input)
{
    auto* in = static_cast<vorlan_input*>(R_ExternalPtrAddr(input));
    if (!in) return R_NilValue;
    try {
        return from_json(json::parse(vorlan_input_json(in)));
    } catch (const std::exception&) {
        return R_NilValue;
    }
}

// Runs ANALYSIS on INPUT. The value is list(json, arrays, warnings, notes): the
// result's JSON as an R list when JSON is TRUE (NULL otherwise: the core
// writes it only when asked, and a large result's JSON costs more than the
// analysis), the numeric arrays named in ARRAYS as R matrices (rows x cols,
// exactly the doubles the core holds), the warnings as a list of R lists,
// and the notes as text.
SEXP vr_run(SEXP input, SEXP analysis, SEXP options, SEXP arrays, SEXP want_json)
{
    auto* in = static_cast<vorlan_input*>(R_ExternalPtrAddr(input));
    std::string text, why;
    if (!options_text(options, text, why)) return failure(why);
    vorlan_error* err = nullptr;
    vorlan_result* res = vorlan_run(in, CHAR(STRING_ELT(analysis, 0)), text.c_str(), &err);
    if (!res) return outcome(R_NilValue, error_list(err));
    std::unique_ptr<vorlan_result, void (*)(vorlan_result*)> hold(res, vorlan_result_free);

    // The large matrices and the respondents' scale scores are read as
    // arrays below, exactly and without the cost of reading their text: the
    // JSON's copies are skipped.
    const json::parser_callback_t skip = [](int depth, json::parse_event_t event, json& parsed) {
        if (depth != 1 || event != json::parse_event_t::key) return true;
        const auto& k = parsed.get_ref<const std::string&>();
        return k != "residuals" && k != "matrix" && k != "composites" && k != "composites_observed" &&
               k != "loadings" && k != "scores";
    };
    const bool with_json = Rf_asLogical(want_json) == TRUE;
    json j;
    std::vector<json> warnings;
    try {
        if (with_json) j = json::parse(vorlan_result_json(res), skip);
        const int64_t nw = vorlan_result_warning_count(res);
        for (int64_t i = 0; i < nw; ++i) warnings.push_back(json::parse(vorlan_result_warning(res, i)));
    } catch (const std::exception& e) {
        return failure(std::string("the core's result could not be read: ") + e.what());
    }

    std::vector<std::string> notes;
    try {
        for (int64_t i = 0; i < vorlan_result_note_count(res); ++i) notes.emplace_back(vorlan_result_note(res, i));
    } catch (const std::exception& e) {
        return failure(e.what());
    }

    const char* names[] = {"json", "arrays", "warnings", "notes", ""};
    SEXP out = PROTECT(Rf_mkNamed(VECSXP, names));
    SET_VECTOR_ELT(out, 0, with_json ? from_json(j) : R_NilValue);
    const R_xlen_t na = Rf_xlength(arrays);
    SEXP mats = PROTECT(Rf_allocVector(VECSXP, na));
    Rf_setAttrib(mats, R_NamesSymbol, arrays);
    for (R_xlen_t k = 0; k < na; ++k) {
        const char* name = CHAR(STRING_ELT(arrays, k));
        int64_t rows = 0, cols = 0;
        if (vorlan_result_array_copy(res, name, nullptr, &rows, &cols, 0, nullptr) != 0) continue;
        // Copied by columns, as R holds a matrix, straight into R's memory.
        SEXP m = PROTECT(Rf_allocMatrix(REALSXP, static_cast<int>(rows), static_cast<int>(cols)));
        vorlan_result_array_copy(res, name, REAL(m), &rows, &cols, 1, nullptr);
        SET_VECTOR_ELT(mats, k, m);
        UNPROTECT(1);
    }
    SET_VECTOR_ELT(out, 1, mats);
    SEXP w = PROTECT(Rf_allocVector(VECSXP, static_cast<R_xlen_t>(warnings.size())));
    for (std::size_t i = 0; i < warnings.size(); ++i) SET_VECTOR_ELT(w, static_cast<R_xlen_t>(i), from_json(warnings[i]));
    SET_VECTOR_ELT(out, 2, w);
    SEXP nt = PROTECT(Rf_allocVector(STRSXP, static_cast<R_xlen_t>(notes.size())));
    for (std::size_t i = 0; i < notes.size(); ++i) SET_STRING_ELT(nt, static_cast<R_xlen_t>(i), mkutf8(notes[i]));
    SET_VECTOR_ELT(out, 3, nt);
    SEXP value = outcome(out, R_NilValue);
    UNPROTECT(4);
    return value;
}

// The result of ANALYSIS rendered as FORMAT ("svg", "text", ...).
SEXP vr_render(SEXP input, SEXP analysis, SEXP options, SEXP format)
{
    auto* in = static_cast<vorlan_input*>(R_ExternalPtrAddr(input));
    std::string text, why;
    if (!options_text(options, text, why)) return failure(why);
    vorlan_error* err = nullptr;
    vorlan_result* res = vorlan_run(in, CHAR(STRING_ELT(analysis, 0)), text.c_str(), &err);
    if (!res) return outcome(R_NilValue, error_list(err));
    std::unique_ptr<vorlan_result, void (*)(vorlan_result*)> hold(res, vorlan_result_free);
    const char* s = vorlan_result_render(res, CHAR(STRING_ELT(format, 0)), &err);
    if (!s) return outcome(R_NilValue, error_list(err));
    return outcome(Rf_ScalarString(Rf_mkCharCE(s, CE_UTF8)), R_NilValue);
}

SEXP vr_version() { return Rf_mkString(vorlan_analysis_version()); }

}  // extern "C"
