// TVyxCryptBase: the common base of the crypto components; it adds the
// library version, published as Version, to TComponent.
#pragma once

#include <cstdint>

#include "runtime/Component.h"
#include "runtime/UnicodeString.h"

class TVyxCryptBase : public TComponent {
  public:
    TVyxCryptBase() = default;
    explicit TVyxCryptBase(TComponent* AOwner) : TComponent(AOwner) {}

    // Class information: the owner constructor and the published Version.
    // Whoever reads stored descriptions registers the classes it needs.
    static const TComponentClass& ClassInfo();
    const TComponentClass& ClassType() const override { return ClassInfo(); }

    // The four parts of the version, one byte each, most significant first.
    virtual uint32_t PackedVersion() const;
    // "4.3.3.0": the parts of PackedVersion in decimal, joined by ".".
    UnicodeString GetVersion() const;
    // The version is fixed: a stored value is accepted and has no effect.
    void SetVersion(const UnicodeString& Value);
};
