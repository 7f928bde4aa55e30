// The program file's path from the kernel's link to the running executable.
#include "runtime/ProgramPath.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "runtime/Exception.h"

namespace {
constexpr char16_t kPathSeparator = u'/';

// This is the override that SetProgramFileNameForTesting writes and ProgramFileName reads. While
// it is empty, the link is read instead.
UnicodeString& ProgramFileNameOverride() {
    static UnicodeString path;
    return path;
}

// readlink does not say how long the target is; grow until it fits.
std::string ReadSelfLink() {
    std::string buffer(256, '\0');
    for (;;) {
        // readlink writes no NUL and cuts the target to fit without saying so. A length equal to
        // the buffer size may be cut short, so the buffer doubles (256, 512, …) until the length
        // comes out strictly smaller.
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            // errno is saved first, because building the message may change it.
            const int error = errno;
            throw Exception(u"Cannot find the program file: " +
                            Utf8ToUnicodeLenient(std::strerror(error)));
        }
        if (static_cast<size_t>(length) < buffer.size()) {
            buffer.resize(static_cast<size_t>(length));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}
}  // namespace

UnicodeString ProgramFileName() {
    if (!ProgramFileNameOverride().empty())
        return ProgramFileNameOverride();
    return Utf8ToUnicodeLenient(ReadSelfLink());
}

// "/opt/app/bin" gives "/opt/app/", and "bin" gives the empty text.
UnicodeString ExtractFilePath(const UnicodeString& path) {
    const size_t last = path.rfind(kPathSeparator);
    return last == UnicodeString::npos ? UnicodeString() : path.substr(0, last + 1);
}

// "/opt/app/bin" gives "bin", a path ending in "/" gives the empty text, and a path with no
// separator comes back whole.
UnicodeString ExtractFileName(const UnicodeString& path) {
    const size_t last = path.rfind(kPathSeparator);
    return last == UnicodeString::npos ? path : path.substr(last + 1);
}

void SetProgramFileNameForTesting(const UnicodeString& path) {
    ProgramFileNameOverride() = path;
}
