// The main form's components, their design-time settings, and its command handlers.
#include "unit1.h"

#include <utility>

#include "customer_source.h"
#include "duplicate_check.h"
#include "record_bar.h"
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
    SetName("Form1");
    SetBounds(202, 137, 696, 578);
    SetCaption("Form1");
    SetColor(ui::clBtnFace);
    Font().SetName("MS Sans Serif");
    Font().SetHeight(-11);
    Font().SetColor(ui::clWhite);
    Font().SetCharset(ui::DEFAULT_CHARSET);
    Font().SetStyle({});

    GroupBox1 = new ui::TGroupBox(this);
    GroupBox1->SetName("GroupBox1");
    GroupBox1->SetParent(this);
    GroupBox1->SetBounds(24, 16, 41, 41);
    GroupBox1->SetCaption(Big5("廠商/客戶資料"));
    GroupBox1->SetColor(7978239);
    GroupBox1->SetParentColor(false);
    GroupBox1->Font().SetName(Big5("標楷體"));
    GroupBox1->Font().SetHeight(-16);
    GroupBox1->Font().SetColor(ui::clBlack);
    GroupBox1->Font().SetCharset(ui::ANSI_CHARSET);
    GroupBox1->Font().SetStyle({});
    GroupBox1->SetParentFont(false);
    GroupBox1->SetTabOrder(0);
    GroupBox1->SetVisible(false);

    Button1 = new ui::TButton(this);
    Button1->SetName("Button1");
    Button1->SetParent(this);
    Button1->SetBounds(312, 24, 75, 25);
    Button1->SetCaption(Big5("修改"));
    Button1->SetTabOrder(1);
    Button1->OnClick = [this](ui::TObject* sender) { Button1Click(sender); };

    Button2 = new ui::TButton(this);
    Button2->SetName("Button2");
    Button2->SetParent(this);
    Button2->SetBounds(400, 24, 75, 25);
    Button2->SetCaption(Big5("新增"));
    Button2->SetTabOrder(2);
    Button2->OnClick = [this](ui::TObject* sender) { Button2Click(sender); };

    ADOConnection1 = std::make_unique<db::TADOConnection>();
    ADOConnection1->SetConnectionString(app::kCustomerConnectionString);
    ADOConnection1->SetLoginPrompt(true);
    ADOConnection1->SetKeepConnection(true);

    ADODataSet1 = std::make_unique<db::TADODataSet>();
    ADODataSet1->SetName("ADODataSet1");
    ADODataSet1->SetConnection(ADOConnection1.get());

    OnCreate = [this](ui::TObject* sender) { FormCreate(sender); };

    bar_ = std::make_unique<app::RecordBar>(
        *this, *ADODataSet1, *GroupBox1,
        app::RecordBar::Hooks{[] { return EditGroupBox != nullptr; }, [this] { Button1->Click(); },
                              [this] {
                                  if (auto* c = dynamic_cast<ui::TControl*>(GroupBox1->FindComponent("Confirm")))
                                      c->Click();
                              },
                              [this] {
                                  if (auto* c = dynamic_cast<ui::TControl*>(GroupBox1->FindComponent("Cancel")))
                                      c->Click();
                              }});
}

TForm1::~TForm1() {
    bar_.reset();
    // Closing the window discards a panel unsaved; the controls go with the group box.
    DestroyPanel();
    ADODataSet1.reset();
    ADOConnection1.reset();
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::FormCreate(ui::TObject*) {
    BarUpdate update{bar_.get()};
    ADODataSet1->SetActive(false);
    ADODataSet1->SetCommandText(app::kCustomerQuery);
    ADODataSet1->SetActive(true);
}

void TForm1::Button1Click(ui::TObject*) { OpenPanel(true, &TForm1::ConfirmEdtClick); }

void TForm1::Button2Click(ui::TObject*) { OpenPanel(false, &TForm1::ConfirmInsClick); }

void TForm1::OpenPanel(bool fill, void (TForm1::*confirm)(ui::TObject*)) {
    // A query that could not be opened at start, or that a lost link closed, is opened again
    // before anything is built: a server that is back serves the command as usual, and one
    // still away shows its own message instead of the question about an empty table.
    BarUpdate update{bar_.get()};
    if (!ADODataSet1->Active()) ADODataSet1->Open();
    // A panel still open shares the group box with the new one until the group box is
    // emptied: by this build failing on a name they share, or by the new panel going.
    if (EditGroupBox) retired_.emplace_back(std::exchange(EditGroupBox, nullptr));
    try {
        EditGroupBox = new editpanel::TEditGroupBox(GroupBox1, PanelLayout, PanelSource);
    } catch (...) {
        retired_.clear();  // the failed build emptied the group box
        throw;
    }
    try {
        if (fill) EditGroupBox->LoadFromDataSet(*ADODataSet1);
        // After filling: a stored text longer than its field is shown whole, never cut.
        EditGroupBox->LimitToFields(*ADODataSet1);
        PanelButton(*GroupBox1, "Confirm").OnClick = [this, confirm](ui::TObject* sender) { (this->*confirm)(sender); };
        PanelButton(*GroupBox1, "Cancel").OnClick = [this](ui::TObject* sender) { CancelClick(sender); };
        if (confirm == &TForm1::ConfirmInsClick) dupes_ = std::make_unique<app::DuplicateCheck>(*EditGroupBox, *ADODataSet1);
    } catch (...) {
        // No panel stays on screen without working Confirm and Cancel buttons.
        DestroyPanel();
        throw;
    }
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
        ui::ShowMessage(Big5("維護失敗"), failure.Reason, failure.Details);
        if (failure.Focus != nullptr && EditGroupBox != nullptr) failure.Focus->SetFocus();
    }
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
    delete EditGroupBox;
    EditGroupBox = nullptr;
    retired_.clear();  // the group box is empty now: nothing of theirs is left to free
    if (bar_) bar_->Update();
}
