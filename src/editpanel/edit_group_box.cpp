// The editor panel's life: the two passes over the layout file, and the clean-up that
// leaves the group box empty and hidden.
#include "editpanel/edit_group_box.h"

#include <string>

#include "block_readers.h"
#include "layout_vocabulary.h"
#include "rtl/paths.h"

namespace editpanel {

rtl::TextFile LayoutFile;
AnsiString LayoutLine;

namespace {

// A panel is a form that people fill in. A layout with more controls than this is broken or
// hostile, and building it would only exhaust the program: it is refused while counting,
// before any control is made.
constexpr std::int32_t kMostControls = 10000;

// Closes LayoutFile on every way out of a pass, a failure included.
struct PassGuard {
    ~PassGuard() { LayoutFile.CloseQuietly(); }
};

}  // namespace

std::string DefaultLayoutFolder() { return rtl::ExeFolder() + "ModifyForm/"; }

void ReadLayoutLine(LoadContext& context) {
    LayoutFile.ReadLn(LayoutLine);
    ++context.Line;
}

TEditGroupBox::TEditGroupBox(ui::TGroupBox* groupBox, const AnsiString& layoutFileName, const LayoutSource& source)
    : FGroupBox(groupBox) {
    try {
        LoadLayout(layoutFileName, source);
    } catch (...) {
        FreeControls();
        throw;
    }
}

TEditGroupBox::~TEditGroupBox() { FreeControls(); }

void TEditGroupBox::FreeControls() noexcept {
    ui::FreeOwnedComponents(*FGroupBox);
    FGroupBox->SetVisible(false);
}

void TEditGroupBox::LoadLayout(const AnsiString& layoutFileName, const LayoutSource& source) {
    LoadContext context;
    context.Folder = source.Folder.empty() ? DefaultLayoutFolder() : source.Folder;
    struct Report {
        const LoadContext& context;
        int* target;
        ~Report() {
            if (target) *target = context.Line;
        }
    } report{context, source.LineReached};
    // The name as the caller gave it, in UTF-8 on the disk or else as its bytes stand.
    const std::string path = rtl::ExistingFile(context.Folder, layoutFileName);

    // Counting pass: one list per kind, sized once, before any control is made.
    {
        PassGuard guard;
        LayoutFile.Assign(path);
        LayoutFile.Reset();
        for (const ControlKind& kind : LayoutKinds())
            if (kind.List != nullptr) this->*kind.List->Counter = 0;
        std::int32_t counted = 0;
        LayoutFileLines lines{context};
        WalkLayout(lines, [&](const ControlKind& kind, const AnsiString&, int) {
            if (kind.List == nullptr) return;
            ++(this->*kind.List->Counter);
            if (++counted > kMostControls)
                throw rtl::Exception(
                    rtl::Format("The layout describes more than %s controls, more than a panel "
                                "can hold",
                                {std::to_string(kMostControls)}));
        });
        for (const ControlKind& kind : LayoutKinds())
            if (kind.List != nullptr) kind.List->Size(*this, static_cast<std::size_t>(this->*kind.List->Counter));
        LayoutFile.Close();
    }
    if (source.BetweenPasses) source.BetweenPasses();

    // Building pass: every header line goes to the reader of each kind word it holds.
    PassGuard guard;
    ui::OffScreenWhileBuilding offScreen(*FGroupBox);  // shown once, whole, when the pass ends
    context.Line = 0;
    LayoutFile.Assign(path);
    LayoutFile.Reset();
    for (const ControlKind& kind : LayoutKinds())
        if (kind.List != nullptr) this->*kind.List->Counter = -1;
    LayoutFileLines lines{context};
    WalkLayout(lines, [&](const ControlKind& kind, const AnsiString& working, int) {
        kind.Read(*this, context, kind, working);
        // The group box's own settings may have shown it.
        if (kind.List == nullptr) offScreen.HideAgain();
    });
    LayoutFile.Close();
    NameForScreenReaders();
}

}  // namespace editpanel
