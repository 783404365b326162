// Asks before a window closes: a filter on that window alone, which keeps the window open when
// the question is declined.
#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace app {

class CloseGuard : public QObject {
public:
    // `mayClose` is asked each time the window is about to close; false keeps it open.
    CloseGuard(QWidget& window, std::function<bool()> mayClose);
    ~CloseGuard() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    std::function<bool()> mayClose_;
};

}  // namespace app
