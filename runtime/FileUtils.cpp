// File helpers over POSIX descriptors and std::filesystem path arithmetic.
#include "runtime/FileUtils.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {
constexpr mode_t kCreateMode = 0600;  // outputs may hold clear text or keys
}

std::string NativePath(const UnicodeString& fileName) {
    return UnicodeToUtf8Lenient(fileName);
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
    struct stat st;
    return stat(NativePath(fileName).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DeleteFile(const UnicodeString& fileName) {
    const std::string path = NativePath(fileName);
    // A regular file that a stream holds without sharing is in use and stays:
    // the probe cannot take the lock. Otherwise the probe holds it while the
    // name goes.
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        const int probe = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (probe >= 0) {
            const bool inUse = !LockWithoutSharing(probe);
            const bool deleted = !inUse && unlink(path.c_str()) == 0;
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
    // Truncate only once the lock is ours, so a file held open without
    // sharing keeps its contents.
    THandle handle = open(NativePath(fileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kCreateMode);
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
