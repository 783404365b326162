// What the user types or pastes into an edit or a combo box must fit code page 950.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>

#include "ui/controls.h"

namespace {

using namespace ui;

void Type(QLineEdit* edit, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &press);
}

class Input : public ::testing::TestWithParam<bool> {
protected:
    // An edit, or the line of an editable combo box.
    void SetUp() override {
        if (GetParam()) {
            auto* combo = new TComboBox(&box_);
            combo->SetParent(&box_);
            line_ = static_cast<QComboBox*>(combo->Widget())->lineEdit();
            text_ = [combo] { return combo->Text(); };
            set_ = [combo](const std::string& t) { combo->SetText(t); };
            limit_ = [combo](int n) { combo->SetMaxLength(n); };
        } else {
            auto* edit = new TEdit(&box_);
            edit->SetParent(&box_);
            line_ = static_cast<QLineEdit*>(edit->Widget());
            text_ = [edit] { return edit->Text(); };
            set_ = [edit](const std::string& t) { edit->SetText(t); };
            limit_ = [edit](int n) { edit->SetMaxLength(n); };
        }
    }
    TGroupBox box_{nullptr};
    QLineEdit* line_ = nullptr;
    std::function<std::string()> text_;
    std::function<void(const std::string&)> set_;
    std::function<void(int)> limit_;
};

TEST_P(Input, TypedCharactersOfCodePage950ArriveAsItsBytes) {
    Type(line_, "A");
    Type(line_, QString::fromUtf8("客"));
    EXPECT_EQ(text_(), "A\xAB\xC8");
    EXPECT_EQ(line_->text(), QString::fromUtf8("A客"));
}

TEST_P(Input, ACharacterOutsideCodePage950IsRefusedAsItIsTyped) {
    set_("ok");
    line_->end(false);
    Type(line_, QString::fromUtf8("😀"));
    Type(line_, QString::fromUtf8("é"));
    EXPECT_EQ(line_->text(), "ok");
    EXPECT_EQ(text_(), "ok");
}

TEST_P(Input, APasteHoldingSuchACharacterIsRefusedWhole) {
    set_("");
    QApplication::clipboard()->setText(QString::fromUtf8("客戶😀"));
    line_->paste();
    EXPECT_EQ(line_->text(), "");
    QApplication::clipboard()->setText(QString::fromUtf8("客戶"));
    line_->paste();
    EXPECT_EQ(text_(), "\xAB\xC8\xA4\xE1");
}

TEST_P(Input, TextSetByTheProgramKeepsItsExactBytes) {
    // A value cut inside a double-byte character shows a replacement mark; the bytes stay.
    set_("AB\xAB");
    EXPECT_EQ(text_(), "AB\xAB");
    EXPECT_EQ(line_->text(), QString::fromUtf8("AB\xEF\xBF\xBD"));
    // The mark may stay while the user edits elsewhere, but no new one comes in.
    line_->home(false);
    Type(line_, "x");
    EXPECT_EQ(line_->text(), QString::fromUtf8("xAB\xEF\xBF\xBD"));
    Type(line_, QString(QChar(0xFFFD)));
    EXPECT_EQ(line_->text(), QString::fromUtf8("xAB\xEF\xBF\xBD"));
}

TEST_P(Input, AMaximumLengthCountsCharactersAndNeverCutsATextSetByTheProgram) {
    limit_(3);
    for (const char* typed : {"客", "戶", "A", "B"}) Type(line_, QString::fromUtf8(typed));
    EXPECT_EQ(text_(),
              "\xAB\xC8\xA4\xE1"
              "A");  // three characters, five bytes
    QApplication::clipboard()->setText("XYZ");
    line_->paste();
    EXPECT_EQ(line_->text(), QString::fromUtf8("客戶A"));
    // Longer, from the program: shown whole; the user can shorten it, not lengthen it.
    set_("ABCDE");
    EXPECT_EQ(text_(), "ABCDE");
    EXPECT_EQ(line_->text(), "ABCDE");
    line_->end(false);
    Type(line_, "F");
    EXPECT_EQ(text_(), "ABCDE");
    line_->backspace();
    EXPECT_EQ(text_(), "ABCD");
    // A limit set over a longer text does not cut it either; no limit lets anything in.
    limit_(2);
    EXPECT_EQ(text_(), "ABCD");
    limit_(0);
    Type(line_, "XYZ");
    EXPECT_EQ(text_(), "ABCDXYZ");
}

INSTANTIATE_TEST_SUITE_P(EditAndComboBox, Input, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ComboBox" : "Edit"; });

TEST(Input, ReadOnlyIsMirrored) {
    TGroupBox box(nullptr);
    auto* edit = new TEdit(&box);
    edit->SetReadOnly(true);
    EXPECT_TRUE(static_cast<QLineEdit*>(edit->Widget())->isReadOnly());
}

}  // namespace
