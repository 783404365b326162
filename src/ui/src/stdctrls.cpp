// The concrete controls and the Qt widgets they show as.
#include <algorithm>
#include <ctime>
#include <functional>
#include <string_view>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QWidget>

#include "control_events.h"
#include "internal.h"
#include "rtl/datetime_format.h"
#include "rtl/exceptions.h"
#include "ui/application.h"
#include "ui/controls.h"

namespace ui {

using detail::ToQString;

// --- TForm -----------------------------------------------------------------------------

TForm::TForm(TComponent* owner) : TWinControl(owner, new QWidget(nullptr, Qt::Window), 320, 240) {
    BecomeWindow();
    Widget()->setAutoFillBackground(true);
    SetTextFollowsName(true);
    SetColor(clBtnFace);
    SetVisible(false);
    ApplyGeometry();
}

TForm::~TForm() {
    if (Application != nullptr && Application->mainForm_ == this) Application->mainForm_ = nullptr;
}

void TForm::ShowText() { Widget()->setWindowTitle(ToQString(ControlText())); }

void TForm::ApplyGeometry() {
    Widget()->move(Left(), Top());
    Widget()->resize(ClientWidth(), ClientHeight());
}

int TForm::ClientWidth() const noexcept { return std::max(0, Width() - FrameWidth); }
int TForm::ClientHeight() const noexcept { return std::max(0, Height() - FrameHeight); }

void TForm::Close() { Widget()->close(); }

void TForm::WindowClosed() {
    if (OnClose) {
        const TNotifyEvent handler = OnClose;
        TObject* sender = this;
        Dispatch([&] { handler(sender); });
    }
    SetVisible(false);
    if (Application != nullptr && Application->MainForm() == this) Application->Terminate();
}

// --- TGroupBox, TButton, TBitBtn, TLabel -----------------------------------------------

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner, new QGroupBox, 185, 105) {
    Widget()->setAutoFillBackground(true);
    SetTextFollowsName(true);
    SetParentColor(true);
    SetTabStop(false);
}

void TGroupBox::ShowText() { static_cast<QGroupBox*>(Widget())->setTitle(ToQString(ControlText())); }

TButton::TButton(TComponent* owner) : TWinControl(owner, new QPushButton, 75, 25) {
    SetTextFollowsName(true);
    SetClickOnMouseRelease(false);
    SetShowsColor(false);
    auto* button = static_cast<QPushButton*>(Widget());
    button->setAutoDefault(false);
    ControlEventFilter* events = ControlEventFilter::Of(this);
    QObject::connect(button, &QPushButton::clicked, events, [events] {
        if (events->control != nullptr) events->control->Click();
    });
}

void TButton::ShowText() { static_cast<QPushButton*>(Widget())->setText(ToQString(ControlText())); }

void TButton::FontColorInto(QPalette& palette) const {
    TControl::FontColorInto(palette);
    palette.setColor(QPalette::ButtonText, QApplication::palette().color(QPalette::ButtonText));
}

void TBitBtn::FontColorInto(QPalette& palette) const { TControl::FontColorInto(palette); }

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner) {
    glyph_.OnChange = [this] { ShowGlyph(); };
}

TBitBtn::~TBitBtn() { glyph_.OnChange = nullptr; }

void TBitBtn::ShowGlyph() {
    auto* button = static_cast<QPushButton*>(Widget());
    const QImage& image = glyph_.Image();
    if (image.isNull() || image.height() == 0) {
        numGlyphs_ = 1;
        button->setIcon(QIcon());
        return;
    }
    const int ratio = image.width() / image.height();
    numGlyphs_ = (image.width() % image.height() == 0 && ratio >= 2 && ratio <= 4) ? ratio : 1;
    QImage first = image.copy(0, 0, image.width() / numGlyphs_, image.height()).convertToFormat(QImage::Format_ARGB32);
    // The colour of the bottom-left pixel is the glyph's background.
    const QRgb background = first.pixel(0, first.height() - 1);
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            if (first.pixel(x, y) == background) first.setPixel(x, y, qRgba(0, 0, 0, 0));
    button->setIcon(QIcon(QPixmap::fromImage(first)));
    button->setIconSize(first.size());
}

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner, new QLabel, 65, 17) {
    auto* label = static_cast<QLabel*>(Widget());
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAutoFillBackground(true);
    SetTextFollowsName(true);
    SetParentColor(true);
}

void TLabel::ShowText() { static_cast<QLabel*>(Widget())->setText(ToQString(ControlText())); }

// --- TEdit, TComboBox ------------------------------------------------------------------

namespace {

// Shows `text` whole, then lets the user bring it to no more than `limit` characters (0: no
// limit) or its own length, whichever is more: Qt would cut a longer text in silence. Every
// character of code page 950 is one UTF-16 unit, which is what Qt counts.
void ShowLimited(QLineEdit* edit, const QString* text, int limit) {
    constexpr int kNoLimit = 32767;  // Qt's own default
    // Qt sets the whole text again at every new limit and lays it out anew, as dear as the
    // text itself: the limit is only set when it changes.
    auto limitTo = [edit](int value) {
        if (edit->maxLength() != value) edit->setMaxLength(value);
    };
    limitTo(kNoLimit);
    if (text != nullptr) {
        edit->setText(*text);
        // Qt leaves the cursor at the end and scrolls a long value there: a value set by the
        // program shows from its first character, as a name is read.
        edit->setCursorPosition(0);
    }
    limitTo(limit > 0 ? std::max<int>(limit, static_cast<int>(edit->text().size())) : kNoLimit);
}

}  // namespace

TEdit::TEdit(TComponent* owner) : TWinControl(owner, new QLineEdit, 121, 21) {
    auto* edit = static_cast<QLineEdit*>(Widget());
    edit->setValidator(new detail::Cp950Validator(edit));
    ControlEventFilter* events = ControlEventFilter::Of(this);
    QObject::connect(edit, &QLineEdit::textChanged, events,
                     [events](const QString& text) { Dispatch([&] { events->WidgetTextChanged(text); }); });
    SetTextFollowsName(true);
    SetColor(clWindow);
}

void TEdit::ShowText() {
    const QString text = ToQString(ControlText());
    ShowLimited(static_cast<QLineEdit*>(Widget()), &text, maxLength_);
}

void TEdit::SetMaxLength(int value) {
    maxLength_ = std::max(0, value);
    ShowLimited(static_cast<QLineEdit*>(Widget()), nullptr, maxLength_);
}

void TEdit::SetReadOnly(bool value) {
    readOnly_ = value;
    static_cast<QLineEdit*>(Widget())->setReadOnly(value);
}

namespace {

// Qt hands every change of a combo box's font on to its drop-down list at once, laying the
// list out again, and every control here takes its font at least twice while it is made and
// put into place: a tenth of building a panel went into lists nobody had opened. This box
// gives its list the font when it drops down.
class ComboWidget : public QComboBox {
public:
    void showPopup() override {
        if (fontPending_) {
            fontPending_ = false;
            QEvent fontChange(QEvent::FontChange);
            QComboBox::changeEvent(&fontChange);
        }
        QComboBox::showPopup();
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange) {
            fontPending_ = true;
            QWidget::changeEvent(event);
            return;
        }
        QComboBox::changeEvent(event);
    }

private:
    bool fontPending_ = false;
};

}  // namespace

TComboBox::TComboBox(TComponent* owner) : TWinControl(owner, new ComboWidget, 145, 21) {
    auto* box = static_cast<QComboBox*>(Widget());
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    QLineEdit* edit = box->lineEdit();
    edit->setValidator(new detail::Cp950Validator(edit));
    ControlEventFilter* events = ControlEventFilter::Of(this);
    QObject::connect(edit, &QLineEdit::textChanged, events,
                     [events](const QString& text) { Dispatch([&] { events->WidgetTextChanged(text); }); });
    SetClickOnMouseRelease(false);
    SetTextFollowsName(true);
    SetColor(clWindow);
}

void TComboBox::ShowText() {
    const QString text = ToQString(ControlText());
    ShowLimited(static_cast<QComboBox*>(Widget())->lineEdit(), &text, maxLength_);
}

void TComboBox::SetMaxLength(int value) {
    maxLength_ = std::max(0, value);
    ShowLimited(static_cast<QComboBox*>(Widget())->lineEdit(), nullptr, maxLength_);
}

// --- TImage ----------------------------------------------------------------------------

class ImageWidget : public QWidget {
public:
    TImage* image = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        if (image == nullptr) return;
        const TGraphic* graphic = image->picture_.Graphic();
        if (graphic == nullptr || graphic->Empty()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, image->stretch_);
        const QRect target = image->stretch_ ? rect() : QRect(0, 0, graphic->Width(), graphic->Height());
        graphic->Draw(painter, target);
    }
};

TImage::TImage(TComponent* owner) : TGraphicControl(owner, new ImageWidget, 105, 105) {
    static_cast<ImageWidget*>(Widget())->image = this;
    picture_.OnChange = [this] { Widget()->update(); };
}

TImage::~TImage() {
    picture_.OnChange = nullptr;
    static_cast<ImageWidget*>(Widget())->image = nullptr;
}

void TImage::SetStretch(bool value) {
    stretch_ = value;
    Widget()->update();
}

// --- TDateTimePicker -------------------------------------------------------------------

namespace {

QDateTime ToQDateTime(rtl::TDateTime value) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    rtl::DecodeDate(value, y, mo, d);
    rtl::DecodeTime(value, h, mi, s, ms);
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

rtl::TDateTime Now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return rtl::CombineDateTime(rtl::EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                                rtl::EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0));
}

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The regional settings' way of writing a date or a time, in Qt's display-format letters,
// so that the picker shows what the time conversions write.
QString QtDisplayFormat(std::string_view format, const rtl::FormatSettings& fs) {
    using Kind = rtl::FormatPiece::Kind;
    QString out;
    auto literal = [&](char c) {
        if (IsAsciiLetter(c) || c == '\'')
            out += QStringLiteral("'") + (c == '\'' ? QStringLiteral("''") : QString(QChar(c))) + QStringLiteral("'");
        else out += QChar(c);
    };
    auto letters = [&](int count, char letter) { out += QString(count, QChar(letter)); };
    for (const rtl::FormatPiece& piece : rtl::FormatPieces(format, fs)) {
        switch (piece.kind) {
            case Kind::Text:
                for (char c : piece.text) literal(c);
                break;
            case Kind::Year: letters(piece.digits, 'y'); break;
            case Kind::Month: letters(piece.digits, 'M'); break;
            case Kind::Day: letters(piece.digits, 'd'); break;
            case Kind::Hour: letters(piece.digits, piece.twelveHour ? 'h' : 'H'); break;
            case Kind::Minute: letters(piece.digits, 'm'); break;
            case Kind::Second: letters(piece.digits, 's'); break;
            case Kind::Millisecond: letters(piece.digits, 'z'); break;
            // Qt writes its own AM and PM texts; the case of the format's is kept.
            case Kind::AmPm:
                out += !piece.text.empty() && piece.text[0] >= 'a' && piece.text[0] <= 'z' ? QStringLiteral("ap")
                                                                                           : QStringLiteral("AP");
                break;
            case Kind::IfTimeOfDay: break;  // a picker shows its time of day, 0 or not
        }
    }
    return out;
}

// Fullwidth digits and signs, as a Chinese input method gives them, as their ASCII forms.
QString Halfwidth(QString text) {
    for (QChar& c : text) {
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E) c = QChar(c.unicode() - 0xFEE0);
        else if (c.unicode() == 0x3000) c = QChar(u' ');
    }
    return text;
}

// The picker's widget. The bottom of its range stands for "no date" and shows the special
// text; Delete goes there, and a step from there starts at today rather than in year 100.
// Qt edits a date section by section and has no sections while it shows the special text, so
// what the user types into an empty picker is held here as typed, shown as it is, and taken
// as a whole (`take`) on Enter, when the focus leaves, or when the value is read.
class PickerEdit final : public QDateTimeEdit {
public:
    // Made on the value it will show first: its text is laid out once for that value rather
    // than for a date nobody sees and then again.
    explicit PickerEdit(const QDateTime& start) : QDateTimeEdit(start) {
        setTimeSpec(Qt::UTC);
        setDateTimeRange(QDateTime(QDate(100, 1, 1), QTime(0, 0), Qt::UTC),
                         QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC));
        setSpecialValueText(QString::fromUtf8("（無日期）"));
    }
    bool ShowsEmpty() const { return dateTime() == minimumDateTime(); }

    std::function<void()> take;  // takes the typed text; on a failure it stays as typed
    bool Typing() const { return typing_; }
    const QString& Typed() const { return typed_; }
    void EndTyping() {
        typing_ = false;
        typed_.clear();
    }

    void stepBy(int steps) override {
        if (ShowsEmpty()) setDateTime(QDateTime(QDate::currentDate(), time(), Qt::UTC));
        else QDateTimeEdit::stepBy(steps);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (TypedKey(event)) return;
        if (event->key() == Qt::Key_Delete && !isReadOnly()) {
            setDateTime(minimumDateTime());
            return;
        }
        QDateTimeEdit::keyPressEvent(event);
        ChineseCalendar();
    }
    // What an input method commits goes to the line inside, past keyPressEvent.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::InputMethod && !isReadOnly() && (typing_ || ShowsEmpty())) {
            const auto* input = static_cast<QInputMethodEvent*>(event);
            if (!input->commitString().isEmpty()) {
                Type(input->commitString());
                event->accept();
                return true;
            }
        }
        return QDateTimeEdit::event(event);
    }
    // Tab leaves a picker that holds no sections to move between.
    bool focusNextPrevChild(bool next) override {
        if (typing_ || ShowsEmpty()) return QWidget::focusNextPrevChild(next);
        return QDateTimeEdit::focusNextPrevChild(next);
    }
    void focusInEvent(QFocusEvent* event) override {
        QDateTimeEdit::focusInEvent(event);
        if (typing_) ShowTyped();
    }
    void focusOutEvent(QFocusEvent* event) override {
        if (typing_ && take) take();
        QDateTimeEdit::focusOutEvent(event);
        if (typing_) ShowTyped();
    }
    void showEvent(QShowEvent* event) override {
        QDateTimeEdit::showEvent(event);
        if (typing_) ShowTyped();
    }
    void mousePressEvent(QMouseEvent* event) override {
        const bool empty = ShowsEmpty() && !typing_;
        QDateTimeEdit::mousePressEvent(event);
        if (typing_) ShowTyped();
        ChineseCalendar();
        // The calendar opens on this month, not on the bottom of the range.
        if (empty && calendarPopup() && calendarWidget())
            calendarWidget()->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
    }

private:
    // The calendar's months and days in the program's language, whatever the desk's locale;
    // the picker's own text keeps the regional settings. Made when it first drops down.
    void ChineseCalendar() {
        if (!calendarPopup() || calendarChinese_) return;
        if (QCalendarWidget* calendar = calendarWidget()) {
            calendar->setLocale(QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan));
            calendarChinese_ = true;
        }
    }

    // A key while the picker is empty or being typed into; false when Qt's own handling is
    // wanted (moves of the focus, the panel's keys, a step from no date to today).
    bool TypedKey(QKeyEvent* event) {
        if (isReadOnly() || !(typing_ || ShowsEmpty())) return false;
        // Enter, with the panel's modifiers too, takes the typed text first. Text that is no
        // date stays as typed, and the key goes on to the panel, whose save then refuses it.
        if (typing_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            if (take) take();
            if (!typing_) return false;  // taken: Enter goes on as it would
            event->ignore();
            return true;
        }
        if ((event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) != 0) return false;
        switch (event->key()) {
            case Qt::Key_Backspace:
                if (!typing_) return false;
                typed_.chop(1);
                ShowTyped();
                return true;
            case Qt::Key_Delete:
                if (typing_) {
                    EndTyping();
                    const QSignalBlocker quiet(lineEdit());
                    lineEdit()->setText(specialValueText());
                }
                setDateTime(minimumDateTime());
                return true;
            case Qt::Key_Up:
            case Qt::Key_Down:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                EndTyping();  // a step starts again at today
                return false;
            default: break;
        }
        const QString text = event->text();
        if (text.isEmpty() || !text.at(0).isPrint()) return false;
        Type(text);
        return true;
    }
    void Type(const QString& text) {
        typing_ = true;
        typed_ += Halfwidth(text);
        ShowTyped();
    }
    void ShowTyped() {
        QLineEdit* line = lineEdit();
        // Qt would read the typed text by sections, and its validator would write it anew.
        const QSignalBlocker quiet(line);
        const QValidator* validator = line->validator();
        line->setValidator(nullptr);
        line->setText(typed_);
        line->setValidator(validator);
        line->setCursorPosition(static_cast<int>(typed_.size()));
        line->update();
    }

    bool typing_ = false;
    bool calendarChinese_ = false;
    QString typed_;
};

}  // namespace

TDateTimePicker::TDateTimePicker(TComponent* owner) : TDateTimePicker(owner, Now()) {}

TDateTimePicker::TDateTimePicker(TComponent* owner, rtl::TDateTime now)
    : TWinControl(owner, new PickerEdit(ToQDateTime(now)), 186, 21), value_(now) {
    auto* edit = static_cast<PickerEdit*>(Widget());
    edit->take = [this] {
        try {
            AcceptTyped();
        } catch (...) {
            // Text that is no date stays as typed; the save refuses it with the reason.
        }
    };
    ControlEventFilter* events = ControlEventFilter::Of(this);
    QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, events, [events, edit](const QDateTime& shown) {
        auto* self = static_cast<TDateTimePicker*>(events->control);
        if (self == nullptr || self->showing_) return;
        // The user changed the part on show; the other part stays as it was.
        Dispatch([&] {
            self->empty_ = edit->ShowsEmpty();
            if (self->empty_) return;
            if (self->kind_ == dtkDate) {
                const QDate d = shown.date();
                self->value_ = rtl::CombineDateTime(rtl::EncodeDate(d.year(), d.month(), d.day()), self->value_);
            } else {
                const QTime t = shown.time();
                self->value_ =
                    rtl::CombineDateTime(self->value_, rtl::EncodeTime(t.hour(), t.minute(), t.second(), t.msec()));
            }
        });
    });
    SetColor(clWindow);
    UpdateText();
}

namespace {

// A date typed as digits alone: the year's four, the month's two and the day's two, in the
// order of the short date format.
bool DigitsToDate(const QString& text, const rtl::FormatSettings& fs, rtl::TDateTime& value) {
    if (text.size() != 8) return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9') return false;
    int year = 0, month = 0, day = 0, at = 0;
    for (const rtl::FormatPiece& piece : rtl::FormatPieces(fs.ShortDateFormat, fs)) {
        using Kind = rtl::FormatPiece::Kind;
        if (piece.kind != Kind::Year && piece.kind != Kind::Month && piece.kind != Kind::Day) continue;
        const int width = piece.kind == Kind::Year ? 4 : 2;
        if (at + width > 8) return false;
        const int number = text.mid(at, width).toInt();
        at += width;
        (piece.kind == Kind::Year ? year : piece.kind == Kind::Month ? month : day) = number;
    }
    return at == 8 && rtl::TryEncodeDate(year, month, day, value);
}

}  // namespace

AnsiString TDateTimePicker::TypedText() const {
    const auto* edit = static_cast<const PickerEdit*>(Widget());
    return edit->Typing() ? detail::FromQString(edit->Typed()) : AnsiString();
}

void TDateTimePicker::AcceptTyped() {
    auto* edit = static_cast<PickerEdit*>(Widget());
    if (!edit->Typing()) return;
    const QString typed = edit->Typed().trimmed();
    if (typed.isEmpty()) {  // everything typed was taken back: still no date
        edit->EndTyping();
        UpdateText();
        return;
    }
    const rtl::FormatSettings& fs = rtl::SystemFormatSettings();
    const AnsiString text = detail::FromQString(typed);
    rtl::TDateTime value = 0;
    try {
        if (kind_ == dtkTime) value = rtl::StrToTime(text, fs);
        else if (!DigitsToDate(typed, fs, value)) value = rtl::StrToDate(text, fs);
    } catch (const rtl::EConvertError&) {
        const AnsiString example = kind_ == dtkTime ? rtl::TimeToStr(Now(), fs) : rtl::DateToStr(Now(), fs);
        throw rtl::EConvertError(rtl::Utf8ToCp950("「") + text +
                                 rtl::Utf8ToCp950(kind_ == dtkTime ? "」不是時間，請照「" : "」不是日期，請照「") +
                                 example + rtl::Utf8ToCp950("」這樣的寫法輸入。"));
    }
    edit->EndTyping();
    SetDateTime(kind_ == dtkTime ? rtl::CombineDateTime(value_, value) : rtl::CombineDateTime(value, value_));
}

void TDateTimePicker::ShowText() {
    auto* edit = static_cast<PickerEdit*>(Widget());
    edit->EndTyping();
    const rtl::FormatSettings& fs = rtl::SystemFormatSettings();
    showing_ = true;
    // A new display format makes the widget parse its sections again: only when it changes.
    if (edit->calendarPopup() != (kind_ == dtkDate)) edit->setCalendarPopup(kind_ == dtkDate);
    const QString format = QtDisplayFormat(kind_ == dtkDate ? fs.ShortDateFormat : fs.LongTimeFormat, fs);
    if (edit->displayFormat() != format) edit->setDisplayFormat(format);
    edit->setDateTime(empty_ ? edit->minimumDateTime() : ToQDateTime(value_));
    showing_ = false;
}

void TDateTimePicker::Clear() {
    empty_ = true;
    UpdateText();
}

void TDateTimePicker::SetKind(TDateTimeKind kind) {
    kind_ = kind;
    UpdateText();
}

void TDateTimePicker::SetDateTime(rtl::TDateTime value) {
    value_ = value;
    empty_ = false;
    UpdateText();
}

rtl::TDateTime TDateTimePicker::Date() const { return rtl::DateOf(value_); }

void TDateTimePicker::SetDate(rtl::TDateTime date) {
    value_ = rtl::CombineDateTime(date, value_);
    empty_ = false;
    UpdateText();
}

rtl::TDateTime TDateTimePicker::Time() const { return rtl::TimeOf(value_); }

void TDateTimePicker::SetTime(rtl::TDateTime time) {
    value_ = rtl::CombineDateTime(value_, time);
    UpdateText();
}

}  // namespace ui
