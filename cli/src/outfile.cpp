#include "outfile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/errors.h"

namespace vorlan::cli {

using namespace vorlan::analysis;

namespace {

// Temporary files still open, removed if the command is interrupted: a
// signal handler may only call unlink on fixed storage.
constexpr int max_pending = 8;
char pending[max_pending][4096];
volatile std::sig_atomic_t pending_used[max_pending];

extern "C" void remove_pending(int sig)
{
    for (int k = 0; k < max_pending; ++k)
        if (pending_used[k]) ::unlink(pending[k]);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

int add_pending(const std::string& path)
{
    static const bool installed = [] {
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(sig, remove_pending);
        return true;
    }();
    (void)installed;
    if (path.size() >= sizeof pending[0]) return -1;
    for (int k = 0; k < max_pending; ++k)
        if (!pending_used[k]) {
            std::memcpy(pending[k], path.c_str(), path.size() + 1);
            pending_used[k] = 1;
            return k;
        }
    return -1;
}

void drop_pending(int k)
{
    if (k >= 0) pending_used[k] = 0;
}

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
    slot_ = add_pending(temp_);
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
        drop_pending(slot_);
        fail(path_, err);
    }
}

OutputFile::~OutputFile()
{
    if (direct_ && !done_) std::fclose(file_);
    if (done_ || temp_.empty()) return;
    std::fclose(file_);
    ::unlink(temp_.c_str());
    drop_pending(slot_);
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
#if defined(__linux__)
    // A file renamed over another is written out by ext4 at the rename,
    // unless its blocks are allocated: they are, here, so that the rename
    // does not wait for the new file's writing (tens of milliseconds for a
    // large result). Only a hint: where it fails nothing changes.
    if (struct stat st; err == 0 && ::fstat(fileno(file_), &st) == 0 && st.st_size > 0)
        (void)::fallocate(fileno(file_), FALLOC_FL_KEEP_SIZE, 0, st.st_size);
#endif
    if (std::fclose(file_) != 0 && err == 0) err = errno;
    done_ = true;
    if (err == 0 && std::rename(temp_.c_str(), path_.c_str()) != 0) err = errno;
    if (err != 0) ::unlink(temp_.c_str());
    drop_pending(slot_);
    if (err != 0) fail(path_, err);
}

}  // namespace vorlan::cli
