// The exported entry points: every argument arrives by address; each entry
// wraps the caller's arrays in views and runs the routine of its subsystem.
#include "vorlan.h"

#include "frame/matrix_view.h"
#include "model/model.h"
#include "profile/profile.h"

using vorlan::GroupTable;
using vorlan::Index;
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

VORLAN_API void prop_(double* r, const void* /*spare: never read*/, const int32_t* n,
                      const int32_t* mode, const int32_t* ipow)
{
    vorlan::profile::prop(MatrixView(r, *n), *mode, *ipow);
}

}  // extern "C"
