// A save refused because another clerk changed the customer meanwhile: the refusal box with
// its way on (保留我的修改, or 修改 where the customer has a new code), and the panel brought
// onto the stored record with the clerk's own changes kept and the fields both clerks changed
// marked.
#pragma once

#include <string>
#include <vector>

#include "db/dataset.h"
#include "editpanel/edit_group_box.h"
#include "panel_entry.h"

namespace app {

enum class ConflictAnswer { Ok, KeepMine, ModifyNewKey };

// The refusal as any failed save shows it ("維護失敗", the reason below, the database's words
// behind the details), with 保留我的修改 beside its OK for a conflict, and 修改 for a customer
// whose code another clerk changed. Other refusals: OK alone.
ConflictAnswer AskAfterRefusal(const editpanel::TEditGroupBox::SaveFailure& failure);

// What the clerk changed in a panel since it showed the record as read (`read`: the panel's
// entries then), held to be put over the record as stored.
class ClerkChanges {
public:
    ClerkChanges(const editpanel::TEditGroupBox& panel, PanelEntries read);
    // Over a panel of the same layout that now shows the stored record (`stored`: its
    // entries): each entry the clerk changed takes the clerk's value again, and where the
    // stored value differs from both, it is marked with a coloured frame and the stored value
    // as its tooltip; the other entries keep the stored values.
    void PutOver(editpanel::TEditGroupBox& panel, const PanelEntries& stored) const;
    // Every entry as the clerk had it.
    void PutBack(editpanel::TEditGroupBox& panel) const;

private:
    struct Held {
        rtl::AnsiString text;
        bool empty = false;
        rtl::TDateTime when = 0;
    };
    static void Put(ui::TWinControl& control, const Held& held);
    PanelEntries read_, mine_;
    std::vector<Held> held_;
};

// 保留我的修改: reads the record again and fills the panel from it, with the clerk's changes
// put over it; the record's values when read become the stored ones, so the next save is
// checked against them. Returns the panel's new entries as read. A record gone, or a failed
// read, throws with the panel as the clerk had it.
PanelEntries KeepMine(editpanel::TEditGroupBox& panel, db::TDataSet& set, const PanelEntries& read);

// Takes the marks off the panel's entries (a conflict's frame and tooltip).
void ClearConflictMarks(const editpanel::TEditGroupBox& panel);

}  // namespace app
