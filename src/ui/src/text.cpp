// Code-page-950 text at the edge to Qt, and the check on what the user types.
#include <QLineEdit>

#include "internal.h"

namespace ui::detail {

QString ToQString(std::string_view cp950) {
    const std::u16string utf16 = rtl::Cp950ToUtf16(cp950);
    return QString(reinterpret_cast<const QChar*>(utf16.data()), static_cast<qsizetype>(utf16.size()));
}

rtl::AnsiString FromQString(const QString& text) {
    const std::string utf8 = text.toStdString();
    std::vector<std::string> lost;
    return rtl::Utf8ToCp950Lossy(utf8, &lost);
}

Cp950Validator::Cp950Validator(QLineEdit* edit) : QValidator(edit), previous_(edit->text()) {
    // The line edit changes its text before it asks; the text it had is kept here.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { previous_ = text; });
}

QValidator::State Cp950Validator::validate(QString& input, int&) const {
    constexpr QChar replacement(0xFFFD);
    try {
        QString rest = input;
        rest.remove(replacement);
        const std::u16string_view utf16(reinterpret_cast<const char16_t*>(rest.utf16()),
                                        static_cast<std::size_t>(rest.size()));
        if (!rtl::Unencodable950(utf16).empty()) return Invalid;
        if (input.count(replacement) > previous_.count(replacement)) return Invalid;
        return Acceptable;
    } catch (...) {
        // Called from inside Qt's input handling: refusing the input is the safe answer.
        return Invalid;
    }
}

}  // namespace ui::detail
