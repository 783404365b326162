// The layout warnings. The file is walked by the loader's own walker (working lines, kind
// words, the readers' key lists and block ends) so that each warning names a line the way the
// build would have read it; nothing here changes how a panel is built.
#include "layout_warnings.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "layout_vocabulary.h"
#include "layout_walker.h"
#include "rtl/ansistring.h"
#include "rtl/paths.h"
#include "rtl/textfile.h"

namespace layoutcheck {
namespace {

using editpanel::BlockEnd;
using editpanel::ControlKind;
using editpanel::LayoutKind;
using editpanel::Property;
using rtl::AnsiString;

// Finding messages are UTF-8 while the layout's own text is code page 950, so text taken from the
// file is converted here before it is joined to a message.
std::string Utf8(std::string_view cp950) { return rtl::Cp950ToUtf8(cp950); }
std::string Quoted(std::string_view cp950) { return "「" + Utf8(cp950) + "」"; }
std::string LineRef(int line) { return "第 " + std::to_string(line) + " 行"; }

// A key as an author writes it: " Color =" is "Color", "Date =" is "Date".
std::string KeyName(const editpanel::Key& key) {
    std::string name = rtl::Trim(key.Text);
    // " Color =" is first trimmed to "Color =", then loses its "=" and the space before it. A key
    // text without a closing "=" is only trimmed.
    if (name.ends_with("=")) name = rtl::Trim(std::string_view(name).substr(0, name.size() - 1));
    return name;
}

// The key an author meant a property line to set: the text before its "=", trimmed.
AnsiString WrittenKey(const AnsiString& working) {
    // Without a "=", the whole trimmed line comes back. PropertyLine relies on this to recognise a
    // bare "end".
    const std::size_t eq = working.find('=');
    return rtl::Trim(eq == AnsiString::npos ? std::string_view(working) : std::string_view(working).substr(0, eq));
}

std::string KeyList(const ControlKind& kind) {
    std::string list;
    for (const editpanel::Key& key : kind.Keys) {
        if (!list.empty()) list += "、";
        list += KeyName(key);
    }
    return list;
}

bool HasColourKey(const ControlKind& kind) {
    return std::any_of(kind.Keys.begin(), kind.Keys.end(),
                       [](const editpanel::Key& key) { return key.Sets == Property::Color; });
}

// The lines of the layout as a source for the loader's walker.
struct Lines {
    std::vector<AnsiString> All;
    std::size_t Next_ = 0;  // index of the next line to read
    bool AtEnd() const { return Next_ >= All.size(); }
    // The caller must test AtEnd first, as the index is not checked here.
    const AnsiString& Next() { return All[Next_++]; }
    // The index of the next line is also the one-based number of the line just read: after All[0]
    // is taken, Next_ is 1. Before the first read it is 0, which is no line.
    int Line() const { return static_cast<int>(Next_); }
};

// A single pass over one layout. The loader's walker and the block walker share the cursor in
// lines_, so what Block consumes is not offered again as a header, and findings gather in result_.
// Walk moves result_ out and never rewinds the cursor, so one Walker serves one call.
class Walker {
public:
    Walker(std::string folder, std::vector<AnsiString> lines) : folder_(std::move(folder)), lines_{std::move(lines)} {}

    LayoutReading Walk() {
        int lastHeader = 0;
        editpanel::WalkLayout(lines_, [&](const ControlKind& kind, const AnsiString& working, int line) {
            if (line != lastHeader) {  // the first of the kinds this header starts
                lastHeader = line;
                std::vector<const ControlKind*> kinds;
                editpanel::ForEachKindOf(working, [&](const ControlKind& k) { kinds.push_back(&k); });
                if (kinds.size() > 1) {
                    WarnTwoKinds(line, working, kinds);
                    // Recorded before Block runs, because UnknownKey looks the header up while
                    // that block's lines are being read.
                    sharedHeaders_.push_back(line);
                }
            }
            // PlacementWarnings and the binding check pair this list with the group box's
            // components by index. The group box is the host and not one of its own components, so
            // an entry for it would shift every later line number.
            if (kind.Kind != LayoutKind::GroupBox) result_.ControlLines.push_back(line);
            Block(kind, line, working);
        });
        // Stable, so that findings on one line stay in the order they were found.
        std::stable_sort(result_.Warnings.begin(), result_.Warnings.end(),
                         [](const Finding& a, const Finding& b) { return a.Line < b.Line; });
        return std::move(result_);
    }

private:
    const AnsiString& Raw(int line) const { return lines_.All[static_cast<std::size_t>(line - 1)]; }
    void Warn(int line, std::string message) { result_.Warnings.push_back({line, std::move(message)}); }

    void WarnTwoKinds(int line, const AnsiString& header, const std::vector<const ControlKind*>& kinds) {
        std::string words;
        for (const ControlKind* kind : kinds) words += (words.empty() ? "" : " 與 ") + std::string(kind->Word);
        const std::string name = editpanel::HeaderName(header);
        // A name clash needs two created controls. A header with the group box's word and one
        // control's word has two kinds but creates one control, so it gets the warning without the
        // clash sentence.
        const auto creating = std::count_if(kinds.begin(), kinds.end(),
                                            [](const ControlKind* kind) { return kind->Kind != LayoutKind::GroupBox; });
        std::string message = "標頭含有 " + std::to_string(kinds.size()) + " 個種類字（" + words + "），所以有 " +
                              std::to_string(kinds.size()) + " 個讀取器依序讀它，後一個從前一個的區塊之後讀起";
        if (creating > 1 && !name.empty())
            message += "；第二個控制項也叫「" + Utf8(name) + "」，建立面板時便在後面的行以「名稱重複」失敗";
        Warn(line, message + "；請把名稱中的種類字改掉");
    }

    // The readers that start from their header end at once on a header holding "end".
    void WarnEndInHeader(const ControlKind& kind, int line) {
        Warn(line, "標頭含有「end」，所以 " + std::string(kind.Word) +
                       " 區塊在標頭這一行就結束，後面的屬性行都被略過；請把名稱中的「end」改掉");
    }

    // A blank or comment-only line ended the group box's block: name the keys it cut off.
    void WarnCutShort(int line) {
        const ControlKind& kind = editpanel::ControlKindOf(LayoutKind::GroupBox);
        std::string passed;
        // Starts just behind the line that ended the block and looks ahead with an index of its
        // own. Moving lines_.Next_ instead would make the loader's walker skip these lines.
        for (std::size_t i = lines_.Next_; i < lines_.All.size(); ++i) {
            const AnsiString& raw = lines_.All[i];
            if (editpanel::IsHeaderLine(editpanel::WorkingLine(raw, false))) break;
            const AnsiString working = editpanel::WorkingLine(raw, true);
            // The search stops where the block would have stopped without the blank line: at a
            // line holding "end", or at the next header.
            if (rtl::Contains(working, "end")) break;
            for (const editpanel::Key& key : kind.Keys) {
                if (!rtl::Contains(working, key.Text)) continue;
                if (!passed.empty()) passed += "、";
                passed += KeyName(key) + "（" + LineRef(static_cast<int>(i + 1)) + "）";
            }
        }
        // A blank line that cuts off no known key, such as one right before "end", does no harm
        // and is not reported.
        if (passed.empty()) return;
        // A comment-only line and a blank one look alike once the comment is removed, so the raw
        // text decides which of the two the message names.
        const bool comment = !rtl::Trim(Raw(line)).empty();
        Warn(line, std::string(comment ? "整行註解" : "空白行") + "使 TGroupBox 區塊在這裡就結束，後面的" + passed +
                       "都被略過；請刪掉這一行，或把它移到區塊外");
    }

    void Block(const ControlKind& kind, int header, const AnsiString& headerWorking) {
        const bool host = kind.Kind == LayoutKind::GroupBox;
        // The callback judges each property line as it is read; the returned BlockEnd then says
        // why the reader stopped, and the switch below reports the ends that lose lines. Inside
        // the callback, lines_.Line() is the number of the line being judged.
        const BlockEnd end = editpanel::WalkBlock(kind, headerWorking, lines_, [&](const AnsiString& working) {
            const int line = lines_.Line();
            PropertyLine(kind, header, line, working);
            // These readers stop after any line that holds "end", so "Caption = Send" closes the
            // block. There is no warning for a plain "end", nor when the file or a proper "end"
            // follows directly, since no property line is lost then. AtEnd must be tested before
            // the next line is peeked at.
            if (!host && rtl::Contains(working, "end") && rtl::Trim(working) != "end" && !lines_.AtEnd() &&
                rtl::Trim(editpanel::WorkingLine(lines_.All[lines_.Next_], false)) != "end")
                Warn(line, "這一行含有「end」，所以 " + std::string(kind.Word) +
                               " 區塊在這一行之後就結束，後面的屬性行都被略過；請把值中的「end」改掉");
        });
        switch (end) {
            case BlockEnd::Header: WarnEndInHeader(kind, header); break;
            case BlockEnd::EndLine:
                // Unlike the other kinds, the group box does not apply the line that ends its
                // block, so a property line such as "Caption = Send" is itself lost. Only a line
                // that is exactly "end" is a proper close.
                if (host && editpanel::WorkingLine(Raw(lines_.Line()), true) != "end")
                    Warn(lines_.Line(),
                         "這一行含有「end」，所以 TGroupBox 區塊在這裡就結束，這一行與後面的屬性行都不套用；"
                         "請把值中的「end」改掉");
                break;
            case BlockEnd::BlankLine: WarnCutShort(lines_.Line()); break;
            case BlockEnd::FileEnd: break;  // the build reports a control's missing "end"
        }
    }

    // A reader applies a key wherever the key's text occurs in the line, so one line can set
    // several properties or the wrong one. This collects every key the line would trigger and
    // compares them with the key written before the "=".
    void PropertyLine(const ControlKind& kind, int header, int line, const AnsiString& working) {
        const AnsiString written = WrittenKey(working);
        if (written.empty()) return;
        std::vector<const editpanel::Key*> matched;
        for (const editpanel::Key& key : kind.Keys)
            if (rtl::Contains(working, key.Text)) matched.push_back(&key);
        // Done before the early returns below, so that a line with an unknown key is checked for a
        // cut value too.
        CheckComment(line);
        if (matched.empty()) {
            // A line with "end" and no key closes the block; Block reports it where that matters,
            // so it is not called an unknown key as well.
            if (written == "end" || rtl::Contains(working, "end")) return;
            UnknownKey(kind, header, line, working, written);
            return;
        }
        const editpanel::Key* own = nullptr;
        for (const editpanel::Key* key : matched)
            if (KeyName(*key) == written) own = key;
        // If a kind has the key "Width =", the line "MaxWidth = 50" contains it: the written key
        // is "MaxWidth", no matched key has that name, and the message says the line is applied as
        // Width.
        if (own == nullptr) {
            std::string as;
            for (const editpanel::Key* key : matched) as += (as.empty() ? "" : "、") + KeyName(*key);
            Warn(line, std::string(kind.Word) + " 區塊沒有" + Quoted(written) + "這個鍵；這一行因為含有「" + as +
                           "」的字而被當成 " + as + " 套用");
        } else if (matched.size() > 1) {
            std::string others;
            for (const editpanel::Key* key : matched)
                if (key != own) others += (others.empty() ? "" : "、") + KeyName(*key);
            Warn(line,
                 "這一行除了" + Quoted(written) + "之外還含有「" + others + "」的字，所以也被當成 " + others + " 套用");
        }
        // The value's length depends on the line and not on the key, so one check is enough; the
        // break prevents the same warning for each further match.
        for (const editpanel::Key* key : matched) {
            if (editpanel::IsSwitch(key->Sets) || key->Sets == Property::Kind) continue;
            CheckLength(line, working);
            break;
        }
        for (const editpanel::Key* key : matched)
            if (key->Sets == Property::Glyph || key->Sets == Property::Picture) CheckFile(line, *key, working);
    }

    // The order of the cases matters: a header swallowed by the block and an unmatched "Color"
    // have their own explanations, and only what is left is reported with the list of valid keys.
    void UnknownKey(const ControlKind& kind, int header, int line, const AnsiString& working,
                    const AnsiString& written) {
        if (editpanel::IsHeaderLine(working)) {
            // When a header holds two kind words, the second reader starts behind the first one's
            // block and runs into the next header even though no "end" is missing. The message
            // therefore gives a different cause.
            const bool shared = std::find(sharedHeaders_.begin(), sharedHeaders_.end(), header) != sharedHeaders_.end();
            Warn(line, "這一行是標頭，卻位於" + LineRef(header) + "開始的 " + kind.Word + " 區塊之內" +
                           (shared ? "（那一行的標頭含有兩個種類字）" : "（那個區塊少了「end」？）") +
                           "：它只被當成屬性行，不會建立控制項");
            return;
        }
        // The key text starts with a space, so "Color = 5" at the very start of a line does not
        // contain it. Indenting helps for the other kinds but not in the group box, whose lines
        // are trimmed first.
        if (written == "Color" && HasColourKey(kind)) {
            if (kind.Kind == LayoutKind::GroupBox)
                Warn(line,
                     "TGroupBox 區塊的每一行都先去掉前後空白，而顏色鍵是前面帶空白的「 Color =」，所以"
                     "這一行不會套用，群組框保持主畫面給它的顏色");
            else
                Warn(line, std::string(kind.Word) +
                               " 區塊的顏色鍵是前面帶空白的「 Color =」，這一行沒有套用："
                               "請縮排這一行，並且不要在行尾加註解");
            return;
        }
        Warn(line, std::string(kind.Word) + " 區塊不認得" + Quoted(written) + "，這一行被略過（這個區塊的鍵：" +
                       KeyList(kind) + "）");
    }

    // A "//" right behind value text is part of the value the author meant (a path, a web
    // address), but the reader ends the line there.
    void CheckComment(int line) {
        const AnsiString& raw = Raw(line);
        const std::size_t comment = raw.find("//");
        const std::size_t eq = raw.find('=');
        // A "=" behind the "//" belongs to the comment, and a "//" at the start leaves no
        // character before it to look at.
        if (comment == AnsiString::npos || eq == AnsiString::npos || eq > comment || comment == 0) return;
        // Code page 950 has bytes from 0x80 up, which would be negative in a signed char and pass
        // for blanks in the test below.
        const auto before = static_cast<unsigned char>(raw[comment - 1]);
        // "Width = 50 // wide" has a space before the slashes and is an ordinary comment. In
        // "Picture = a//b.bmp" the slashes touch the value, so only "a" is kept and the line is
        // reported.
        if (before <= ' ' || comment == eq + 1) return;
        const AnsiString kept = rtl::Trim(std::string_view(raw).substr(eq + 1, comment - eq - 1));
        Warn(line, "值在「//」處被截斷：讀取器只取" + Quoted(kept) + "，「//」之後都當成註解");
    }

    // Compares the full trimmed value with what the reader keeps. Sizes are in bytes, and a
    // Chinese character takes two in code page 950, so such text reaches the limit at half as many
    // characters.
    void CheckLength(int line, const AnsiString& working) {
        const AnsiString whole = rtl::Trim(editpanel::ValueText(working));
        const AnsiString kept = editpanel::ValueOf(working);
        if (kept.size() >= whole.size()) return;
        Warn(line, "值長 " + std::to_string(whole.size()) + " 位元組，讀取器只取前 " +
                       std::to_string(editpanel::kValueLimit) + " 位元組：" + Quoted(kept));
    }

    // The readers load each file from the layout folder, as the readers name it: a backslash
    // separates folders, the UTF-8 name on the disk comes before the bytes as written.
    void CheckFile(int line, const editpanel::Key& key, const AnsiString& working) {
        const AnsiString value = editpanel::ValueOf(working);
        const std::string name = rtl::SlashSeparated(value);
        const std::string path = rtl::ExistingFile(folder_, name);
        // Listed even when the file is missing: the preview watches these paths and their folders,
        // so it can rebuild once the file appears.
        result_.Files.push_back(path);
        std::error_code error;
        // The overload with an error code returns false instead of throwing, so a path that cannot
        // be examined counts as not found. An empty value is reported too.
        if (!value.empty() && std::filesystem::is_regular_file(path, error)) return;
        Warn(line, "找不到「" + KeyName(key) + "」指定的檔案 " + Utf8(rtl::ShownPath(folder_, name)) +
                       "，建立面板時會在這一行失敗");
    }

    std::string folder_;
    Lines lines_;
    std::vector<int> sharedHeaders_;  // header lines that more than one reader reads
    LayoutReading result_;
};

}  // namespace

LayoutReading ReadLayoutForWarnings(const std::string& folder, const std::string& name) {
    std::vector<AnsiString> lines;
    try {
        rtl::TextFile file;
        file.Assign(folder + name);
        file.Reset();
        AnsiString line;
        // The whole file is read before the walk, because the checks look back at raw lines and
        // ahead past the end of a block.
        while (!file.Eof()) {
            file.ReadLn(line);
            lines.push_back(line);
        }
        file.CloseQuietly();
    } catch (...) {
        // A failure part way also drops the lines already read, so no warnings come from half a
        // file.
        return {};
    }
    return Walker(folder, std::move(lines)).Walk();
}

std::vector<Finding> PlacementWarnings(const ui::TGroupBox& box, const std::vector<int>& controlLines) {
    struct Placed {
        const ui::TControl* Control;
        int Line;
    };
    std::vector<Placed> placed;
    // Component i belongs to controlLines[i], which holds only while both are in creation order.
    // The smaller count keeps the index inside both lists when they differ in length.
    const int count = std::min(box.ComponentCount(), static_cast<int>(controlLines.size()));
    for (int i = 0; i < count; ++i) {
        const auto* control = dynamic_cast<const ui::TControl*>(box.Components(i));
        // Skipping a hidden control or a component that is no control does not disturb the
        // pairing, since the line is still taken by the component's own index.
        if (control != nullptr && control->Visible())
            placed.push_back({control, controlLines[static_cast<std::size_t>(i)]});
    }
    auto name = [](const ui::TControl& c) { return "「" + rtl::Cp950ToUtf8(c.Name()) + "」"; };
    auto bounds = [](const ui::TControl& c) {
        return "（左 " + std::to_string(c.Left()) + "、上 " + std::to_string(c.Top()) + "、寬 " +
               std::to_string(c.Width()) + "、高 " + std::to_string(c.Height()) + "）";
    };
    std::vector<Finding> warnings;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const ui::TControl& c = *placed[i].Control;
        // Touching the edge is allowed: Left 80 with Width 20 ends at 100 and fits a box 100 wide,
        // while Width 21 does not.
        if (c.Left() < 0 || c.Top() < 0 || c.Left() + c.Width() > box.Width() || c.Top() + c.Height() > box.Height())
            warnings.push_back({placed[i].Line, name(c) + bounds(c) + "超出群組框的範圍（寬 " +
                                                    std::to_string(box.Width()) + "、高 " +
                                                    std::to_string(box.Height()) + "），超出的部分看不到"});
        // Looking only at earlier controls tests each pair once and puts the warning on the line
        // of the later control.
        for (std::size_t j = 0; j < i; ++j) {
            const ui::TControl& o = *placed[j].Control;
            // The strict comparisons let neighbours share an edge: a control from 0 to 50 and one
            // starting at 50 do not overlap, because 50 < 50 is false.
            const bool overlap = c.Left() < o.Left() + o.Width() && o.Left() < c.Left() + c.Width() &&
                                 c.Top() < o.Top() + o.Height() && o.Top() < c.Top() + c.Height();
            if (!overlap) continue;
            // The first one it covers says enough, and a pile of controls left at their
            // default place gives one warning each rather than one for every pair.
            warnings.push_back({placed[i].Line, name(c) + bounds(c) + "與" + LineRef(placed[j].Line) + "的" + name(o) +
                                                    bounds(o) + "重疊"});
            break;
        }
    }
    return warnings;
}

}  // namespace layoutcheck
