// The record bar's reconnection: its button, its timer, and opening the data set again where
// the bar stood.
#include "reconnect.h"

#include <QTimer>
#include <QToolButton>

namespace app {

void OpenAgain(db::TDataSet& set, const std::optional<RecordKey>& stood) {
    // Links that the server dropped may still look alive to the driver until a statement
    // fails on them: the connection is made anew, with every link of it.
    if (auto* query = dynamic_cast<db::TADODataSet*>(&set); query != nullptr && query->Connection() != nullptr)
        query->Connection()->Close();
    else set.Close();
    set.Open();
    if (stood) set.LocateKey(*stood, true);
}

Reconnect::Reconnect(QWidget* bar, std::function<void()> retry) {
    button_ = new QToolButton(bar);
    button_->setText(QStringLiteral("重新連線"));
    button_->setAccessibleName(QStringLiteral("重新連線"));
    button_->setToolTip(QStringLiteral("再試著連上資料庫（每 30 秒也會自動再試）"));
    button_->setFocusPolicy(Qt::NoFocus);  // the form's tab order stays as designed
    button_->hide();
    connect(button_, &QToolButton::clicked, this, [retry] { retry(); });
    timer_ = new QTimer(this);
    timer_->setInterval(kRetry);
    connect(timer_, &QTimer::timeout, this, [retry] { retry(); });
}

Reconnect::~Reconnect() = default;

void Reconnect::SetDown(std::optional<RecordKey> stood) {
    if (!down_) stood_ = std::move(stood);
    down_ = true;
    button_->show();
    if (!timer_->isActive()) timer_->start();
}

void Reconnect::SetUp() {
    down_ = false;
    stood_.reset();
    button_->hide();
    timer_->stop();
}

void Reconnect::SetInterval(std::chrono::milliseconds every) { timer_->setInterval(static_cast<int>(every.count())); }

}  // namespace app
