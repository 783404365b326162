// What the layer's tests share: the one application object, a recorder at the dialog seam,
// a scratch folder, and metafiles written byte by byte.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/dialogs.h"

namespace uitest {

// Answers every dialog with the next queued answer (the default button when none is
// queued) and keeps the requests; the previous handler comes back at the end.
class DialogRecorder {
public:
    DialogRecorder();
    ~DialogRecorder();
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    void Answer(ui::TModalResult result) { answers_.push_back(result); }
    const std::vector<ui::DialogRequest>& Requests() const { return requests_; }

private:
    ui::DialogHandler previous_;
    std::vector<ui::DialogRequest> requests_;
    std::deque<ui::TModalResult> answers_;
};

// A fresh folder under the system's temporary folder, removed at the end.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string Path(const std::string& name) const { return (path_ / name).string(); }
    std::string Write(const std::string& name, const std::string& bytes) const;

private:
    std::filesystem::path path_;
};

// A metafile of one rectangle filled with a colour (red in the low byte), no outline.
std::string EnhancedMetafile(std::uint32_t color, int width, int height);
std::string PlaceableMetafile(std::uint32_t color, int width, int height);

}  // namespace uitest
