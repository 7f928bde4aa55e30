// Conversions of stored property values into what the window layer keeps,
// shared by the form and its controls. Each raises EReadError for a value it
// cannot take, so the reader reports the line and the property.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "runtime/Component.h"

// X11 keeps window and widget coordinates in 16 bits.
constexpr int32_t kMaxCoordinate = 32767;

// A coordinate in pixels: an integer or a float, rounded to the nearest pixel.
int32_t StoredCoordinate(const TStoredValue& value);
// A width or height in pixels, from `minimum` up to kMaxCoordinate.
int32_t StoredExtent(const TStoredValue& value, int32_t minimum);
// A 32-bit integer.
int32_t StoredInt32(const TStoredValue& value);
// An identifier that must be one of `allowed`; returns its index there.
size_t StoredChoice(const TStoredValue& value, std::initializer_list<std::u16string_view> allowed);
