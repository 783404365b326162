// The binding of a panel's controls to a data set: a control takes part when its kind binds
// (an edit, a combo box or a date/time picker) and its name occurs in the data set's field
// list. As in a data widget mapper, the bound controls are rows, filled from the record by one
// loop and written back by another; each kind's row of the kind table says how.
#include "record_binding.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

#include "db/dataset.h"
#include "db/refusal.h"
#include "editpanel/edit_group_box.h"
#include "layout_walker.h"
#include "rtl/exceptions.h"
#include "ui/dialogs.h"

namespace editpanel {
namespace {

// Asked before filling from a data set that stands at its end: the entered data will be
// added as a new record, and No leaves. One CR, no LF, as the message box lays it out.
const AnsiString& NoRecordQuestion() {
    static const AnsiString text = rtl::Utf8ToCp950("無此資料可做修改,將新增一筆輸入的資料\r或點選NO離開");
    return text;
}

bool PassesNameTest(const ui::TComponent& control, const db::TDataSet& dataSet) {
    return editpanel::PassesNameTest(control.Name(), dataSet.FieldList());
}

// A column of dates or times, which may hold no value at all, unlike a text column that
// a picker reads its date from.
bool HoldsDates(const db::TField& field) {
    return field.DataType() == db::TFieldType::ftDate || field.DataType() == db::TFieldType::ftDateTime ||
           field.DataType() == db::TFieldType::ftTime;
}

// Whatever made the component, it binds by its class: a class made from T binds as T does.
template <class T>
ui::TWinControl* ControlOf(ui::TComponent& component) {
    return dynamic_cast<T*>(&component);
}

// An edit or a combo box: it holds the field's text.
template <class T>
constexpr FieldBinding TextBinding() {
    return {
        &ControlOf<T>,
        [](ui::TWinControl& control, const db::TField& field) { static_cast<T&>(control).SetText(field.AsString()); },
        [](ui::TWinControl& control, db::TField& field, TextAssignment& assign) {
            assign(field, static_cast<T&>(control).Text());
        },
        [](const ui::TWinControl& control) -> const AnsiString& { return static_cast<const T&>(control).Text(); },
        [](ui::TWinControl& control, int length) { static_cast<T&>(control).SetMaxLength(length); },
    };
}

void PopulatePicker(ui::TWinControl& control, const db::TField& field) {
    auto& picker = static_cast<ui::TDateTimePicker&>(control);
    // No date stays no date: shown as such, never as day 0.
    if (HoldsDates(field) && field.IsNull()) picker.Clear();
    else picker.SetDate(field.AsDateTime());
}

void CommitPicker(ui::TWinControl& control, db::TField& field, TextAssignment& assign) {
    auto& picker = static_cast<ui::TDateTimePicker&>(control);
    // A date typed into an empty picker and not yet taken is taken now: text that is no date
    // fails the save against this field, never stored as no date.
    assign.Field = &field;
    assign.Given = picker.TypedText();
    picker.AcceptTyped();
    assign.Field = nullptr;
    // A date column takes the date itself, so the regional date order cannot make it refuse
    // the value; a text column keeps the "yyyy/mm/dd" text it has held. A picker left without
    // a date writes none (NULL, or an empty text).
    if (picker.Empty() && HoldsDates(field)) field.Clear();
    else if (picker.Empty()) assign(field, AnsiString());
    else if (field.DataType() == db::TFieldType::ftDate || field.DataType() == db::TFieldType::ftDateTime)
        field.SetAsDateTime(rtl::DateOf(picker.Date()));
    else assign(field, rtl::FormatDateTime("yyyy/mm/dd", picker.Date()));
}

// One control of a kind that binds, and how it binds.
struct Mapping {
    ui::TWinControl* Control;
    const FieldBinding* Binding;
};

// The group box's controls of the kinds that bind, in the order the group box holds them;
// given a data set, only those whose name passes the test on its field list.
std::vector<Mapping> Mappings(const ui::TGroupBox& box, const db::TDataSet* named = nullptr) {
    std::vector<Mapping> mappings;
    const int count = box.ComponentCount();
    for (int i = 0; i < count; ++i) {
        ui::TComponent& component = *box.Components(i);
        const ControlKind* kind = BoundKindOf(component);
        if (kind == nullptr) continue;
        ui::TWinControl* control = kind->Binding->Control(component);
        if (named == nullptr || PassesNameTest(*control, *named)) mappings.push_back({control, kind->Binding});
    }
    return mappings;
}

// A label's caption without the colon and blanks that set it off from its field.
AnsiString CaptionText(AnsiString caption) {
    static const AnsiString wideColon = rtl::Utf8ToCp950("：");
    for (bool trimmed = true; trimmed && !caption.empty();) {
        trimmed = false;
        if (caption.back() == ':' || caption.back() == ' ') {
            caption.pop_back();
            trimmed = true;
        } else if (caption.size() >= wideColon.size() &&
                   caption.compare(caption.size() - wideColon.size(), wideColon.size(), wideColon) == 0) {
            caption.resize(caption.size() - wideColon.size());
            trimmed = true;
        }
    }
    return caption;
}

}  // namespace

const FieldBinding kEditBinding = TextBinding<ui::TEdit>();
const FieldBinding kComboBoxBinding = TextBinding<ui::TComboBox>();
const FieldBinding kDateTimePickerBinding = {&ControlOf<ui::TDateTimePicker>, &PopulatePicker, &CommitPicker, nullptr,
                                             nullptr};

ui::TWinControl* TEditGroupBox::BoundControl(db::TDataSet& dataSet, std::size_t fieldIndex) const {
    for (const Mapping& m : Mappings(*FGroupBox, &dataSet))
        if (db::TField* field = dataSet.FindField(m.Control->Name()); field != nullptr && field->Index() == fieldIndex)
            return m.Control;
    return nullptr;
}

// The label on the same row left of the control, nearest first; else the label just above
// it, overlapping it across; else none (an empty text).
AnsiString TEditGroupBox::CaptionBeside(const ui::TWinControl& control) const {
    const ui::TLabel* left = nullptr;
    const ui::TLabel* above = nullptr;
    for (const ui::TLabel* label : FLabels) {
        if (label == nullptr || CaptionText(label->Caption()).empty()) continue;
        const bool sameRow =
            label->Top() < control.Top() + control.Height() && label->Top() + label->Height() > control.Top();
        if (sameRow && label->Left() < control.Left()) {
            if (left == nullptr || label->Left() > left->Left()) left = label;
            continue;
        }
        const bool across =
            label->Left() < control.Left() + control.Width() && label->Left() + label->Width() > control.Left();
        const int gap = control.Top() - (label->Top() + label->Height());
        if (across && gap >= -2 && gap <= control.Height()) {
            if (above == nullptr || label->Top() > above->Top()) above = label;
        }
    }
    if (left != nullptr) return CaptionText(left->Caption());
    if (above != nullptr) return CaptionText(above->Caption());
    return {};
}

AnsiString TEditGroupBox::FieldCaption(db::TDataSet& dataSet, std::size_t fieldIndex) const {
    const ui::TWinControl* control = BoundControl(dataSet, fieldIndex);
    AnsiString caption = control != nullptr ? CaptionBeside(*control) : AnsiString();
    return caption.empty() ? dataSet.Fields(fieldIndex).FieldName() : caption;
}

// A screen reader names each field as the clerk sees it named, not by the group box around
// it; a button that shows only its glyph is named by what it does.
void TEditGroupBox::NameForScreenReaders() {
    for (const Mapping& m : Mappings(*FGroupBox)) {
        AnsiString name = CaptionBeside(*m.Control);
        if (name.empty()) name = m.Control->Name();
        m.Control->Widget()->setAccessibleName(QString::fromStdString(rtl::Cp950ToUtf8(name)));
    }
    for (ui::TBitBtn* button : FBitBtns) {
        if (button == nullptr) continue;
        QString name;
        if (!button->Caption().empty() && button->Caption() != button->Name())
            name = QString::fromStdString(rtl::Cp950ToUtf8(button->Caption()));
        else if (rtl::SameTextAscii(button->Name(), "Confirm")) name = QStringLiteral("確認");
        else if (rtl::SameTextAscii(button->Name(), "Cancel")) name = QStringLiteral("取消");
        if (!name.isEmpty()) button->Widget()->setAccessibleName(name);
    }
}

void TEditGroupBox::LimitToFields(db::TDataSet& dataSet) {
    // Every control that takes a text: one no longer bound takes any length again.
    for (const Mapping& m : Mappings(*FGroupBox)) {
        if (m.Binding->Limit == nullptr) continue;
        const db::TField* field = PassesNameTest(*m.Control, dataSet) ? dataSet.FindField(m.Control->Name()) : nullptr;
        const bool text = field != nullptr && field->DataType() == db::TFieldType::ftString;
        m.Binding->Limit(*m.Control, text ? field->Size() : 0);
    }
}

void TEditGroupBox::LoadFromDataSet(db::TDataSet& dataSet) {
    if (dataSet.Eof() && ui::MessageDlg(NoRecordQuestion(), ui::mtConfirmation, {ui::mbYes, ui::mbNo}, 0) != ui::mrYes)
        rtl::Abort();
    // What another user saved since the data set read the record: the clerk starts from it,
    // and a later save is checked against it.
    if (!dataSet.Eof() && !dataSet.RefreshRecord()) throw rtl::EDatabaseError(db::RecordGoneText());
    for (const Mapping& m : Mappings(*FGroupBox, &dataSet))
        m.Binding->Populate(*m.Control, dataSet.FieldByName(m.Control->Name()));
}

template <class Step>
bool TEditGroupBox::SaveStep(db::TDataSet& dataSet, Step&& step) {
    FLastFailure = {};
    TextAssignment assign;
    std::optional<db::ERefused> refused;
    try {
        step(assign);
        return true;
    } catch (const db::ERefused& e) {
        refused = e;
    } catch (const rtl::EConvertError& e) {
        refused.emplace(db::TRefusal::Invalid, e.Message());
    } catch (const rtl::Exception& e) {
        refused.emplace(db::TRefusal::Other, e.Message());
    } catch (const std::exception& e) {
        refused.emplace(db::TRefusal::Other, e.what());
    } catch (...) {
        refused.emplace(db::TRefusal::Other, AnsiString());
    }
    try {
        if (refused->Kind() == db::TRefusal::Invalid && refused->Fields().empty() && assign.Field != nullptr) {
            // A text the field could not convert: the field is the one being assigned.
            db::TRefusedField f;
            f.Index = assign.Field->Index();
            f.Mine = rtl::Cp950ToUtf8(assign.Given);
            AnsiString message = refused->Message();
            refused.emplace(db::TRefusal::Invalid, std::move(message), std::vector<db::TRefusedField>{f});
        }
        FLastFailure.Reason = refused->Reason([&](std::size_t index) { return FieldCaption(dataSet, index); });
        FLastFailure.Details = refused->Message();
        FLastFailure.Refused = *refused;
        for (const db::TRefusedField& f : refused->Fields())
            if ((FLastFailure.Focus = BoundControl(dataSet, f.Index)) != nullptr) break;
    } catch (...) {
        // Telling why must not turn a failed save into another failure.
    }
    return false;
}

bool TEditGroupBox::CopyToDataSet(db::TDataSet& dataSet, bool edit) {
    return SaveStep(dataSet, [&](TextAssignment& assign) {
        if (edit) dataSet.Edit();
        else dataSet.Append();
        for (const Mapping& m : Mappings(*FGroupBox, &dataSet))
            m.Binding->Commit(*m.Control, dataSet.FieldByName(m.Control->Name()), assign);
    });
}

bool TEditGroupBox::PostToDataSet(db::TDataSet& dataSet) {
    return SaveStep(dataSet, [&](TextAssignment&) { dataSet.Post(); });
}

TEditGroupBox::TSaveOutcome TEditGroupBox::Save(db::TDataSet& dataSet, bool edit, const BeforePost& beforePost) {
    if (!CopyToDataSet(dataSet, edit)) return TSaveOutcome::Failed;
    if (beforePost) {
        bool go = false;
        if (!SaveStep(dataSet, [&](TextAssignment&) { go = beforePost(dataSet, edit); })) return TSaveOutcome::Failed;
        if (!go) {
            dataSet.Cancel();
            return TSaveOutcome::Stopped;
        }
    }
    return PostToDataSet(dataSet) ? TSaveOutcome::Posted : TSaveOutcome::Failed;
}

bool TEditGroupBox::SaveToDataSet(db::TDataSet& dataSet, bool edit) {
    return Save(dataSet, edit, {}) == TSaveOutcome::Posted;
}

}  // namespace editpanel
