// The editor panel: builds labels, edits, combo boxes, bitmap buttons, images and date/time
// pickers inside a group box from a layout file, and binds them to a data set by name.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/refusal.h"
#include "rtl/ansistring.h"
#include "ui/controls.h"

namespace db {
class TDataSet;
}

namespace editpanel {

using rtl::AnsiString;

struct ControlKind;

// Where a panel's layout comes from. The program uses the defaults; tools and tests name
// another folder, and a caller that reports the failing line asks for it.
struct LayoutSource {
    std::string Folder;          // with a trailing "/"; empty: "ModifyForm/" beside the executable
    int* LineReached = nullptr;  // receives the number of the last line read (0: none)
    std::function<void()> BetweenPasses;  // run after the counting pass (to test a changing file)
};

// The layout folder beside the running executable.
std::string DefaultLayoutFolder();

class TEditGroupBox {
public:
    // Builds the panel inside `groupBox` from the layout `layoutFileName`. A failed build
    // frees every component the group box owns, hides it, and passes the failure on.
    TEditGroupBox(ui::TGroupBox* groupBox, const AnsiString& layoutFileName, const LayoutSource& source = {});
    // Frees every component that the group box owns, whoever made it, and hides the group box.
    ~TEditGroupBox();
    TEditGroupBox(const TEditGroupBox&) = delete;
    TEditGroupBox& operator=(const TEditGroupBox&) = delete;

    // Reads the current record again from the database, then copies it into the edits, combo
    // boxes and pickers named like fields. At the end of the data set the user is asked first;
    // any answer but Yes aborts silently. A record that another user deleted fails with a
    // message that says so (the data set no longer holds it).
    void LoadFromDataSet(db::TDataSet& dataSet);
    // Edits the current record (edit = true) or appends one, copies the bound controls into
    // it and posts it; true when posted. No failure leaves it: LastSaveFailure tells why.
    bool SaveToDataSet(db::TDataSet& dataSet, bool edit);

    // The same save in its two steps, with a look at the record between them. The hook runs
    // once the bound controls are in the record (the data set in edit or insert state, each
    // field holding what the clerk typed, the values as read behind it) and before the post.
    // It must not move the data set. Returning false stops the save without a failure:
    // nothing is written, the pending edit or insertion is cancelled, the panel keeps what
    // the clerk typed. What it throws is a failed save like any other. No hook: posts.
    enum class TSaveOutcome { Posted, Failed, Stopped };
    using BeforePost = std::function<bool(db::TDataSet& dataSet, bool edit)>;
    TSaveOutcome Save(db::TDataSet& dataSet, bool edit, const BeforePost& beforePost);
    // The steps on their own: Edit or Append and the copy; then the post. Each is true when
    // it succeeded, and on failure fills LastSaveFailure as SaveToDataSet does.
    bool CopyToDataSet(db::TDataSet& dataSet, bool edit);
    bool PostToDataSet(db::TDataSet& dataSet);
    // Edits and combo boxes bound to a text field take no more characters than it holds.
    void LimitToFields(db::TDataSet& dataSet);

    // Why the last save failed: the reason for the clerk, each field named by the caption of
    // the label beside its control (or by its name); the database's own message; the
    // control of the first field named, for the keyboard focus.
    struct SaveFailure {
        AnsiString Reason;
        AnsiString Details;
        ui::TWinControl* Focus = nullptr;
        std::optional<db::ERefused> Refused;  // the refusal itself, for a caller that offers a way on
    };
    const SaveFailure& LastSaveFailure() const noexcept { return FLastFailure; }

    // Read access for tools and tests. Each list is sized by the loader's counting pass, one
    // place for every header line that names its kind; a place stays empty where that line
    // made no control.
    ui::TGroupBox* GroupBox() const noexcept { return FGroupBox; }
    const std::vector<ui::TLabel*>& Labels() const noexcept { return FLabels; }
    const std::vector<ui::TEdit*>& Edits() const noexcept { return FEdits; }
    const std::vector<ui::TComboBox*>& ComboBoxes() const noexcept { return FComboBoxes; }
    const std::vector<ui::TBitBtn*>& BitBtns() const noexcept { return FBitBtns; }
    const std::vector<ui::TImage*>& Images() const noexcept { return FImages; }
    const std::vector<ui::TDateTimePicker*>& DateTimePickers() const noexcept { return FDateTimePickers; }
    // The loader's counters: the place in its list of the last control made, so one less
    // than the number made (-1: none).
    std::int32_t LabelCount() const noexcept { return FLabelCount; }
    std::int32_t EditCount() const noexcept { return FEditCount; }
    std::int32_t ComboBoxCount() const noexcept { return FComboBoxCount; }
    std::int32_t BitBtnCount() const noexcept { return FBitBtnCount; }
    std::int32_t ImageCount() const noexcept { return FImageCount; }
    std::int32_t DateTimePickerCount() const noexcept { return FDateTimePickerCount; }

    // What the clerk calls a data set's field: the caption of the label beside its control
    // (left of it, else above it), or the field's name.
    AnsiString FieldCaption(db::TDataSet& dataSet, std::size_t fieldIndex) const;

private:
    // The kind table reaches each kind's list and counter.
    friend std::span<const ControlKind> LayoutKinds();

    void LoadLayout(const AnsiString& layoutFileName, const LayoutSource& source);
    void FreeControls() noexcept;
    // The bound control of a data set's field.
    ui::TWinControl* BoundControl(db::TDataSet& dataSet, std::size_t fieldIndex) const;
    // The caption of the label that stands beside a control in the layout ("" when none).
    AnsiString CaptionBeside(const ui::TWinControl& control) const;
    // Each bound control's accessible name: the caption beside it, else its field's name;
    // a bitmap button without a caption of its own: its role, 確認 or 取消.
    void NameForScreenReaders();
    // Runs one step of a save: false, with LastSaveFailure filled, when it throws.
    template <class Step>
    bool SaveStep(db::TDataSet& dataSet, Step&& step);

    ui::TGroupBox* FGroupBox = nullptr;
    std::vector<ui::TLabel*> FLabels;
    std::vector<ui::TEdit*> FEdits;
    std::vector<ui::TComboBox*> FComboBoxes;
    std::vector<ui::TBitBtn*> FBitBtns;
    std::vector<ui::TImage*> FImages;
    std::vector<ui::TDateTimePicker*> FDateTimePickers;
    std::int32_t FLabelCount = 0;
    std::int32_t FEditCount = 0;
    std::int32_t FComboBoxCount = 0;
    std::int32_t FBitBtnCount = 0;
    std::int32_t FImageCount = 0;
    std::int32_t FDateTimePickerCount = 0;
    SaveFailure FLastFailure;
};

}  // namespace editpanel
