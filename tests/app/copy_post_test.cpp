// The save in its two steps, with a caller's look at the record between the copy and the post:
// what the look sees, and how stopping, going on and failing in it end the save.
#include <optional>

#include "app_fixture.h"
#include "editpanel/edit_group_box.h"
#include "rtl/exceptions.h"

namespace apptest {
namespace {

using Outcome = editpanel::TEditGroupBox::TSaveOutcome;

enum class Look { Stop, Post, Throw };

struct CopyPostCase {
    const char* name;
    bool edit;  // Modify; else Add
    Look look;
    Outcome outcome;
    bool written;
};

const CopyPostCase kCopyPostCases[] = {
    {"ModifyStopped", true, Look::Stop, Outcome::Stopped, false},
    {"ModifyPosted", true, Look::Post, Outcome::Posted, true},
    {"ModifyFailed", true, Look::Throw, Outcome::Failed, false},
    {"AddStopped", false, Look::Stop, Outcome::Stopped, false},
    {"AddPosted", false, Look::Post, Outcome::Posted, true},
    {"AddFailed", false, Look::Throw, Outcome::Failed, false},
};

class CopyPost : public AppTest {};

TEST_P(CopyPost, TheLookSeesWhatWasTypedAndDecides) {
    Seed();
    StartForm();
    for (const CopyPostCase& c : kCopyPostCases) {
        SCOPED_TRACE(c.name);
        const std::string code = c.edit ? "C0001" : "C0009";
        if (c.edit) Modify();
        else Add();
        ASSERT_TRUE(PanelOnScreen());
        Edit("CustCode")->SetText(code);
        Edit("CustName")->SetText(Big5("林美玲"));
        Edit("Visits")->SetText("3");  // a new panel's edits hold their names
        const int countBefore = StoredCount();
        const std::string nameBefore = Stored(code, "CustName");

        std::optional<std::string> seen;
        std::optional<db::TDataSetState> stateSeen;
        const auto outcome = ::EditGroupBox->Save(*Form1->ADODataSet1, c.edit, [&](db::TDataSet& set, bool edit) {
            EXPECT_EQ(edit, c.edit);
            seen = rtl::Cp950ToUtf8(set.FieldByName(N("CustName")).AsString());
            stateSeen = set.State();
            // Nothing is written before the look has decided.
            EXPECT_EQ(Stored(code, "CustName"), nameBefore);
            if (c.look == Look::Throw) throw rtl::Exception(Big5("已有相同的客戶"));
            return c.look == Look::Post;
        });

        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(seen, "林美玲");
        EXPECT_EQ(stateSeen, c.edit ? db::TDataSetState::dsEdit : db::TDataSetState::dsInsert);
        EXPECT_EQ(Stored(code, "CustName"), c.written ? "林美玲" : nameBefore);
        EXPECT_EQ(StoredCount(), countBefore + (c.written && !c.edit ? 1 : 0));
        const auto& failure = ::EditGroupBox->LastSaveFailure();
        if (c.outcome == Outcome::Failed) EXPECT_EQ(rtl::Cp950ToUtf8(failure.Details), "已有相同的客戶");
        else EXPECT_TRUE(failure.Reason.empty() && failure.Details.empty());
        if (c.outcome == Outcome::Stopped) {
            // Back to browsing, where the save started; the panel keeps what was typed.
            EXPECT_EQ(Form1->ADODataSet1->State(), db::TDataSetState::dsBrowse);
            EXPECT_EQ(Edit("CustName")->Text(), Big5("林美玲"));
            EXPECT_EQ(rtl::Cp950ToUtf8(Form1->ADODataSet1->FieldByName(N("CustCode")).AsString()), "C0001");
        }
        EXPECT_TRUE(shown_.empty());  // the caller tells the clerk, not the save
        Cancel();
    }
}

TEST_P(CopyPost, WithoutALookTheSaveIsTheOneConfirmMakes) {
    Seed();
    StartForm();
    Modify();
    Edit("Visits")->SetText("x");  // not a number: refused in the copy
    EXPECT_EQ(::EditGroupBox->Save(*Form1->ADODataSet1, true, {}), Outcome::Failed);
    EXPECT_EQ(::EditGroupBox->LastSaveFailure().Focus, Edit("Visits"));
    EXPECT_FALSE(::EditGroupBox->SaveToDataSet(*Form1->ADODataSet1, true));
    Edit("Visits")->SetText("9");
    EXPECT_TRUE(::EditGroupBox->SaveToDataSet(*Form1->ADODataSet1, true));
    EXPECT_EQ(Stored("C0001", "Visits"), "9");
}

INSTANTIATE_TEST_SUITE_P(Backends, CopyPost, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace apptest
