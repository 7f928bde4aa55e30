// TButton: a push button with a text and an OnClick event.
#pragma once

#include "runtime/Component.h"
#include "ui/Controls.h"

class TButton : public TControl {
  public:
    explicit TButton(TComponent* AOwner);

    static const TComponentClass& ClassInfo();
    const TComponentClass& ClassType() const override { return ClassInfo(); }

    const UnicodeString& GetText() const { return FText; }
    void SetText(const UnicodeString& text);

    // Runs OnClick as a press of the button does; its exceptions reach the caller.
    void Click();

    TNotifyEvent OnClick;

  private:
    // A press in the window runs Click and hands an exception to the application.
    static void Pressed(Fl_Widget* widget, void* button);

    UnicodeString FText;
};
