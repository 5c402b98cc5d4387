#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

namespace tarvik {

namespace {

[[noreturn]] void ThrowErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

// The file a write to `path` must replace: the target when `path` is a link.
std::string ReplacedFile(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return path;
    }
    std::unique_ptr<char, decltype(&std::free)> target(::realpath(path.c_str(), nullptr),
                                                       &std::free);
    if (target) {
        return target.get();
    }
    // A dangling link: create the file it points to, as writing through the link would.
    std::string link(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length < 0 || static_cast<std::size_t>(length) >= link.size()) {
        ThrowErrno(length < 0 ? errno : ENAMETOOLONG, "Cannot resolve link " + path);
    }
    link.resize(static_cast<std::size_t>(length));
    if (link.front() == '/') {
        return link;
    }
    const auto slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + link;
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

mode_t CurrentUmask() {
    // Linux shows the umask in /proc; setting it to read it would race with other threads
    // creating files, so that is only the fallback.
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned int mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status) != nullptr) {
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        }
        std::fclose(status);
        if (found) {
            return static_cast<mode_t>(mask);
        }
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowErrno(errno, "Cannot write " + path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Removes the temporary file unless the rename took it over.
class TempFile {
public:
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!kept_) {
            ::unlink(path_.c_str());
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int& fd() { return fd_; }
    const std::string& path() const { return path_; }
    void Keep() { kept_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    bool kept_ = false;
};

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    WriteFileAtomically(path, [bytes](const ContentSink& write) { write(bytes); });
}

void WriteFileAtomically(const std::string& path,
                         const std::function<void(const ContentSink&)>& produce) {
    const std::string target = ReplacedFile(path);
    const std::string folder = FolderOf(target);
    const auto slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string prefix =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);

    std::string pattern = prefix + "." + name + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        ThrowErrno(errno, "Cannot create a temporary file for " + path);
    }
    TempFile temp(pattern);
    temp.fd() = fd;

    produce([fd, &path](std::string_view piece) { WriteAll(fd, piece, path); });
    if (::fsync(fd) != 0) {
        ThrowErrno(errno, "Cannot flush " + path);
    }

    // mkstemp makes 0600; the file keeps its mode, a new one gets what open() would give it.
    struct stat old {};
    const mode_t mode =
        ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
    if (::fchmod(fd, mode) != 0) {
        ThrowErrno(errno, "Cannot set the permissions of " + path);
    }
    const int closed = ::close(fd);
    temp.fd() = -1;
    if (closed != 0) {
        ThrowErrno(errno, "Cannot write " + path);
    }

    if (::rename(temp.path().c_str(), target.c_str()) != 0) {
        ThrowErrno(errno, "Cannot replace " + path);
    }
    temp.Keep();

    // Make the rename itself durable; the new content is already in place if this fails.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace tarvik
