// TVyxCryptBase: the library version and its published property.
#include "components/CryptBase.h"

#include <string>

namespace {
constexpr uint32_t kPackedVersion = 0x04030300;  // 4.3.3.0
}  // namespace

// Built once, on the first call, as a function-local static; the owner constructor makes a
// TVyxCryptBase for a stored description, and Version is its only property.
const TComponentClass& TVyxCryptBase::ClassInfo() {
    static const TComponentClass info{
        "TVyxCryptBase",
        &TComponent::ClassInfo(),
        [](TComponent* owner) -> TComponent* { return new TVyxCryptBase(owner); },
        {
            {"Version",
             [](TComponent& c, const TStoredValue& v) {
                 static_cast<TVyxCryptBase&>(c).SetVersion(v.AsString());
             },
             ""},
        },
        {}};
    return info;
}

// Virtual, so GetVersion formats whatever an overriding subclass returns.
uint32_t TVyxCryptBase::PackedVersion() const {
    return kPackedVersion;
}

UnicodeString TVyxCryptBase::GetVersion() const {
    const uint32_t v = PackedVersion();
    // The shifts and masks take one byte each, most significant first: 0x04030300 gives 4, 3, 3
    // and 0.
    const uint32_t parts[] = {v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255};
    std::string text;
    for (uint32_t part : parts) {
        if (!text.empty())
            text += '.';
        text += std::to_string(part);
    }
    // The text holds only ASCII digits and dots, so each byte widens to one character unchanged.
    return UnicodeString(text.begin(), text.end());
}

void TVyxCryptBase::SetVersion(const UnicodeString& /*Value*/) {}
