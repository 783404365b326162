// The stored values put into the panel's empty combo boxes, without touching what the clerk
// has typed meanwhile.
#include "combo_values.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>

#include <exception>
#include <map>
#include <vector>

#include "rtl/ansistring.h"

namespace app {

// The combo boxes waiting for values, by the data set's field they are bound to.
struct ComboValues::Targets {
    std::map<std::size_t, std::vector<QPointer<QComboBox>>> byField;
};

// A read asked for and not begun yet, and the event posted to begin it.
struct ComboValues::Begin {
    db::TDataSet& set;
    std::vector<std::size_t> fields;
    const QEvent* posted = nullptr;
};

namespace {

const QEvent::Type kBegin = static_cast<QEvent::Type>(QEvent::registerEventType());

// Puts `values` into an empty combo box as its list; the text in its edit, and where the
// clerk's cursor and selection stand in it, stay as they were. Qt would make the first item
// the current one (and its text the edit's) as an empty box gets items.
void Offer(QComboBox& box, const std::vector<std::string>& values) {
    if (box.count() > 0) return;  // items of its own, or values already offered
    QStringList items;
    for (const std::string& value : values) {
        // A value that code page 950 cannot hold could not be typed either: not offered.
        if (!rtl::Unencodable950Utf8(value).empty()) continue;
        items << QString::fromStdString(value);
    }
    if (items.isEmpty()) return;
    QLineEdit* edit = box.lineEdit();
    const QString text = edit != nullptr ? edit->text() : QString();
    const int cursor = edit != nullptr ? edit->cursorPosition() : 0;
    const int selectionStart = edit != nullptr ? edit->selectionStart() : -1;
    const int selectionLength = edit != nullptr ? static_cast<int>(edit->selectedText().size()) : 0;
    // Nothing the clerk typed changes, so nobody is told of a change.
    const QSignalBlocker boxQuiet(&box);
    const QSignalBlocker editQuiet(edit);
    box.addItems(items);
    box.setCurrentIndex(-1);
    if (edit == nullptr) return;
    edit->setText(text);
    if (selectionStart >= 0 && selectionLength > 0) {
        // The selection as it was, with the cursor at the end the clerk left it.
        if (cursor == selectionStart) edit->setSelection(selectionStart + selectionLength, -selectionLength);
        else edit->setSelection(selectionStart, selectionLength);
    } else {
        edit->setCursorPosition(cursor);
    }
}

}  // namespace

ComboValues::ComboValues()
    : targets_(std::make_unique<Targets>()), reader_([this](std::function<void()> result) {
          // Handed over to the window's thread; one that arrives after this object is gone is
          // dropped with it.
          QMetaObject::invokeMethod(this, std::move(result), Qt::QueuedConnection);
      }) {}

ComboValues::~ComboValues() { reader_.Cancel(); }

void ComboValues::Start(const editpanel::TEditGroupBox& panel, db::TDataSet& set) {
    Cancel();
    if (!set.Active()) return;
    const rtl::AnsiString fieldList = set.FieldList();
    std::vector<std::size_t> fields;
    for (ui::TComboBox* combo : panel.ComboBoxes()) {
        if (combo == nullptr || combo->Name().empty()) continue;
        auto* box = qobject_cast<QComboBox*>(combo->Widget());
        if (box == nullptr || box->count() > 0) continue;
        // Bound as the panel binds it: its name in the field list, and a field of that name.
        if (!rtl::Contains(fieldList, combo->Name())) continue;
        const db::TField* field = set.FindField(combo->Name());
        if (field == nullptr) continue;
        auto& boxes = targets_->byField[field->Index()];
        if (boxes.empty()) fields.push_back(field->Index());
        boxes.emplace_back(box);
    }
    if (fields.empty()) return;
    // Qt paints a widget just shown when it comes to its update request, which waits among the
    // posted events at the lowest priority: posted behind it, the read begins after the paint.
    auto* posted = new QEvent(kBegin);
    begin_ = std::make_unique<Begin>(Begin{set, std::move(fields), posted});
    QCoreApplication::postEvent(this, posted, Qt::LowEventPriority);
}

bool ComboValues::event(QEvent* event) {
    if (event->type() != kBegin) return QObject::event(event);
    // Cancelled meanwhile, or started again (its own event comes later): nothing begins.
    if (begin_ == nullptr || begin_->posted != event) return true;
    const std::unique_ptr<Begin> begin = std::move(begin_);
    if (!begin->set.Active()) {
        targets_->byField.clear();
        return true;
    }
    try {
        reader_.Start(begin->set, std::move(begin->fields), kOffered, [this](db::TStoredValues values) {
            for (const QPointer<QComboBox>& box : targets_->byField[values.Field])
                if (box) Offer(*box, values.Values);
        });
    } catch (const std::exception&) {
        // A query with no table to read from offers nothing; the panel goes on without.
        targets_->byField.clear();
    }
    return true;
}

void ComboValues::Cancel() {
    begin_.reset();
    reader_.Cancel();
    targets_->byField.clear();
}

}  // namespace app
