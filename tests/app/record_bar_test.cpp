// The record bar and the find, in process on each backend: moves, positions, the pick list,
// the customer chosen from it, other clerks' additions and deletions, and the panel keys.
#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

#include "app_fixture.h"
#include "record_bar.h"

namespace apptest {
namespace {

class RecordBarTest : public AppTest {
protected:
    app::RecordBar& Bar() const { return *Form1->Bar(); }

    // A control of the main window by the name screen readers know it by.
    QWidget* Named(const QString& name) const {
        for (QWidget* w : Form1->Widget()->findChildren<QWidget*>())
            if (w->accessibleName() == name) return w;
        return nullptr;
    }

    void WaitForFind() const {
        QDeadlineTimer deadline(30000);
        while (Bar().Searching() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_FALSE(Bar().Searching()) << "the find did not end";
    }

    std::string Position() const { return Bar().PositionLabel()->text().toStdString(); }
    std::string Current() const { return Bar().CurrentLabel()->text().toStdString(); }

    // Types into the find field and runs the find as the pause would; the pick list's lines
    // once the find is complete.
    std::vector<std::string> Find(const std::string& text) {
        Bar().FindField()->setText(QString::fromStdString(text));
        Bar().FindNow();
        WaitForFind();
        return Lines();
    }
    // The pick list's lines on screen; none while it is not.
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        QListWidget* list = Bar().PickList();
        if (!list->isVisible()) return lines;
        for (int i = 0; i < list->count(); ++i) lines.push_back(list->item(i)->text().toStdString());
        return lines;
    }
    // The codes of the customers listed (the first column of each line).
    std::vector<std::string> FoundCodes(const std::string& text) {
        std::vector<std::string> codes;
        for (const std::string& line : Find(text)) {
            const auto cut = line.find("　");
            codes.push_back(line.substr(0, cut));
        }
        return codes;
    }

    // A customer written by the test's own connection, as another clerk would.
    void Customer(const std::string& code, const std::string& name, const std::string& remark = "") {
        auto literal = [](const std::string& text) {
            std::string out = "'";
            for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
            return out + "'";
        };
        const std::string sql = "INSERT INTO Customer (CustCode, CustName, Remark) VALUES (" + literal(code) + ", " +
                                literal(name) + ", " + literal(remark) + ")";
        Exec(QString::fromStdString(sql).toStdU16String());
    }
};

TEST_P(RecordBarTest, SitsBelowTheFormAreaWhichStaysAsItWas) {
    Seed();
    StartForm();
    EXPECT_EQ(Form1->Width(), 696);
    EXPECT_EQ(Form1->Height(), 578 + app::RecordBar::kHeight);
    EXPECT_EQ(Form1->ClientHeight(), 578 - ui::TForm::FrameHeight + app::RecordBar::kHeight);
    EXPECT_EQ(Bar().Widget()->geometry(),
              QRect(0, 578 - ui::TForm::FrameHeight, 696 - ui::TForm::FrameWidth, app::RecordBar::kHeight));
    EXPECT_EQ(Form1->Button1->Left(), 312);
    EXPECT_EQ(Form1->Button2->Left(), 400);
    EXPECT_FALSE(Form1->GroupBox1->Visible());
    for (const char* name : {"尋找客戶", "第一筆", "上一筆", "下一筆", "最後一筆", "第 1 筆／共 2 筆"})
        EXPECT_NE(Named(QString::fromUtf8(name)), nullptr) << name;
    EXPECT_EQ(Named(QStringLiteral("下一筆"))->toolTip().toStdString(), "下一筆 (Ctrl+PgDn)");
    EXPECT_FALSE(static_cast<QToolButton*>(Named(QStringLiteral("下一筆")))->icon().isNull());
}

TEST_P(RecordBarTest, ButtonsAndKeysMoveAndThePositionFollows) {
    Seed();
    Customer("C0003", "李四");
    StartForm();
    EXPECT_EQ(Position(), "第 1 筆／共 3 筆");
    EXPECT_EQ(Current(), "C0001　王小明");
    QWidget* field = Bar().FindField();
    struct Step {
        int key;
        const char* position;
        const char* current;
    };
    const Step steps[] = {
        {Qt::Key_PageDown, "第 2 筆／共 3 筆", "C0002　陳大文"}, {Qt::Key_End, "第 3 筆／共 3 筆", "C0003　李四"},
        {Qt::Key_PageDown, "第 3 筆／共 3 筆", "C0003　李四"},   {Qt::Key_PageUp, "第 2 筆／共 3 筆", "C0002　陳大文"},
        {Qt::Key_Home, "第 1 筆／共 3 筆", "C0001　王小明"},     {Qt::Key_PageUp, "第 1 筆／共 3 筆", "C0001　王小明"},
    };
    for (const Step& s : steps) {
        Key(field, s.key, Qt::ControlModifier);
        EXPECT_EQ(Position(), s.position) << s.key;
        EXPECT_EQ(Current(), s.current) << s.key;
        EXPECT_FALSE(Form1->ADODataSet1->Eof()) << "Modify would offer to add a record";
    }
    static_cast<QToolButton*>(Named(QStringLiteral("最後一筆")))->click();
    AwaitBar();
    EXPECT_EQ(Position(), "第 3 筆／共 3 筆");
    EXPECT_FALSE(Named(QStringLiteral("下一筆"))->isEnabled());
    EXPECT_TRUE(Named(QStringLiteral("第一筆"))->isEnabled());
    // Modify works on the customer the bar shows, without the question of an empty table.
    Modify();
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(Edit("CustCode")->Text(), "C0003");
    Cancel();
    static_cast<QToolButton*>(Named(QStringLiteral("上一筆")))->click();
    AwaitBar();
    EXPECT_EQ(Current(), "C0002　陳大文");

    Bar().FindField()->setText(QStringLiteral("C0001"));
    Key(Form1->Button1->Widget(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(Bar().FindField()->selectedText().toStdString(), "C0001");  // ready to type anew
}

TEST_P(RecordBarTest, FindMatchesCodePrefixesAndTextAnywhere) {
    Customer("A100", "王小明", "電話 02-2345-6789");
    Customer("A101", "陳大文", "100% 現金");
    Customer("A102", "O'Neil Trading", "");
    Customer("B200", "ACME Supply", "a_b 部門");
    Customer("B201", "acme parts", "axb 部門");
    Customer("B202", "林小明", "1000 元");
    StartForm();
    struct Case {
        const char* text;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {"A10", {"A100", "A101", "A102"}},   // code prefix, in code order
        {"a10", {"A100", "A101", "A102"}},   // ASCII letters either case
        {"10", {"A101", "B202"}},            // not a code prefix; in the remark
        {"小明", {"A100", "B202"}},          // a fragment of a Chinese name
        {"2345", {"A100"}},                  // a phone number
        {"100%", {"A101"}},                  // "%" matches itself only
        {"a_b", {"B200"}},                   // "_" too
        {"O'Neil", {"A102"}},                // "'" is no end of a string
        {"  acme  ", {"B200", "B201"}},      // blanks around ignored; case
        {"ACME PARTS", {"B201"}},
        {"!", {}},                           // the escape character itself
    };
    for (const Case& c : cases) {
        std::vector<std::string> want = c.codes;
        if (want.empty()) want = {"找不到符合的客戶"};
        EXPECT_EQ(FoundCodes(c.text), want) << c.text;
    }
    EXPECT_EQ(Stored("A100", "CustName"), "王小明");  // nothing was written
    EXPECT_TRUE(Find("   ").empty());
}

TEST_P(RecordBarTest, ThePickListHoldsFiftyAndSaysWhenThereAreMore) {
    for (int i = 0; i < 55; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "K%03d", i);
        Customer(code, "客戶");
    }
    StartForm();
    const std::vector<std::string> lines = Find("K0");
    ASSERT_EQ(lines.size(), 51u);
    EXPECT_EQ(lines.front().substr(0, 4), "K000");
    EXPECT_EQ(lines[49].substr(0, 4), "K049");
    EXPECT_EQ(lines.back(), "還有更多符合的客戶，請輸入更多字");
    EXPECT_EQ(Bar().PickList()->item(50)->flags(), Qt::NoItemFlags);
    EXPECT_EQ(Find("K05").size(), 5u);

    // Going elsewhere in the form closes the list; Esc does too.
    Form1->Widget()->show();
    Form1->Widget()->activateWindow();
    ui::Application->ProcessMessages();
    Bar().FindField()->setFocus();
    Find("K05");
    ASSERT_TRUE(Bar().PickList()->isVisible());
    Form1->Button1->SetFocus();
    ui::Application->ProcessMessages();
    EXPECT_FALSE(Bar().PickList()->isVisible());
    Bar().FindField()->setFocus();
    Find("K05");
    Key(Bar().FindField(), Qt::Key_Escape);
    EXPECT_FALSE(Bar().PickList()->isVisible());

    // Down brings back the list for the same text, its last line still no choice; once it is
    // there, Down steps in it.
    const std::vector<std::string> many = Find("K0");
    Key(Bar().FindField(), Qt::Key_Escape);
    ASSERT_TRUE(Lines().empty());
    Key(Bar().FindField(), Qt::Key_Down);
    EXPECT_EQ(Lines(), many);
    EXPECT_EQ(Bar().PickList()->currentRow(), 0);
    Key(Bar().FindField(), Qt::Key_Down);
    EXPECT_EQ(Bar().PickList()->currentRow(), 1);
    Bar().PickList()->setCurrentRow(49);  // the last customer: the note after it is no choice
    Key(Bar().FindField(), Qt::Key_Down);
    EXPECT_EQ(Bar().PickList()->currentRow(), 49);
    // Another text typed and the list put away at once: Down finds that text.
    Bar().FindField()->setText(QStringLiteral("K01"));
    Key(Bar().FindField(), Qt::Key_Escape);
    Key(Bar().FindField(), Qt::Key_Down);
    WaitForFind();
    ASSERT_EQ(Lines().size(), 10u);
    EXPECT_EQ(Lines().front().substr(0, 4), "K010");
}

TEST_P(RecordBarTest, ALineFoundByAColumnNotShownShowsThatColumnApart) {
    Exec(u"ALTER TABLE Customer ADD Phone VARCHAR(20)");
    Exec(
        u"INSERT INTO Customer (CustCode, CustName, Category, Remark, Phone) VALUES"
        u" ('A100', '王小明', '零售', NULL, '02-2345-6789'),"
        u" ('A101', 'Acme 2345', NULL, NULL, '03-1111-2222'),"
        u" ('B200', '林小明', '批發2345', NULL, NULL),"
        u" ('C300', '張三', NULL, '舊電話 2345', '04-2345-0000'),"
        u" ('X2345', '李四', NULL, NULL, NULL)");
    StartForm();
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // The phone, the remark: apart, after the shown columns; a name or a category shown
        // already holds it: nothing more. A code holds it only by its start.
        {"2345",
         {"A100　王小明　零售　02-2345-6789", "A101　Acme 2345　", "B200　林小明　批發2345",
          "C300　張三　　舊電話 2345"}},
        {"1111", {"A101　Acme 2345　　03-1111-2222"}},
        {"小明", {"A100　王小明　零售", "B200　林小明　批發2345"}},
        {"a10", {"A100　王小明　零售", "A101　Acme 2345　"}},
        {"ACME", {"A101　Acme 2345　"}},
        {"x23", {"X2345　李四　"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Find(c.text), c.lines) << c.text;
}

TEST_P(RecordBarTest, CodesComeFirstTheRestCompletesTheListAndAnOldListChoosesNothing) {
    Customer("K001", "甲");
    Customer("K002", "乙");
    Customer("B100", "丙", "舊代號 K001");
    StartForm();
    QWidget* field = Bar().FindField();
    Bar().FindField()->setText("k00");
    Bar().FindNow();
    AwaitBar();  // the first step, by the code's index
    // At once, by the code's index; the remark's match follows from the background.
    std::vector<std::string> lines;
    for (int i = 0; i < Bar().PickList()->count(); ++i)
        lines.push_back(Bar().PickList()->item(i)->text().toStdString());
    EXPECT_EQ(lines, (std::vector<std::string>{"K001　甲　", "K002　乙　", "搜尋中…"}));
    Key(field, Qt::Key_Down);
    WaitForFind();
    EXPECT_EQ(FoundCodes("k00").size(), 3u);
    Bar().FindField()->setText("k00");
    Bar().FindNow();
    AwaitBar();  // the first step, by the code's index
    Key(field, Qt::Key_Down);
    WaitForFind();
    lines.clear();
    for (int i = 0; i < Bar().PickList()->count(); ++i)
        lines.push_back(Bar().PickList()->item(i)->text().toStdString());
    // B100 was found by its remark, which the list shows apart.
    EXPECT_EQ(lines, (std::vector<std::string>{"B100　丙　　舊代號 K001", "K001　甲　", "K002　乙　"}));
    EXPECT_EQ(Bar().PickList()->currentRow(), 2);  // K002, where the clerk went, stays chosen

    // Typed on, and Enter before the pause has found anything: the list is not for this text.
    Bar().FindField()->setText("B1");
    Key(field, Qt::Key_Return);
    EXPECT_FALSE(PanelOnScreen());
    Bar().FindNow();
    WaitForFind();
    Key(field, Qt::Key_Return);
    ASSERT_TRUE(PanelOnScreen());
    EXPECT_EQ(Edit("CustCode")->Text(), "B100");
    Cancel();
}

// A code typed on while the first step of the last one still holds the data set is found as
// soon as that step is over, without another pause; the text typed over shows nothing.
TEST_P(RecordBarTest, ACodeTypedOverTheFirstStepOfAnotherIsFoundRightAfterIt) {
    Seed();
    StartForm();
    Bar().FindField()->setText("C000");
    Bar().FindNow();
    ASSERT_TRUE(Bar().Busy());  // the first step, by the code's index
    Bar().FindField()->setText("C0001");
    Bar().FindNow();
    EXPECT_TRUE(Bar().Searching());
    AwaitBar();  // that step, then this one's
    std::vector<std::string> lines;
    for (int i = 0; i < Bar().PickList()->count(); ++i)
        lines.push_back(Bar().PickList()->item(i)->text().toStdString());
    EXPECT_EQ(lines, (std::vector<std::string>{"C0001　王小明　製造業", "搜尋中…"}));
    WaitForFind();
    EXPECT_EQ(Lines(), std::vector<std::string>{"C0001　王小明　製造業"});
}

TEST_P(RecordBarTest, EnterOnAPickRunsModifyOnThatCustomerAndConfirmStaysThere) {
    Seed();
    Customer("C0003", "李四");
    StartForm();
    Find("C000");
    QWidget* field = Bar().FindField();
    Key(field, Qt::Key_Down);
    Key(field, Qt::Key_Down);
    Key(field, Qt::Key_Down);  // stays on the last line
    Key(field, Qt::Key_Up);
    Form1->Widget()->show();
    Form1->Widget()->activateWindow();
    ui::Application->ProcessMessages();
    field->setFocus();
    Key(field, Qt::Key_Return);
    EXPECT_FALSE(Bar().PickList()->isVisible());
    ASSERT_TRUE(PanelOnScreen());
    EXPECT_EQ(Edit("CustCode")->Text(), "C0002");
    // The keys go on in the panel: its first control has the focus, the find has it back after.
    EXPECT_TRUE(Form1->GroupBox1->Widget()->isAncestorOf(QApplication::focusWidget()));
    EXPECT_FALSE(Bar().Widget()->isEnabled());
    // Moving is refused while the panel is open; the typed values stay.
    Edit("CustName")->SetText(Big5("陳小文"));
    Key(Edit("CustName")->Widget(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(Edit("CustName")->Text(), Big5("陳小文"));
    // A new code: the data set stays on this customer all the same.
    Edit("CustCode")->SetText("C0009");
    Key(Edit("CustName")->Widget(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_FALSE(PanelOnScreen());
    EXPECT_TRUE(Bar().Widget()->isEnabled());
    EXPECT_EQ(Current(), "C0009　陳小文");
    EXPECT_EQ(Stored("C0009", "CustName"), "陳小文");
    Modify();
    EXPECT_EQ(Edit("CustCode")->Text(), "C0009");
    Key(Edit("CustCode")->Widget(), Qt::Key_Escape);
    EXPECT_FALSE(PanelOnScreen());
    EXPECT_TRUE(shown_.empty());
    EXPECT_TRUE(field->hasFocus());
}

TEST_P(RecordBarTest, AfterAddTheBarStandsOnTheNewCustomer) {
    Seed();
    StartForm();
    Add();
    Edit("CustCode")->SetText("C0100");
    Edit("CustName")->SetText(Big5("林美麗"));
    Edit("Visits")->SetText("1");
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Current(), "C0100　林美麗");
    EXPECT_EQ(Position(), "第 3 筆／共 3 筆");
    Key(Bar().FindField(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(Current(), "C0002　陳大文");
}

TEST_P(RecordBarTest, OtherClerksAdditionsAreFoundAndTheirDeletionsReported) {
    Seed();
    Customer("C0003", "李四");
    StartForm();
    Customer("C0005", "張三豐");  // by another clerk, after start-up
    EXPECT_EQ(FoundCodes("三豐"), std::vector<std::string>{"C0005"});
    emit Bar().PickList() -> itemDoubleClicked(Bar().PickList()->item(0));
    AwaitBar();
    ASSERT_TRUE(PanelOnScreen());
    EXPECT_EQ(Edit("CustName")->Text(), Big5("張三豐"));
    EXPECT_EQ(Current(), "C0005　張三豐");
    Cancel();

    EXPECT_EQ(FoundCodes("陳大文"), std::vector<std::string>{"C0002"});
    Exec(u"DELETE FROM Customer WHERE CustCode = 'C0002'");  // another clerk again
    Bar().Choose(0);
    AwaitBar();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"這筆資料已不存在，可能已被其他使用者刪除"});
    EXPECT_FALSE(PanelOnScreen());
    EXPECT_EQ(Current(), "C0003　李四");  // the one that followed it
    EXPECT_EQ(Position(), "第 2 筆／共 3 筆");
}

TEST_P(RecordBarTest, AnEmptyTableShowsNothingToMoveTo) {
    StartForm();
    EXPECT_EQ(Position(), "第 0 筆／共 0 筆");
    EXPECT_EQ(Current(), "");
    for (const char* name : {"第一筆", "上一筆", "下一筆", "最後一筆"})
        EXPECT_FALSE(Named(QString::fromUtf8(name))->isEnabled()) << name;
    EXPECT_EQ(Find("C"), std::vector<std::string>{"找不到符合的客戶"});
    Key(Bar().FindField(), Qt::Key_Return);
    EXPECT_FALSE(PanelOnScreen());
    Key(Bar().FindField(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(shown_.empty());
}

TEST_P(RecordBarTest, ALongNameEndsInAnEllipsisAndShowsWholeAsItsTooltip) {
    const std::string longName = "台灣北部地區綜合貿易股份有限公司附設國際物流暨倉儲服務中心";
    Customer("C0001", "王小明");
    Customer("C0002", longName);
    StartForm();
    ShowActive();
    app::ElidedLabel* label = Bar().CurrentLabel();
    EXPECT_EQ(label->Shown().toStdString(), "C0001　王小明");
    EXPECT_EQ(label->toolTip().toStdString(), "C0001　王小明");

    Key(Bar().FindField(), Qt::Key_PageDown, Qt::ControlModifier);
    const std::string whole = "C0002　" + longName;
    EXPECT_EQ(Current(), whole);  // screen readers read all of it
    EXPECT_EQ(label->toolTip().toStdString(), whole);
    const QString shown = label->Shown();
    ASSERT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
    EXPECT_TRUE(QString::fromStdString(whole).startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width());

    // Room enough, and nothing is cut.
    Form1->Widget()->resize(2400, Form1->Widget()->height());
    ui::Application->ProcessMessages();
    EXPECT_EQ(label->Shown().toStdString(), whole);
}

TEST_P(RecordBarTest, ThePanelKeysCancelAndConfirmAsTheButtonsDo) {
    Seed();
    StartForm();
    Modify();
    EXPECT_FALSE(Bar().Widget()->isEnabled());
    Edit("CustName")->SetText("changed");
    answers_ = {ui::mrYes};  // to lose what was typed
    Key(Edit("CustName")->Widget(), Qt::Key_Escape);
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"目前的資料尚未儲存，要放棄嗎？"});
    EXPECT_FALSE(PanelOnScreen());
    EXPECT_TRUE(Bar().Widget()->isEnabled());
    EXPECT_EQ(Stored("C0001", "CustName"), "王小明");

    Modify();
    Edit("Visits")->SetText("x");
    Key(Edit("Visits")->Widget(), Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護失敗"});
    EXPECT_TRUE(PanelOnScreen());
    EXPECT_FALSE(Bar().Widget()->isEnabled());
    Edit("Visits")->SetText("8");
    Key(Edit("Visits")->Widget(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("C0001", "Visits"), "8");

    Add();
    Edit("CustCode")->SetText("C0007");
    Edit("CustName")->SetText("X");
    Edit("Visits")->SetText("3");
    Key(Edit("CustName")->Widget(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Current(), "C0007　X");
    EXPECT_TRUE(Bar().Widget()->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordBarTest, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace apptest
