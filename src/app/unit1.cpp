// The main form's components, their design-time settings, and its command handlers.
#include "unit1.h"

#include <QPushButton>

#include <optional>
#include <utility>

#include "close_guard.h"
#include "combo_values.h"
#include "commands.h"
#include "conflict.h"
#include "customer_source.h"
#include "db_log.h"
#include "duplicate_check.h"
#include "field_captions.h"
#include "history_window.h"
#include "main_form_design.h"
#include "panel_entry.h"
#include "record_bar.h"
#include "ui/application.h"
#include "rtl/exceptions.h"
#include "ui/component.h"
#include "ui/dialogs.h"

TForm1* Form1 = nullptr;
editpanel::TEditGroupBox* EditGroupBox = nullptr;

namespace {

rtl::AnsiString Big5(std::string_view utf8) { return rtl::Utf8ToCp950(utf8); }

ui::TBitBtn& PanelButton(ui::TGroupBox& box, const char* name) {
    ui::TComponent* found = box.FindComponent(name);
    if (!found) throw rtl::Exception(rtl::Format("The panel has no button named %s", {name}));
    return *ui::As<ui::TBitBtn>(found);
}

// Brings the record bar up to date when a command ends, however it ends.
struct BarUpdate {
    app::RecordBar* bar;
    ~BarUpdate() {
        if (bar) bar->Update();
    }
};

}  // namespace

TForm1::TForm1(ui::TComponent* owner) : ui::TForm(owner) {
    const app::MainFormControls design = app::DesignMainForm(*this);
    GroupBox1 = design.GroupBox1;
    Button1 = design.Button1;
    Button2 = design.Button2;
    Button1->OnClick = [this](ui::TObject* sender) { Button1Click(sender); };
    Button2->OnClick = [this](ui::TObject* sender) { Button2Click(sender); };
    ADOConnection1 = std::make_unique<db::TADOConnection>();
    ADODataSet1 = std::make_unique<db::TADODataSet>();
    app::DesignCustomerData(*ADOConnection1, *ADODataSet1);
    // A second link logs in beside the main one as the window opens: the history's set-up is
    // learned there, and the first background read (most often the stored values of the first
    // panel) reads there, so that neither the window nor that read waits for a log-in.
    ADOConnection1->SetLinkAhead(true);
    ADOConnection1->SetDiagnostics(app::DatabaseLog());
    OnCreate = [this](ui::TObject* sender) { FormCreate(sender); };

    commands_ = std::make_unique<app::Commands>(*Widget());
    comboValues_ = std::make_unique<app::ComboValues>();
    captions_ = std::make_unique<app::FieldCaptions>();
    bar_ = std::make_unique<app::RecordBar>(
        *this, *ADODataSet1, *GroupBox1,
        app::RecordBar::Hooks{[] { return EditGroupBox != nullptr; }, [this] { Button1->Click(); },
                              [this] { commands_->Update(); },
                              [this](const QKeyEvent& key) { return commands_->IsCommandKey(key); },
                              [this] { ShowHistory(); }});
    MakeCommands();
    // Closing the window over a panel that holds changes asks first.
    closeGuard_ = std::make_unique<app::CloseGuard>(*Widget(), [this] { return MayDiscardPanel(); });
}

// The window's commands, one line each: a new command is one line here and its handler.
void TForm1::MakeCommands() {
    const auto panel = [] { return EditGroupBox != nullptr; };
    // The bar is disabled while a panel is open, and while it waits on the data set.
    const auto barFree = [this] { return EditGroupBox == nullptr && bar_->Widget()->isEnabled() && !bar_->Busy(); };
    // A move or a choice under way has the data set: the commands that use it wait.
    const auto setFree = [this] { return !bar_->Busy(); };
    auto panelButton = [this](const char* name) {
        if (auto* c = dynamic_cast<ui::TControl*>(GroupBox1->FindComponent(name))) c->Click();
    };
    app::Commands& c = *commands_;
    c.Add({"modify", "修改", {}, [this] { Button1->Click(); }, setFree});
    c.Add({"add", "新增", {}, [this] { Button2->Click(); }, setFree});
    c.Add({"first", "第一筆", {QKeySequence(Qt::CTRL | Qt::Key_Home)}, [this] { bar_->First(); }, barFree});
    c.Add({"prior", "上一筆", {QKeySequence(Qt::CTRL | Qt::Key_PageUp)}, [this] { bar_->Prior(); }, barFree});
    c.Add({"next", "下一筆", {QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, [this] { bar_->Next(); }, barFree});
    c.Add({"last", "最後一筆", {QKeySequence(Qt::CTRL | Qt::Key_End)}, [this] { bar_->Last(); }, barFree});
    c.Add({"find", "尋找客戶", {QKeySequence(Qt::CTRL | Qt::Key_F)}, [this] { bar_->FocusFind(); }, barFree});
    c.Add({"confirm", "確認", app::CtrlEnter(), [panelButton] { panelButton("Confirm"); }, panel});
    c.Add({"cancel", "取消", {QKeySequence(Qt::Key_Escape)}, [this] { CancelByKey(); }, panel});
    c.Add({"history", "修改紀錄", {QKeySequence(Qt::CTRL | Qt::Key_H)}, [this] { ShowHistory(); }, barFree});
}

TForm1::~TForm1() {
    closeGuard_.reset();
    commands_.reset();
    bar_.reset();
    // Closing the window discards a panel unsaved; the controls go with the group box.
    DestroyPanel();
    // The history windows read the data set: they go before it.
    for (app::HistoryWindow* window : Widget()->findChildren<app::HistoryWindow*>(Qt::FindDirectChildrenOnly))
        delete window;
    keptHistory_ = nullptr;
    comboValues_.reset();
    ADODataSet1.reset();
    ADOConnection1.reset();
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCreate(ui::TObject*) {
    BarUpdate update{bar_.get()};
    ADODataSet1->SetActive(false);
    ADODataSet1->SetCommandText(app::kCustomerQuery);
    try {
        ADODataSet1->SetActive(true);
    } catch (...) {
        // The error box as ever; a database away is then said by the bar, which tries again.
        bar_->NoteFailure(std::current_exception());
        throw;
    }
}

void TForm1::ShowHistory() {
    if (EditGroupBox != nullptr || !ADODataSet1->Active()) return;  // a panel is open: it comes first
    // Learned again only when the layout or the query's fields changed.
    captions_->For(*ADODataSet1, PanelLayout, PanelSource, GroupBox1->Font());
    // The window kept from the last Ctrl+H when it is closed; another beside one still open.
    app::HistoryWindow* window = keptHistory_ != nullptr && !keptHistory_->isVisible() ? keptHistory_ : nullptr;
    if (window == nullptr) {
        window = new app::HistoryWindow(Widget(), *ADODataSet1,
                                        {[this](const std::string& field) { return captions_->Of(field); },
                                         [this](const std::string& code) {
                                             BarUpdate update{bar_.get()};
                                             ADODataSet1->LocateKey({code}, true);
                                         },
                                         [this] { bar_->Update(); }});
        // Closed, one window is kept for the next Ctrl+H, holding no entries; any other goes.
        QObject::connect(window, &QDialog::finished, window, [this, window] {
            if (keptHistory_ == nullptr || keptHistory_ == window) {
                keptHistory_ = window;
                window->Clear();
            } else {
                window->deleteLater();
            }
        });
    }
    window->Open();
}

void TForm1::Button1Click(ui::TObject*) { OpenPanel(true, &TForm1::ConfirmEdtClick); }

void TForm1::Button2Click(ui::TObject*) { OpenPanel(false, &TForm1::ConfirmInsClick); }

void TForm1::OpenPanel(bool fill, void (TForm1::*confirm)(ui::TObject*)) {
    // A panel still open is closed first, once the clerk agrees to lose what it holds; kept,
    // the command ends here. (Built beside it, the new panel would clash with its names and
    // take both down.)
    if (EditGroupBox != nullptr) {
        if (!MayDiscardPanel()) return;
        CancelClick(this);
    }
    // A query that could not be opened at start, or that a lost link closed, is opened again
    // before anything is built: a server that is back serves the command as usual, and one
    // still away shows its own message instead of the question about an empty table.
    BarUpdate update{bar_.get()};
    bar_->OpenForCommand();
    EditGroupBox = new editpanel::TEditGroupBox(GroupBox1, PanelLayout, PanelSource);
    // The values its empty combo boxes offer are read beside the rest of the opening, never
    // waited for.
    comboValues_->Start(*EditGroupBox, *ADODataSet1);
    try {
        if (fill) EditGroupBox->LoadFromDataSet(*ADODataSet1);
        // After filling: a stored text longer than its field is shown whole, never cut.
        EditGroupBox->LimitToFields(*ADODataSet1);
        PanelButton(*GroupBox1, "Confirm").OnClick = [this, confirm](ui::TObject* sender) { (this->*confirm)(sender); };
        PanelButton(*GroupBox1, "Cancel").OnClick = [this](ui::TObject* sender) { CancelClick(sender); };
        if (confirm == &TForm1::ConfirmInsClick)
            dupes_ = std::make_unique<app::DuplicateCheck>(*EditGroupBox, *ADODataSet1);
    } catch (...) {
        // No panel stays on screen without working Confirm and Cancel buttons.
        DestroyPanel();
        throw;
    }
    // Enter on a focused Confirm or Cancel presses it, as on the clerks' usual desktops.
    for (const char* name : {"Confirm", "Cancel"})
        if (auto* button = qobject_cast<QPushButton*>(PanelButton(*GroupBox1, name).Widget()))
            button->setAutoDefault(true);
    opened_ = app::EntriesOf(*EditGroupBox);
    // The bar learns of the panel while the focus is still where the command came from (the
    // find has it back when the panel goes).
    bar_->Update();
    commands_->Update();
    FocusPanel(fill);
}

void TForm1::FocusPanel(bool modify) {
    // After Modify the key stays as read unless the clerk goes there: a stray key in it would
    // make another customer of this one.
    if (QWidget* entry = app::FirstEntry(*EditGroupBox, modify ? app::kCustomerKeyField : ""))
        entry->setFocus(Qt::OtherFocusReason);
}

bool TForm1::PanelChanged() const { return EditGroupBox != nullptr && app::EntriesOf(*EditGroupBox) != opened_; }

bool TForm1::MayDiscardPanel() {
    if (!PanelChanged()) return true;
    ui::DialogRequest question;
    question.Caption = ui::Application->Title();
    question.Text = Big5("目前的資料尚未儲存，要放棄嗎？");
    question.Icon = ui::DialogIcon::Question;
    question.Buttons = {{ui::mbYes, Big5("是"), ui::mrYes}, {ui::mbNo, Big5("否"), ui::mrNo}};
    question.DefaultButton = 1;  // what the clerk typed is kept unless asked otherwise
    question.EscapeButton = 1;
    return ui::ShowDialog(question) == ui::mrYes;
}

void TForm1::CancelByKey() {
    if (EditGroupBox == nullptr || !MayDiscardPanel()) return;
    if (auto* cancel = dynamic_cast<ui::TControl*>(GroupBox1->FindComponent("Cancel"))) cancel->Click();
}

void TForm1::ConfirmEdtClick(ui::TObject* Sender) { SaveAndReport(true, Sender); }

void TForm1::ConfirmInsClick(ui::TObject* Sender) { SaveAndReport(false, Sender); }

void TForm1::SaveAndReport(bool edit, ui::TObject* Sender) {
    // An Add first asks whether the customer is there already (duplicate_check.h).
    editpanel::TEditGroupBox::BeforePost ask;
    if (!edit && dupes_) ask = [this](db::TDataSet& set, bool) { return dupes_->BeforePost(set); };
    const auto outcome = EditGroupBox->Save(*ADODataSet1, edit, ask);
    if (outcome == editpanel::TEditGroupBox::TSaveOutcome::Stopped) {
        if (auto key = dupes_ ? dupes_->TakeOpenKey() : std::nullopt) {
            CancelClick(Sender);
            ADODataSet1->LocateKey(*key, true);
            Button1Click(Sender);
        }
    } else if (outcome == editpanel::TEditGroupBox::TSaveOutcome::Posted) {
        CancelClick(Sender);  // the panel leaves the screen before the message shows
        ui::ShowMessage(Big5("維護完成"));
    } else {
        // The reason below the message; the database's own words behind its details.
        const editpanel::TEditGroupBox::SaveFailure failure = EditGroupBox->LastSaveFailure();
        if (!edit) {
            ui::ShowMessage(Big5("維護失敗"), failure.Reason, failure.Details);
        } else {
            // Another clerk saved first: the clerk may go on from what is stored (conflict.h).
            switch (app::AskAfterRefusal(failure)) {
                case app::ConflictAnswer::KeepMine: return KeepMine();
                case app::ConflictAnswer::ModifyNewKey: return ModifyNewKey(failure.Refused->NewKey()->Key);
                case app::ConflictAnswer::Ok: break;
            }
        }
        if (failure.Focus != nullptr && EditGroupBox != nullptr) failure.Focus->SetFocus();
    }
}

void TForm1::KeepMine() {
    BarUpdate update{bar_.get()};
    if (ADODataSet1->State() == db::TDataSetState::dsEdit) ADODataSet1->Cancel();
    const std::vector<std::optional<std::string>> key = ADODataSet1->CurrentKey();
    try {
        opened_ = app::KeepMine(*EditGroupBox, *ADODataSet1, opened_);
    } catch (...) {
        // A record gone leaves the data set on another one, which this panel must not reach.
        if (EditGroupBox != nullptr && (ADODataSet1->Eof() || ADODataSet1->CurrentKey() != key)) CancelClick(this);
        throw;
    }
}

void TForm1::ModifyNewKey(const std::string& key) {
    // The clerk's changes go over the customer as stored under its new code.
    const app::ClerkChanges changes(*EditGroupBox, opened_);
    CancelClick(this);
    {
        BarUpdate update{bar_.get()};
        if (!ADODataSet1->LocateKey({key}, false)) throw rtl::EDatabaseError(db::RecordGoneText());
    }
    Button1Click(this);
    if (EditGroupBox != nullptr) changes.PutOver(*EditGroupBox, opened_);
}

void TForm1::CancelClick(ui::TObject*) {
    BarUpdate update{bar_.get()};  // once the pending values below are gone
    DestroyPanel();
    // A save that failed may have left its values pending in the data set; they belong to
    // the panel just discarded and must not reach a later Add or Modify.
    if (ADODataSet1->State() == db::TDataSetState::dsEdit || ADODataSet1->State() == db::TDataSetState::dsInsert)
        ADODataSet1->Cancel();
}

void TForm1::DestroyPanel() noexcept {
    dupes_.reset();  // its check ends before the fields it watches go
    if (comboValues_) comboValues_->Cancel();
    delete EditGroupBox;
    EditGroupBox = nullptr;
    opened_.clear();
    if (commands_) commands_->Update();
    if (bar_) bar_->Update();
}
