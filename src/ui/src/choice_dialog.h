// The modal box of a request that lists lines to choose from (DialogRequest::Choices).
#pragma once

#include "ui/dialogs.h"

namespace ui::detail {

// Shows the request as a box with its lines in a list; needs a running application.
TModalResult ShowChoiceDialog(const DialogRequest& request);

}  // namespace ui::detail
