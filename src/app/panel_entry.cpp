// An open panel's entries: their values, and where the clerk starts typing.
#include "panel_entry.h"

#include <QWidget>

#include <cstdio>

namespace app {

namespace {

// Reads an open panel in two ways: as a list of text values that can be compared with a later one,
// and as a walk along the focus chain to find where typing starts. Both take edits, then combo
// boxes, then pickers, skipping null slots; that shared order matches values to controls.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool TakesFocus(QWidget* w, QWidget* host) {
    // Visibility is judged relative to the host, so a panel not yet shown still offers its fields.
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(host);
}

}  // namespace

std::vector<ui::TWinControl*> EntryControls(const editpanel::TEditGroupBox& panel) {
    std::vector<ui::TWinControl*> controls;
    for (ui::TEdit* e : panel.Edits())
        if (e != nullptr) controls.push_back(e);
    for (ui::TComboBox* c : panel.ComboBoxes())
        if (c != nullptr) controls.push_back(c);
    for (ui::TDateTimePicker* p : panel.DateTimePickers())
        if (p != nullptr) controls.push_back(p);
    return controls;
}

PanelEntries EntriesOf(const editpanel::TEditGroupBox& panel) {
    PanelEntries entries;
    for (ui::TEdit* e : panel.Edits())
        if (e != nullptr) entries.push_back(e->Text());
    for (ui::TComboBox* c : panel.ComboBoxes())
        if (c != nullptr) entries.push_back(c->Text());
    for (ui::TDateTimePicker* p : panel.DateTimePickers()) {
        if (p == nullptr) continue;
        char value[40];
        // Seventeen significant digits tell any two different doubles apart, so the smallest
        // change of time shows. A filled picker at 1.5 gives "0 1.5".
        std::snprintf(value, sizeof value, "%d %.17g", p->Empty() ? 1 : 0, static_cast<double>(p->DateTime()));
        // A date typed into an empty picker and not yet taken is a change too.
        entries.emplace_back(value + p->TypedText());
    }
    return entries;
}

QWidget* FirstEntry(const editpanel::TEditGroupBox& panel, const std::string& skip) {
    QWidget* host = panel.GroupBox()->Widget();
    const std::vector<ui::TWinControl*> controls = EntryControls(panel);
    QWidget* first = nullptr;
    // The chain is a ring through the whole window, so the walk ends on returning to the host.
    for (QWidget* w = host->nextInFocusChain(); w != nullptr && w != host; w = w->nextInFocusChain()) {
        if (!host->isAncestorOf(w) || !TakesFocus(w, host)) continue;
        if (first == nullptr) first = w;
        for (ui::TWinControl* c : controls) {
            QWidget* own = c->Widget();
            // Focus may sit on a widget inside the control, hence the ancestor test.
            if ((own == w || own->isAncestorOf(w)) && (skip.empty() || !SameName(c->Name(), skip))) return w;
        }
    }
    return first;
}

}  // namespace app
