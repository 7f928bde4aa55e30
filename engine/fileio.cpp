// POSIX descriptor wrappers for the engine's file functions.
#include "engine/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

// A directory opens for reading here but is no file: refuse it at the open,
// before any output has been created or truncated.
extern "C" int FileOpenRead(const char* path) {
    // O_CLOEXEC keeps the descriptor from passing to programs started with exec.
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

extern "C" int FileCreate(const char* path) {
    // O_TRUNC empties an existing file at this call, before any byte is written; 0600 applies only
    // when the file is new, narrowed further by the umask.
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
}

extern "C" void FileClose(int fd) {
    if (fd >= 0)
        close(fd);
}

extern "C" int64_t FileSize(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

extern "C" int64_t FileReadFull(int fd, void* buffer, size_t count) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    // End of file stops the loop early and the short count is returned, so a 10-byte file read
    // with count 16 gives 10; only a failing read other than EINTR gives -1.
    while (done < count) {
        ssize_t got = read(fd, bytes + done, count - done);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

extern "C" int FileWriteFull(int fd, const void* buffer, size_t count) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        ssize_t put = write(fd, bytes + done, count - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // A write that accepts nothing for a non-empty request would repeat forever, so it counts
        // as failure.
        if (put == 0)
            return -1;
        done += static_cast<size_t>(put);
    }
    return 0;
}

extern "C" int FileIsOpenAs(int fd, const char* path) {
    struct stat opened;
    struct stat named;
    // A path that cannot be stat'ed, such as an output not yet created, counts as a different
    // file.
    if (fstat(fd, &opened) != 0 || stat(path, &named) != 0)
        return 0;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino ? 1 : 0;
}

extern "C" int FileSameAs(const char* path, const char* other) {
    struct stat first;
    struct stat second;
    // stat follows symbolic links, so a link to a file compares equal to the file itself.
    if (stat(path, &first) != 0 || stat(other, &second) != 0)
        return 0;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino ? 1 : 0;
}
