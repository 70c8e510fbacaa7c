// What each target adds to the portable paths: the packed vector kernels
// it has, whether this machine runs them, and which one a call takes.
// Defined once per target, in arch/<target>/kernels.cpp; the CMake option
// VORLAN_ARCH picks the target.
#pragma once

#include "profile/packed.h"
#include "profile/profile.h"

namespace vorlan::profile::detail {

// The vector kernel `kernel` of this target; nullptr for the portable
// paths and for the kernels of other targets.
const Packed* vector_kernel(Kernel kernel);

// Whether this machine (processor and operating system) runs the vector
// kernel `kernel` of this target.
bool machine_runs(Kernel kernel);

// The kernel for order n on this machine: the plain loop, or a vector
// kernel that vector_kernel() gives.
Kernel choose_kernel(Index n);

}  // namespace vorlan::profile::detail
