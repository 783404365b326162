// The record bar while the database cannot be reached: the bar says so where the position
// stands and offers 重新連線; it tries again on that button, on the bar's next move or find,
// and every 30 seconds. Once the database answers, the bar stands where it stood before.
#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/dataset.h"

class QTimer;
class QToolButton;
class QWidget;

namespace app {

// A record's key columns, as the data set gives them (CurrentKey, LocateKey).
using RecordKey = std::vector<std::optional<std::string>>;

// Opens the data set again on a fresh link, and puts it on the record of `stood` (the one
// that follows it when it is gone); on the first record when it stood on none. For a job's
// thread, which has the data set (and its connection) for the time: it throws what opening
// throws.
void OpenAgain(db::TDataSet& set, const std::optional<RecordKey>& stood);

class Reconnect : public QObject {
public:
    static constexpr const char* kText = "無法連上資料庫";
    static constexpr std::chrono::milliseconds kRetry{30000};

    // The button is made in `bar`, hidden until the database is away; `retry` starts an
    // attempt (as a job of the bar's), on the button and on the timer.
    Reconnect(QWidget* bar, std::function<void()> retry);
    ~Reconnect() override;

    QToolButton* Button() const noexcept { return button_; }
    bool Down() const noexcept { return down_; }
    // Away: the button shows and the timer runs; `stood` is where the bar stood, to stand on
    // again. Back: both go.
    void SetDown(std::optional<RecordKey> stood);
    void SetUp();
    const std::optional<RecordKey>& Stood() const noexcept { return stood_; }
    // How often to try again in the background (kRetry; a test may ask for less).
    void SetInterval(std::chrono::milliseconds every);

private:
    QToolButton* button_ = nullptr;
    QTimer* timer_ = nullptr;
    bool down_ = false;
    std::optional<RecordKey> stood_;
};

}  // namespace app
