#ifdef _WIN32

#include "AtomicFile.h"

#include <windows.h>

#include <system_error>

namespace tarvik {

namespace {

[[noreturn]] void ThrowLastError(const std::string& what) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// The file a write to `path` must replace: the final target when `path` is a link.
std::string ReplacedFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return path;
    }
    HANDLE file =
        CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return path;
    }
    char buffer[MAX_PATH * 4] = {};
    const DWORD length =
        GetFinalPathNameByHandleA(file, buffer, sizeof buffer, FILE_NAME_NORMALIZED);
    CloseHandle(file);
    if (length == 0 || length >= sizeof buffer) {
        return path;
    }
    std::string target(buffer, length);
    if (target.rfind("\\\\?\\UNC\\", 0) == 0) {
        return "\\\\" + target.substr(8);
    }
    if (target.rfind("\\\\?\\", 0) == 0) {
        return target.substr(4);
    }
    return target;
}

// Removes the temporary file unless the move took it over.
class TempFile {
public:
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    ~TempFile() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
        if (!kept_) {
            DeleteFileA(path_.c_str());
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    HANDLE& handle() { return handle_; }
    const std::string& path() const { return path_; }
    void Keep() { kept_ = true; }

private:
    std::string path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool kept_ = false;
};

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    WriteFileAtomically(path, [bytes](const ContentSink& write) { write(bytes); });
}

void WriteFileAtomically(const std::string& path,
                         const std::function<void(const ContentSink&)>& produce) {
    const std::string target = ReplacedFile(path);
    const auto slash = target.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);

    char tempName[MAX_PATH] = {};
    if (GetTempFileNameA(folder.c_str(), "trv", 0, tempName) == 0) {
        ThrowLastError("Cannot create a temporary file for " + path);
    }
    TempFile temp(tempName);
    temp.handle() = CreateFileA(tempName, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (temp.handle() == INVALID_HANDLE_VALUE) {
        ThrowLastError("Cannot create a temporary file for " + path);
    }
    produce([&temp, &path](std::string_view bytes) {
        while (!bytes.empty()) {
            const DWORD chunk =
                bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
            DWORD written = 0;
            if (!WriteFile(temp.handle(), bytes.data(), chunk, &written, nullptr)) {
                ThrowLastError("Cannot write " + path);
            }
            bytes.remove_prefix(written);
        }
    });
    if (!FlushFileBuffers(temp.handle())) {
        ThrowLastError("Cannot flush " + path);
    }
    CloseHandle(temp.handle());
    temp.handle() = INVALID_HANDLE_VALUE;

    // The new file keeps the old one's hidden and system marks; its rights come from the folder.
    const DWORD oldAttributes = GetFileAttributesA(target.c_str());
    if (oldAttributes != INVALID_FILE_ATTRIBUTES) {
        SetFileAttributesA(
            temp.path().c_str(),
            oldAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                             FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
    }
    if (!MoveFileExA(temp.path().c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ThrowLastError("Cannot replace " + path);
    }
    temp.Keep();
}

}  // namespace tarvik

#endif  // _WIN32
