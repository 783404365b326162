// The main window's commands as Qt actions: each has its keys, runs through the application's
// handler (a failure reaches the standard error box) and is enabled while its condition holds.
// The keys work wherever the focus is in the window. A new command is one Add and its handler.
#pragma once

#include <QList>
#include <QKeySequence>

#include <functional>
#include <string_view>
#include <vector>

class QAction;
class QKeyEvent;
class QWidget;

namespace app {

struct Command {
    const char* name;  // the action's object name, for code and tests ("modify")
    const char* text;  // what the clerk reads (UTF-8)
    QList<QKeySequence> keys;
    std::function<void()> run;
    std::function<bool()> enabled;  // empty: always
};

class Commands {
public:
    explicit Commands(QWidget& window);
    ~Commands();
    Commands(const Commands&) = delete;
    Commands& operator=(const Commands&) = delete;

    QAction* Add(Command command);
    // Each action enabled or not as its condition says now; run whenever a condition may
    // have changed (a panel opened or closed, the record bar changed).
    void Update();
    QAction* Action(std::string_view name) const;
    // The key is an enabled command's: a field that would use it for its own editing
    // (Ctrl+Home in a line edit) leaves it to the command.
    bool IsCommandKey(const QKeyEvent& key) const;

private:
    struct Entry {
        QAction* action;
        std::function<bool()> enabled;
    };
    QWidget& window_;
    std::vector<Entry> entries_;
};

// Ctrl+Enter as the main keyboard and the keypad give it.
QList<QKeySequence> CtrlEnter();

}  // namespace app
