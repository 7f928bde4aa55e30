// Watching what the test program releases: while an action runs, every
// block released through free or operator delete is scanned, before it goes,
// for byte patterns (a key, a clear text in one of its forms), so a test can
// prove that no copy of a secret is left in released memory.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "runtime/UnicodeString.h"

// The number of blocks released while action ran that held at least one of
// the patterns.
int FreedBlocksHolding(const std::vector<std::vector<uint8_t>>& patterns,
                       const std::function<void()>& action);

// The bytes of text as they lie in a UTF-16 string's buffer.
std::vector<uint8_t> Utf16Bytes(const UnicodeString& text);
// The low byte of each character, as an 8-bit copy of the text holds it.
std::vector<uint8_t> LowBytes(const UnicodeString& text);
// The forms a secret takes on its way through the conversions: its bytes,
// one character per byte, and its text in every TConvertType, each text as
// UTF-16 and as 8 bits. Only their first 12 bytes: a copy that a growing
// buffer leaves behind holds just the start.
std::vector<std::vector<uint8_t>> SecretForms(const std::vector<uint8_t>& secret);
