// File helpers over POSIX descriptors and std::filesystem path arithmetic.
#include "runtime/FileUtils.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {
constexpr mode_t kCreateMode = 0600;  // outputs may hold clear text or keys
constexpr char kBesideTemplate[] = ".talvor-XXXXXX";

// The name as the OS takes it, or false (errno EINVAL) for a name the OS
// would cut at a NUL.
bool OsPath(const UnicodeString& fileName, std::string& path) {
    if (FileNameHoldsNul(fileName)) {
        errno = EINVAL;
        return false;
    }
    path = NativePath(fileName);
    return true;
}

// Whether a stream holds the regular file at path without sharing: a probe
// cannot take the lock. A file the probe cannot open is not in use.
bool InUse(const std::string& path) {
    const int probe = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0)
        return false;
    const bool inUse = !LockWithoutSharing(probe);
    close(probe);
    return inUse;
}
}  // namespace

std::string NativePath(const UnicodeString& fileName) {
    return UnicodeToUtf8Lenient(fileName);
}

bool FileNameHoldsNul(const UnicodeString& fileName) {
    return fileName.find(u'\0') != UnicodeString::npos;
}

UnicodeString ExpandFileName(const UnicodeString& fileName) {
    if (fileName.empty())
        return fileName;
    std::error_code ignored;
    std::filesystem::path path = std::filesystem::absolute(NativePath(fileName), ignored);
    return Utf8ToUnicodeLenient(path.lexically_normal().string());
}

UnicodeString SystemErrorMessage(int error) {
    return Utf8ToUnicodeLenient(std::error_code(error, std::system_category()).message());
}

bool FileExists(const UnicodeString& fileName) {
    std::string path;
    struct stat st;
    return OsPath(fileName, path) && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsRegularFile(const UnicodeString& fileName) {
    std::string path;
    struct stat st;
    return OsPath(fileName, path) && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

namespace {
// Why the file that lstat described as st may not be deleted, apart from
// being in use; empty when nothing else stands in the way.
UnicodeString RefusalByKind(const struct stat& st) {
    if (S_ISLNK(st.st_mode))
        return UnicodeString();
    if (S_ISDIR(st.st_mode))
        return SystemErrorMessage(EISDIR);
    if (!S_ISREG(st.st_mode))
        return kNotRegularFileReason;
    // Checked here, not left to the OS: unlinking needs no write permission
    // on the file itself, and root passes every permission check.
    if ((st.st_mode & S_IWUSR) == 0)
        return SystemErrorMessage(EACCES);
    return UnicodeString();
}
}  // namespace

UnicodeString DeleteRefusal(const UnicodeString& fileName) {
    std::string path;
    if (!OsPath(fileName, path))
        return kNulInFileNameReason;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return UnicodeString();
    UnicodeString refusal = RefusalByKind(st);
    if (refusal.empty() && S_ISREG(st.st_mode) && InUse(path))
        refusal = kFileInUseReason;
    return refusal;
}

bool DeleteFile(const UnicodeString& fileName) {
    std::string path;
    if (!OsPath(fileName, path))
        return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return false;
    if (!RefusalByKind(st).empty())
        return false;
    // A regular file is deleted while a probe holds its lock: a file in use
    // stays, and no stream can open it between the check and the deletion.
    if (S_ISREG(st.st_mode)) {
        const int probe = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (probe >= 0) {
            const bool deleted = LockWithoutSharing(probe) && unlink(path.c_str()) == 0;
            close(probe);
            return deleted;
        }
    }
    return unlink(path.c_str()) == 0;
}

bool LockWithoutSharing(THandle handle) {
    while (flock(handle, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

THandle CreateEmptyFile(const UnicodeString& fileName) {
    std::string path;
    if (!OsPath(fileName, path))
        return kInvalidHandle;
    // Truncate only once the lock is ours, so a file held open without
    // sharing keeps its contents.
    THandle handle = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kCreateMode);
    if (handle < 0)
        return kInvalidHandle;
    if (!LockWithoutSharing(handle) || ftruncate(handle, 0) != 0) {
        close(handle);
        return kInvalidHandle;
    }
    return handle;
}

bool CloseHandle(THandle handle) {
    return handle >= 0 && close(handle) == 0;
}

UnicodeString CreateFileBeside(const UnicodeString& fileName, int& error) {
    std::string path;
    if (!OsPath(fileName, path)) {
        error = errno;
        return UnicodeString();
    }
    // mkostemp creates with O_EXCL and mode 0600.
    std::string name = (std::filesystem::path(path).parent_path() / kBesideTemplate).string();
    const int handle = mkostemp(name.data(), O_CLOEXEC);
    if (handle < 0) {
        error = errno;
        return UnicodeString();
    }
    close(handle);
    return Utf8ToUnicodeLenient(name);
}

bool RenameFile(const UnicodeString& from, const UnicodeString& to, int& error) {
    std::string fromPath;
    std::string toPath;
    if (!OsPath(from, fromPath) || !OsPath(to, toPath) ||
        std::rename(fromPath.c_str(), toPath.c_str()) != 0) {
        error = errno;
        return false;
    }
    return true;
}
