// The binding of a panel's controls to a data set: a control takes part when it is an edit,
// a combo box or a date/time picker whose name occurs in the data set's field list.
#include <optional>

#include "db/dataset.h"
#include "db/refusal.h"
#include "editpanel/edit_group_box.h"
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

// A case-sensitive substring test on the field list, as the binding has always matched:
// a control named like part of a field name passes and then fails the lookup.
bool PassesNameTest(const ui::TComponent& control, const db::TDataSet& dataSet) {
    const AnsiString& name = control.Name();
    return !name.empty() && rtl::Contains(dataSet.FieldList(), name);
}

// A column of dates or times, which may hold no value at all, unlike a text column that
// a picker reads its date from.
bool HoldsDates(const db::TField& field) {
    return field.DataType() == db::TFieldType::ftDate || field.DataType() == db::TFieldType::ftDateTime ||
           field.DataType() == db::TFieldType::ftTime;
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

ui::TWinControl* TEditGroupBox::BoundControl(db::TDataSet& dataSet, std::size_t fieldIndex) const {
    const int count = FGroupBox->ComponentCount();
    for (int i = 0; i < count; ++i) {
        ui::TComponent* component = FGroupBox->Components(i);
        ui::TWinControl* control = dynamic_cast<ui::TEdit*>(component);
        if (control == nullptr) control = dynamic_cast<ui::TComboBox*>(component);
        if (control == nullptr) control = dynamic_cast<ui::TDateTimePicker*>(component);
        if (control == nullptr || !PassesNameTest(*control, dataSet)) continue;
        if (db::TField* field = dataSet.FindField(control->Name()); field != nullptr && field->Index() == fieldIndex)
            return control;
    }
    return nullptr;
}

// The label on the same row left of the control, nearest first; else the label just above
// it, overlapping it across; else the field's own name.
AnsiString TEditGroupBox::FieldCaption(db::TDataSet& dataSet, std::size_t fieldIndex) const {
    const AnsiString fieldName = dataSet.Fields(fieldIndex).FieldName();
    const ui::TWinControl* control = BoundControl(dataSet, fieldIndex);
    if (control == nullptr) return fieldName;
    const ui::TLabel* left = nullptr;
    const ui::TLabel* above = nullptr;
    for (const ui::TLabel* label : FLabels) {
        if (label == nullptr || CaptionText(label->Caption()).empty()) continue;
        const bool sameRow = label->Top() < control->Top() + control->Height() && label->Top() + label->Height() > control->Top();
        if (sameRow && label->Left() < control->Left()) {
            if (left == nullptr || label->Left() > left->Left()) left = label;
            continue;
        }
        const bool across = label->Left() < control->Left() + control->Width() && label->Left() + label->Width() > control->Left();
        const int gap = control->Top() - (label->Top() + label->Height());
        if (across && gap >= -2 && gap <= control->Height()) {
            if (above == nullptr || label->Top() > above->Top()) above = label;
        }
    }
    if (left != nullptr) return CaptionText(left->Caption());
    if (above != nullptr) return CaptionText(above->Caption());
    return fieldName;
}

void TEditGroupBox::LimitToFields(db::TDataSet& dataSet) {
    const int count = FGroupBox->ComponentCount();
    for (int i = 0; i < count; ++i) {
        ui::TComponent* component = FGroupBox->Components(i);
        auto limit = [&](const ui::TComponent& control) {
            const db::TField* field = PassesNameTest(control, dataSet) ? dataSet.FindField(control.Name()) : nullptr;
            return field != nullptr && field->DataType() == db::TFieldType::ftString ? field->Size() : 0;
        };
        if (auto* edit = dynamic_cast<ui::TEdit*>(component)) edit->SetMaxLength(limit(*edit));
        else if (auto* combo = dynamic_cast<ui::TComboBox*>(component)) combo->SetMaxLength(limit(*combo));
    }
}

void TEditGroupBox::LoadFromDataSet(db::TDataSet& dataSet) {
    if (dataSet.Eof() && ui::MessageDlg(NoRecordQuestion(), ui::mtConfirmation, {ui::mbYes, ui::mbNo}, 0) != ui::mrYes)
        rtl::Abort();
    // What another user saved since the data set read the record: the clerk starts from it,
    // and a later save is checked against it.
    if (!dataSet.Eof() && !dataSet.RefreshRecord()) throw rtl::EDatabaseError(db::RecordGoneText());
    const int count = FGroupBox->ComponentCount();
    for (int i = 0; i < count; ++i) {
        ui::TComponent* component = FGroupBox->Components(i);
        if (auto* edit = dynamic_cast<ui::TEdit*>(component); edit && PassesNameTest(*edit, dataSet))
            edit->SetText(dataSet.FieldByName(edit->Name()).AsString());
        if (auto* combo = dynamic_cast<ui::TComboBox*>(component); combo && PassesNameTest(*combo, dataSet))
            combo->SetText(dataSet.FieldByName(combo->Name()).AsString());
        if (auto* picker = dynamic_cast<ui::TDateTimePicker*>(component); picker && PassesNameTest(*picker, dataSet)) {
            const db::TField& field = dataSet.FieldByName(picker->Name());
            // No date stays no date: shown as such, never as day 0.
            if (HoldsDates(field) && field.IsNull()) picker->Clear();
            else picker->SetDate(field.AsDateTime());
        }
    }
}

bool TEditGroupBox::SaveToDataSet(db::TDataSet& dataSet, bool edit) {
    FLastFailure = {};
    // The field being assigned and the text it was given, for a conversion that fails.
    db::TField* assigning = nullptr;
    AnsiString given;
    auto assign = [&](db::TField& field, const AnsiString& text) {
        assigning = &field;
        given = text;
        field.SetAsString(text);
        assigning = nullptr;
    };
    std::optional<db::ERefused> refused;
    try {
        if (edit) dataSet.Edit();
        else dataSet.Append();
        const int count = FGroupBox->ComponentCount();
        for (int i = 0; i < count; ++i) {
            ui::TComponent* component = FGroupBox->Components(i);
            if (auto* box = dynamic_cast<ui::TEdit*>(component); box && PassesNameTest(*box, dataSet))
                assign(dataSet.FieldByName(box->Name()), box->Text());
            if (auto* combo = dynamic_cast<ui::TComboBox*>(component); combo && PassesNameTest(*combo, dataSet))
                assign(dataSet.FieldByName(combo->Name()), combo->Text());
            if (auto* picker = dynamic_cast<ui::TDateTimePicker*>(component); picker && PassesNameTest(*picker, dataSet)) {
                db::TField& field = dataSet.FieldByName(picker->Name());
                // A date column takes the date itself, so the regional date order cannot make
                // it refuse the value; a text column keeps the "yyyy/mm/dd" text it has held.
                // A picker left without a date writes none (NULL, or an empty text).
                if (picker->Empty() && HoldsDates(field))
                    field.Clear();
                else if (picker->Empty())
                    assign(field, AnsiString());
                else if (field.DataType() == db::TFieldType::ftDate || field.DataType() == db::TFieldType::ftDateTime)
                    field.SetAsDateTime(rtl::DateOf(picker->Date()));
                else
                    assign(field, rtl::FormatDateTime("yyyy/mm/dd", picker->Date()));
            }
        }
        dataSet.Post();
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
        if (refused->Kind() == db::TRefusal::Invalid && refused->Fields().empty() && assigning != nullptr) {
            // A text the field could not convert: the field is the one being assigned.
            db::TRefusedField f;
            f.Index = assigning->Index();
            f.Mine = rtl::Cp950ToUtf8(given);
            AnsiString message = refused->Message();
            refused.emplace(db::TRefusal::Invalid, std::move(message), std::vector<db::TRefusedField>{f});
        }
        FLastFailure.Reason = refused->Reason([&](std::size_t index) { return FieldCaption(dataSet, index); });
        FLastFailure.Details = refused->Message();
        for (const db::TRefusedField& f : refused->Fields())
            if ((FLastFailure.Focus = BoundControl(dataSet, f.Index)) != nullptr) break;
    } catch (...) {
        // Telling why must not turn a failed save into another failure.
    }
    return false;
}

}  // namespace editpanel
