// Registers the entry points of the package: the analysis core's, through
// which every exported function goes (.Call, src/core.cpp), and the
// library's six routines as .C entry points with the type of every
// argument, which the tests call directly to hold the core's results
// against the routines' own.
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

#include "vorlan.h"

extern "C" {
SEXP vr_input(SEXP, SEXP, SEXP, SEXP);
SEXP vr_input_csv(SEXP, SEXP, SEXP);
SEXP vr_input_file(SEXP, SEXP);
SEXP vr_input_table(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP vr_input_info(SEXP);
SEXP vr_run(SEXP, SEXP, SEXP, SEXP, SEXP);
SEXP vr_render(SEXP, SEXP, SEXP, SEXP);
SEXP vr_version();
}

namespace {

R_NativePrimitiveArgType mimm_types[] = {REALSXP, INTSXP, INTSXP, INTSXP, INTSXP, REALSXP, REALSXP};
R_NativePrimitiveArgType resid_types[] = {REALSXP, INTSXP, INTSXP, INTSXP};
R_NativePrimitiveArgType ordr_types[] = {REALSXP, INTSXP, INTSXP, INTSXP};
R_NativePrimitiveArgType rrdr_types[] = {REALSXP, INTSXP, INTSXP, INTSXP};
R_NativePrimitiveArgType rflt_types[] = {REALSXP, INTSXP, INTSXP, INTSXP};
// The second argument of prop_ is never read; R passes a double vector.
R_NativePrimitiveArgType prop_types[] = {REALSXP, REALSXP, INTSXP, INTSXP, INTSXP};

const R_CMethodDef c_methods[] = {
    {"mimm_", reinterpret_cast<DL_FUNC>(&mimm_), 7, mimm_types},
    {"resid_", reinterpret_cast<DL_FUNC>(&resid_), 4, resid_types},
    {"ordr_", reinterpret_cast<DL_FUNC>(&ordr_), 4, ordr_types},
    {"rrdr_", reinterpret_cast<DL_FUNC>(&rrdr_), 4, rrdr_types},
    {"rflt_", reinterpret_cast<DL_FUNC>(&rflt_), 4, rflt_types},
    {"prop_", reinterpret_cast<DL_FUNC>(&prop_), 5, prop_types},
    {nullptr, nullptr, 0, nullptr}};

const R_CallMethodDef call_methods[] = {
    {"vr_input", reinterpret_cast<DL_FUNC>(&vr_input), 4},
    {"vr_input_csv", reinterpret_cast<DL_FUNC>(&vr_input_csv), 3},
    {"vr_input_file", reinterpret_cast<DL_FUNC>(&vr_input_file), 2},
    {"vr_input_table", reinterpret_cast<DL_FUNC>(&vr_input_table), 7},
    {"vr_input_info", reinterpret_cast<DL_FUNC>(&vr_input_info), 1},
    {"vr_run", reinterpret_cast<DL_FUNC>(&vr_run), 5},
    {"vr_render", reinterpret_cast<DL_FUNC>(&vr_render), 4},
    {"vr_version", reinterpret_cast<DL_FUNC>(&vr_version), 0},
    {nullptr, nullptr, 0}};

}  // namespace

extern "C" void R_init_vorlan(DllInfo* dll)
{
    R_registerRoutines(dll, c_methods, call_methods, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
    R_forceSymbols(dll, TRUE);
}
