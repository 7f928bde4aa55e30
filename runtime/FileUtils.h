// File helpers over POSIX: paths as the runtime's text, existence, deletion,
// creation of an empty file, renaming, and the system's reason for a failure.
//
// A name that holds U+0000 names no file: the OS would read it as the shorter
// name before the NUL. Every helper refuses it.
#pragma once

#include <string>

#include "runtime/UnicodeString.h"

// An open file as the OS knows it: a descriptor, kInvalidHandle when none.
using THandle = int;
constexpr THandle kInvalidHandle = -1;

// Reasons the runtime gives where the system has no text of its own.
inline constexpr char16_t kFileInUseReason[] = u"The file is in use by another stream";
inline constexpr char16_t kNulInFileNameReason[] = u"The file name holds a NUL character";
inline constexpr char16_t kNotRegularFileReason[] = u"Not a regular file";

// The path in the OS's own encoding (UTF-8).
std::string NativePath(const UnicodeString& fileName);
// True when the name holds U+0000.
bool FileNameHoldsNul(const UnicodeString& fileName);
// The full path: relative to the working directory, "." and ".." resolved
// by name (links are not followed).
UnicodeString ExpandFileName(const UnicodeString& fileName);
// The system's text for an errno value.
UnicodeString SystemErrorMessage(int error);

// True for an existing file that is not a directory; links are followed.
bool FileExists(const UnicodeString& fileName);
// True for an existing regular file (not a pipe, device, socket or
// directory); links are followed.
bool IsRegularFile(const UnicodeString& fileName);
// Removes the file (a link itself, not its target); false on failure and
// whenever DeleteRefusal gives a reason.
bool DeleteFile(const UnicodeString& fileName);
// Why DeleteFile refuses the file, as text; empty when it may be deleted or
// does not exist. Only a link or a regular file may go, and not a read-only
// one (its owner may not write it: the original platform could neither
// delete nor recreate such a file) nor one a stream holds without sharing.
UnicodeString DeleteRefusal(const UnicodeString& fileName);
// Creates the file, or truncates an existing one, with read and write access
// and mode 0600, without sharing: a file that a stream holds open without
// sharing is neither truncated nor opened. kInvalidHandle on failure.
THandle CreateEmptyFile(const UnicodeString& fileName);
// Closes a handle from CreateEmptyFile; false when it was not open.
bool CloseHandle(THandle handle);
// Creates a new empty file (mode 0600) under a name of its own in the folder
// of fileName, never taking an existing name. Its name, or the empty text
// with `error` set to the system's reason.
UnicodeString CreateFileBeside(const UnicodeString& fileName, int& error);
// Gives the file `from` the name `to` in one step, replacing what `to` named;
// false on failure, `error` then holding the system's reason.
bool RenameFile(const UnicodeString& from, const UnicodeString& to, int& error);
// Takes the exclusive lock that "without sharing" means; false when another
// open of the same file holds it.
bool LockWithoutSharing(THandle handle);
