// The concrete controls and the Qt widgets they show as.
#include <algorithm>
#include <ctime>
#include <string_view>

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include "control_events.h"
#include "internal.h"
#include "rtl/datetime_format.h"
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
    if (text != nullptr) edit->setText(*text);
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

// The picker's widget. The bottom of its range stands for "no date" and shows the special
// text; Delete goes there, and a step from there starts at today rather than in year 100.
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

    void stepBy(int steps) override {
        if (ShowsEmpty()) setDateTime(QDateTime(QDate::currentDate(), time(), Qt::UTC));
        else QDateTimeEdit::stepBy(steps);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Delete && !isReadOnly()) {
            setDateTime(minimumDateTime());
            return;
        }
        QDateTimeEdit::keyPressEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override {
        const bool empty = ShowsEmpty();
        QDateTimeEdit::mousePressEvent(event);
        // The calendar opens on this month, not on the bottom of the range.
        if (empty && calendarPopup() && calendarWidget())
            calendarWidget()->setCurrentPage(QDate::currentDate().year(), QDate::currentDate().month());
    }
};

}  // namespace

TDateTimePicker::TDateTimePicker(TComponent* owner) : TDateTimePicker(owner, Now()) {}

TDateTimePicker::TDateTimePicker(TComponent* owner, rtl::TDateTime now)
    : TWinControl(owner, new PickerEdit(ToQDateTime(now)), 186, 21), value_(now) {
    auto* edit = static_cast<PickerEdit*>(Widget());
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

void TDateTimePicker::ShowText() {
    auto* edit = static_cast<QDateTimeEdit*>(Widget());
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
