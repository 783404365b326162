// The controls: each one owns one Qt widget and mirrors every property to it at once.
#pragma once

#include <functional>
#include <vector>

#include "rtl/ansistring.h"
#include "rtl/convert.h"
#include "ui/component.h"
#include "ui/graphics.h"

class QWidget;
class QObject;
class QPalette;

namespace ui {

using TNotifyEvent = std::function<void(TObject* sender)>;

class TWinControl;

// Bounds are stored exactly as set (a Height of -11 reads -11); only the widget's geometry
// is clamped. A control starts with its parent's font (ParentFont) until its own font is
// changed; controls with ParentColor start with the parent's colour likewise. A control
// without a parent is on no screen: its widget takes its font, colours and text once the
// control is put into a parent (a form, a window itself, takes them at once).
class TControl : public TComponent {
public:
    ~TControl() override;
    const char* ClassName() const override { return "TControl"; }

    QWidget* Widget() const noexcept { return widget_; }

    int Left() const noexcept { return left_; }
    void SetLeft(int value) { SetBounds(value, top_, width_, height_); }
    int Top() const noexcept { return top_; }
    void SetTop(int value) { SetBounds(left_, value, width_, height_); }
    int Width() const noexcept { return width_; }
    void SetWidth(int value) { SetBounds(left_, top_, value, height_); }
    int Height() const noexcept { return height_; }
    void SetHeight(int value) { SetBounds(left_, top_, width_, value); }
    virtual void SetBounds(int left, int top, int width, int height);

    bool Visible() const noexcept { return visible_; }
    void SetVisible(bool value);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    bool Enabled() const noexcept { return enabled_; }
    void SetEnabled(bool value);

    TColor Color() const noexcept { return color_; }
    void SetColor(TColor value);  // also clears ParentColor
    bool ParentColor() const noexcept { return parentColor_; }
    void SetParentColor(bool value);

    TFont& Font() noexcept { return font_; }
    const TFont& Font() const noexcept { return font_; }
    bool ParentFont() const noexcept { return parentFont_; }
    void SetParentFont(bool value);

    TWinControl* Parent() const noexcept { return parent_; }
    // Shows the control inside the parent's widget (nullptr takes it off the screen).
    virtual void SetParent(TWinControl* parent);

    // A caption or text that equals the old name follows the new one.
    void SetName(const AnsiString& name) override;

    TNotifyEvent OnClick;
    // Runs OnClick through the application's event dispatch: no exception leaves.
    void Click();

protected:
    // The widget is the control's for good; it is deleted with the control (after the
    // current event when the control is freed inside one of its own events).
    TControl(TComponent* owner, QWidget* widget, int width, int height);

    // Caption and text are one text of the control, shown by the derived class.
    const AnsiString& ControlText() const noexcept { return text_; }
    void SetControlText(const AnsiString& text);
    virtual void ShowText() {}
    // Whether the caption or text follows the name (labels, buttons, edits, boxes, forms).
    void SetTextFollowsName(bool value) noexcept { textFollowsName_ = value; }
    // Whether clicks on the widget itself (not a button's own click signal) raise OnClick.
    void SetClickOnMouseRelease(bool value) noexcept { clickOnRelease_ = value; }
    // Whether Color shows on the widget (buttons always show the button face).
    void SetShowsColor(bool value) noexcept { showsColor_ = value; }
    virtual void ApplyGeometry();
    // Where the font's colour shows: every text of the widget unless the class says otherwise.
    virtual void FontColorInto(QPalette& palette) const;
    // Whether FontColorInto puts the font's colour exactly where the parent's own puts its
    // font's colour, so that a widget that leaves those colours to its parent shows the same.
    virtual bool FontColorAsParent() const noexcept { return true; }
    // Font, colours and text reach the widget now, or once the control has a parent.
    void UpdateFont();
    void UpdateColor();
    void UpdateText();
    // Forms are windows of their own: what they show reaches the widget at once.
    void BecomeWindow();

private:
    friend class TWinControl;
    friend class ControlEventFilter;
    void ParentFontChanged();
    void ParentColorChanged();
    void FontChanged();
    bool OnNoScreen() const noexcept { return parent_ == nullptr && !window_; }
    void ShowPending();
    // Font and colour reach the widget in one change of its palette.
    void ApplyLook(bool font, bool color);
    // Whether the widget, leaving its font or its colours to its parent's widget, shows what
    // the control holds now and will go on doing so (the control follows its parent there).
    bool InheritsFont() const;
    bool InheritsFontColor() const;
    bool InheritsColor() const;
    // The parent's font or colour taken into the control's own, where it inherits them.
    bool TakeParentFont();
    bool TakeParentColor();
    // Passes a change on to the controls shown inside this one; a control that holds none
    // has nobody to tell.
    virtual void TellControls(void (TControl::*)()) {}
    // Run when the control's window is closed, by the user or by the program; only forms
    // are windows.
    virtual void WindowClosed() {}

    QWidget* widget_;
    QObject* filter_ = nullptr;
    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_, height_;
    bool visible_ = true;
    bool enabled_ = true;
    TColor color_ = clBtnFace;
    bool parentColor_ = false;
    TFont font_;
    bool parentFont_ = true;
    AnsiString text_;
    bool textFollowsName_ = false;
    bool clickOnRelease_ = true;
    bool showsColor_ = true;
    bool window_ = false;      // a form: a window of its own on the screen
    bool winControl_ = false;  // a TWinControl: takes the focus, lies above controls drawn on its parent
    bool fontPending_ = false;
    bool colorPending_ = false;
    bool textPending_ = false;
    // What the widget has been given as its own; until then Qt passes the parent's down to it.
    // Giving every control of a panel a font and colours equal to its parent's made Qt pass
    // each change through the widget and its inner widgets: a control that follows its parent
    // and would show just what Qt passes down leaves them to Qt, and takes its own as soon as
    // it stops following.
    bool ownFont_ = false;
    bool ownFontColor_ = false;
    bool ownColor_ = false;
};

// A control that can hold other controls and take the keyboard focus.
class TWinControl : public TControl {
public:
    ~TWinControl() override;
    const char* ClassName() const override { return "TWinControl"; }

    // The controls shown inside this one, in the order they were put there.
    int ControlCount() const noexcept { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const;

    // Position among the parent's focusable controls; the order of parenting by default.
    int TabOrder() const noexcept;
    void SetTabOrder(int value);
    bool TabStop() const noexcept { return tabStop_; }
    void SetTabStop(bool value);
    bool Focused() const;
    void SetFocus();

    // Joins the parent's tab order at its end, as well.
    void SetParent(TWinControl* parent) override;

protected:
    TWinControl(TComponent* owner, QWidget* widget, int width, int height);
    // Lays the Qt focus chain of the whole window out as the tab orders say.
    void UpdateTabChain();

private:
    friend class TControl;
    void Insert(TControl* control);
    void Remove(TControl* control) noexcept;
    void TellControls(void (TControl::*change)()) override;
    // Puts the control, just put into `parent`, into the window's focus chain.
    void JoinTabChain(TWinControl& parent);

    std::vector<TControl*> controls_;
    std::vector<TWinControl*> tabList_;
    bool tabStop_ = true;
};

// Keeps a control off the screen while many controls are put into it (Qt would otherwise work
// out at each one what it uncovers) and shows it once at the end, as its Visible says. A
// control that holds the keyboard focus is left as it is, so the focus stays where it was.
class OffScreenWhileBuilding {
public:
    explicit OffScreenWhileBuilding(TWinControl& control);
    ~OffScreenWhileBuilding();
    OffScreenWhileBuilding(const OffScreenWhileBuilding&) = delete;
    OffScreenWhileBuilding& operator=(const OffScreenWhileBuilding&) = delete;
    // Off the screen again after the control's own settings showed it meanwhile.
    void HideAgain();

private:
    TWinControl& control_;
    bool active_;
};

// Frees every component that `owner` owns, the first made first, as a panel frees its
// controls. Qt keeps a request to polish every widget it makes in its one queue of posted
// events until the event loop comes by; freeing a widget takes its requests out with a walk
// over the whole queue, so freeing controls that were never shown grew with the square of
// their number (a tenth of the life of a panel of 2,000 controls). The requests are dropped
// in one walk first: Qt polishes a widget anyway before it is first shown or measured.
void FreeOwnedComponents(TComponent& owner);

// A control drawn inside its parent that takes no focus.
class TGraphicControl : public TControl {
public:
    const char* ClassName() const override { return "TGraphicControl"; }

protected:
    TGraphicControl(TComponent* owner, QWidget* widget, int width, int height);
};

// A top-level window. Left and Top place its frame on the screen; Width and Height are its
// outer size, with a frame of 96-pixels-per-inch metrics around the client area.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;
    const char* ClassName() const override { return "TForm"; }

    const AnsiString& Caption() const noexcept { return ControlText(); }
    void SetCaption(const AnsiString& caption) { SetControlText(caption); }
    int ClientWidth() const noexcept;
    int ClientHeight() const noexcept;
    void Close();

    // Run by the application once the form and its components are made (see CreateForm).
    TNotifyEvent OnCreate;
    // Run when the window is closed, by the user or by Close().
    TNotifyEvent OnClose;

    static constexpr int FrameWidth = 8;    // both side borders
    static constexpr int FrameHeight = 27;  // caption bar and both borders

protected:
    void ShowText() override;
    void ApplyGeometry() override;

private:
    void WindowClosed() override;
};

class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TComponent* owner);  // 185 x 105, ParentColor
    const char* ClassName() const override { return "TGroupBox"; }
    const AnsiString& Caption() const noexcept { return ControlText(); }
    void SetCaption(const AnsiString& caption) { SetControlText(caption); }

protected:
    void ShowText() override;
};

// A push button drawn by the system: its caption takes the font but always shows in the
// system's button-text colour, whatever Font.Color says.
class TButton : public TWinControl {
public:
    explicit TButton(TComponent* owner);  // 75 x 25
    const char* ClassName() const override { return "TButton"; }
    const AnsiString& Caption() const noexcept { return ControlText(); }
    void SetCaption(const AnsiString& caption) { SetControlText(caption); }

protected:
    void ShowText() override;
    void FontColorInto(QPalette& palette) const override;
    bool FontColorAsParent() const noexcept override { return false; }
};

// A button with a bitmap beside its caption, drawn by the control itself, so its caption
// shows in the font's colour. The glyph's bottom-left pixel colour is
// transparent; a glyph whose width is 2 to 4 times its height holds that many images, of
// which the first (the normal state) is shown.
class TBitBtn : public TButton {
public:
    explicit TBitBtn(TComponent* owner);  // 75 x 25
    ~TBitBtn() override;
    const char* ClassName() const override { return "TBitBtn"; }
    TBitmap& Glyph() noexcept { return glyph_; }
    int NumGlyphs() const noexcept { return numGlyphs_; }

protected:
    void FontColorInto(QPalette& palette) const override;
    bool FontColorAsParent() const noexcept override { return true; }

private:
    void ShowGlyph();
    TBitmap glyph_;
    int numGlyphs_ = 1;
};

class TLabel : public TGraphicControl {
public:
    explicit TLabel(TComponent* owner);  // 65 x 17, ParentColor; no AutoSize
    const char* ClassName() const override { return "TLabel"; }
    const AnsiString& Caption() const noexcept { return ControlText(); }
    void SetCaption(const AnsiString& caption) { SetControlText(caption); }

protected:
    void ShowText() override;
};

// A single-line edit. What the user types or pastes must fit code page 950: an input that
// would bring in any other character is refused as a whole, so Text reads what is shown.
class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* owner);  // 121 x 21, clWindow
    const char* ClassName() const override { return "TEdit"; }
    const AnsiString& Text() const noexcept { return ControlText(); }
    void SetText(const AnsiString& text) { SetControlText(text); }
    bool ReadOnly() const noexcept { return readOnly_; }
    void SetReadOnly(bool value);
    // The most characters the user can type or paste; 0: no limit. A text set by the program
    // is never cut: when it is longer, the user cannot make it longer still.
    int MaxLength() const noexcept { return maxLength_; }
    void SetMaxLength(int value);

protected:
    void ShowText() override;

private:
    bool readOnly_ = false;
    int maxLength_ = 0;
};

// An editable combo box; input is checked as in TEdit.
class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* owner);  // 145 x 21, clWindow
    const char* ClassName() const override { return "TComboBox"; }
    const AnsiString& Text() const noexcept { return ControlText(); }
    void SetText(const AnsiString& text) { SetControlText(text); }
    // As TEdit's, for the text typed into the box.
    int MaxLength() const noexcept { return maxLength_; }
    void SetMaxLength(int value);

protected:
    void ShowText() override;

private:
    int maxLength_ = 0;
};

class TImage : public TGraphicControl {
public:
    explicit TImage(TComponent* owner);  // 105 x 105
    ~TImage() override;
    const char* ClassName() const override { return "TImage"; }
    TPicture& Picture() noexcept { return picture_; }
    bool Stretch() const noexcept { return stretch_; }
    void SetStretch(bool value);

private:
    friend class ImageWidget;
    TPicture picture_;
    bool stretch_ = false;
};

enum TDateTimeKind { dtkDate, dtkTime };

// Shows a date or a time of day, written by the system's regional settings; holds both.
class TDateTimePicker : public TWinControl {
public:
    explicit TDateTimePicker(TComponent* owner);  // 186 x 21, clWindow, now
    const char* ClassName() const override { return "TDateTimePicker"; }

    TDateTimeKind Kind() const noexcept { return kind_; }
    void SetKind(TDateTimeKind kind);
    rtl::TDateTime DateTime() const noexcept { return value_; }
    void SetDateTime(rtl::TDateTime value);
    rtl::TDateTime Date() const;  // the date alone
    void SetDate(rtl::TDateTime date);  // keeps the time of day
    rtl::TDateTime Time() const;  // the time of day alone
    void SetTime(rtl::TDateTime time);  // keeps the date

    // A picker may hold no date (a field that holds none): it then shows "（無日期）" and
    // keeps its last value for the time of day. Setting a date or date and time ends that;
    // the user empties it with Delete, and the arrow keys start it again at today.
    bool Empty() const noexcept { return empty_; }
    void Clear();

    // What the user typed into the picker while it held no date, not yet taken as its date or
    // time (empty when nothing is held). It is taken on Enter and when the focus leaves, in the
    // regional settings' order and separators (a date also as its eight digits); text that is
    // no date stays shown as typed, and the picker stays without a date.
    AnsiString TypedText() const;
    // Takes the typed text now; EConvertError with the reason when it is no date or time.
    void AcceptTyped();

protected:
    void ShowText() override;  // the value, as Kind and the regional settings write it

private:
    TDateTimePicker(TComponent* owner, rtl::TDateTime now);  // its widget made on `now`

    TDateTimeKind kind_ = dtkDate;
    rtl::TDateTime value_ = 0;
    bool empty_ = false;
    bool showing_ = false;
};

}  // namespace ui
