// The one QObject of a control that watches its widget and is the context of its signal
// connections; it outlives the control when the widget's deletion is put off.
#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace ui {

class TControl;

class ControlEventFilter : public QObject {
public:
    ControlEventFilter(QWidget* widget, TControl* owner);
    bool eventFilter(QObject* watched, QEvent* event) override;

    static ControlEventFilter* Of(TControl* control);
    // An edit's widget text changed, by the user or by the program.
    void WidgetTextChanged(const QString& text);

    TControl* control;  // nullptr once the control is freed
};

}  // namespace ui
