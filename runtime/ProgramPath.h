// The program file's own path and the directory part of a path: what a program
// needs to find the files it keeps beside itself, whatever the current
// directory is.
#pragma once

#include "runtime/UnicodeString.h"

// The full path of the running program file, read from /proc/self/exe.
// Raises Exception naming the OS reason when the link cannot be read.
UnicodeString ProgramFileName();

// Everything up to and including the last path separator; empty when there is none.
UnicodeString ExtractFilePath(const UnicodeString& path);

// Everything after the last path separator.
UnicodeString ExtractFileName(const UnicodeString& path);

// Test seam: while a non-empty path is set, ProgramFileName returns it, so
// tests can point a program's files at a directory of their own.
void SetProgramFileNameForTesting(const UnicodeString& path);
