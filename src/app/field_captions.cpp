// The fields' captions learned from the layout built out of sight, kept while the layout file
// and the query's fields stay as they were.
#include "field_captions.h"

#include <sys/stat.h>

#include <QWidget>

#include <exception>
#include <memory>

#include "rtl/ansistring.h"
#include "rtl/paths.h"
#include "ui/controls.h"

namespace app {

bool FieldCaptions::Origin::operator==(const Origin& other) const {
    return path == other.path && exists == other.exists && device == other.device && inode == other.inode &&
           size == other.size && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec &&
           fields == other.fields;
}

const FieldCaptions::List& FieldCaptions::For(db::TDataSet& set, const rtl::AnsiString& layout,
                                              const editpanel::LayoutSource& source, const ui::TFont& font) {
    Origin origin;
    origin.path = rtl::ExistingFile(source.Folder.empty() ? editpanel::DefaultLayoutFolder() : source.Folder, layout);
    struct stat st{};
    if (::stat(origin.path.c_str(), &st) == 0) {
        origin.exists = true;
        origin.device = st.st_dev;
        origin.inode = st.st_ino;
        origin.size = st.st_size;
        origin.changed = st.st_mtim;
    }
    for (std::size_t i = 0; i < set.FieldCount(); ++i) origin.fields.push_back(set.Fields(i).FieldName());
    if (origin_ && *origin_ == origin) return captions_;

    captions_.clear();
    origin_.reset();
    try {
        // The layout is built out of sight, so that the caption of a field is the one the clerk
        // sees beside it in the panel, by the panel's own rule.
        auto scratch = std::make_unique<ui::TGroupBox>(nullptr);
        scratch->Widget()->setAttribute(Qt::WA_DontShowOnScreen);
        scratch->Font().Assign(font);
        editpanel::TEditGroupBox panel(scratch.get(), layout, source);
        for (std::size_t i = 0; i < set.FieldCount(); ++i)
            captions_.emplace_back(set.Fields(i).FieldName(), rtl::Cp950ToUtf8(panel.FieldCaption(set, i)));
    } catch (const std::exception&) {
        // A layout that does not build names each field by its name; it is tried again next
        // time (a picture it names may be back by then).
        captions_.clear();
        return captions_;
    }
    origin_ = std::move(origin);
    return captions_;
}

std::string FieldCaptions::Of(const std::string& field) const {
    for (const auto& [name, caption] : captions_)
        if (rtl::SameTextAscii(name, field)) return caption;
    return field;
}

}  // namespace app
