// TAESEncryption: the AES component. Its settings are published properties
// (key length, key and IV texts, block mode, IV handling, padding); its
// operations encrypt and decrypt whole streams and files in 160000-byte
// chunks, reporting the percentage done through Progress and OnChange.
//
// Encrypted layout: [16-byte random IV, unless atECB or userdefined]
// [the clear text's whole blocks] [with PKCS7: the padded last block].
#pragma once

#include <cstdint>
#include <utility>

#include "components/CryptBase.h"
#include "components/MiscObj.h"
#include "runtime/Component.h"
#include "runtime/Stream.h"
#include "runtime/UnicodeString.h"

enum class TAESKeyLength : uint8_t { kl128, kl192, kl256 };
// The ordinal is the engine's mode number.
enum class TAESType : uint8_t { atECB, atCBC, atOFB, atCTR };
// rand: a fresh random IV travels in front of the ciphertext (none in ECB);
// userdefined: the IV property is used and nothing is written.
enum class TIVMode : uint8_t { rand, userdefined };
enum class TPaddingMode : uint8_t { PKCS7, nopadding };

class TAESEncryption : public TVyxCryptBase {
  public:
    // The owner constructor (stored descriptions): the defaults, then the
    // owner takes the component into its list.
    explicit TAESEncryption(TComponent* AOwner);
    // The defaults, no owner: the caller destroys the component.
    TAESEncryption();
    // No owner; IVMode rand. A key of the wrong length raises EKelvane.
    TAESEncryption(TAESKeyLength keyLength, const UnicodeString& key, TAESType AType,
                   TPaddingMode paddingMode, TConvertType outputFormat, TUnicode uni);
    // No owner; IVMode userdefined with the given IV (16 characters).
    TAESEncryption(TAESKeyLength keyLength, const UnicodeString& key, TAESType AType,
                   TPaddingMode paddingMode, TConvertType outputFormat, TUnicode uni,
                   const UnicodeString& IV);
    // Overwrites the key text, then leaves it as NUL characters of the key
    // length, so no copy of the key stays in released memory.
    ~TAESEncryption() override;

    static const TComponentClass& ClassInfo();
    const TComponentClass& ClassType() const override { return ClassInfo(); }

    // Published properties, in streaming order.
    TAESKeyLength GetKeyLength() const noexcept { return FKeyLength; }
    void SetKeyLength(TAESKeyLength value) { WriteKeyLength(value); }
    const UnicodeString& GetKey() const noexcept { return FKey; }
    void SetKey(const UnicodeString& value) { WriteKey(value); }
    TAESType GetAType() const noexcept { return FType; }
    void SetAType(TAESType value) noexcept { FType = value; }
    TConvertType GetOutputFormat() const noexcept { return FOutputFormat; }
    void SetOutputFormat(TConvertType value) noexcept { FOutputFormat = value; }
    TIVMode GetIVMode() const noexcept { return FIVMode; }
    void SetIVMode(TIVMode value) noexcept { FIVMode = value; }
    const UnicodeString& GetIV() const noexcept { return FIV; }
    void SetIV(const UnicodeString& value) { WriteIV(value); }
    TPaddingMode GetPaddingMode() const noexcept { return FPaddingMode; }
    void SetPaddingMode(TPaddingMode value) noexcept { FPaddingMode = value; }
    TUnicode GetUnicode() const noexcept { return FUni; }
    void SetUnicode(TUnicode value) noexcept { FUni = value; }
    int32_t GetProgress() const noexcept { return FProgress; }
    void SetProgress(int32_t value) { WriteProgress(value); }
    const TNotifyEvent& GetOnChange() const noexcept { return FOnChange; }
    void SetOnChange(TNotifyEvent value) { FOnChange = std::move(value); }

    // The key length in bits: 128, 192 or 256.
    int32_t KeyLengthNum() const noexcept { return FKeyLengthNum; }

    // Whole input stream (from its start) to the output (written from its
    // start, not truncated).
    void EncryptStream(TStream& s, TStream& o);
    // 0, or -208 when the last byte of the decrypted last block is above 16
    // (then all but the last block is written).
    int32_t DecryptStream(TStream& s, TStream& o);
    // The clear-text file s into the file o, which is replaced only when the
    // operation succeeds: a failure leaves an existing o as it was. Both
    // must be regular files (o may also be new); a name holding U+0000, a
    // read-only o or one that is not a regular file raise EFOpenError.
    void EncryptFileW(const UnicodeString& s, const UnicodeString& o);
    // The result of DecryptStream; o is replaced as above, also with -208.
    int32_t DecryptFileW(const UnicodeString& s, const UnicodeString& o);

    // String operations. A key text (or, when the IV is userdefined and
    // the mode not atECB, an IV text) of the wrong length, or holding a
    // character that Windows-1252 lacks, raises EKelvane before anything
    // else, as in the stream and file operations.

    // The message s, as UTF-8 (yesUni) or one byte per character (noUni),
    // encrypted into the layout above and written as text in outputFormat.
    UnicodeString Encrypt(const UnicodeString& s);
    // The message of the ciphertext text s into o; returns 0 or the engine's
    // code (-208 bad padding, -207 not whole blocks, -212 shorter than the
    // IV, ...), o being empty then. A text outputFormat rejects raises, as
    // does, with yesUni, clear text that is not UTF-8 (EEncodingError); o is
    // left as it was then.
    int32_t Decrypt(const UnicodeString& s, UnicodeString& o);
    // The message; a non-zero code raises EKelvane.
    UnicodeString Decrypt(const UnicodeString& s);

  protected:
    // Calls OnChange, when assigned, with this component as the sender.
    virtual void DoChange();

  private:
    void WriteKeyLength(TAESKeyLength value);
    void WriteKey(const UnicodeString& value);
    void WriteIV(const UnicodeString& value);
    void WriteProgress(int32_t value);

    // One block through the mode; chain is the CBC/OFB chaining value or the
    // CTR counter, updated in place. In atCBC encryption `in` receives
    // in xor chain. A mode outside TAESType leaves out and chain untouched.
    static void EncryptOneBlock(uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                                TAESType mode, uint8_t* chain);
    static void DecryptOneBlock(const uint8_t* in, uint8_t* out, const uint8_t* w, int32_t Nk,
                                TAESType mode, uint8_t* chain);

    // What the operations need before they read or write anything.
    void CheckSettings() const;
    void CheckKeyAndIV() const;
    void CheckClearTextSize(int64_t size) const;
    void CheckCipherTextSize(int64_t size) const;
    bool IVInInput() const noexcept;

    // The working storage of one stream operation.
    struct TStreamWork;
    // The start both directions share: settings checked, the input at its
    // start, Progress 0, then work's key and IV bytes, chunks and key schedule.
    void BeginStream(TStream& s, TStreamWork& work);
    // Every fallible preparation of one direction (the start, the input's
    // size, the chain: a drawn IV, the IV text's or the input's first
    // bytes), made before the output is touched; then the run that writes
    // the output from its start.
    void StartEncrypt(TStream& s, TStreamWork& work);
    void RunEncrypt(TStream& s, TStream& o, TStreamWork& work);
    void StartDecrypt(TStream& s, TStreamWork& work);
    int32_t RunDecrypt(TStream& s, TStream& o, TStreamWork& work);
    // The blocks in the first length bytes of the input chunk through the
    // mode (a last partial block zero-filled), the result written to o and
    // counted into total and Progress.
    void WriteChunk(TStreamWork& work, TStream& s, TStream& o, int32_t length, int64_t& total,
                    bool encrypt);

    int32_t FKeyLengthNum = 128;
    TAESKeyLength FKeyLength = TAESKeyLength::kl128;
    UnicodeString FKey;
    TAESType FType = TAESType::atCBC;
    TIVMode FIVMode = TIVMode::rand;
    TUnicode FUni = TUnicode::yesUni;
    UnicodeString FIV;
    TPaddingMode FPaddingMode = TPaddingMode::PKCS7;
    TConvertType FOutputFormat = TConvertType::hexa;
    int32_t FProgress = 0;
    TNotifyEvent FOnChange;
};
