// The silent abort and the error box's text rule.
#include "rtl/exceptions.h"

namespace rtl {

void Abort() { throw EAbort(); }

AnsiString ErrorBoxText(const AnsiString& message) {
    // A message that already ends in a full stop (or any byte that sorts before it) keeps its
    // ending; the trail byte of a double-byte character always sorts after it.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

}  // namespace rtl
