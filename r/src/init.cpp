// Registers the library's six routines with R as .C entry points, with the
// type of every argument, so that R itself refuses a call whose arguments
// are not integer or double vectors. The R functions check everything else
// before they call.
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

#include "vorlan.h"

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

}  // namespace

extern "C" void R_init_vorlan(DllInfo* dll)
{
    R_registerRoutines(dll, c_methods, nullptr, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
    R_forceSymbols(dll, TRUE);
}
