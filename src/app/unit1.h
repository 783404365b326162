// The main form: the group box that hosts the editor panel, the Modify and Add commands,
// and the customer query they read from and write to.
// The names TForm1, Button1, ConfirmEdtClick and the T and F prefixes come from the program's
// original design: docs/names.md says what each one is and why they stay.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/dataset.h"
#include "editpanel/edit_group_box.h"
#include "ui/controls.h"

namespace app {
class CloseGuard;
class FieldCaptions;
class HistoryWindow;
class Commands;
class RecordBar;
class DuplicateCheck;
class ComboValues;
}  // namespace app

class TForm1 : public ui::TForm {
public:
    // Makes the form and its components with their design-time settings (main_form_design.h),
    // binds its handlers and commands, and puts the record bar below it; opens nothing.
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
    // Opens the history window of the current customer (Ctrl+H, the record bar's 修改紀錄).
    void ShowHistory();

    // The layout that both commands build.
    static constexpr const char* PanelLayout = "CustPanel.txt";
    // Where the commands look for it; the layout folder beside the executable by default.
    editpanel::LayoutSource PanelSource;

    // The record bar below the form's own area (record_bar.h).
    app::RecordBar* Bar() const noexcept { return bar_.get(); }
    // The window's commands and their keys (commands.h).
    app::Commands& Commands() const noexcept { return *commands_; }
    // The stored values offered by the open panel's combo boxes (combo_values.h).
    app::ComboValues& ComboValues() const noexcept { return *comboValues_; }

    // The open panel holds entries the clerk changed since it opened.
    bool PanelChanged() const;
    // True when no panel holds changes, or the clerk agrees to lose them.
    bool MayDiscardPanel();

private:
    void MakeCommands();
    // Esc in a panel: as its Cancel button, once the clerk agrees to lose what was typed.
    void CancelByKey();
    // The keyboard focus into a panel just opened, where the clerk starts typing.
    void FocusPanel(bool modify);
    // Builds the panel, fills it when asked, and connects its buttons; a command that
    // stops half-way takes its panel down again.
    void OpenPanel(bool fill, void (TForm1::*confirm)(ui::TObject*));
    // Saves the panel as an edit or a new record and tells the user how it went.
    void SaveAndReport(bool edit, ui::TObject* Sender);
    // After a conflict, at the clerk's word: the panel on the stored record, the clerk's own
    // changes kept (conflict.h).
    void KeepMine();
    // After a save refused because another clerk changed the customer's code: Modify on the
    // customer under its new code, the clerk's own changes put over it.
    void ModifyNewKey(const std::string& key);
    void DestroyPanel() noexcept;

    std::vector<std::string> opened_;  // the panel's entries as it opened (panel_entry.h)
    std::unique_ptr<app::RecordBar> bar_;
    std::unique_ptr<app::Commands> commands_;
    std::unique_ptr<app::CloseGuard> closeGuard_;
    // The Add panel's duplicate check, while an Add panel is open.
    std::unique_ptr<app::DuplicateCheck> dupes_;
    // Reads the values offered by the open panel's empty combo boxes.
    std::unique_ptr<app::ComboValues> comboValues_;
    // What the history window calls each field (field_captions.h).
    std::unique_ptr<app::FieldCaptions> captions_;
    // A history window closed and kept, its widgets made, for the next Ctrl+H; owned by the
    // form's widget, like every history window.
    app::HistoryWindow* keptHistory_ = nullptr;
};

// The one main form, set by the start-up sequence.
extern TForm1* Form1;
// The panel on screen, if any.
extern editpanel::TEditGroupBox* EditGroupBox;
