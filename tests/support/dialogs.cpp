// The recorder at the dialog seam.
#include "support/dialogs.h"

#include <utility>

namespace testsupport {

// While it lives, a recorder stands in as the dialog handler: it stores each request, then answers
// from the queue, else through the Answerer, else by the default button.
DialogRecorder::DialogRecorder(Answerer answer) : answer_(std::move(answer)) {
    previous_ = ui::SetDialogHandler([this](const ui::DialogRequest& request) {
        requests_.push_back(request);
        if (!answers_.empty()) {
            const ui::TModalResult queued = answers_.front();
            answers_.pop_front();
            return queued;
        }
        if (answer_) return answer_(request);
        return request.Buttons.at(static_cast<std::size_t>(request.DefaultButton)).Result;
    });
}

// Nested recorders must end in reverse order, or an ended one's handler comes back.
DialogRecorder::~DialogRecorder() { ui::SetDialogHandler(std::move(previous_)); }

std::vector<ui::DialogRequest> DialogRecorder::TakeRequests() { return std::exchange(requests_, {}); }

}  // namespace testsupport
