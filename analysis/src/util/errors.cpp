/*
 * Rethrows the exception being handled and sorts it by type into one Error, so it needs an
 * exception in flight.
 */
#include "util/errors.h"

#include <new>

namespace vorlan::analysis {

Error current_error()
{
    const char* const memory = "out of memory (the input is too large for the memory available)";
    try {
        throw;
    } catch (const Error& e) {
        // A derived error is copied as a plain Error; status still tells its class.
        return e;
    } catch (const std::bad_alloc&) {
        return Error(Status::memory, memory);
    } catch (const std::length_error&) {
        return Error(Status::memory, memory);
    } catch (const std::exception& e) {
        return Error(Status::data, e.what());
    } catch (...) {
        return Error(Status::data, "unknown failure");
    }
}

}  // namespace vorlan::analysis
