// What the parts of this layer share among themselves and never show outside.
#pragma once

#include <QString>
#include <QValidator>

#include "rtl/ansistring.h"

class QLineEdit;

namespace ui::detail {

QString ToQString(std::string_view cp950);
// Characters that code page 950 cannot hold become "?" (only U+FFFD can be among them,
// since input is checked as it is typed).
rtl::AnsiString FromQString(const QString& text);

// The caption of the message boxes: the application's title, or the executable's.
rtl::AnsiString CurrentTitle();

// True while an event handler runs: a widget freed then must outlive the event.
bool InsideDispatch() noexcept;

// Refuses any input that would bring in a character code page 950 cannot hold. U+FFFD,
// which shows a byte sequence that was no character, may stay where it already was.
class Cp950Validator : public QValidator {
public:
    explicit Cp950Validator(QLineEdit* edit);
    State validate(QString& input, int& pos) const override;

private:
    QString previous_;  // the text before the change being validated
};

}  // namespace ui::detail
