// Scratch vectors taken from the heap for the length of one call.
#pragma once

#include <cstdlib>

#include "frame/matrix_view.h"

namespace vorlan {

// Owns count elements of T from std::malloc, released on every path out of
// the scope. The request is for max(bytes, 1) bytes, so an empty vector
// still asks for one byte. When the heap refuses, ok() is false and the
// routine must take its path that needs no scratch memory.
template <class T>
class Scratch {
public:
    explicit Scratch(Index count)
    {
        std::size_t bytes = count > 0 ? static_cast<std::size_t>(count) * sizeof(T) : 0;
        p_ = static_cast<T*>(std::malloc(bytes > 0 ? bytes : 1));
    }
    ~Scratch() { std::free(p_); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    bool ok() const { return p_ != nullptr; }
    T* data() const { return p_; }
    // 1-based element access, as the algorithms index their vectors.
    T& operator()(Index i) const { return p_[i - 1]; }

private:
    T* p_;
};

}  // namespace vorlan
