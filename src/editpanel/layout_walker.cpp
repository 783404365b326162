// The loader's reading rules, written once: what the builder's passes and readers, the record
// binding and the layout tools all read a layout and its names by.
#include "layout_walker.h"

#include <algorithm>

namespace editpanel {

AnsiString WorkingLine(const AnsiString& line, bool trimAlways) {
    const std::size_t comment = line.find("//");
    if (comment != AnsiString::npos) return rtl::Trim(std::string_view(line).substr(0, comment));
    return trimAlways ? rtl::Trim(line) : line;
}

AnsiString HeaderName(const AnsiString& header) {
    const std::ptrdiff_t object = static_cast<std::ptrdiff_t>(rtl::Pos("object", header));
    const std::ptrdiff_t colon = static_cast<std::ptrdiff_t>(rtl::Pos(":", header));
    const std::ptrdiff_t count = colon - object - 7;
    if (object == 0 || count <= 0) return {};
    return header.substr(static_cast<std::size_t>(object - 1 + 7), static_cast<std::size_t>(count));
}

std::string_view ValueText(const AnsiString& working) {
    const std::size_t eq = working.find('=');
    return eq == AnsiString::npos ? std::string_view(working) : std::string_view(working).substr(eq + 1);
}

AnsiString ValueOf(const AnsiString& working) {
    const std::string_view rest = ValueText(working);
    return rtl::Trim(rest.substr(0, std::min(rest.size(), kValueLimit)));
}

bool IsHeaderLine(const AnsiString& working) {
    bool header = false;
    ForEachKindOf(working, [&](const ControlKind&) { header = true; });
    return header;
}

bool PassesNameTest(const AnsiString& name, const AnsiString& fieldList) {
    return !name.empty() && rtl::Contains(fieldList, name);
}

}  // namespace editpanel
