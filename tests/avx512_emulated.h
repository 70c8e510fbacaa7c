// The AVX-512 kernel of prop_ built once more against an emulation of its
// instructions, so that its code runs on every x86-64.
#pragma once

#include "profile/packed.h"

const vorlan::profile::detail::Packed& avx512_emulated();
