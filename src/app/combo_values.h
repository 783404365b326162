// What a combo box bound to a field offers when its layout gives it no items: the values
// already stored in that field, most used first, read in the background as the panel opens.
// The panel never waits for them; the clerk may still type a value of their own.
#pragma once

#include <QObject>

#include <cstddef>
#include <memory>

#include "db/dataset.h"
#include "db/stored_values.h"
#include "editpanel/edit_group_box.h"

namespace app {

class ComboValues : public QObject {
public:
    // The most values a combo box offers.
    static constexpr std::size_t kOffered = 50;

    ComboValues();
    ~ComboValues() override;
    ComboValues(const ComboValues&) = delete;
    ComboValues& operator=(const ComboValues&) = delete;

    // Reads the values for the panel's combo boxes that are bound to a field of the open
    // data set and have no items; they are put in as they arrive. The read begins once the
    // window's event loop has painted the panel: until then its thread is not even woken, so
    // that it takes no processor time from the panel. Nothing is read when there is no such
    // combo box, or the data set has no table to read from. `set` outlives this object.
    void Start(const editpanel::TEditGroupBox& panel, db::TDataSet& set);
    // The panel goes: nothing more arrives for it. Never waits.
    void Cancel();
    // Values are to be read, being read, or on their way to the panel.
    bool Busy() const { return begin_ != nullptr || reader_.Busy(); }

protected:
    bool event(QEvent* event) override;

private:
    struct Targets;
    struct Begin;
    std::unique_ptr<Targets> targets_;
    std::unique_ptr<Begin> begin_;    // the read waiting for the panel to be painted
    db::TStoredValuesReader reader_;  // last: its thread goes before the targets
};

}  // namespace app
