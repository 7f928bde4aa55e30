// A small form class for the window layer's tests: two buttons read from a
// description, handlers that record their sender or fail on purpose.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/Forms.h"
#include "ui/StdCtrls.h"

class TTestForm : public TForm {
  public:
    // The description the one-argument constructor reads (as a program's
    // forms read their own).
    static std::string Description;

    explicit TTestForm(TComponent* owner) : TForm(owner) { ReadDescription(Description); }

    static const TComponentClass& ClassInfo();
    const TComponentClass& ClassType() const override { return ClassInfo(); }

    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    std::vector<TComponent*> Clicks;

  protected:
    void Loaded() override;
};

// Two buttons, stored in the style of the program's own form.
extern const char* const kTestFormDescription;
