// The application object: start-up, the main form, the message loop and the handler that
// every exception from an event ends in.
#pragma once

#include <exception>
#include <functional>
#include <memory>

#include "rtl/ansistring.h"
#include "ui/component.h"
#include "ui/controls.h"

class QApplication;
class QIcon;
class QString;
class QTranslator;

namespace ui {

// One per process. It makes the QApplication when none exists yet (tests may make their
// own first) and owns the forms it creates. Running the loop is optional: tests make one
// and never call Run.
class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;
    const char* ClassName() const override { return "TApplication"; }

    // Gives the windows the application's record-card icon, unless an icon of the program's
    // own was set before.
    void Initialize();

    // Makes a form of class T owned by the application, stores it in `reference`, makes the
    // first form so made the main form, then runs its OnCreate through the event dispatch.
    template <class T>
    void CreateForm(T*& reference) {
        T* form = new T(this);
        reference = form;
        FormCreated(form);
    }

    // Shows the main form and processes events until the main form is closed.
    void Run();
    // Handles the events waiting now, then frees the widgets whose deletion was put off.
    void ProcessMessages();
    void Terminate();

    TForm* MainForm() const noexcept { return mainForm_; }
    // The executable's file name without folder, cut before its first ".", the first
    // character unchanged and the later ones in lower case.
    const AnsiString& Title() const noexcept { return title_; }

    // Shows the standard error box for the exception: its message (a full stop added when
    // the last character sorts after the full stop), the title as caption, an error icon,
    // one OK. The silent abort (rtl::EAbort) shows nothing.
    void HandleException(std::exception_ptr exception);

private:
    friend class TForm;  // a freed main form leaves its place
    void FormCreated(TForm* form);

    int argc_ = 1;
    char arg0_[16] = "custmaint";
    char* argv_[2] = {arg0_, nullptr};
    std::unique_ptr<QApplication> ownQApp_;
    // Qt's own texts (standard buttons, the edit menu) in Traditional Chinese, as the program's.
    std::unique_ptr<QTranslator> qtTexts_;
    AnsiString title_;
    TForm* mainForm_ = nullptr;
};

// The application object while it exists.
extern TApplication* Application;

// An icon of a PNG file or resource of the program's own, read by Qt's PNG reader alone: a
// null icon when it cannot be read. (QIcon's own reading first asks every image plugin of the
// system whether it reads the file, loading them all.)
QIcon PngIcon(const QString& path);

// The text the standard error box shows for the exception: its message (a full stop added
// as HandleException says), or "Unknown exception" for one that carries none. Tools that
// report a failure as the program would show it use it too.
AnsiString ErrorBoxText(std::exception_ptr exception);

// Runs one event handler. Every exception stops here and goes to Application's handler
// (the error box with the executable's title when there is no application object).
void Dispatch(const std::function<void()>& handler) noexcept;

}  // namespace ui
