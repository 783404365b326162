// The base controls: geometry, visibility, colour and font with their inheritance, the
// parent tree with its tab order, and the routing of widget events to the control.
#include "ui/controls.h"

#include <algorithm>
#include <string>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QMouseEvent>
#include <QPalette>
#include <QWidget>

#include "control_events.h"
#include "internal.h"
#include "ui/application.h"

namespace ui {

ControlEventFilter::ControlEventFilter(QWidget* widget, TControl* owner) : QObject(widget), control(owner) {}

bool ControlEventFilter::eventFilter(QObject* watched, QEvent* event) {
    TControl* c = control;
    if (c == nullptr || watched != c->widget_) return false;
    switch (event->type()) {
        case QEvent::MouseButtonRelease: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (c->clickOnRelease_ && mouse->button() == Qt::LeftButton &&
                c->widget_->rect().contains(mouse->position().toPoint()))
                c->Click();  // may free the control: nothing of it is used after this
            return false;
        }
        case QEvent::Close: c->WindowClosed(); return false;
        default: return false;
    }
}

ControlEventFilter* ControlEventFilter::Of(TControl* control) {
    return static_cast<ControlEventFilter*>(control->filter_);
}

void ControlEventFilter::WidgetTextChanged(const QString& text) {
    TControl* c = control;
    if (c == nullptr) return;
    // The text set by the program comes back here too: it keeps its exact bytes.
    if (text == detail::ToQString(c->text_)) return;
    c->text_ = detail::FromQString(text);
}

// --- TControl --------------------------------------------------------------------------

TControl::TControl(TComponent* owner, QWidget* widget, int width, int height)
    : TComponent(owner), widget_(widget), width_(width), height_(height) {
    widget_->hide();
    filter_ = new ControlEventFilter(widget_, this);
    widget_->installEventFilter(filter_);
    font_.OnChange = [this] { FontChanged(); };
    ApplyGeometry();
    UpdateFont();
    UpdateColor();
}

TControl::~TControl() {
    BeginDestroy();
    if (parent_ != nullptr) {
        parent_->Remove(this);
        parent_ = nullptr;
    }
    font_.OnChange = nullptr;
    static_cast<ControlEventFilter*>(filter_)->control = nullptr;
    widget_->removeEventFilter(filter_);
    if (detail::InsideDispatch()) {
        // The widget may be the one whose event is being handled: it leaves the screen
        // now and is deleted once Qt is done with the event.
        widget_->hide();
        widget_->setParent(nullptr);
        widget_->deleteLater();
    } else {
        delete widget_;
    }
    widget_ = nullptr;
}

void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    ApplyGeometry();
}

void TControl::ApplyGeometry() { widget_->setGeometry(left_, top_, std::max(0, width_), std::max(0, height_)); }

void TControl::SetVisible(bool value) {
    visible_ = value;
    // A widget without parent would show as a window of its own; forms are windows.
    if (parent_ != nullptr || window_) widget_->setVisible(value);
}

void TControl::SetEnabled(bool value) {
    enabled_ = value;
    widget_->setEnabled(value);
}

void TControl::SetColor(TColor value) {
    color_ = value;
    parentColor_ = false;
    UpdateColor();
    TellControls(&TControl::ParentColorChanged);
}

void TControl::SetParentColor(bool value) {
    parentColor_ = value;
    if (value) ParentColorChanged();
    else if (!ownColor_) UpdateColor();  // no longer passed down by the parent's widget
}

bool TControl::TakeParentColor() {
    if (!parentColor_ || parent_ == nullptr) return false;
    color_ = parent_->color_;
    return true;
}

void TControl::ParentColorChanged() {
    if (!TakeParentColor()) return;
    UpdateColor();
    TellControls(&TControl::ParentColorChanged);
}

void TWinControl::TellControls(void (TControl::*change)()) {
    for (TControl* child : controls_) (child->*change)();
}

void TControl::UpdateColor() {
    if (OnNoScreen()) colorPending_ = true;
    else ApplyLook(false, true);
}

void TControl::UpdateFont() {
    if (OnNoScreen()) fontPending_ = true;
    else ApplyLook(true, false);
}

void TControl::UpdateText() {
    if (OnNoScreen()) textPending_ = true;
    else ShowText();
}

void TControl::BecomeWindow() {
    window_ = true;
    ShowPending();
}

void TControl::ShowPending() {
    if (fontPending_ || colorPending_) ApplyLook(fontPending_, colorPending_);
    if (textPending_) ShowText();
    fontPending_ = colorPending_ = textPending_ = false;
}

void TControl::ApplyLook(bool font, bool color) {
    color = color && showsColor_;
    if (!font && !color) return;
    if (font) {
        const QFont wanted = font_.ToQFont();
        const QFont& shown = widget_->font();
        if (ownFont_ || !InheritsFont() || wanted.resolve(shown) != shown) {
            widget_->setFont(wanted);
            ownFont_ = true;
        }
    }
    QPalette pal = widget_->palette();
    // A part left to the parent must already show exactly what it would be given.
    auto sameAsShown = [&pal](auto&& paint) {
        QPalette check = pal;
        paint(check);
        return check == pal;
    };
    auto paintColor = [this](QPalette& palette) {
        const QColor c = ToQColor(color_);
        palette.setColor(QPalette::Window, c);
        palette.setColor(QPalette::Base, c);
    };
    auto paintFontColor = [this](QPalette& palette) { FontColorInto(palette); };
    const bool fontColor = font && (ownFontColor_ || !InheritsFontColor() || !sameAsShown(paintFontColor));
    color = color && (ownColor_ || !InheritsColor() || !sameAsShown(paintColor));
    if (!fontColor && !color) return;
    if (fontColor) {
        paintFontColor(pal);
        ownFontColor_ = true;
    }
    if (color) {
        paintColor(pal);
        ownColor_ = true;
    }
    widget_->setPalette(pal);
}

bool TControl::InheritsFont() const { return parentFont_ && parent_ != nullptr && font_.SameAs(parent_->font_); }

bool TControl::InheritsFontColor() const {
    return InheritsFont() && FontColorAsParent() && parent_->FontColorAsParent();
}

bool TControl::InheritsColor() const {
    return parentColor_ && parent_ != nullptr && parent_->showsColor_ && color_ == parent_->color_;
}

void TControl::FontColorInto(QPalette& palette) const {
    const QColor c = ToQColor(font_.Color());
    palette.setColor(QPalette::WindowText, c);
    palette.setColor(QPalette::Text, c);
    palette.setColor(QPalette::ButtonText, c);
}

void TControl::SetParentFont(bool value) {
    parentFont_ = value;
    if (value) ParentFontChanged();
    else if (!ownFont_ || !ownFontColor_) UpdateFont();  // no longer passed down by the parent's widget
}

void TControl::FontChanged() {
    parentFont_ = false;
    UpdateFont();
    TellControls(&TControl::ParentFontChanged);
}

bool TControl::TakeParentFont() {
    if (!parentFont_ || parent_ == nullptr) return false;
    // Taking the parent's font is no change of the control's own: it keeps ParentFont.
    auto listener = std::move(font_.OnChange);
    font_.OnChange = nullptr;
    font_.Assign(parent_->font_);
    font_.OnChange = std::move(listener);
    return true;
}

void TControl::ParentFontChanged() {
    if (!TakeParentFont()) return;
    UpdateFont();
    TellControls(&TControl::ParentFontChanged);
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    for (TControl* p = parent; p != nullptr; p = p->parent_)
        if (p == this) throw rtl::Exception("A control cannot have itself as its parent");
    if (window_ && parent != nullptr) throw rtl::Exception("A form cannot be put inside another control");
    if (parent_ != nullptr) {
        parent_->Remove(this);
        parent_ = nullptr;
    }
    if (parent == nullptr) {
        widget_->hide();
        widget_->setParent(nullptr);
        return;
    }
    parent_ = parent;
    widget_->setParent(parent->widget_);
    parent->Insert(this);
    // What the control held back while it had no parent reaches the widget now, together
    // with what it takes from the parent, in one change of each.
    const bool newFont = TakeParentFont();
    const bool newColor = TakeParentColor();
    fontPending_ = fontPending_ || newFont;
    colorPending_ = colorPending_ || newColor;
    ShowPending();
    if (newFont) TellControls(&TControl::ParentFontChanged);
    if (newColor) TellControls(&TControl::ParentColorChanged);
    ApplyGeometry();
    widget_->setVisible(visible_);
}

void TControl::SetName(const AnsiString& name) {
    const AnsiString old = Name();
    TComponent::SetName(name);
    if (textFollowsName_ && text_ == old && name != old) SetControlText(name);
}

void TControl::SetControlText(const AnsiString& text) {
    text_ = text;
    UpdateText();
}

void TControl::Click() {
    const TNotifyEvent handler = OnClick;  // the control may be freed by its own handler
    if (!handler) return;
    TObject* sender = this;
    Dispatch([&] { handler(sender); });
}

// --- TWinControl -----------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner, QWidget* widget, int width, int height)
    : TControl(owner, widget, width, height) {
    winControl_ = true;
}

TWinControl::~TWinControl() {
    BeginDestroy();
    // Controls shown here that others own must not go down with this widget.
    while (!controls_.empty()) controls_.back()->SetParent(nullptr);
}

void TWinControl::SetParent(TWinControl* parent) {
    const bool joins = parent != nullptr && parent != Parent();
    TControl::SetParent(parent);
    if (joins) JoinTabChain(*parent);
}

void TWinControl::JoinTabChain(TWinControl& parent) {
    // A control that joins at the end of its parent's tab order only has to follow the last
    // focusable control before it; laying the whole window's chain out again at every join
    // made building a panel quadratic in its number of controls.
    if (!tabList_.empty() || parent.tabList_.back() != this) {
        parent.UpdateTabChain();
        return;
    }
    if ((Widget()->focusPolicy() & Qt::TabFocus) == 0) return;
    // The last focusable widget of a subtree in the order the chain walks it: a control first,
    // then its own controls.
    auto lastIn = [](auto&& again, const TWinControl* at) -> QWidget* {
        for (auto it = at->tabList_.rbegin(); it != at->tabList_.rend(); ++it)
            if (QWidget* found = again(again, *it)) return found;
        return (at->Widget()->focusPolicy() & Qt::TabFocus) != 0 ? at->Widget() : nullptr;
    };
    QWidget* before = nullptr;
    const TWinControl* child = this;
    for (const TWinControl* at = &parent; at != nullptr && before == nullptr; child = at, at = at->Parent()) {
        const auto& list = at->tabList_;
        const auto here = std::find(list.begin(), list.end(), child);
        for (auto it = std::make_reverse_iterator(here); it != list.rend() && before == nullptr; ++it)
            before = lastIn(lastIn, *it);
        // The window itself is not in its chain; a focusable parent comes before its controls.
        if (before == nullptr && at->Parent() != nullptr && (at->Widget()->focusPolicy() & Qt::TabFocus) != 0)
            before = at->Widget();
    }
    if (before != nullptr) QWidget::setTabOrder(before, Widget());
    else parent.UpdateTabChain();  // the first focusable control of its window
}

TControl* TWinControl::Controls(int index) const {
    if (index < 0 || index >= ControlCount())
        throw rtl::Exception(rtl::Format("List index out of bounds (%d)", {std::to_string(index)}));
    return controls_[static_cast<std::size_t>(index)];
}

void TWinControl::Insert(TControl* control) {
    controls_.push_back(control);
    if (control->winControl_) {
        tabList_.push_back(static_cast<TWinControl*>(control));
    } else {
        // Controls drawn on the parent lie beneath every control with a window of its own.
        for (TControl* sibling : controls_)
            if (sibling->winControl_) {
                control->Widget()->stackUnder(sibling->Widget());
                break;
            }
    }
}

void TWinControl::Remove(TControl* control) noexcept {
    // A control is in each list once at most; a panel frees its controls the first made first,
    // so the one to go is found at once and only the rest moves up.
    auto drop = [control](auto& list) {
        const auto it = std::find(list.begin(), list.end(), control);
        if (it != list.end()) list.erase(it);
    };
    drop(controls_);
    drop(tabList_);
}

int TWinControl::TabOrder() const noexcept {
    if (Parent() == nullptr) return -1;
    const auto& list = Parent()->tabList_;
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int value) {
    TWinControl* parent = Parent();
    if (parent == nullptr) return;
    auto& list = parent->tabList_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    const auto at = static_cast<std::size_t>(std::clamp(value, 0, static_cast<int>(list.size())));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), this);
    parent->UpdateTabChain();
}

void TWinControl::SetTabStop(bool value) {
    tabStop_ = value;
    const int policy = Widget()->focusPolicy();
    Widget()->setFocusPolicy(static_cast<Qt::FocusPolicy>(value ? (policy | Qt::TabFocus) : (policy & ~Qt::TabFocus)));
    UpdateTabChain();
}

bool TWinControl::Focused() const { return Widget()->hasFocus(); }

void TWinControl::SetFocus() { Widget()->setFocus(Qt::OtherFocusReason); }

void TWinControl::UpdateTabChain() {
    TWinControl* root = this;
    while (root->Parent() != nullptr) root = root->Parent();
    std::vector<QWidget*> chain;
    auto walk = [&](auto&& self, const TWinControl* at) -> void {
        for (TWinControl* w : at->tabList_) {
            if ((w->Widget()->focusPolicy() & Qt::TabFocus) != 0) chain.push_back(w->Widget());
            self(self, w);
        }
    };
    walk(walk, root);
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

TGraphicControl::TGraphicControl(TComponent* owner, QWidget* widget, int width, int height)
    : TControl(owner, widget, width, height) {
    widget->setFocusPolicy(Qt::NoFocus);
}

void FreeOwnedComponents(TComponent& owner) {
    if (owner.ComponentCount() == 0) return;
    QCoreApplication::removePostedEvents(nullptr, QEvent::PolishRequest);
    while (owner.ComponentCount() > 0) delete owner.Components(0);
}

// --- OffScreenWhileBuilding ---------------------------------------------------------------

OffScreenWhileBuilding::OffScreenWhileBuilding(TWinControl& control) : control_(control) {
    QWidget* focus = QApplication::focusWidget();
    active_ = !(focus != nullptr && control_.Widget()->isAncestorOf(focus));
    HideAgain();
}

OffScreenWhileBuilding::~OffScreenWhileBuilding() {
    // As the control itself shows: only inside a parent.
    if (active_ && control_.Parent() != nullptr) control_.Widget()->setVisible(control_.Visible());
}

void OffScreenWhileBuilding::HideAgain() {
    if (active_ && !control_.Widget()->isHidden()) control_.Widget()->hide();
}

}  // namespace ui
