// Compiled, not run, by the tests in this folder's CMakeLists.txt: a literal Format pattern
// whose placeholders match its texts compiles, and one that does not (MISMATCH) stops the build.
#include "rtl/ansistring.h"

rtl::AnsiString Matching() { return rtl::Format("%s of %d, 100%%", {"1", "2"}); }

#ifdef MISMATCH
rtl::AnsiString Mismatched() { return rtl::Format("%s of %d", {"1"}); }
#endif
