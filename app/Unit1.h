// The main form: "Create aes" encrypts "test.txt" beside the program into
// "test.aes"; "Restore AES" decrypts "test.aes" into "test_restore.txt".
// Its layout and the AES component's settings are read from Unit1.form.
#pragma once

#include "components/AESObj.h"
#include "ui/Forms.h"
#include "ui/StdCtrls.h"

class TForm3 : public TForm {
  public:
    explicit TForm3(TComponent* Owner);

    static const TComponentClass& ClassInfo();
    const TComponentClass& ClassType() const override { return ClassInfo(); }

    // Published fields, bound by name once the description is read.
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TAESEncryption* AESEncryption1 = nullptr;

    // Published methods, the buttons' OnClick handlers.
    void Button1Click(TComponent* Sender);
    void Button2Click(TComponent* Sender);

  protected:
    void Loaded() override;
};

extern TForm3* Form3;
