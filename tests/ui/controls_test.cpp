// Controls mirror their properties to their widgets: texts that follow the name, bounds,
// fonts and colours inherited from the parent, tab order, the date/time picker.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include "rtl/convert.h"
#include "ui/controls.h"

namespace {

using namespace ui;

// Written as escapes because these bytes are not valid UTF-8, unlike the other text in this
// source. Font names and captions are handed to the controls in this form.
const std::string kKai = "\xBC\xD0\xB7\xA2\xC5\xE9";  // 標楷體

// One kind of control that shows text. Text is read from the control and shown from its widget, so
// a test can tell a wrong value from a value that was not passed on.
struct TextCase {
    const char* kind;
    std::function<TControl*(TComponent*)> make;
    std::function<std::string(TControl*)> text;  // empty: the kind has no text
    std::function<QString(TControl*)> shown;
};

// The static casts are not checked at run time, so the functions of a row must all name the same
// kind, and the widget class must be the one that kind really creates.
std::vector<TextCase> TextCases() {
    return {
        {"TLabel", [](TComponent* o) { return new TLabel(o); },
         [](TControl* c) { return static_cast<TLabel*>(c)->Caption(); },
         [](TControl* c) { return static_cast<QLabel*>(c->Widget())->text(); }},
        {"TButton", [](TComponent* o) { return new TButton(o); },
         [](TControl* c) { return static_cast<TButton*>(c)->Caption(); },
         [](TControl* c) { return static_cast<QPushButton*>(c->Widget())->text(); }},
        {"TBitBtn", [](TComponent* o) { return new TBitBtn(o); },
         [](TControl* c) { return static_cast<TBitBtn*>(c)->Caption(); },
         [](TControl* c) { return static_cast<QPushButton*>(c->Widget())->text(); }},
        {"TEdit", [](TComponent* o) { return new TEdit(o); },
         [](TControl* c) { return static_cast<TEdit*>(c)->Text(); },
         [](TControl* c) { return static_cast<QLineEdit*>(c->Widget())->text(); }},
        {"TComboBox", [](TComponent* o) { return new TComboBox(o); },
         [](TControl* c) { return static_cast<TComboBox*>(c)->Text(); },
         [](TControl* c) { return static_cast<QComboBox*>(c->Widget())->currentText(); }},
        {"TGroupBox", [](TComponent* o) { return new TGroupBox(o); },
         [](TControl* c) { return static_cast<TGroupBox*>(c)->Caption(); },
         [](TControl* c) { return static_cast<QGroupBox*>(c->Widget())->title(); }},
    };
}

// A rename carries the text along when the text equals the old name at that moment; there is no
// lasting link between them. The steps run from unnamed to named, renamed, cleared and named
// again.
TEST(ControlText, FollowsTheNameWhileItEqualsTheOldName) {
    for (const TextCase& t : TextCases()) {
        SCOPED_TRACE(t.kind);
        TGroupBox box(nullptr);
        // The box owns the control and is local to the loop, so each kind starts afresh and is
        // freed at the end of its turn.
        TControl* c = t.make(&box);
        c->SetParent(&box);
        EXPECT_EQ(t.text(c), "");
        c->SetName("CustName");  // the empty text equals the empty old name
        EXPECT_EQ(t.text(c), "CustName");
        EXPECT_EQ(t.shown(c), "CustName");
        c->SetName("Renamed");
        EXPECT_EQ(t.text(c), "Renamed");
        // The text still equals "Renamed", so it is cleared with the name. Both are then empty,
        // and the next name is followed again.
        c->SetName("");
        EXPECT_EQ(t.text(c), "");
        c->SetName("Again");
        c->SetName("AGAIN");  // a new spelling is a new name
        EXPECT_EQ(t.text(c), "AGAIN");
    }
}

// Once the caption differs from "Label1", the rename to "Label2" must leave it alone, or a layout
// that sets a caption before a later rename would lose it.
TEST(ControlText, StaysOnceItDiffersFromTheName) {
    TGroupBox box(nullptr);
    auto* label = new TLabel(&box);
    label->SetParent(&box);
    label->SetName("Label1");
    label->SetCaption("\xAB\xC8\xA4\xE1");  // 客戶
    label->SetName("Label2");
    // The control gives back the bytes it was given, while the widget holds Unicode text. The
    // conversion happens on the way to the widget.
    EXPECT_EQ(label->Caption(), "\xAB\xC8\xA4\xE1");
    EXPECT_EQ(static_cast<QLabel*>(label->Widget())->text(), QString::fromUtf8("客戶"));
}

// Where an edit or a label shows its new name, a picker keeps showing its date and an image
// keeps its pixels.
TEST(ControlText, ImagesAndPickersShowNoName) {
    TGroupBox box(nullptr);
    auto* picker = new TDateTimePicker(&box);
    picker->SetName("Birthday");
    const QString shown = static_cast<QDateTimeEdit*>(picker->Widget())->text();
    // Without this check a picker that shows nothing would pass the next one.
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_FALSE(shown.contains("Birthday")) << shown.toStdString();
    auto* image = new TImage(&box);
    // Grabbing renders the widget without putting it on screen. The picture has to be taken before
    // the name is set, as it is what the later one is compared with.
    const QImage unnamed = image->Widget()->grab().toImage();
    image->SetName("Logo");
    EXPECT_EQ(image->Widget()->grab().toImage(), unnamed);
}

// The clash must be found before the text is touched. Otherwise the edit would show "CODE" while
// still being named "Other".
TEST(ControlText, AFailedRenameLeavesTextAndName) {
    TGroupBox box(nullptr);
    (new TEdit(&box))->SetName("Code");
    auto* edit = new TEdit(&box);
    edit->SetName("Other");
    EXPECT_THROW(edit->SetName("CODE"), rtl::EComponentError);
    EXPECT_EQ(edit->Name(), "Other");
    EXPECT_EQ(edit->Text(), "Other");
}

// The control keeps what it was told, and the widget gets the nearest size it can have.
TEST(Bounds, AreStoredAsSetAndClampedOnlyInTheWidget) {
    TGroupBox box(nullptr);
    auto* label = new TLabel(&box);
    label->SetParent(&box);
    label->SetLeft(10);
    label->SetTop(20);
    label->SetWidth(80);
    // A negative height reads back as -11, but the widget gets 0. Negative positions are passed on
    // unchanged, as the bounds at -5 show below, since a control may start left of its parent.
    label->SetHeight(-11);
    EXPECT_EQ(label->Height(), -11);
    EXPECT_EQ(label->Widget()->geometry(), QRect(10, 20, 80, 0));
    label->SetBounds(-5, 3, 40, 17);
    EXPECT_EQ(label->Left(), -5);
    EXPECT_EQ(label->Widget()->geometry(), QRect(-5, 3, 40, 17));
}

TEST(Bounds, DefaultsAreTheUsualSizes) {
    TGroupBox box(nullptr);
    // Sizes are read before a parent is set, so these are the sizes a control is made with.
    auto size = [](TControl* c) { return std::pair(c->Width(), c->Height()); };
    EXPECT_EQ(size(new TEdit(&box)), std::pair(121, 21));
    EXPECT_EQ(size(new TButton(&box)), std::pair(75, 25));
    EXPECT_EQ(size(new TBitBtn(&box)), std::pair(75, 25));
    EXPECT_EQ(size(new TComboBox(&box)), std::pair(145, 21));
    EXPECT_EQ(size(new TLabel(&box)), std::pair(65, 17));
    EXPECT_EQ(size(new TImage(&box)), std::pair(105, 105));
    EXPECT_EQ(size(new TDateTimePicker(&box)), std::pair(186, 21));
}

// Visible reports the control's own flag, not whether it is on the screen. The box is flagged
// visible from the start while its widget stays hidden until it has a parent and the form is
// shown.
TEST(Visibility, FollowsTheFlagAndNeverMakesAStrayWindow) {
    TForm form(nullptr);
    auto* box = new TGroupBox(&form);
    EXPECT_FALSE(form.Visible());
    EXPECT_TRUE(box->Visible());
    EXPECT_FALSE(box->Widget()->isVisible());  // no parent yet: not a window of its own
    box->SetParent(&form);
    // Hidden before the form is shown, to see that showing the form does not bring back a child
    // whose flag is off.
    box->SetVisible(false);
    form.Show();
    EXPECT_TRUE(form.Widget()->isVisible());
    EXPECT_FALSE(box->Widget()->isVisible());
    box->SetVisible(true);
    EXPECT_TRUE(box->Widget()->isVisible());
    box->SetEnabled(false);
    EXPECT_FALSE(box->Enabled());
    EXPECT_FALSE(box->Widget()->isEnabled());
    form.Hide();
}

// A size in points and a negative height in pixels are converted by 96/72. Size 8 gives 10.67,
// stored as -11, and 12 gives exactly -16. Going back, 11 pixels are 8.25 points, which reads as
// 8.
TEST(Fonts, SizeAndHeightAreOneSettingAt96PixelsPerInch) {
    TFont font;
    EXPECT_EQ(font.Name(), "MS Sans Serif");
    EXPECT_EQ(font.Height(), -11);
    EXPECT_EQ(font.Size(), 8);
    font.SetSize(12);
    EXPECT_EQ(font.Height(), -16);
    font.SetHeight(-11);
    EXPECT_EQ(font.Size(), 8);
    font.SetCharset(0x188);  // low 8 bits: 136
    EXPECT_EQ(font.Charset(), CHINESEBIG5_CHARSET);
    // The low 8 bits of -1 are all set, hence 255.
    font.SetCharset(-1);
    EXPECT_EQ(font.Charset(), 255);
}

// Font names of the old platform are replaced by families used here, and a name without a
// replacement goes through unchanged, as "Courier New" does. QFont reports the family it was asked
// for, so these checks concern the mapping and not which fonts the machine has. The pixel size is
// the height without its sign.
TEST(Fonts, MapToInstalledFamilies) {
    TFont font;
    EXPECT_EQ(font.ToQFont().family(), "DejaVu Sans");
    EXPECT_EQ(font.ToQFont().pixelSize(), 11);
    font.SetName(kKai);
    font.SetSize(12);
    font.SetStyle({fsBold, fsUnderline});
    const QFont q = font.ToQFont();
    EXPECT_EQ(q.family(), "AR PL UKai TW");
    EXPECT_EQ(q.pixelSize(), 16);
    EXPECT_TRUE(q.bold());
    EXPECT_TRUE(q.underline());
    EXPECT_FALSE(q.italic());
    font.SetName("Courier New");
    EXPECT_EQ(font.ToQFont().family(), "Courier New");
}

// The host group box of the main form: its own font and light orange colour.
struct HostBox {
    // Declared before the box because members are initialised in order and the box takes the form
    // as its owner. The form frees the box, so there is no destructor here.
    TForm form{nullptr};
    TGroupBox* box = new TGroupBox(&form);
    HostBox() {
        box->SetParent(&form);
        // Set after the parent, so these values replace what the box took from the form. Changing
        // the font or colour also ends the box's own inheritance, so it stays a fixed source for
        // the controls inside it.
        box->Font().SetName(kKai);
        box->Font().SetHeight(-16);
        box->Font().SetColor(clBlack);
        box->Font().SetCharset(ANSI_CHARSET);
        // In hexadecimal this is 0x79BCFF. With red in the low byte that is red 255, green 188 and
        // blue 121, the colour the widget checks expect.
        box->SetColor(7978239);
    }
};

// The font passes to both kinds, but the colour only to the label: an edit keeps the window colour
// so that it still looks like a field.
TEST(Inheritance, ControlsStartWithTheGroupBoxFontAndLabelsWithItsColour) {
    HostBox host;
    auto* label = new TLabel(host.box);
    label->SetParent(host.box);
    auto* edit = new TEdit(host.box);
    edit->SetParent(host.box);
    EXPECT_TRUE(label->Font().SameAs(host.box->Font()));
    EXPECT_TRUE(edit->Font().SameAs(host.box->Font()));
    EXPECT_TRUE(label->ParentFont());
    EXPECT_EQ(label->Color(), 7978239);
    EXPECT_EQ(edit->Color(), clWindow);
    EXPECT_EQ(label->Widget()->font().family(), "AR PL UKai TW");
    EXPECT_EQ(label->Widget()->palette().color(QPalette::Window), QColor(255, 188, 121));
    EXPECT_FALSE(host.box->ParentColor());
    EXPECT_FALSE(host.box->ParentFont());
}

// Two labels in one box, one given its own size and colour and one left alone, show that ending
// inheritance in one does not affect its sibling.
TEST(Inheritance, AnOwnFontOrColourStopsInheritanceForThatControlAlone) {
    HostBox host;
    auto* own = new TLabel(host.box);
    own->SetParent(host.box);
    auto* plain = new TLabel(host.box);
    plain->SetParent(host.box);
    // The change goes through the reference that Font returns, yet the label must notice it and
    // stop following. Size 20 is 26.67 pixels, hence the height of -27 below.
    own->Font().SetSize(20);
    own->SetColor(clWhite);
    EXPECT_FALSE(own->ParentFont());
    EXPECT_FALSE(own->ParentColor());
    EXPECT_EQ(own->Font().Name(), kKai);  // the rest of the font stays as inherited
    EXPECT_EQ(own->Font().Height(), -27);
    host.box->Font().SetColor(clRed);
    host.box->SetColor(clYellow);
    EXPECT_EQ(plain->Font().Color(), clRed);
    EXPECT_EQ(plain->Color(), clYellow);
    // Following is all or nothing for a font: the label changed just its size, but its font colour
    // no longer tracks the box either.
    EXPECT_EQ(own->Font().Color(), clBlack);
    EXPECT_EQ(own->Color(), clWhite);
    EXPECT_EQ(plain->Widget()->palette().color(QPalette::WindowText), QColor(255, 0, 0));
}

// A control that follows its parent may leave its widget's font and colours to Qt, which passes
// the parent's down; once it stops following, a later change of the parent must not reach its
// widget, and what it shows must be what it holds. Each case turns one kind of following off
// without changing the font or colour themselves.
TEST(Inheritance, AControlThatStopsFollowingKeepsWhatItShowedWhenTheParentChanges) {
    // The two flags say which values should survive the change of the parent. The font's colour
    // counts as part of the font, not of the control's colour.
    struct Case {
        const char* name;
        std::function<void(TControl&)> stop;
        bool fontStays, colourStays;
    };
    // Turning off one kind must leave the other working, so each is tried alone before both
    // together.
    const Case cases[] = {
        {"ParentFont off", [](TControl& c) { c.SetParentFont(false); }, true, false},
        {"ParentColor off", [](TControl& c) { c.SetParentColor(false); }, false, true},
        {"both off",
         [](TControl& c) {
             c.SetParentFont(false);
             c.SetParentColor(false);
         },
         true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        HostBox host;
        auto* label = new TLabel(host.box);
        label->SetParent(host.box);
        auto* button = new TBitBtn(host.box);
        button->SetParent(host.box);
        // This has to come before the changes to the host, as the test compares what was shown at
        // the moment of stopping with what is shown afterwards.
        k.stop(*label);
        k.stop(*button);
        host.box->Font().SetHeight(-30);
        host.box->Font().SetColor(clRed);
        host.box->SetColor(clYellow);
        // The casts give the list one element type; two different pointer types could not be
        // deduced.
        for (TControl* c : {static_cast<TControl*>(label), static_cast<TControl*>(button)}) {
            SCOPED_TRACE(c->ClassName());
            QWidget* w = c->Widget();
            // The control's stored value and the widget's are checked separately. If Qt passed the
            // parent's new font down to a control that had stopped following, the first would
            // still pass and the second would give 30 instead of 16.
            EXPECT_EQ(c->Font().Height(), k.fontStays ? -16 : -30);
            EXPECT_EQ(w->font().pixelSize(), k.fontStays ? 16 : 30);
            EXPECT_EQ(w->font().family(), "AR PL UKai TW");
            EXPECT_EQ(w->palette().color(QPalette::WindowText), k.fontStays ? QColor(0, 0, 0) : QColor(255, 0, 0));
        }
        // Buttons show the button face whatever their colour: only the label's shows.
        EXPECT_EQ(label->Color(), k.colourStays ? 7978239 : clYellow);
        EXPECT_EQ(label->Widget()->palette().color(QPalette::Window),
                  k.colourStays ? QColor(255, 188, 121) : QColor(255, 255, 0));
        // Put into another box of another font, it keeps its own or takes the new one.
        TGroupBox* other = new TGroupBox(host.box);
        other->SetParent(host.box);
        // This box has taken the host's font through its parent, and the new name replaces just
        // the family.
        other->Font().SetName("Courier");
        // Changes the parent but not the owner: the label still belongs to the host's box and is
        // freed with it.
        label->SetParent(other);
        EXPECT_EQ(label->Widget()->font().family(), k.fontStays ? "AR PL UKai TW" : "Courier");
    }
}
// Ownership alone passes no font on. A control made with the box as owner keeps the default font
// until SetParent names the box.
TEST(Inheritance, FontIsTakenWhenTheParentIsSetNotWhenMade) {
    HostBox host;
    auto* edit = new TEdit(host.box);
    EXPECT_EQ(edit->Font().Name(), "MS Sans Serif");
    edit->SetParent(host.box);
    EXPECT_EQ(edit->Font().Name(), kKai);
}

// Properties set without a parent must not be lost when the control gets one, and values that were
// set must win over inherited ones. The edit has its own font and colour, while the label has
// neither and should take both from the box.
TEST(Inheritance, WhatIsSetBeforeTheParentShowsOnceTheControlIsPutThere) {
    HostBox host;
    auto* edit = new TEdit(host.box);
    edit->SetName("Code");
    edit->Font().SetSize(20);
    edit->Font().SetColor(clRed);
    edit->SetColor(clYellow);
    auto* label = new TLabel(host.box);
    label->SetName("Title");
    label->SetCaption("A1");
    auto* picker = new TDateTimePicker(host.box);
    picker->SetKind(dtkTime);
    picker->SetDateTime(rtl::EncodeDate(2024, 1, 5) + rtl::EncodeTime(9, 8, 7, 0));
    for (TControl* c : {static_cast<TControl*>(edit), static_cast<TControl*>(label), static_cast<TControl*>(picker)})
        c->SetParent(host.box);
    EXPECT_EQ(static_cast<QLineEdit*>(edit->Widget())->text(), "Code");
    EXPECT_EQ(edit->Widget()->font().pixelSize(), 27);
    EXPECT_EQ(edit->Widget()->palette().color(QPalette::Text), QColor(255, 0, 0));
    // An edit shows its colour in the palette's Base role, where a label uses Window; checking the
    // wrong role would miss a colour that is not shown.
    EXPECT_EQ(edit->Widget()->palette().color(QPalette::Base), QColor(255, 255, 0));
    EXPECT_EQ(static_cast<QLabel*>(label->Widget())->text(), "A1");
    // The label's font was not touched, so setting the parent still brings in the host's.
    EXPECT_EQ(label->Widget()->font().family(), "AR PL UKai TW");
    EXPECT_EQ(label->Widget()->palette().color(QPalette::Window), QColor(255, 188, 121));
    auto* shown = static_cast<QDateTimeEdit*>(picker->Widget());
    EXPECT_EQ(shown->text(), QString::fromStdString(rtl::TimeToStr(picker->DateTime())));
    // A picker of times has no calendar to drop down. The kind was chosen before the parent was
    // set and must have reached the widget too.
    EXPECT_FALSE(shown->calendarPopup());
    // Taken off the screen and changed there, a control shows the change when it is back.
    label->SetParent(nullptr);
    label->SetCaption("B2");
    label->SetParent(host.box);
    EXPECT_EQ(static_cast<QLabel*>(label->Widget())->text(), "B2");
}

// Both kinds take the white font from the box, but the push button does not show it. Its Font
// still reports white while its widget uses the application's own button text colour; the bitmap
// button shows the font's colour.
TEST(Colours, PushButtonsShowTheSystemTextColourAndBitmapButtonsTheFonts) {
    // The main form's font is white: its push buttons must still be readable.
    HostBox host;
    host.box->Font().SetColor(clWhite);
    auto* push = new TButton(host.box);
    push->SetParent(host.box);
    auto* bit = new TBitBtn(host.box);
    bit->SetParent(host.box);
    EXPECT_EQ(push->Font().Color(), clWhite);
    EXPECT_EQ(push->Widget()->palette().color(QPalette::ButtonText),
              QGuiApplication::palette().color(QPalette::ButtonText));
    EXPECT_EQ(bit->Widget()->palette().color(QPalette::ButtonText), QColor(255, 255, 255));
}

TEST(Colours, HaveRedInTheLowByteAndSystemColoursFromThePalette) {
    EXPECT_EQ(ToQColor(7978239), QColor(255, 188, 121));
    EXPECT_EQ(ToQColor(clBlue), QColor(0, 0, 255));
    EXPECT_LT(clBtnFace, 0);
    // The top bit is what makes the value negative as a signed number and sets system colours
    // apart from plain ones. The cast avoids comparing a negative int with an unsigned constant.
    EXPECT_EQ(static_cast<std::uint32_t>(clBtnFace), 0x8000000Fu);
    EXPECT_EQ(ToQColor(clBtnFace), QGuiApplication::palette().color(QPalette::Button));
    EXPECT_EQ(ToQColor(clWindow), QGuiApplication::palette().color(QPalette::Base));
    // A plain colour comes back as it is; it needs no lookup in the palette.
    EXPECT_EQ(ColorToRGB(7978239), 7978239);
}

// The widgets that Tab visits from `first`, in order, until it comes back.
std::vector<QWidget*> TabChain(QWidget* first) {
    // The starting widget is included without being tested, so the caller should pass one that can
    // take the focus.
    std::vector<QWidget*> chain{first};
    // Qt links the widgets of a window in a ring, so the walk ends when it is back at its start.
    // The ring also holds widgets that Tab passes over, such as labels and disabled or hidden
    // ones, and those that hand their focus to another, which the conditions leave out.
    for (QWidget* w = first->nextInFocusChain(); w != first; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(first->window()) && w->isEnabled() &&
            w->focusProxy() == nullptr)
            chain.push_back(w);
    return chain;
}

// Numbers are counted per parent and labels and images take none: the edit, combo box, button and
// picker get 0 to 3 although the box holds six controls. Tab goes through the whole box at the
// box's own place, number 0, before it reaches the form's buttons.
TEST(TabOrder, FollowsCreationWithinEachParentAndSkipsLabelsAndImages) {
    TForm form(nullptr);
    auto* box = new TGroupBox(&form);
    box->SetParent(&form);
    auto* button1 = new TButton(&form);
    button1->SetParent(&form);
    auto* button2 = new TButton(&form);
    button2->SetParent(&form);
    // A panel made later inside the group box comes before the buttons, as the box does.
    auto* label = new TLabel(box);
    label->SetParent(box);
    auto* edit = new TEdit(box);
    edit->SetParent(box);
    auto* image = new TImage(box);
    image->SetParent(box);
    auto* combo = new TComboBox(box);
    combo->SetParent(box);
    auto* confirm = new TBitBtn(box);
    confirm->SetParent(box);
    auto* picker = new TDateTimePicker(box);
    picker->SetParent(box);
    EXPECT_EQ(box->TabOrder(), 0);
    EXPECT_EQ(button1->TabOrder(), 1);
    EXPECT_EQ(button2->TabOrder(), 2);
    EXPECT_EQ(edit->TabOrder(), 0);
    EXPECT_EQ(picker->TabOrder(), 3);
    EXPECT_EQ(label->Widget()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(image->Widget()->focusPolicy(), Qt::NoFocus);
    form.Show();
    const std::vector<QWidget*> chain = TabChain(edit->Widget());
    const std::vector<QWidget*> expected{edit->Widget(),   combo->Widget(),   confirm->Widget(),
                                         picker->Widget(), button1->Widget(), button2->Widget()};
    // Keeps the range below from running past the end of a shorter chain.
    ASSERT_GE(chain.size(), expected.size());
    // Compares just the first six, as further widgets of the window may follow them in the ring.
    EXPECT_EQ(std::vector<QWidget*>(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(expected.size())),
              expected);
    form.Hide();
}

// A label that notes when it is freed, to see the order in which an owner frees.
struct NotedLabel : TLabel {
    NotedLabel(TComponent* owner, std::vector<const TControl*>& freed) : TLabel(owner), freed_(freed) {}
    // Stores the address for comparison; the object is gone afterwards, so nothing may follow this
    // pointer.
    ~NotedLabel() override { freed_.push_back(this); }
    std::vector<const TControl*>& freed_;
};

// Covers both ways a control can go: one deleted alone, and the whole panel emptied at once. In
// each case the lists of the owner and of the parent must stay in step with the widgets.
TEST(Freeing, APanelsControlsGoFirstMadeFirstAndLeaveTheirParentsListsWhole) {
    TForm form(nullptr);
    auto* box = new TGroupBox(&form);
    box->SetParent(&form);
    // Made before the panel and never shown yet: its request to be polished is still queued.
    auto* outside = new TEdit(&form);
    outside->SetParent(&form);
    // These are declared after the form and so are destroyed before it. The labels write to the
    // second list when freed, so they must be gone before the test ends, which emptying the box
    // sees to.
    std::vector<const TControl*> made, freed;
    std::vector<TEdit*> edits;
    for (int i = 0; i < 3; ++i) {
        auto* label = new NotedLabel(box, freed);
        label->SetParent(box);
        made.push_back(label);
        auto* edit = new TEdit(box);
        edit->SetParent(box);
        edits.push_back(edit);
    }
    // One control freed on its own from the middle: the ones after it move up.
    delete edits[1];
    EXPECT_EQ(box->ControlCount(), 5);
    EXPECT_EQ(edits[0]->TabOrder(), 0);
    EXPECT_EQ(edits[2]->TabOrder(), 1);

    // Frees in the order of making, the reverse of an owner's destructor. The pointers kept in
    // both vectors are stale from here on and may be compared but not followed.
    FreeOwnedComponents(*box);
    EXPECT_EQ(freed, made);
    EXPECT_EQ(box->ComponentCount(), 0);
    EXPECT_EQ(box->ControlCount(), 0);
    // The search goes through all levels, so a widget left behind by a freed control would be
    // found here.
    EXPECT_TRUE(box->Widget()->findChildren<QWidget*>().isEmpty());
    // Freeing the panel dropped every queued polish request; whatever else is shown later is
    // polished all the same.
    form.Show();
    EXPECT_TRUE(outside->Widget()->testAttribute(Qt::WA_WState_Polished));
    EXPECT_TRUE(box->Widget()->testAttribute(Qt::WA_WState_Polished));
    form.Hide();
}

// A date/time value counts days, with the time of day as the fraction: 12:30 is 12.5/24, about
// 0.5208. Setting one part must replace that part and keep the other.
TEST(DateTimePicker, DateKeepsTheTimeAndTimeKeepsTheDate) {
    TGroupBox box(nullptr);
    auto* picker = new TDateTimePicker(&box);
    picker->SetParent(&box);
    const rtl::TDateTime noon = rtl::EncodeTime(12, 30, 0, 0);
    picker->SetDateTime(rtl::EncodeDate(2024, 1, 5) + noon);
    // The 8:00 in the argument must be ignored; the picker stays at 12:30.
    picker->SetDate(rtl::EncodeDate(1999, 12, 31) + rtl::EncodeTime(8, 0, 0, 0));
    EXPECT_DOUBLE_EQ(picker->DateTime(), rtl::EncodeDate(1999, 12, 31) + noon);
    EXPECT_DOUBLE_EQ(picker->Date(), rtl::EncodeDate(1999, 12, 31));
    picker->SetTime(rtl::EncodeTime(7, 15, 30, 0));
    EXPECT_DOUBLE_EQ(picker->DateTime(), rtl::EncodeDate(1999, 12, 31) + rtl::EncodeTime(7, 15, 30, 0));
    EXPECT_DOUBLE_EQ(picker->Time(), rtl::EncodeTime(7, 15, 30, 0));
    // The date value 0 is 30 December 1899; the time of day still stays.
    picker->SetDate(0);
    // With a date of 0 the value is the fraction alone, here 26130 seconds of 86400, or about
    // 0.302. That must count as a real date and not as an empty picker.
    EXPECT_DOUBLE_EQ(picker->DateTime(), rtl::EncodeTime(7, 15, 30, 0));
    auto* edit = static_cast<QDateTimeEdit*>(picker->Widget());
    EXPECT_EQ(edit->date(), QDate(1899, 12, 30));
    EXPECT_EQ(edit->time(), QTime(7, 15, 30));
}

// Being empty is a state of its own, kept apart from the date value. Clear and the Delete key
// enter it, a set date or an arrow key leaves it, and the time of day survives both.
TEST(DateTimePicker, HoldsNoDateUntilOneIsSetOrChosen) {
    TGroupBox box(nullptr);
    auto* picker = new TDateTimePicker(&box);
    picker->SetParent(&box);
    auto* edit = static_cast<QDateTimeEdit*>(picker->Widget());
    EXPECT_FALSE(picker->Empty());  // a new picker shows now
    picker->SetDateTime(rtl::EncodeDate(2024, 1, 5) + rtl::EncodeTime(9, 8, 7, 0));
    picker->Clear();
    EXPECT_TRUE(picker->Empty());
    EXPECT_EQ(edit->text(), QString::fromUtf8("（無日期）"));
    picker->SetDate(rtl::EncodeDate(2025, 2, 3));  // a date ends it; the time of day stayed
    EXPECT_FALSE(picker->Empty());
    EXPECT_DOUBLE_EQ(picker->DateTime(), rtl::EncodeDate(2025, 2, 3) + rtl::EncodeTime(9, 8, 7, 0));

    // The user's side: Delete empties it, an arrow key starts again at today.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(edit, &del);
    EXPECT_TRUE(picker->Empty());
    EXPECT_EQ(edit->text(), QString::fromUtf8("（無日期）"));
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(edit, &up);
    EXPECT_FALSE(picker->Empty());
    const QDate today = QDate::currentDate();
    EXPECT_DOUBLE_EQ(picker->Date(), rtl::EncodeDate(today.year(), today.month(), today.day()));
    // The time is still the one set before the picker was first emptied; the arrow key supplied a
    // new date, not a new time.
    EXPECT_DOUBLE_EQ(picker->Time(), rtl::EncodeTime(9, 8, 7, 0));
}

// The expected texts come from the conversion functions, not from literals, so the test holds
// under whatever regional format is in force.
TEST(DateTimePicker, KindChoosesWhatIsShownInTheRegionalFormat) {
    TGroupBox box(nullptr);
    auto* picker = new TDateTimePicker(&box);
    picker->SetParent(&box);
    picker->SetDateTime(rtl::EncodeDate(2024, 1, 5) + rtl::EncodeTime(9, 8, 7, 0));
    auto* edit = static_cast<QDateTimeEdit*>(picker->Widget());
    EXPECT_EQ(picker->Kind(), dtkDate);
    EXPECT_EQ(edit->text(), QString::fromStdString(rtl::DateToStr(picker->DateTime())));
    picker->SetKind(dtkTime);
    EXPECT_EQ(edit->text(), QString::fromStdString(rtl::TimeToStr(picker->DateTime())));
    // Changing the kind changes the view alone; the hidden date is still in the value.
    EXPECT_DOUBLE_EQ(picker->DateTime(), rtl::EncodeDate(2024, 1, 5) + rtl::EncodeTime(9, 8, 7, 0));
}

// The picker's widget formats through Qt, while the rest of the program uses the conversion
// functions. Each row installs a regional setting and requires the same text from both.
TEST(DateTimePicker, ShowsWhatTheTimeConversionsWriteUnderEachSetting) {
    struct Case {
        const char* date;
        char dateSeparator;
        const char* time;
        const char* am;
        const char* pm;
    };
    // The rows vary what the two formatters could treat differently: minutes written as mm or nn,
    // a separator unlike the slash in the pattern, both spellings of the AM/PM marker, days and
    // months without padding, and milliseconds.
    const Case cases[] = {
        {"yyyy/MM/dd", '/', "HH:mm:ss", "AM", "PM"},
        {"dd/MM/yyyy", '.', "hh:mm:ss ampm", "am", "pm"},  // what a 12-hour locale gives
        {"MM/dd/yy", '-', "h:nn AM/PM", "AM", "PM"},
        {"d/M/yyyy", '/', "HH:nn:ss.zzz", "AM", "PM"},
    };
    // These settings and Qt's default locale are shared by the whole process, so both are kept
    // here and put back at the end. The checks in between are non-fatal, so a mismatch does not
    // skip the restoring.
    const rtl::FormatSettings saved = rtl::SystemFormatSettings();
    const QLocale savedLocale;
    QLocale::setDefault(QLocale::c());  // Qt writes its locale's AM and PM
    for (const Case& c : cases) {
        rtl::FormatSettings fs;
        fs.ShortDateFormat = c.date;
        fs.DateSeparator = c.dateSeparator;
        fs.LongTimeFormat = c.time;
        fs.TimeAMString = c.am;
        fs.TimePMString = c.pm;
        rtl::SetSystemFormatSettings(fs);
        for (const TDateTimeKind kind : {dtkDate, dtkTime}) {
            // A new box and picker for each kind, made after the settings are installed, so no
            // format is carried over from an earlier row.
            TGroupBox box(nullptr);
            auto* picker = new TDateTimePicker(&box);
            picker->SetParent(&box);
            picker->SetKind(kind);
            auto* edit = static_cast<QDateTimeEdit*>(picker->Widget());
            // The first value is a morning with single-digit date parts and 45 milliseconds, the
            // second an evening with two-digit ones. Between them they show padding, both halves
            // of the 12-hour clock and the fraction.
            for (const rtl::TDateTime value : {rtl::EncodeDate(2024, 1, 5) + rtl::EncodeTime(9, 8, 7, 45),
                                               rtl::EncodeDate(2024, 12, 31) + rtl::EncodeTime(21, 8, 7, 0)}) {
                picker->SetDateTime(value);
                const rtl::AnsiString text = kind == dtkDate ? rtl::DateToStr(value) : rtl::TimeToStr(value);
                EXPECT_EQ(edit->text(), QString::fromStdString(text)) << (kind == dtkDate ? c.date : c.time);
            }
        }
    }
    QLocale::setDefault(savedLocale);
    rtl::SetSystemFormatSettings(saved);
}

TEST(DateTimePicker, AnEditOfTheShownPartKeepsTheOtherPart) {
    TGroupBox box(nullptr);
    auto* picker = new TDateTimePicker(&box);
    picker->SetDateTime(rtl::EncodeDate(2024, 1, 5) + rtl::EncodeTime(9, 8, 7, 0));
    auto* edit = static_cast<QDateTimeEdit*>(picker->Widget());
    // Goes to the widget directly, so the picker has to learn of the change from the widget. The
    // time is not on show, yet it must be joined to the new date and not reset to midnight.
    edit->setDate(QDate(2025, 2, 6));  // as the user's change arrives
    EXPECT_DOUBLE_EQ(picker->DateTime(), rtl::EncodeDate(2025, 2, 6) + rtl::EncodeTime(9, 8, 7, 0));
}

}  // namespace
