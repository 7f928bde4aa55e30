// The Talvor program: one window, "Form3", whose two buttons encrypt
// "test.txt" beside the program into "test.aes" and restore it.
#include "app/Unit1.h"
#include "ui/Application.h"

int main() {
    Application->Initialize();
    Application->CreateForm(Form3);
    return Application->Run();
}
