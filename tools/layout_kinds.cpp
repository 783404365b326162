// layout_kinds: prints the kind word of each control kind that binds to a field, one a line,
// from the panel's kind table, for the build's scripts (cmake/fold-field-names.sh).
#include <cstdio>

#include "layout_vocabulary.h"

int main() {
    for (const editpanel::ControlKind& kind : editpanel::LayoutKinds())
        if (kind.Binding != nullptr) std::puts(kind.Word);
    return 0;
}
