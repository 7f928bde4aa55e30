// File helpers over POSIX: paths as the runtime's text, existence, deletion,
// creation of an empty file, and the system's reason for the last failure.
#pragma once

#include <string>

#include "runtime/UnicodeString.h"

// An open file as the OS knows it: a descriptor, kInvalidHandle when none.
using THandle = int;
constexpr THandle kInvalidHandle = -1;

// The path in the OS's own encoding (UTF-8).
std::string NativePath(const UnicodeString& fileName);
// The full path: relative to the working directory, "." and ".." resolved
// by name (links are not followed).
UnicodeString ExpandFileName(const UnicodeString& fileName);
// The system's text for an errno value.
UnicodeString SystemErrorMessage(int error);

// True for an existing file that is not a directory; links are followed.
bool FileExists(const UnicodeString& fileName);
// Removes the file (a link itself, not its target); false on failure,
// also when a stream holds the file without sharing.
bool DeleteFile(const UnicodeString& fileName);
// Creates the file, or truncates an existing one, with read and write access
// and mode 0600, without sharing: a file that a stream holds open without
// sharing is neither truncated nor opened. kInvalidHandle on failure.
THandle CreateEmptyFile(const UnicodeString& fileName);
// Closes a handle from CreateEmptyFile; false when it was not open.
bool CloseHandle(THandle handle);
// Takes the exclusive lock that "without sharing" means; false when another
// open of the same file holds it.
bool LockWithoutSharing(THandle handle);
