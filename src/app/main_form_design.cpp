// The main form's design-time settings: the form, the group box, the two command buttons, the
// connection and the query.
#include "main_form_design.h"

#include <string_view>

#include "customer_source.h"
#include "rtl/ansistring.h"

namespace app {

namespace {

// Sets up the main form in two independent steps that open nothing. DesignMainForm styles the form
// and creates a hidden group box and two buttons on it, while DesignCustomerData configures a
// connection and ties the data set to it. Captions and font names in Chinese pass through Big5
// first.
rtl::AnsiString Big5(std::string_view utf8) { return rtl::Utf8ToCp950(utf8); }

}  // namespace

MainFormControls DesignMainForm(ui::TForm& form) {
    form.SetName("Form1");
    form.SetBounds(202, 137, 696, 578);
    form.SetCaption("Form1");
    form.SetColor(ui::clBtnFace);
    form.Font().SetName("MS Sans Serif");
    form.Font().SetHeight(-11);
    form.Font().SetColor(ui::clWhite);
    form.Font().SetCharset(ui::DEFAULT_CHARSET);
    form.Font().SetStyle({});

    MainFormControls c;
    c.GroupBox1 = new ui::TGroupBox(&form);
    c.GroupBox1->SetName("GroupBox1");
    // Put on the form after its settings: a control without a parent keeps them to itself and
    // hands them to its widget at once, where a group box on the form measures its caption
    // anew, loading the font, at each step of its font's change.
    c.GroupBox1->SetBounds(24, 16, 41, 41);
    c.GroupBox1->SetCaption(Big5("廠商/客戶資料"));
    c.GroupBox1->SetColor(7978239);
    c.GroupBox1->SetParentColor(false);
    c.GroupBox1->Font().SetName(Big5("標楷體"));
    c.GroupBox1->Font().SetHeight(-16);
    c.GroupBox1->Font().SetColor(ui::clBlack);
    c.GroupBox1->Font().SetCharset(ui::ANSI_CHARSET);
    c.GroupBox1->Font().SetStyle({});
    c.GroupBox1->SetParentFont(false);
    c.GroupBox1->SetVisible(false);
    c.GroupBox1->SetParent(&form);
    c.GroupBox1->SetTabOrder(0);

    c.Button1 = new ui::TButton(&form);
    c.Button1->SetName("Button1");
    c.Button1->SetParent(&form);
    c.Button1->SetBounds(312, 24, 75, 25);
    c.Button1->SetCaption(Big5("修改"));
    c.Button1->SetTabOrder(1);

    c.Button2 = new ui::TButton(&form);
    c.Button2->SetName("Button2");
    c.Button2->SetParent(&form);
    c.Button2->SetBounds(400, 24, 75, 25);
    c.Button2->SetCaption(Big5("新增"));
    c.Button2->SetTabOrder(2);
    return c;
}

void DesignCustomerData(db::TADOConnection& connection, db::TADODataSet& dataSet) {
    connection.SetConnectionString(kCustomerConnectionString);
    connection.SetLoginPrompt(true);
    connection.SetKeepConnection(true);
    dataSet.SetName("ADODataSet1");
    // Passes an address, so the connection has to stay alive while the data set uses it.
    dataSet.SetConnection(&connection);
}

}  // namespace app
