// The main form: the group box that hosts the editor panel, the Modify and Add commands,
// and the customer query they read from and write to.
// The names TForm1, Button1, ConfirmEdtClick and the T and F prefixes come from the program's
// original design: docs/names.md says what each one is and why they stay.
#pragma once

#include <memory>
#include <vector>

#include "db/connection.h"
#include "db/dataset.h"
#include "editpanel/edit_group_box.h"
#include "ui/controls.h"

namespace app {
class RecordBar;
class DuplicateCheck;
}

class TForm1 : public ui::TForm {
public:
    // Makes the form and its components with their design-time settings; opens nothing.
    explicit TForm1(ui::TComponent* owner);
    ~TForm1() override;
    const char* ClassName() const override { return "TForm1"; }

    ui::TGroupBox* GroupBox1 = nullptr;
    ui::TButton* Button1 = nullptr;
    ui::TButton* Button2 = nullptr;
    std::unique_ptr<db::TADOConnection> ADOConnection1;
    std::unique_ptr<db::TADODataSet> ADODataSet1;

    void Button1Click(ui::TObject* Sender);
    void ConfirmEdtClick(ui::TObject* Sender);
    void ConfirmInsClick(ui::TObject* Sender);
    void CancelClick(ui::TObject* Sender);
    void FormCreate(ui::TObject* Sender);
    void Button2Click(ui::TObject* Sender);

    // The layout that both commands build.
    static constexpr const char* PanelLayout = "CustPanel.txt";
    // Where the commands look for it; the layout folder beside the executable by default.
    editpanel::LayoutSource PanelSource;

    // The record bar below the form's own area (record_bar.h).
    app::RecordBar* Bar() const noexcept { return bar_.get(); }

private:
    // Builds the panel, fills it when asked, and connects its buttons; a command that
    // stops half-way takes its panel down again.
    void OpenPanel(bool fill, void (TForm1::*confirm)(ui::TObject*));
    // Saves the panel as an edit or a new record and tells the user how it went.
    void SaveAndReport(bool edit, ui::TObject* Sender);
    void DestroyPanel() noexcept;

    // Panels whose controls share the group box with the current one (a layout changed
    // between two commands): released once the group box is empty.
    std::vector<std::unique_ptr<editpanel::TEditGroupBox>> retired_;
    std::unique_ptr<app::RecordBar> bar_;
    // The Add panel's duplicate check, while an Add panel is open.
    std::unique_ptr<app::DuplicateCheck> dupes_;
};

// The one main form, set by the start-up sequence.
extern TForm1* Form1;
// The panel on screen, if any.
extern editpanel::TEditGroupBox* EditGroupBox;
