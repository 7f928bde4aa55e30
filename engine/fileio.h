/* The engine's small descriptor layer, shared by every function that reads or
 * writes files: whole-file encryption, the GCM file functions, the AAD file
 * step and CMAC of a file. Thin POSIX wrappers that never leave a short read
 * or write unreported. */
#ifndef TALVOR_ENGINE_FILEIO_H
#define TALVOR_ENGINE_FILEIO_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The chunk size of the engine's file functions: 16,000,000 bytes, not 16 MiB. */
enum { kFileChunkSize = 16000000 };

/* Opens a file for reading; returns a descriptor, or -1 (a directory too). */
int FileOpenRead(const char* path);
/* Creates or truncates for writing with mode 0600; returns a descriptor or -1. */
int FileCreate(const char* path);
/* Closes a descriptor; -1 is ignored. */
void FileClose(int fd);
/* Size of an open file from its descriptor, or -1. The position is kept. */
int64_t FileSize(int fd);
/* Reads until `count` bytes or end of file, retrying EINTR and short reads.
 * Returns the number of bytes read, or -1 on a read error. */
int64_t FileReadFull(int fd, void* buffer, size_t count);
/* Writes all `count` bytes, retrying EINTR and short writes. 0 or -1. */
int FileWriteFull(int fd, const void* buffer, size_t count);
/* 1 when `path` names the file open on `fd` (same device and inode), else 0.
 * Lets a function refuse to truncate its own input by creating its output. */
int FileIsOpenAs(int fd, const char* path);
/* 1 when both paths name the same existing file, else 0. */
int FileSameAs(const char* path, const char* other);

#ifdef __cplusplus
}
#endif

#endif
