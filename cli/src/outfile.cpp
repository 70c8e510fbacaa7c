#include "outfile.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "errors.h"

namespace vorlan::cli {

namespace {

[[noreturn]] void fail(const std::string& path, int err)
{
    throw DataError("cannot write " + path + ": " + std::strerror(err));
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path))
{
    if (path_ == "-") {
        file_ = stdout;
        return;
    }
    // A device or a pipe (/dev/null, /dev/stdout) is written directly: it
    // cannot be replaced by renaming.
    struct stat st;
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) fail(path_, EISDIR);
        file_ = std::fopen(path_.c_str(), "w");
        if (!file_) fail(path_, errno);
        direct_ = true;
        return;
    }
    std::vector<char> name(path_.begin(), path_.end());
    const char suffix[] = ".tmp-XXXXXX";
    name.insert(name.end(), suffix, suffix + sizeof suffix);
    const int fd = ::mkstemp(name.data());
    if (fd < 0) fail(path_, errno);
    temp_ = name.data();
    // mkstemp makes the file private; give it the permissions a new file
    // would get from the user's umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    file_ = ::fdopen(fd, "w");
    if (!file_) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp_.c_str());
        fail(path_, err);
    }
}

OutputFile::~OutputFile()
{
    if (direct_ && !done_) std::fclose(file_);
    if (done_ || temp_.empty()) return;
    std::fclose(file_);
    ::unlink(temp_.c_str());
}

void OutputFile::commit()
{
    if (temp_.empty()) {
        done_ = true;
        int err = 0;
        if (std::fflush(file_) != 0 || std::ferror(file_)) err = errno ? errno : EIO;
        if (direct_ && std::fclose(file_) != 0 && err == 0) err = errno;
        if (err != 0) fail(direct_ ? path_ : "standard output", err);
        return;
    }
    int err = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_)) err = errno ? errno : EIO;
    if (std::fclose(file_) != 0 && err == 0) err = errno;
    done_ = true;
    if (err == 0 && std::rename(temp_.c_str(), path_.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp_.c_str());
        fail(path_, err);
    }
}

}  // namespace vorlan::cli
