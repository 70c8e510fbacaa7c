// Owners of the C API's handles for the tests: each frees its handle when
// it goes out of scope, so a failed assertion leaks nothing.
#pragma once

#include "vorlan_analysis.h"

namespace vorlan_test {

struct Error {
    vorlan_error* e = nullptr;
    ~Error() { vorlan_error_free(e); }
    vorlan_error** operator&() { return &e; }
    const char* message() const { return e ? vorlan_error_message(e) : ""; }
};
struct Input {
    vorlan_input* p;
    ~Input() { vorlan_input_free(p); }
};
struct Res {
    vorlan_result* p;
    ~Res() { vorlan_result_free(p); }
};

}  // namespace vorlan_test
