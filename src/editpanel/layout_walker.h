// Reading a layout the way the loader reads it, written once for the builder and the layout
// tools: working lines, header lines and their kinds, names, values, where a block ends, and
// which controls bind to which field. Private to the editor panel and its tools.
#pragma once

#include <string_view>

#include "layout_vocabulary.h"

namespace editpanel {

// The working line of a line as read: the trimmed text before its first "//", or else the
// line itself, unchanged (trimmed as well when `trimAlways`).
AnsiString WorkingLine(const AnsiString& line, bool trimAlways);

// The name in a header line: from seven bytes after "object" up to the first ":" (empty
// when the colon comes too soon).
AnsiString HeaderName(const AnsiString& header);

// The text a value is taken from: behind the first "=", or the whole line without one.
std::string_view ValueText(const AnsiString& working);
// The value a key reads: that text cut to kValueLimit bytes, then trimmed.
AnsiString ValueOf(const AnsiString& working);

// The kinds whose reader a working line starts, in the table's order: none unless it holds
// "object", else each kind whose word it holds.
template <class OnKind>
void ForEachKindOf(const AnsiString& working, OnKind&& onKind) {
    if (!rtl::Contains(working, "object")) return;
    for (const ControlKind& kind : LayoutKinds())
        if (rtl::Contains(working, kind.Word)) onKind(kind);
}
bool IsHeaderLine(const AnsiString& working);

// A control takes part in the binding when its name occurs in the data set's field list
// (every field name followed by CR LF): a case-sensitive substring test, so a name like part
// of a field name passes and then fails the lookup.
bool PassesNameTest(const AnsiString& name, const AnsiString& fieldList);

// How a block walk ended.
enum class BlockEnd {
    Header,     // the header, read as the block's first line, held "end"
    EndLine,    // a line holding "end" (read and applied first by a creating reader)
    BlankLine,  // the group box's block: an empty working line
    FileEnd,    // the file ended before any of those
};

// A source of layout lines: AtEnd() when none is left; Next() reads one and gives it as read;
// Line() is the number of the last line read.
// Walks one block from its header, as the kind's reader does: each property line goes to
// `onProperty` with its working line; the result says what ended the block.
template <class Source, class OnProperty>
BlockEnd WalkBlock(const ControlKind& kind, const AnsiString& header, Source& source, OnProperty&& onProperty) {
    const bool host = kind.List == nullptr;  // the group box trims every line, and a blank one ends it
    AnsiString working = kind.HeaderIsFirstLine ? header : AnsiString();
    if (rtl::Contains(working, "end")) return BlockEnd::Header;
    for (;;) {
        if (source.AtEnd()) return BlockEnd::FileEnd;
        working = WorkingLine(source.Next(), host);
        if (host && rtl::Contains(working, "end")) return BlockEnd::EndLine;
        if (host && working.empty()) return BlockEnd::BlankLine;
        onProperty(working);
        if (rtl::Contains(working, "end")) return BlockEnd::EndLine;
    }
}

// Walks a whole layout as a pass of the loader does: each header line goes to `onHeader`
// once for each kind it starts, with its working line and number; the reader it stands for reads its
// block from the same source before the next kind or line.
// `line` is the header's number, as the source's Line() gave it once the header was read.
template <class Source, class OnHeader>
void WalkLayout(Source& source, OnHeader&& onHeader) {
    while (!source.AtEnd()) {
        const AnsiString working = WorkingLine(source.Next(), false);
        const int line = source.Line();
        ForEachKindOf(working, [&](const ControlKind& kind) { onHeader(kind, working, line); });
    }
}

}  // namespace editpanel
