// A small form drawn off screen to a PNG file, and a few of its pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "support.h"
#include "support/files.h"
#include "ui/controls.h"

namespace {

using namespace ui;

TEST(Render, AFormWithItsGroupBoxDrawsTheColoursItWasGiven) {
    testsupport::ScratchFolder folder;
    TForm form(nullptr);
    form.SetBounds(202, 137, 420, 300);
    form.SetCaption("Form1");
    auto* box = new TGroupBox(&form);
    box->SetParent(&form);
    box->SetBounds(24, 16, 300, 200);
    box->SetCaption("\xBC\x74\xB0\xD3/\xAB\xC8\xA4\xE1\xB8\xEA\xAE\xC6");  // 廠商/客戶資料
    box->Font().SetName("\xBC\xD0\xB7\xA2\xC5\xE9");
    box->Font().SetHeight(-16);
    box->SetColor(7978239);
    auto* label = new TLabel(box);
    label->SetParent(box);
    label->SetBounds(20, 40, 80, 20);
    label->SetCaption("\xAB\xC8\xA4\xE1");
    auto* edit = new TEdit(box);
    edit->SetParent(box);
    edit->SetBounds(120, 40, 121, 21);
    edit->SetText("");
    auto* coloured = new TEdit(box);
    coloured->SetParent(box);
    coloured->SetBounds(120, 80, 121, 21);
    coloured->SetColor(clAqua);
    coloured->SetText("");
    form.Show();

    const std::string png = folder.Path("form.png");
    ASSERT_TRUE(form.Widget()->grab().save(QString::fromStdString(png), "PNG"));
    const QImage shot(QString::fromStdString(png));
    ASSERT_EQ(shot.size(), QSize(420 - TForm::FrameWidth, 300 - TForm::FrameHeight));
    // Inside the group box, away from its frame, title and controls.
    EXPECT_EQ(shot.pixelColor(24 + 280, 16 + 180), QColor(255, 188, 121));
    // The label is drawn with the group box's colour too.
    EXPECT_EQ(shot.pixelColor(24 + 20 + 70, 16 + 40 + 15), QColor(255, 188, 121));
    // An edit keeps the window colour; one given a colour shows it.
    EXPECT_EQ(shot.pixelColor(24 + 120 + 100, 16 + 40 + 10), ToQColor(clWindow));
    EXPECT_EQ(shot.pixelColor(24 + 120 + 100, 16 + 80 + 10), QColor(0, 255, 255));
    // The form around the box is the button face.
    EXPECT_EQ(shot.pixelColor(400, 260), ToQColor(clBtnFace));
    form.Hide();
}

}  // namespace
