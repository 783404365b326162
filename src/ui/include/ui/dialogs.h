// Message dialogs. Every dialog, the error box included, goes through one seam that tests
// can answer: the request says what would be shown, the answer is the button chosen.
#pragma once

#include <functional>
#include <vector>

#include "rtl/ansistring.h"
#include "ui/component.h"

namespace ui {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };
using TMsgDlgButtons = Set<TMsgDlgBtn>;

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

enum class DialogIcon { None, Warning, Error, Information, Question };

struct DialogButton {
    TMsgDlgBtn Kind;
    AnsiString Caption;  // "&Yes", "&No", "OK", ...
    TModalResult Result;
};

// One modal box, centred on the screen.
struct DialogRequest {
    AnsiString Caption;
    AnsiString Text;
    AnsiString InformativeText;  // shown below Text, in the box itself; may be empty
    AnsiString DetailedText;     // behind the box's details button, for an administrator
    DialogIcon Icon = DialogIcon::None;
    std::vector<DialogButton> Buttons;  // in the order shown
    int DefaultButton = 0;              // index into Buttons
    int EscapeButton = -1;              // index that Escape chooses; -1: Escape closes with mrCancel
    // Lines to pick one of, listed between the text and the buttons (none: no list); the
    // first is chosen as the box opens. `Chosen`, when given, receives the index of the line
    // chosen when the box closes, whichever button closed it.
    std::vector<AnsiString> Choices;
    int* Chosen = nullptr;
};

using DialogHandler = std::function<TModalResult(const DialogRequest&)>;

// Shows the request through the current handler and gives its answer.
TModalResult ShowDialog(const DialogRequest& request);
// Replaces the handler and gives back the one before; an empty handler restores the one
// that shows a real modal box.
DialogHandler SetDialogHandler(DialogHandler handler);

// The text with one OK button, no icon, the application title as caption.
void ShowMessage(const AnsiString& text);
// The same box with more below the text, and details that open on request.
void ShowMessage(const AnsiString& text, const AnsiString& informative, const AnsiString& details);
// Captions "Warning", "Error", "Information", "Confirm" (mtCustom: the application title);
// buttons in the order Yes, No, OK, Cancel, Abort, Retry, Ignore; OK or else Yes is the
// default; Escape chooses Cancel, else No, else OK. The help context is not used.
TModalResult MessageDlg(const AnsiString& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);

}  // namespace ui
