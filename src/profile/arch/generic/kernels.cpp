// Any other target: no vector kernels; every call takes the plain loop.
#include "profile/kernels.h"

namespace vorlan::profile::detail {

const Packed* vector_kernel(Kernel) { return nullptr; }
bool machine_runs(Kernel) { return false; }
Kernel choose_kernel(Index) { return Kernel::plain; }

}  // namespace vorlan::profile::detail
