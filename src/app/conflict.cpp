// The way on from a refused save: the refusal box with 保留我的修改 (or 修改 on the customer's
// new code), and the panel brought onto what is stored without losing, or silently
// overwriting, anything the clerk typed.
#include "conflict.h"

#include <QAbstractSpinBox>
#include <QString>
#include <QWidget>

#include "rtl/exceptions.h"
#include "ui/application.h"
#include "ui/dialogs.h"

namespace app {

namespace {

rtl::AnsiString Big5(std::string_view utf8) { return rtl::Utf8ToCp950(utf8); }

constexpr ui::TModalResult kKeepMine = 100;
constexpr ui::TModalResult kModifyNewKey = 101;
// The widget's own tooltip while a mark covers it, to give it back.
constexpr const char* kToolTipBefore = "custmaint_toolTipBefore";
constexpr const char* kMarked = "custmaint_conflict";

// The value as the clerk sees it in the control.
QString Shown(ui::TWinControl& control) {
    if (auto* box = qobject_cast<QAbstractSpinBox*>(control.Widget())) return box->text();
    if (auto* edit = dynamic_cast<ui::TEdit*>(&control)) return QString::fromStdString(rtl::Cp950ToUtf8(edit->Text()));
    if (auto* combo = dynamic_cast<ui::TComboBox*>(&control))
        return QString::fromStdString(rtl::Cp950ToUtf8(combo->Text()));
    return {};
}

void Mark(ui::TWinControl& control, const QString& stored) {
    QWidget* w = control.Widget();
    if (!w->property(kMarked).toBool()) w->setProperty(kToolTipBefore, w->toolTip());
    w->setProperty(kMarked, true);
    const QString tip = QStringLiteral("其他使用者已將這個欄位存為「%1」；這裡是您輸入的值，按確認即存入。")
                            .arg(stored.isEmpty() ? QStringLiteral("（空白）") : stored);
    w->setToolTip(tip);
    w->setAccessibleDescription(tip);
    w->setStyleSheet(QStringLiteral("border: 2px solid #e07000;"));
}

}  // namespace

ConflictAnswer AskAfterRefusal(const editpanel::TEditGroupBox::SaveFailure& failure) {
    ui::DialogRequest request;
    request.Caption = ui::Application->Title();
    request.Text = Big5("維護失敗");
    request.InformativeText = failure.Reason;
    request.DetailedText = failure.Details;
    request.Icon = ui::DialogIcon::None;
    request.Buttons = {{ui::mbOK, "OK", ui::mrOk}};
    if (failure.Refused && failure.Refused->Kind() == db::TRefusal::Conflict)
        request.Buttons.push_back({ui::mbIgnore, Big5("保留我的修改"), kKeepMine});
    else if (failure.Refused && failure.Refused->Kind() == db::TRefusal::Deleted && failure.Refused->NewKey())
        request.Buttons.push_back({ui::mbIgnore, Big5("修改"), kModifyNewKey});
    request.DefaultButton = 0;
    request.EscapeButton = 0;
    switch (ui::ShowDialog(request)) {
        case kKeepMine: return ConflictAnswer::KeepMine;
        case kModifyNewKey: return ConflictAnswer::ModifyNewKey;
        default: return ConflictAnswer::Ok;
    }
}

ClerkChanges::ClerkChanges(const editpanel::TEditGroupBox& panel, PanelEntries read)
    : read_(std::move(read)), mine_(EntriesOf(panel)) {
    for (ui::TWinControl* control : EntryControls(panel)) {
        Held held;
        if (auto* edit = dynamic_cast<ui::TEdit*>(control)) held.text = edit->Text();
        else if (auto* combo = dynamic_cast<ui::TComboBox*>(control)) held.text = combo->Text();
        else if (auto* picker = dynamic_cast<ui::TDateTimePicker*>(control)) {
            held.empty = picker->Empty();
            held.when = picker->DateTime();
        }
        held_.push_back(held);
    }
}

void ClerkChanges::Put(ui::TWinControl& control, const Held& held) {
    if (auto* edit = dynamic_cast<ui::TEdit*>(&control)) edit->SetText(held.text);
    else if (auto* combo = dynamic_cast<ui::TComboBox*>(&control)) combo->SetText(held.text);
    else if (auto* picker = dynamic_cast<ui::TDateTimePicker*>(&control)) {
        if (held.empty) picker->Clear();
        else picker->SetDateTime(held.when);
    }
}

void ClerkChanges::PutBack(editpanel::TEditGroupBox& panel) const {
    const std::vector<ui::TWinControl*> controls = EntryControls(panel);
    for (std::size_t i = 0; i < controls.size() && i < held_.size(); ++i) Put(*controls[i], held_[i]);
}

void ClerkChanges::PutOver(editpanel::TEditGroupBox& panel, const PanelEntries& stored) const {
    ClearConflictMarks(panel);
    const std::vector<ui::TWinControl*> controls = EntryControls(panel);
    // Entries that no longer line up with what was read count as the clerk's own.
    const bool known = read_.size() == controls.size() && mine_.size() == controls.size() &&
                       stored.size() == controls.size() && held_.size() == controls.size();
    QWidget* firstMarked = nullptr;
    for (std::size_t i = 0; i < controls.size() && i < held_.size(); ++i) {
        // What is stored stays where the clerk changed nothing, whoever changed it.
        if (known && mine_[i] == read_[i]) continue;
        const QString storedShown = Shown(*controls[i]);
        Put(*controls[i], held_[i]);
        const bool otherChanged = !known || stored[i] != read_[i];
        if (otherChanged && (!known || stored[i] != mine_[i])) {
            Mark(*controls[i], storedShown);
            if (firstMarked == nullptr) firstMarked = controls[i]->Widget();
        }
    }
    if (firstMarked != nullptr) firstMarked->setFocus(Qt::OtherFocusReason);
}

PanelEntries KeepMine(editpanel::TEditGroupBox& panel, db::TDataSet& set, const PanelEntries& read) {
    const ClerkChanges changes(panel, read);
    // The refused values are still pending in the record: they go, and the record is read
    // again as stored, which makes the stored values the ones the next save is checked against.
    if (set.State() == db::TDataSetState::dsEdit || set.State() == db::TDataSetState::dsInsert) set.Cancel();
    try {
        panel.LoadFromDataSet(set);
    } catch (...) {
        changes.PutBack(panel);
        throw;
    }
    const PanelEntries stored = EntriesOf(panel);
    changes.PutOver(panel, stored);
    return stored;
}

void ClearConflictMarks(const editpanel::TEditGroupBox& panel) {
    for (ui::TWinControl* control : EntryControls(panel)) {
        QWidget* w = control->Widget();
        if (!w->property(kMarked).toBool()) continue;
        w->setToolTip(w->property(kToolTipBefore).toString());
        w->setAccessibleDescription({});
        w->setStyleSheet({});
        w->setProperty(kMarked, false);
    }
}

}  // namespace app
