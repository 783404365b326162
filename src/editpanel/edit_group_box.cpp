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

struct Kind {
    LayoutKind Id;  // its kind word: the layout vocabulary
    std::int32_t TEditGroupBox::*Counter;
    void (*Reader)(TEditGroupBox&, LoadContext&, const AnsiString&);
};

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

AnsiString WorkingLine(const AnsiString& line, bool trimAlways) {
    const std::size_t comment = line.find("//");
    if (comment != AnsiString::npos) return rtl::Trim(std::string_view(line).substr(0, comment));
    return trimAlways ? rtl::Trim(line) : line;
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
    static const Kind kinds[] = {
        {LayoutKind::Label, &TEditGroupBox::FLabelCount, &BlockReaders::ReadLabel},
        {LayoutKind::Edit, &TEditGroupBox::FEditCount, &BlockReaders::ReadEdit},
        {LayoutKind::ComboBox, &TEditGroupBox::FComboBoxCount, &BlockReaders::ReadComboBox},
        {LayoutKind::BitBtn, &TEditGroupBox::FBitBtnCount, &BlockReaders::ReadBitBtn},
        {LayoutKind::Image, &TEditGroupBox::FImageCount, &BlockReaders::ReadImage},
        {LayoutKind::DateTimePicker, &TEditGroupBox::FDateTimePickerCount, &BlockReaders::ReadDateTimePicker},
    };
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
        for (const Kind& k : kinds) this->*k.Counter = 0;
        std::int32_t counted = 0;
        while (!LayoutFile.Eof()) {
            ReadLayoutLine(context);
            const AnsiString working = WorkingLine(LayoutLine, false);
            if (!rtl::Contains(working, "object")) continue;
            for (const Kind& k : kinds) {
                if (!rtl::Contains(working, VocabularyOf(k.Id).Word)) continue;
                ++(this->*k.Counter);
                if (++counted > kMostControls)
                    throw rtl::Exception(rtl::Format("The layout describes more than %s controls, more than a panel "
                                                     "can hold",
                                                     {std::to_string(kMostControls)}));
            }
        }
        FLabels.assign(static_cast<std::size_t>(FLabelCount), nullptr);
        FEdits.assign(static_cast<std::size_t>(FEditCount), nullptr);
        FComboBoxes.assign(static_cast<std::size_t>(FComboBoxCount), nullptr);
        FBitBtns.assign(static_cast<std::size_t>(FBitBtnCount), nullptr);
        FImages.assign(static_cast<std::size_t>(FImageCount), nullptr);
        FDateTimePickers.assign(static_cast<std::size_t>(FDateTimePickerCount), nullptr);
        LayoutFile.Close();
    }
    if (source.BetweenPasses) source.BetweenPasses();

    // Building pass: every header line goes to the reader of each kind word it holds.
    PassGuard guard;
    ui::OffScreenWhileBuilding offScreen(*FGroupBox);  // shown once, whole, when the pass ends
    context.Line = 0;
    LayoutFile.Assign(path);
    LayoutFile.Reset();
    for (const Kind& k : kinds) this->*k.Counter = -1;
    while (!LayoutFile.Eof()) {
        ReadLayoutLine(context);
        const AnsiString working = WorkingLine(LayoutLine, false);
        if (!rtl::Contains(working, "object")) continue;
        if (rtl::Contains(working, VocabularyOf(LayoutKind::GroupBox).Word)) {
            BlockReaders::ReadGroupBox(*this, context, working);
            offScreen.HideAgain();
        }
        for (const Kind& k : kinds)
            if (rtl::Contains(working, VocabularyOf(k.Id).Word)) k.Reader(*this, context, working);
    }
    LayoutFile.Close();
}

}  // namespace editpanel
