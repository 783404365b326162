// The dialog seam taken over by a test: every dialog the code under test shows is kept and
// answered at once, and whatever answered dialogs before comes back at the end.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "ui/dialogs.h"

namespace testsupport {

class DialogRecorder {
public:
    // How a dialog is answered when no answer is queued; without one, by its default button.
    using Answerer = std::function<ui::TModalResult(const ui::DialogRequest&)>;

    explicit DialogRecorder(Answerer answer = {});
    ~DialogRecorder();
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    // The answer to the next dialog shown.
    void Answer(ui::TModalResult result) { answers_.push_back(result); }
    const std::vector<ui::DialogRequest>& Requests() const { return requests_; }
    // The requests kept so far, forgotten here.
    std::vector<ui::DialogRequest> TakeRequests();

private:
    ui::DialogHandler previous_;
    Answerer answer_;
    std::vector<ui::DialogRequest> requests_;
    std::deque<ui::TModalResult> answers_;
};

}  // namespace testsupport
