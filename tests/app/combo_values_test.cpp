// A combo box bound to a field whose layout gives it no items offers the values stored in that
// field, most used first, read in the background: the panel opens without them, the clerk's
// own text stays, and a combo box with items of its own keeps them.
#include <QComboBox>
#include <QLineEdit>

#include <cstdio>

#include "app_fixture.h"
#include "combo_values.h"

namespace apptest {
namespace {

class ComboValuesTest : public AppTest {
protected:
    // 製造業 three times, 零售 twice, an empty and a NULL category, and 53 categories once each.
    void SeedCategories() {
        std::string sql =
            "INSERT INTO Customer (CustCode, CustName, Category) VALUES "
            "('V001', 'a', '製造業'), ('V002', 'b', '零售'), ('V003', 'c', '製造業'), "
            "('V004', 'd', ''), ('V005', 'e', NULL), ('V006', 'f', '零售'), ('V007', 'g', '製造業')";
        for (int i = 0; i < 53; ++i) {
            char row[64];
            std::snprintf(row, sizeof row, ", ('W%03d', 'h', 'K%02d')", i, i);
            sql += row;
        }
        Exec(QString::fromStdString(sql).toStdU16String());
    }
    QComboBox* Box() const { return qobject_cast<QComboBox*>(Panel<ui::TComboBox>(N("Category"))->Widget()); }
    // Until the values have arrived, through the event loop as the program gets them.
    static void AwaitValues() {
        QDeadlineTimer deadline(30000);
        while (Form1->ComboValues().Busy() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            QThread::msleep(2);
        }
        ui::Application->ProcessMessages();
        ASSERT_FALSE(Form1->ComboValues().Busy()) << "the stored values did not arrive";
    }
};

TEST_P(ComboValuesTest, TheStoredValuesArriveAfterThePanelMostUsedFirstAndTheClerksTextStays) {
    SeedCategories();
    StartForm();
    AwaitBar();
    // The command returns with the panel built and filled, the values still to come: they
    // arrive only through the event loop, after the panel is on screen.
    Form1->Button1Click(Form1->Button1);
    ASSERT_TRUE(PanelOnScreen());
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->count(), 0);
    EXPECT_TRUE(Form1->ComboValues().Busy());
    const std::string code = Form1->ADODataSet1->FieldByName(N("CustCode")).AsString();
    // The clerk types a category of their own before the values come.
    Panel<ui::TComboBox>(N("Category"))->SetText(Big5("新類別"));

    AwaitValues();
    ASSERT_EQ(Box()->count(), 50);
    EXPECT_EQ(Box()->itemText(0).toStdString(), "製造業");
    EXPECT_EQ(Box()->itemText(1).toStdString(), "零售");
    for (int i = 0; i < Box()->count(); ++i) EXPECT_FALSE(Box()->itemText(i).isEmpty()) << "item " << i;
    EXPECT_EQ(Box()->lineEdit()->text().toStdString(), "新類別");
    EXPECT_EQ(Panel<ui::TComboBox>(N("Category"))->Text(), Big5("新類別"));

    // A value none of the others has is saved as typed.
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored(code, N("Category")), "新類別");

    // Chosen from the list on an Add: the value the list offers is saved.
    Add();
    AwaitValues();
    ASSERT_GT(Box()->count(), 1);
    Edit("CustCode")->SetText("V100");
    Edit("Visits")->SetText("1");
    Box()->setCurrentIndex(1);
    Confirm();
    EXPECT_EQ(TakeShown(), std::vector<std::string>{"維護完成"});
    EXPECT_EQ(Stored("V100", N("Category")), "零售");
}

TEST_P(ComboValuesTest, AComboBoxWithItemsOfItsOwnKeepsThem) {
    SeedCategories();
    StartForm();
    AwaitBar();
    Form1->Button1Click(Form1->Button1);
    ASSERT_NE(Box(), nullptr);
    Box()->addItems({QStringLiteral("甲"), QStringLiteral("乙")});
    AwaitValues();
    ASSERT_EQ(Box()->count(), 2);
    EXPECT_EQ(Box()->itemText(0).toStdString(), "甲");
    EXPECT_EQ(Box()->itemText(1).toStdString(), "乙");
    Cancel();
}

INSTANTIATE_TEST_SUITE_P(Backends, ComboValuesTest, testing::ValuesIn(kBackends), BackendName);

}  // namespace
}  // namespace apptest
