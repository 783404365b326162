// The main window's commands: actions on the window, their keys and their enabled state.
#include "commands.h"

#include <QAction>
#include <QKeyEvent>
#include <QWidget>

#include "ui/application.h"

namespace app {

Commands::Commands(QWidget& window) : window_(window) {}

// The window must still be alive here: it is the actions' parent, and would already have deleted
// them if it went first.
Commands::~Commands() {
    // Their handlers reach into the form, which is going.
    for (Entry& e : entries_) delete e.action;
}

QAction* Commands::Add(Command command) {
    auto* action = new QAction(QString::fromUtf8(command.text), &window_);
    action->setObjectName(QString::fromUtf8(command.name));
    action->setShortcuts(command.keys);
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, action, [run = std::move(command.run)] { ui::Dispatch(run); });
    window_.addAction(action);
    // The condition is moved into the entry, so the first enabled state below is read from there
    // and not from the emptied command.
    entries_.push_back({action, std::move(command.enabled)});
    if (entries_.back().enabled) action->setEnabled(entries_.back().enabled());
    return action;
}

void Commands::Update() {
    for (Entry& e : entries_)
        if (e.enabled) e.action->setEnabled(e.enabled());
}

// Names are not checked for duplicates on Add; the first one added wins, and an unknown name gives
// null.
QAction* Commands::Action(std::string_view name) const {
    const QString wanted = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    for (const Entry& e : entries_)
        if (e.action->objectName() == wanted) return e.action;
    return nullptr;
}

// Compares the whole combination, modifiers included, so a disabled command's key stays with the
// field.
bool Commands::IsCommandKey(const QKeyEvent& key) const {
    const QKeySequence pressed(key.keyCombination());
    for (const Entry& e : entries_)
        if (e.action->isEnabled() && e.action->shortcuts().contains(pressed)) return true;
    return false;
}

// Ctrl with the keypad's Enter arrives carrying KeypadModifier, which equals only the third
// sequence in IsCommandKey's exact comparison.
QList<QKeySequence> CtrlEnter() {
    return {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter),
            QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Enter))};
}

}  // namespace app
