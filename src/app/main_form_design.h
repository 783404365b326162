// The main form's design apart from its behaviour: the form and its controls with their
// design-time settings, and the customer connection and query as they are before anything
// opens. Tools that need the group box a layout starts from (layoutcheck, the fuzz target,
// the benches) call this alone: it binds no handler and starts no record bar, thread or filter.
#pragma once

#include "db/connection.h"
#include "db/dataset.h"
#include "ui/controls.h"

namespace app {

// The controls that the design puts on the form, in the order it makes them.
struct MainFormControls {
    ui::TGroupBox* GroupBox1 = nullptr;
    ui::TButton* Button1 = nullptr;
    ui::TButton* Button2 = nullptr;
};

// Gives `form` the main form's settings and makes its controls, owned by the form.
MainFormControls DesignMainForm(ui::TForm& form);

// A form with the main form's design and nothing more, for the tools and benches that build a
// panel into its group box.
class DesignedMainForm : public ui::TForm {
public:
    explicit DesignedMainForm(ui::TComponent* owner) : ui::TForm(owner), Controls(DesignMainForm(*this)) {}
    const MainFormControls Controls;
};

// The connection's and the query's settings; neither is opened.
void DesignCustomerData(db::TADOConnection& connection, db::TADODataSet& dataSet);

}  // namespace app
