#include "input.h"

#include "errors.h"

namespace vorlan::cli {

Matrix read_input(const std::string& path, InputKind, const Progress&)
{
    throw DataError(path + ": reading is not built yet");
}

}  // namespace vorlan::cli
