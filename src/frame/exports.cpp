// The exported entry points: every argument arrives by address; each entry
// wraps the caller's arrays in views and runs the routine of its subsystem.
#include "vorlan.h"

#include "frame/matrix_view.h"
#include "arrange/arrange.h"
#include "model/model.h"
#include "profile/profile.h"

using vorlan::GroupTable;
using vorlan::Index;
using vorlan::IndexVector;
using vorlan::MatrixView;

extern "C" {

VORLAN_API void mimm_(double* r, const int32_t* ind, const int32_t* ni, const int32_t* nf,
                      const int32_t* niter, double* alpha, double* omega)
{
    const Index n = Index{*ni} + *nf;
    vorlan::model::mimm(MatrixView(r, n), GroupTable(ind, *nf), *ni, *niter, alpha, omega);
}

VORLAN_API void resid_(double* r, const int32_t* ind, const int32_t* ni, const int32_t* nf)
{
    const Index n = Index{*ni} + *nf;
    vorlan::model::resid(MatrixView(r, n), GroupTable(ind, *nf), *ni);
}

// r is only read; the view is writable in type alone.
VORLAN_API void ordr_(const double* r, int32_t* ord, const int32_t* n, int32_t* ifirst)
{
    vorlan::arrange::ordr(MatrixView(const_cast<double*>(r), *n), ord, ifirst);
}

VORLAN_API void rrdr_(double* r, const int32_t* ord, const int32_t* nord, const int32_t* n)
{
    vorlan::arrange::rrdr(MatrixView(r, *n), IndexVector(ord), *nord);
}

VORLAN_API void rflt_(double* r, const int32_t* list, const int32_t* nlist, const int32_t* n)
{
    vorlan::arrange::rflt(MatrixView(r, *n), IndexVector(list), *nlist);
}

VORLAN_API void prop_(double* r, const void* /*spare: never read*/, const int32_t* n,
                      const int32_t* mode, const int32_t* ipow)
{
    vorlan::profile::prop(MatrixView(r, *n), *mode, *ipow);
}

}  // extern "C"
