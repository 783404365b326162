// The window's close, asked about first.
#include "close_guard.h"

#include <QEvent>
#include <QWidget>

namespace app {

CloseGuard::CloseGuard(QWidget& window, std::function<bool()> mayClose)
    : window_(window), mayClose_(std::move(mayClose)) {
    window_.installEventFilter(this);
}

CloseGuard::~CloseGuard() { window_.removeEventFilter(this); }

bool CloseGuard::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_ || event->type() != QEvent::Close) return false;
    bool may = true;
    try {
        may = mayClose_();
    } catch (...) {
        // A question that cannot be asked keeps nobody from leaving.
    }
    if (may) return false;
    event->ignore();
    return true;
}

}  // namespace app
