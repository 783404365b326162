// The binding of a panel's controls to a data set: a control takes part when it is an edit,
// a combo box or a date/time picker whose name occurs in the data set's field list.
#include "db/dataset.h"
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

}  // namespace

void TEditGroupBox::LoadFromDataSet(db::TDataSet& dataSet) {
    if (dataSet.Eof() && ui::MessageDlg(NoRecordQuestion(), ui::mtConfirmation, {ui::mbYes, ui::mbNo}, 0) != ui::mrYes)
        rtl::Abort();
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
    try {
        if (edit) dataSet.Edit();
        else dataSet.Append();
        const int count = FGroupBox->ComponentCount();
        for (int i = 0; i < count; ++i) {
            ui::TComponent* component = FGroupBox->Components(i);
            if (auto* box = dynamic_cast<ui::TEdit*>(component); box && PassesNameTest(*box, dataSet))
                dataSet.FieldByName(box->Name()).SetAsString(box->Text());
            if (auto* combo = dynamic_cast<ui::TComboBox*>(component); combo && PassesNameTest(*combo, dataSet))
                dataSet.FieldByName(combo->Name()).SetAsString(combo->Text());
            if (auto* picker = dynamic_cast<ui::TDateTimePicker*>(component); picker && PassesNameTest(*picker, dataSet)) {
                db::TField& field = dataSet.FieldByName(picker->Name());
                // A date column takes the date itself, so the regional date order cannot make
                // it refuse the value; a text column keeps the "yyyy/mm/dd" text it has held.
                // A picker left without a date writes none (NULL, or an empty text).
                if (picker->Empty() && HoldsDates(field))
                    field.Clear();
                else if (picker->Empty())
                    field.SetAsString("");
                else if (field.DataType() == db::TFieldType::ftDate || field.DataType() == db::TFieldType::ftDateTime)
                    field.SetAsDateTime(rtl::DateOf(picker->Date()));
                else
                    field.SetAsString(rtl::FormatDateTime("yyyy/mm/dd", picker->Date()));
            }
        }
        dataSet.Post();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace editpanel
