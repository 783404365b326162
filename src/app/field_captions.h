// The caption the clerk knows each field of the customer query by, as the panel's layout labels
// it (the panel's own rule: the label beside the field's control, else the field's name). It
// does not depend on the customer, so it is learned once per layout, by building the layout out
// of sight, and learned again when the layout file or the query's fields change.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/dataset.h"
#include "editpanel/edit_group_box.h"
#include "ui/graphics.h"

namespace app {

class FieldCaptions {
public:
    // Each field of the data set (by its name) and its caption, in UTF-8.
    using List = std::vector<std::pair<std::string, std::string>>;

    // The captions of `set`'s fields by the layout `layout` read as `source` reads it, built in
    // a group box of `font`: as learned, when neither the layout file (its identity, size and
    // time of change) nor the fields changed since; else learned now. A layout that does not
    // build names each field by its name.
    const List& For(db::TDataSet& set, const rtl::AnsiString& layout, const editpanel::LayoutSource& source,
                    const ui::TFont& font);
    // The caption of `field` (ASCII case aside) in the list last given; the name itself when
    // the list has no such field.
    std::string Of(const std::string& field) const;

private:
    // What the captions were learned from.
    struct Origin {
        std::string path;
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec changed{};
        std::vector<std::string> fields;
        bool operator==(const Origin& other) const;
    };

    std::optional<Origin> origin_;
    List captions_;
};

}  // namespace app
