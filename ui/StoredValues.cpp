// Range-checked conversions of stored values for the window layer.
#include "ui/StoredValues.h"

#include <cmath>
#include <limits>

#include "runtime/Exception.h"

namespace {
[[noreturn]] void Invalid(const UnicodeString& why) {
    throw EReadError(u"Invalid property value: " + why);
}
}  // namespace

int32_t StoredCoordinate(const TStoredValue& value) {
    const double pixels = value.AsFloat();
    // The check is on the unrounded value, so 32767.4 passes and rounds to 32767, while 32767.6
    // fails; NaN and infinities fail before any rounding.
    if (!std::isfinite(pixels) || std::fabs(pixels) > kMaxCoordinate) {
        Invalid(u"coordinate out of range");
    }
    return static_cast<int32_t>(std::lround(pixels));
}

int32_t StoredExtent(const TStoredValue& value, int32_t minimum) {
    const double pixels = value.AsFloat();
    // The lower bound is applied after rounding: with a minimum of 1, 0.6 rounds to 1 and passes,
    // while 0.4 rounds to 0 and fails.
    if (!std::isfinite(pixels) || pixels > kMaxCoordinate || std::lround(pixels) < minimum) {
        Invalid(u"size out of range");
    }
    return static_cast<int32_t>(std::lround(pixels));
}

int32_t StoredInt32(const TStoredValue& value) {
    const int64_t number = value.AsInteger();
    if (number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max()) {
        Invalid(u"integer out of range");
    }
    return static_cast<int32_t>(number);
}

// Returns the position of the first entry equal to the word; for example, None against {u"None"}
// gives 0.
size_t StoredChoice(const TStoredValue& value, std::initializer_list<std::u16string_view> allowed) {
    const UnicodeString& word = value.AsIdentifier();
    size_t index = 0;
    for (std::u16string_view candidate : allowed) {
        if (word == candidate)
            return index;
        ++index;
    }
    // Reached only when no entry matched, and Invalid does not return.
    Invalid(u"unknown value " + word);
}
