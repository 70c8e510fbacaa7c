// An output file that appears whole or not at all: the text goes to a
// temporary file beside the target, which is renamed over the target only
// when everything has been written. "-" is standard output; a device or a
// named pipe is written directly. An interrupt (SIGINT, SIGTERM, SIGHUP,
// SIGPIPE) removes the temporary files before the command ends.
#pragma once

#include <cstdio>
#include <string>

namespace vorlan::cli {


class OutputFile {
public:
    // Creates the temporary file at once, so that an unwritable target is
    // reported before any work is done. Throws DataError.
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::FILE* get() const { return file_; }
    const std::string& path() const { return path_; }
    // Flushes, checks for write errors and renames into place. Throws DataError.
    void commit();

private:
    std::string path_;
    std::string temp_;  // empty for standard output and devices
    bool direct_ = false;  // a device or pipe, opened by name
    int slot_ = -1;        // its place among the files removed on a signal
    std::FILE* file_ = nullptr;
    bool done_ = false;
};

}  // namespace vorlan::cli
