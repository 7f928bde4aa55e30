// TAESEncryption: settings, lifecycle, published properties, and the stream
// and file operations that run the block modes one block at a time over
// 160000-byte chunks.
#include "components/AESObj.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "components/Wipe.h"
#include "engine/aes.h"
#include "engine/alloc.h"
#include "engine/errors.h"
#include "engine/modes.h"
#include "engine/random.h"
#include "runtime/Encoding.h"
#include "runtime/Exception.h"
#include "runtime/FileUtils.h"
#include "runtime/Memory.h"
#include "runtime/StoredDescription.h"

namespace {

constexpr int32_t kBlockSize = 16;
constexpr int32_t kChunkSize = 160000;  // 10000 blocks
constexpr int32_t kIVSize = kBlockSize;
constexpr int32_t kIVLength = 16;  // characters of the IV text
constexpr int32_t kPercentDone = 100;

UnicodeString Decimal(int32_t n) {
    const std::string text = std::to_string(n);
    return UnicodeString(text.begin(), text.end());
}

UnicodeString KeyLengthMessage(int32_t keyLengthNum) {
    return u"Keylength incorrect, must be " + Decimal(keyLengthNum / 8);
}

UnicodeString IVLengthMessage() {
    return u"IV length incorrect, must be " + Decimal(kIVLength);
}

// A key or IV text becomes bytes one per character, through the ANSI code
// page above 255. A character that code page lacks would become "?", so
// different texts would give the same, guessable key: refused, naming the
// text and the (1-based) position.
void CheckOneBytePerCharacter(const UnicodeString& text, const char16_t* what) {
    constexpr char16_t kFirstThroughCodePage = 256;
    constexpr uint8_t kMissing = '?';
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < kFirstThroughCodePage)
            continue;
        uint8_t byte = 0;
        TEncoding::ANSI().GetBytes(std::u16string_view(&c, 1), &byte);
        if (byte != kMissing)
            continue;
        constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
        UnicodeString hex;
        for (int shift = 12; shift >= 0; shift -= 4) hex += kHexDigits[(c >> shift) & 0xF];
        throw Exception::CreateFmt<EKelvane>(
            u"%s holds a character that has no byte in the code page Windows-1252: U+%s at "
            u"position %d",
            {what, hex, static_cast<int64_t>(i + 1)});
    }
}

void RaiseOnFailure(ErrorCode code) {
    if (code != kErrSuccess)
        throw EKelvane(code);
}

void XorInto(uint8_t* target, const uint8_t* other) {
    for (int32_t i = 0; i < kBlockSize; ++i) target[i] ^= other[i];
}

// The counter as a 128-bit big-endian number plus one, wrapping to zero.
void IncrementCounter(uint8_t* counter) {
    for (int32_t i = kBlockSize - 1; i >= 0; --i) {
        if (++counter[i] != 0)
            return;
    }
}

// OFB and CTR, the same in both directions: out := in xor E(chain), then the
// chain moves on (the keystream block in OFB, the incremented counter in CTR).
void KeystreamBlock(const uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk, TAESType mode,
                    uint8_t* chain) {
    RaiseOnFailure(AESCipher(chain, out, w, Nk));
    if (mode == TAESType::atOFB) {
        std::memcpy(chain, out, kBlockSize);
    } else {
        IncrementCounter(chain);
    }
    XorInto(out, in);
}

// The percentage of size that done is, rounded down (low 32 bits). An empty
// input has nothing left to do.
int32_t Percent(int64_t done, int64_t size) {
    if (size <= 0)
        return kPercentDone;
    return static_cast<int32_t>(done * kPercentDone / size);
}

// What one read request asks for: the smaller of a chunk and the input's size.
int32_t RequestSize(TStream& s) {
    return static_cast<int32_t>(std::clamp<int64_t>(s.GetSize(), 0, kChunkSize));
}

// Copies the block at src into block; when fewer than 16 bytes remain, the
// block is zero-filled behind them.
inline void LoadBlock(uint8_t* block, const uint8_t* src, int32_t remaining) {
    if (remaining >= kBlockSize) {
        std::memcpy(block, src, kBlockSize);
    } else {
        std::memset(block, 0, kBlockSize);
        std::memcpy(block, src, static_cast<size_t>(remaining));
    }
}

// The output of a file operation, written under a name of its own in the
// output's folder. Only Commit gives it the output's name, in one step, so a
// failed operation leaves an existing output as it was and no partial file.
// Only what DeleteFile would remove may be replaced: a regular file that is
// not read-only and not in use, or a link.
class TOutputFile {
  public:
    explicit TOutputFile(const UnicodeString& name) : FName(name) {
        CheckReplaceable();
        int error = 0;
        FTempName = CreateFileBeside(FName, error);
        if (FTempName.empty())
            throw OpenError(FName, SystemErrorMessage(error));
        try {
            FStream = std::make_unique<TFileStream>(FTempName, fmOpenReadWrite);
        } catch (...) {
            DeleteFile(FTempName);
            throw;
        }
    }
    ~TOutputFile() {
        if (!FTempName.empty()) {
            FStream.reset();
            DeleteFile(FTempName);
        }
    }
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    TStream& Stream() { return *FStream; }

    void Commit() {
        FStream.reset();
        // The output may have changed while the operation ran.
        CheckReplaceable();
        int error = 0;
        if (!RenameFile(FTempName, FName, error))
            throw OpenError(FName, SystemErrorMessage(error));
        FTempName.clear();
    }

  private:
    void CheckReplaceable() const {
        const UnicodeString refusal = DeleteRefusal(FName);
        if (!refusal.empty())
            throw OpenError(FName, refusal);
    }

    UnicodeString FName;
    UnicodeString FTempName;  // empty once committed
    std::unique_ptr<TFileStream> FStream;
};

// A pipe or device as the input would be read as whatever it yields now
// (a pipe's size reads 0), and opening a pipe waits for a writer: refused
// before it is opened, as a folder is.
void CheckInputFile(const UnicodeString& s) {
    if (FileExists(s) && !IsRegularFile(s))
        throw OpenError(s, kNotRegularFileReason);
}

template <class TEnum, size_t N>
TEnum EnumNamed(const TStoredValue& value, const std::pair<const char16_t*, TEnum> (&names)[N]) {
    const UnicodeString& identifier = value.AsIdentifier();
    for (const auto& [name, item] : names) {
        if (identifier == name)
            return item;
    }
    throw EReadError(u"Invalid property value: " + identifier);
}

const std::pair<const char16_t*, TAESKeyLength> kKeyLengthNames[] = {
    {u"kl128", TAESKeyLength::kl128},
    {u"kl192", TAESKeyLength::kl192},
    {u"kl256", TAESKeyLength::kl256}};
const std::pair<const char16_t*, TAESType> kTypeNames[] = {{u"atECB", TAESType::atECB},
                                                           {u"atCBC", TAESType::atCBC},
                                                           {u"atOFB", TAESType::atOFB},
                                                           {u"atCTR", TAESType::atCTR}};
const std::pair<const char16_t*, TConvertType> kConvertTypeNames[] = {
    {u"base64", TConvertType::base64},
    {u"hexa", TConvertType::hexa},
    {u"base64url", TConvertType::base64url},
    {u"base32", TConvertType::base32},
    {u"raw", TConvertType::raw}};
const std::pair<const char16_t*, TIVMode> kIVModeNames[] = {{u"rand", TIVMode::rand},
                                                            {u"userdefined", TIVMode::userdefined}};
const std::pair<const char16_t*, TPaddingMode> kPaddingNames[] = {
    {u"PKCS7", TPaddingMode::PKCS7}, {u"nopadding", TPaddingMode::nopadding}};
const std::pair<const char16_t*, TUnicode> kUnicodeNames[] = {{u"noUni", TUnicode::noUni},
                                                              {u"yesUni", TUnicode::yesUni}};

TAESEncryption& AES(TComponent& c) {
    return static_cast<TAESEncryption&>(c);
}

int32_t StoredInt32(const TStoredValue& value) {
    const int64_t n = value.AsInteger();
    if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) {
        throw EReadError(u"Invalid property value: integer out of range");
    }
    return static_cast<int32_t>(n);
}

}  // namespace

// --- Lifecycle --------------------------------------------------------------

TAESEncryption::TAESEncryption(TComponent* AOwner) : TVyxCryptBase(AOwner) {
    WriteKeyLength(TAESKeyLength::kl128);
}

TAESEncryption::TAESEncryption() {
    WriteKeyLength(TAESKeyLength::kl128);
}

TAESEncryption::TAESEncryption(TAESKeyLength keyLength, const UnicodeString& key, TAESType AType,
                               TPaddingMode paddingMode, TConvertType outputFormat, TUnicode uni) {
    WriteKeyLength(keyLength);
    WriteKey(key);
    FType = AType;
    FPaddingMode = paddingMode;
    FOutputFormat = outputFormat;
    FIVMode = TIVMode::rand;
    FUni = uni;
}

TAESEncryption::TAESEncryption(TAESKeyLength keyLength, const UnicodeString& key, TAESType AType,
                               TPaddingMode paddingMode, TConvertType outputFormat, TUnicode uni,
                               const UnicodeString& IV) {
    WriteKeyLength(keyLength);
    WriteKey(key);
    FType = AType;
    FPaddingMode = paddingMode;
    FOutputFormat = outputFormat;
    FIVMode = TIVMode::userdefined;
    try {
        WriteIV(IV);
    } catch (...) {
        Wipe(FKey);  // no component results, and no key is left behind
        throw;
    }
    FUni = uni;
}

TAESEncryption::~TAESEncryption() {
    Wipe(FKey);
    FKey.assign(static_cast<size_t>(FKeyLengthNum / 8), u'\0');
}

// --- Writers and the change notification -------------------------------------

void TAESEncryption::WriteKeyLength(TAESKeyLength value) {
    FKeyLength = value;
    switch (value) {
        case TAESKeyLength::kl128:
            FKeyLengthNum = 128;
            break;
        case TAESKeyLength::kl192:
            FKeyLengthNum = 192;
            break;
        case TAESKeyLength::kl256:
            FKeyLengthNum = 256;
            break;
    }
}

void TAESEncryption::WriteKey(const UnicodeString& value) {
    if (value.empty())
        return;
    if (value.size() != static_cast<size_t>(FKeyLengthNum / 8)) {
        throw EKelvane(KeyLengthMessage(FKeyLengthNum));
    }
    // Copied first: value may be FKey itself, which the wipe clears.
    UnicodeString key = value;
    Wipe(FKey);
    FKey = std::move(key);
}

void TAESEncryption::WriteIV(const UnicodeString& value) {
    if (value.empty())
        return;
    if (value.size() != static_cast<size_t>(kIVLength))
        throw EKelvane(IVLengthMessage());
    FIV = value;
}

void TAESEncryption::WriteProgress(int32_t value) {
    if (value == FProgress)
        return;
    FProgress = value;
    DoChange();
}

void TAESEncryption::DoChange() {
    if (FOnChange)
        FOnChange(this);
}

// --- Class information -------------------------------------------------------

const TComponentClass& TAESEncryption::ClassInfo() {
    static const TComponentClass info{
        "TAESEncryption",
        &TVyxCryptBase::ClassInfo(),
        [](TComponent* owner) -> TComponent* { return new TAESEncryption(owner); },
        {
            {"keyLength",
             [](TComponent& c, const TStoredValue& v) {
                 AES(c).SetKeyLength(EnumNamed(v, kKeyLengthNames));
             },
             "kl128"},
            {"key", [](TComponent& c, const TStoredValue& v) { AES(c).SetKey(v.AsString()); }, ""},
            {"AType",
             [](TComponent& c, const TStoredValue& v) {
                 AES(c).SetAType(EnumNamed(v, kTypeNames));
             },
             "atCBC"},
            {"outputFormat",
             [](TComponent& c, const TStoredValue& v) {
                 AES(c).SetOutputFormat(EnumNamed(v, kConvertTypeNames));
             },
             "hexa"},
            {"IVMode",
             [](TComponent& c, const TStoredValue& v) {
                 AES(c).SetIVMode(EnumNamed(v, kIVModeNames));
             },
             "rand"},
            {"IV", [](TComponent& c, const TStoredValue& v) { AES(c).SetIV(v.AsString()); }, ""},
            {"paddingMode",
             [](TComponent& c, const TStoredValue& v) {
                 AES(c).SetPaddingMode(EnumNamed(v, kPaddingNames));
             },
             "PKCS7"},
            {"Unicode",
             [](TComponent& c, const TStoredValue& v) {
                 AES(c).SetUnicode(EnumNamed(v, kUnicodeNames));
             },
             "yesUni"},
            {"Progress",
             [](TComponent& c, const TStoredValue& v) { AES(c).SetProgress(StoredInt32(v)); }, "0"},
            {"OnChange",
             [](TComponent& c, const TStoredValue& v) { AES(c).SetOnChange(StoredMethod(v)); }, ""},
        },
        {}};
    return info;
}

// --- One block through the mode ----------------------------------------------

void TAESEncryption::EncryptOneBlock(uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                                     TAESType mode, uint8_t* chain) {
    switch (mode) {
        case TAESType::atECB:
            RaiseOnFailure(AESCipher(in, out, w, Nk));
            break;
        case TAESType::atCBC:
            XorInto(in, chain);
            RaiseOnFailure(AESCipher(in, out, w, Nk));
            std::memcpy(chain, out, kBlockSize);
            break;
        case TAESType::atOFB:
        case TAESType::atCTR:
            KeystreamBlock(in, out, w, Nk, mode, chain);
            break;
    }
}

void TAESEncryption::DecryptOneBlock(const uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                                     TAESType mode, uint8_t* chain) {
    switch (mode) {
        case TAESType::atECB:
            RaiseOnFailure(AESInvCipher(in, out, w, Nk));
            break;
        case TAESType::atCBC:
            RaiseOnFailure(AESInvCipher(in, out, w, Nk));
            XorInto(out, chain);
            std::memcpy(chain, in, kBlockSize);
            break;
        case TAESType::atOFB:
        case TAESType::atCTR:
            KeystreamBlock(in, out, w, Nk, mode, chain);
            break;
    }
}

// --- Checks made before anything is read or written --------------------------

bool TAESEncryption::IVInInput() const noexcept {
    return FType != TAESType::atECB && FIVMode == TIVMode::rand;
}

void TAESEncryption::CheckSettings() const {
    // A mode outside the enumeration would leave every block unprocessed.
    if (static_cast<uint8_t>(FType) > static_cast<uint8_t>(TAESType::atCTR)) {
        throw EKelvane(kErrMode);
    }
    CheckKeyAndIV();
}

void TAESEncryption::CheckKeyAndIV() const {
    // The key schedule and the chain take the full length of the key and IV
    // bytes; a shorter text would leave them reading past its buffer.
    if (FKey.size() != static_cast<size_t>(FKeyLengthNum / 8)) {
        throw EKelvane(KeyLengthMessage(FKeyLengthNum));
    }
    const bool ivUsed = FType != TAESType::atECB && FIVMode != TIVMode::rand;
    if (ivUsed && FIV.size() != static_cast<size_t>(kIVLength)) {
        throw EKelvane(IVLengthMessage());
    }
    CheckOneBytePerCharacter(FKey, u"The key");
    if (ivUsed)
        CheckOneBytePerCharacter(FIV, u"The IV");
}

void TAESEncryption::CheckClearTextSize(int64_t size) const {
    if (FPaddingMode != TPaddingMode::PKCS7 && size % kBlockSize != 0) {
        throw EKelvane(kErrClearLength);
    }
}

void TAESEncryption::CheckCipherTextSize(int64_t size) const {
    const bool pkcs7 = FPaddingMode == TPaddingMode::PKCS7;
    if (!pkcs7 && FType != TAESType::atCTR && size % kBlockSize != 0) {
        throw EKelvane(kErrClearLength);
    }
    // The shortest ciphertext is the IV (when it travels in front) and, with
    // padding, the padded block; a padded ciphertext is whole blocks. Once
    // the IV is there, what is missing is whole blocks (-207), not the IV.
    const int64_t ivLength = IVInInput() ? kIVSize : 0;
    if (size < ivLength)
        throw EKelvane(kErrIvInInput);
    if (pkcs7 && (size - ivLength < kBlockSize || (size - ivLength) % kBlockSize != 0))
        throw EKelvane(kErrCipherLength);
}

// --- Stream operations -------------------------------------------------------

// Wiped and released on every path.
struct TAESEncryption::TStreamWork {
    TPlainBuffer Key, IV;
    AESBlock In{}, Out{}, Chain{};
    AESKeySchedule W{};
    int32_t Nk = 0;  // key words, fixed for the whole operation
    TPlainBuffer InChunk, OutChunk;

    TStreamWork() = default;
    TStreamWork(const TStreamWork&) = delete;
    TStreamWork& operator=(const TStreamWork&) = delete;
    ~TStreamWork() {
        SecureWipe(Key.Data(), Key.Size());
        SecureWipe(IV.Data(), IV.Size());
        SecureWipe(In, sizeof In);
        SecureWipe(Out, sizeof Out);
        SecureWipe(Chain, sizeof Chain);
        SecureWipe(W, sizeof W);
        SecureWipe(InChunk.Data(), InChunk.Size());
        SecureWipe(OutChunk.Data(), OutChunk.Size());
    }
};

void TAESEncryption::BeginStream(TStream& s, TStreamWork& work) {
    CheckSettings();
    s.SetPosition(0);
    WriteProgress(0);

    {
        TConvert convert;
        work.Key = convert.StringToBufferA(FKey, TUnicode::noUni);
        work.IV = convert.StringToBufferA(FIV, TUnicode::noUni);
    }
    work.InChunk = TPlainBuffer::Allocate(kChunkSize);
    work.OutChunk = TPlainBuffer::Allocate(kChunkSize);
    std::memset(work.InChunk.Data(), 0, kChunkSize);
    std::memset(work.OutChunk.Data(), 0, kChunkSize);
    work.Nk = FKeyLengthNum / 32;
    RaiseOnFailure(AESKeyExpansion(work.Key.Data(), work.W, static_cast<uint32_t>(work.Nk)));
}

void TAESEncryption::WriteChunk(TStreamWork& work, TStream& s, TStream& o, int32_t length,
                                int64_t& total, bool encrypt) {
    for (int32_t offset = 0; offset < length; offset += kBlockSize) {
        LoadBlock(work.In, work.InChunk.Data() + offset, length - offset);
        if (encrypt) {
            EncryptOneBlock(work.In, work.Out, work.W, work.Nk, FType, work.Chain);
        } else {
            DecryptOneBlock(work.In, work.Out, work.W, work.Nk, FType, work.Chain);
        }
        std::memcpy(work.OutChunk.Data() + offset, work.Out, kBlockSize);
    }
    o.WriteBuffer(work.OutChunk.Data(), length);
    total += length;
    WriteProgress(Percent(total, s.GetSize()));
}

void TAESEncryption::StartEncrypt(TStream& s, TStreamWork& work) {
    BeginStream(s, work);
    CheckClearTextSize(s.GetSize());
    if (FType != TAESType::atECB) {
        if (FIVMode == TIVMode::rand) {
            RaiseOnFailure(RandomBytes(kIVSize, work.Chain));
        } else {
            std::memcpy(work.Chain, work.IV.Data(), kIVSize);
        }
    }
}

void TAESEncryption::EncryptStream(TStream& s, TStream& o) {
    TStreamWork work;
    StartEncrypt(s, work);
    RunEncrypt(s, o, work);
}

void TAESEncryption::RunEncrypt(TStream& s, TStream& o, TStreamWork& work) {
    const bool pkcs7 = FPaddingMode == TPaddingMode::PKCS7;
    o.SetPosition(0);
    if (IVInInput())
        o.WriteBuffer(work.Chain, kIVSize);

    int32_t lastRead = kChunkSize;
    int64_t total = 0;
    while (lastRead == kChunkSize) {
        lastRead = s.Read(work.InChunk.Data(), RequestSize(s));
        if (lastRead == kChunkSize)
            WriteChunk(work, s, o, kChunkSize, total, true);
    }
    // The input ended before its size: a failed read, not a shorter text.
    if (total + lastRead < s.GetSize())
        throw EReadError(u"Stream read error");
    // The input may have changed size since it was checked (an OnChange
    // handler can cut it); a cut last block would be lost.
    CheckClearTextSize(total + lastRead);

    const int32_t whole = pkcs7 ? lastRead - lastRead % kBlockSize : lastRead;
    const int32_t rest = lastRead - whole;
    std::memset(work.OutChunk.Data(), 0, kChunkSize);
    WriteChunk(work, s, o, whole, total, true);

    if (pkcs7) {
        std::memset(work.In, 0, kBlockSize);
        std::memcpy(work.In, work.InChunk.Data() + whole, static_cast<size_t>(rest));
        RaiseOnFailure(PKCS7PadBlock(work.In, static_cast<uint32_t>(rest)));
        EncryptOneBlock(work.In, work.Out, work.W, work.Nk, FType, work.Chain);
        o.WriteBuffer(work.Out, kBlockSize);
        WriteProgress(kPercentDone);
    }
}

void TAESEncryption::StartDecrypt(TStream& s, TStreamWork& work) {
    BeginStream(s, work);
    CheckCipherTextSize(s.GetSize());
    if (IVInInput()) {
        s.ReadBuffer(work.Chain, kIVSize);
    } else if (FType != TAESType::atECB) {
        std::memcpy(work.Chain, work.IV.Data(), kIVSize);
    }
}

int32_t TAESEncryption::DecryptStream(TStream& s, TStream& o) {
    TStreamWork work;
    StartDecrypt(s, work);
    return RunDecrypt(s, o, work);
}

int32_t TAESEncryption::RunDecrypt(TStream& s, TStream& o, TStreamWork& work) {
    int32_t result = kErrSuccess;
    const bool pkcs7 = FPaddingMode == TPaddingMode::PKCS7;
    o.SetPosition(0);

    // limit: how many ciphertext bytes after the IV may be consumed before a
    // chunk is no longer followed by the padded block (or by one more byte).
    const int64_t tailReserve = pkcs7 ? kBlockSize : 1;
    const int64_t ivLength = IVInInput() ? kIVSize : 0;
    const int64_t limit = s.GetSize() - ivLength - tailReserve;

    int32_t lastRead = 0;
    int64_t consumed = 0;
    int64_t total = 0;
    while (consumed <= limit) {
        const int32_t request = RequestSize(s);
        lastRead = s.Read(work.InChunk.Data(), request);
        consumed += lastRead;
        if (lastRead == kChunkSize && consumed <= limit)
            WriteChunk(work, s, o, kChunkSize, total, false);
        if (lastRead < request)
            break;  // the end of the input
    }
    // Also when the input was cut while running (an OnChange handler can)
    // before the padded block its size promised.
    if (consumed < s.GetSize() - ivLength || (pkcs7 && lastRead < kBlockSize))
        throw EReadError(u"Stream read error");

    const int32_t whole = pkcs7 ? lastRead - kBlockSize : lastRead;
    std::memset(work.OutChunk.Data(), 0, kChunkSize);
    WriteChunk(work, s, o, whole, total, false);

    if (pkcs7) {
        std::memcpy(work.In, work.InChunk.Data() + whole, kBlockSize);
        DecryptOneBlock(work.In, work.Out, work.W, work.Nk, FType, work.Chain);
        // Only the last byte is examined.
        const uint8_t padding = work.Out[kBlockSize - 1];
        if (padding > kBlockSize) {
            result = kErrPadding;
        } else {
            o.WriteBuffer(work.Out, kBlockSize - padding);
        }
        WriteProgress(kPercentDone);
    }
    return result;
}

// --- File operations ---------------------------------------------------------

void TAESEncryption::EncryptFileW(const UnicodeString& s, const UnicodeString& o) {
    CheckInputFile(s);
    TFileStream input(s, fmOpenRead);
    TStreamWork work;
    StartEncrypt(input, work);
    TOutputFile output(o);
    RunEncrypt(input, output.Stream(), work);
    output.Commit();
}

int32_t TAESEncryption::DecryptFileW(const UnicodeString& s, const UnicodeString& o) {
    CheckInputFile(s);
    TFileStream input(s, fmOpenRead);
    TStreamWork work;
    StartDecrypt(input, work);
    TOutputFile output(o);
    // -208 is a result, not a failure: its output is kept.
    const int32_t result = RunDecrypt(input, output.Stream(), work);
    output.Commit();
    return result;
}
