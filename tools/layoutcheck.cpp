// layoutcheck: builds an editor panel from a layout exactly as the program does, off screen,
// and prints what it built as JSON lines, or the line and the message where it failed; warns
// of the layout's silent traps, checks the binding against the customer table (--fields),
// and keeps a live preview of the layout on screen (--watch).
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>

#include "customer_source.h"
#include "db/connection.h"
#include "db/dataset.h"
#include "editpanel/edit_group_box.h"
#include "layout_vocabulary.h"
#include "layout_walker.h"
#include "layout_warnings.h"
#include "rtl/ansistring.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "main_form_design.h"

namespace {

constexpr const char* kUsage =
    "usage: layoutcheck [--folder DIR] [--png FILE] [--no-warnings] [--fields] [--watch] NAME\n";

// Exit codes: other tools tell a broken layout from a broken call by them.
constexpr int kExitBuilt = 0;
constexpr int kExitLayoutFailed = 1;
constexpr int kExitWarned = 2;
constexpr int kExitRenderFailed = 3;
constexpr int kExitUsage = 4;

struct Options {
    std::string Folder;  // empty: the layout folder beside the executable
    std::string Png;     // empty: no picture
    std::string Name;
    bool Warnings = true;
    bool Fields = false;  // connect to the customer table and check the binding
    bool Watch = false;   // a live preview window instead of one build
};

// A layout names its files in code page 950, and so does the program: the name typed on a
// UTF-8 terminal is handed over the same way, and the loader looks for its UTF-8 form first.
// A name that code page 950 cannot hold is passed on as its bytes stand.
rtl::AnsiString LayoutName(const std::string& typed) {
    try {
        return rtl::Utf8ToCp950(typed);
    } catch (const rtl::ECodePageError&) {
        return typed;
    }
}

// Nothing when the command line is not understood; the caller prints the usage line.
std::optional<Options> ParseArguments(int argc, char** argv) {
    Options options;
    bool haveName = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--folder" || arg == "--png") {
            if (i + 1 >= argc) return std::nullopt;
            std::string value = argv[++i];
            if (value.empty()) return std::nullopt;
            (arg == "--folder" ? options.Folder : options.Png) = std::move(value);
        } else if (arg == "--no-warnings") {
            options.Warnings = false;
        } else if (arg == "--fields") {
            options.Fields = true;
        } else if (arg == "--watch") {
            options.Watch = true;
        } else if (arg.size() > 1 && arg.front() == '-') {
            return std::nullopt;
        } else if (!haveName) {
            options.Name = arg;
            haveName = true;
        } else {
            return std::nullopt;
        }
    }
    if (!haveName || options.Name.empty()) return std::nullopt;
    // The preview draws on screen; a picture is taken of one build only.
    if (options.Watch && !options.Png.empty()) return std::nullopt;
    // The panel appends the layout name to the folder as it stands.
    if (!options.Folder.empty() && options.Folder.back() != '/') options.Folder += '/';
    return options;
}

// --- JSON: just what these lines need --------------------------------------------------------

// A JSON string of UTF-8 text.
std::string Quote(std::string_view utf8) {
    std::string out = "\"";
    for (const char ch : utf8) {
        const auto byte = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (byte < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                    out += escaped;
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

// The program's texts are code page 950; the output is UTF-8.
std::string Text(const rtl::AnsiString& cp950) { return Quote(rtl::Cp950ToUtf8(cp950)); }
std::string Number(long long value) { return std::to_string(value); }
std::string Boolean(bool value) { return value ? "true" : "false"; }

// Members are written in the order they are added: readers may rely on it.
class JsonObject {
public:
    JsonObject& Add(std::string_view key, const std::string& json) {
        if (!body_.empty()) body_ += ", ";
        body_ += Quote(key);
        body_ += ": ";
        body_ += json;
        return *this;
    }
    std::string Json() const { return "{" + body_ + "}"; }

private:
    std::string body_;
};

std::string FontJson(const ui::TFont& font) {
    static constexpr struct {
        ui::TFontStyle Style;
        const char* Name;
    } kStyles[] = {{ui::fsBold, "fsBold"},
                   {ui::fsItalic, "fsItalic"},
                   {ui::fsUnderline, "fsUnderline"},
                   {ui::fsStrikeOut, "fsStrikeOut"}};
    std::string styles;
    for (const auto& s : kStyles) {
        if (!font.Style().Contains(s.Style)) continue;
        if (!styles.empty()) styles += ", ";
        styles += Quote(s.Name);
    }
    return JsonObject()
        .Add("name", Text(font.Name()))
        .Add("size", Number(font.Size()))
        .Add("color", Number(font.Color()))
        .Add("charset", Number(font.Charset()))
        .Add("style", "[" + styles + "]")
        .Json();
}

std::string SizeJson(bool empty, int width, int height) {
    if (empty) return "null";
    return JsonObject().Add("width", Number(width)).Add("height", Number(height)).Json();
}

std::string Padded(int value, int digits) {
    std::string text = std::to_string(value);
    if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
    return text;
}

void AddBounds(JsonObject& json, const ui::TControl& control) {
    json.Add("left", Number(control.Left()))
        .Add("top", Number(control.Top()))
        .Add("width", Number(control.Width()))
        .Add("height", Number(control.Height()))
        .Add("visible", Boolean(control.Visible()))
        .Add("enabled", Boolean(control.Enabled()));
}

std::string HostLine(const ui::TGroupBox& box) {
    JsonObject json;
    json.Add("class", Quote(box.ClassName())).Add("name", Text(box.Name()));
    AddBounds(json, box);
    json.Add("color", Number(box.Color())).Add("caption", Text(box.Caption())).Add("font", FontJson(box.Font()));
    return json.Json();
}

// The field each bound control binds to (an absent control binds to none); given only when
// the binding is checked.
using FieldsOf = std::map<const ui::TComponent*, rtl::AnsiString>;

// One line per component; the keys its kind reads in a layout (its row of the kind table)
// decide which of its properties follow the common ones.
std::string ComponentLine(ui::TComponent& component, const FieldsOf* fields) {
    using editpanel::Property;
    JsonObject json;
    json.Add("class", Quote(component.ClassName())).Add("name", Text(component.Name()));
    auto* control = dynamic_cast<ui::TControl*>(&component);
    if (control == nullptr) return json.Json();
    AddBounds(json, *control);
    const editpanel::ControlKind* kind = editpanel::MadeKindOf(component);
    if (kind == nullptr) return json.Json();
    auto reads = [&](Property property) { return editpanel::ReadsKey(*kind, property); };

    if (reads(Property::Caption)) {
        auto* label = dynamic_cast<ui::TLabel*>(control);
        json.Add("caption", Text(label ? label->Caption() : dynamic_cast<ui::TButton&>(*control).Caption()));
    }
    if (reads(Property::Text)) {
        auto* edit = dynamic_cast<ui::TEdit*>(control);
        json.Add("text", Text(edit ? edit->Text() : dynamic_cast<ui::TComboBox&>(*control).Text()));
    }
    if (reads(Property::Color)) json.Add("color", Number(control->Color()));
    if (reads(Property::FontName)) json.Add("font", FontJson(control->Font()));
    if (reads(Property::ReadOnly)) json.Add("readOnly", Boolean(dynamic_cast<ui::TEdit&>(*control).ReadOnly()));
    if (auto* focusable = dynamic_cast<ui::TWinControl*>(control)) json.Add("tabOrder", Number(focusable->TabOrder()));
    if (reads(Property::Glyph)) {
        ui::TBitmap& glyph = dynamic_cast<ui::TBitBtn&>(*control).Glyph();
        json.Add("glyph", SizeJson(glyph.Empty(), glyph.Width(), glyph.Height()));
    }
    if (reads(Property::Picture)) {
        ui::TPicture& picture = dynamic_cast<ui::TImage&>(*control).Picture();
        json.Add("picture", SizeJson(picture.Empty(), picture.Width(), picture.Height()));
    }
    if (reads(Property::Stretch)) json.Add("stretch", Boolean(dynamic_cast<ui::TImage&>(*control).Stretch()));
    if (reads(Property::Kind)) {
        const auto& picker = dynamic_cast<ui::TDateTimePicker&>(*control);
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
        rtl::DecodeDate(picker.DateTime(), year, month, day);
        rtl::DecodeTime(picker.DateTime(), hour, minute, second, millisecond);
        json.Add("kind", Quote(picker.Kind() == ui::dtkTime ? "dtkTime" : "dtkDate"))
            .Add("date", Quote(Padded(year, 4) + "-" + Padded(month, 2) + "-" + Padded(day, 2)))
            .Add("time", Quote(Padded(hour, 2) + ":" + Padded(minute, 2) + ":" + Padded(second, 2)));
    }
    if (fields != nullptr && kind->Binding != nullptr) {
        const auto found = fields->find(control);
        json.Add("field", found == fields->end() ? "null" : Text(found->second));
    }
    return json.Json();
}

std::string ListsLine(const editpanel::TEditGroupBox& panel) {
    JsonObject lists;
    for (const editpanel::ControlKind& kind : editpanel::LayoutKinds()) {
        if (kind.List == nullptr) continue;
        lists.Add(kind.List->Name, JsonObject()
                                       .Add("length", Number(static_cast<long long>(kind.List->Length(panel))))
                                       .Add("counter", Number(panel.*kind.List->Counter))
                                       .Json());
    }
    return JsonObject().Add("lists", lists.Json()).Json();
}

// Qt's own notices (font and platform warnings) would spoil stderr, which holds only the
// failure line that other tools read; serious messages still get through.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
    std::fprintf(stderr, "layoutcheck: %s\n", message.toLocal8Bit().constData());
}

// --- The binding check -----------------------------------------------------------------------

struct Binding {
    FieldsOf Fields;
    std::vector<layoutcheck::Finding> Warnings;
    std::vector<std::string> Notes;  // UTF-8
};

std::string Named(const rtl::AnsiString& cp950) { return "「" + rtl::Cp950ToUtf8(cp950) + "」"; }

bool HoldsDate(const db::TField& field) {
    return field.DataType() == db::TFieldType::ftDate || field.DataType() == db::TFieldType::ftDateTime;
}

// Binds as the panel's record binding does (the name found in the field list, case-sensitive,
// then the field looked up by name) and says where that goes against what the layout meant.
Binding CheckBinding(const ui::TGroupBox& box, const std::vector<int>& controlLines, db::TDataSet& data) {
    Binding result;
    const rtl::AnsiString fieldList = data.FieldList();
    std::set<const db::TField*> shown;
    for (int i = 0; i < box.ComponentCount(); ++i) {
        ui::TComponent* component = box.Components(i);
        const editpanel::ControlKind* kind = editpanel::BoundKindOf(*component);
        const rtl::AnsiString& name = component->Name();
        if (kind == nullptr || name.empty()) continue;
        const editpanel::FieldBinding& binds = *kind->Binding;
        const auto index = static_cast<std::size_t>(i);
        const int line = index < controlLines.size() ? controlLines[index] : 0;
        auto warn = [&](std::string message) { result.Warnings.push_back({line, std::move(message)}); };
        db::TField* field = data.FindField(name);
        if (!editpanel::PassesNameTest(name, fieldList)) {
            if (field != nullptr)
                warn(Named(name) + "不會連結到欄位" + Named(field->FieldName()) +
                     "：名稱只差在大小寫，而連結比對大小寫，所以這個控制項不會讀入也不會存回");
            continue;
        }
        if (field == nullptr) {
            rtl::AnsiString holder;
            for (std::size_t f = 0; f < data.FieldCount() && holder.empty(); ++f)
                if (rtl::Contains(data.Fields(f).FieldName(), name)) holder = data.Fields(f).FieldName();
            warn(Named(name) + "出現在欄位名稱" + Named(holder) +
                 "之中，卻沒有這個名稱的欄位：按「修改」時會以「Field '" + rtl::Cp950ToUtf8(name) +
                 "' not found」失敗，存檔也會失敗");
            continue;
        }
        result.Fields[component] = field->FieldName();
        shown.insert(field);
        if (kind->Kind == editpanel::LayoutKind::DateTimePicker && !HoldsDate(*field))
            warn("日期選擇器" + Named(name) + "連結的欄位" + Named(field->FieldName()) +
                 "不存放日期：讀入時欄位內容只要不是有效的日期就會失敗");
        if (field->ReadOnly())
            warn(Named(name) + "連結的欄位" + Named(field->FieldName()) + "是唯讀的：存檔時會失敗（維護失敗）");
        if (binds.Text != nullptr && field->DataType() == db::TFieldType::ftString && field->Size() > 0) {
            const rtl::AnsiString& text = binds.Text(*binds.Control(*component));
            if (text.size() > static_cast<std::size_t>(field->Size()))
                warn(Named(name) + "的文字" + Named(text) + "有 " + std::to_string(text.size()) + " 位元組，欄位" +
                     Named(field->FieldName()) + "只容得下 " + std::to_string(field->Size()) +
                     " 位元組：不改就存檔時會被截短");
        }
    }
    for (std::size_t f = 0; f < data.FieldCount(); ++f)
        if (!shown.contains(&data.Fields(f)))
            result.Notes.push_back("欄位" + Named(data.Fields(f).FieldName()) + "沒有任何控制項顯示");
    return result;
}

// --- One build, as the program does it, with what the warnings found -------------------------

struct Outcome {
    std::unique_ptr<editpanel::TEditGroupBox> Panel;  // none when the build failed
    std::string Failure;                              // "NAME:LINE: MESSAGE", UTF-8
    std::vector<std::string> Warnings;                // "NAME:LINE: warning: MESSAGE"
    std::vector<std::string> Notes;                   // "NAME: note: MESSAGE"
    std::optional<FieldsOf> Fields;                   // when the binding was checked
    std::vector<std::string> Files;                   // the pictures the layout names
};

Outcome Build(ui::TGroupBox* host, const Options& options, db::TDataSet* data) {
    Outcome outcome;
    editpanel::LayoutSource source;
    source.Folder = options.Folder;
    int lineReached = 0;
    source.LineReached = &lineReached;
    try {
        outcome.Panel = std::make_unique<editpanel::TEditGroupBox>(host, LayoutName(options.Name), source);
    } catch (...) {
        outcome.Failure = options.Name + ":" + std::to_string(lineReached) + ": " +
                          rtl::Cp950ToUtf8(ui::ErrorBoxText(std::current_exception()));
    }

    // A second reading of the file costs about as much as the build; it is skipped when
    // nobody asked for what it finds.
    const std::string folder = options.Folder.empty() ? editpanel::DefaultLayoutFolder() : options.Folder;
    layoutcheck::LayoutReading reading;
    if (options.Warnings || options.Watch) reading = layoutcheck::ReadLayoutForWarnings(folder, options.Name);
    outcome.Files = std::move(reading.Files);
    std::vector<layoutcheck::Finding> warnings = std::move(reading.Warnings);
    if (outcome.Panel) {
        if (options.Warnings)
            for (auto& w : layoutcheck::PlacementWarnings(*host, reading.ControlLines))
                warnings.push_back(std::move(w));
        if (data != nullptr) {
            Binding binding = CheckBinding(*host, reading.ControlLines, *data);
            for (auto& w : binding.Warnings) warnings.push_back(std::move(w));
            outcome.Fields = std::move(binding.Fields);
            if (options.Warnings)
                for (const std::string& note : binding.Notes) outcome.Notes.push_back(options.Name + ": note: " + note);
        }
    }
    if (options.Warnings) {
        std::stable_sort(warnings.begin(), warnings.end(),
                         [](const layoutcheck::Finding& a, const layoutcheck::Finding& b) { return a.Line < b.Line; });
        for (const auto& w : warnings)
            outcome.Warnings.push_back(options.Name + ":" + std::to_string(w.Line) + ": warning: " + w.Message);
    }
    return outcome;
}

// The host's line, then, when a panel stands in it, each component's and the lists'.
void PrintPanel(const ui::TGroupBox& host, const editpanel::TEditGroupBox* panel,
                const std::optional<FieldsOf>& fields) {
    std::cout << HostLine(host) << '\n';
    if (panel != nullptr) {
        const FieldsOf* bound = fields ? &*fields : nullptr;
        for (int i = 0; i < host.ComponentCount(); ++i) std::cout << ComponentLine(*host.Components(i), bound) << '\n';
        std::cout << ListsLine(*panel) << '\n';
    }
    std::cout << std::flush;
}

// Warnings first, so that the failure line, when there is one, stays the last line.
void PrintFindings(const Outcome& outcome) {
    for (const std::string& line : outcome.Warnings) std::cerr << line << '\n';
    if (!outcome.Failure.empty()) std::cerr << outcome.Failure << '\n';
    for (const std::string& line : outcome.Notes) std::cerr << line << '\n';
    std::cerr << std::flush;
}

// The customer query, opened as the main form opens it.
struct CustomerData {
    db::TADOConnection Connection;
    db::TADODataSet DataSet;
};

std::unique_ptr<CustomerData> OpenCustomers() {
    auto data = std::make_unique<CustomerData>();
    data->Connection.SetConnectionString(app::kCustomerConnectionString);
    data->DataSet.SetName("ADODataSet1");
    data->DataSet.SetConnection(&data->Connection);
    data->DataSet.SetCommandText(app::kCustomerQuery);
    data->DataSet.SetActive(true);
    return data;
}

// --- The live preview ------------------------------------------------------------------------

// What a file looked like when last seen: a save changes its size or time, a replacing save
// its identity as well.
struct Stamp {
    bool Exists = false;
    std::uintmax_t Size = 0;
    std::filesystem::file_time_type Time{};
    std::uintmax_t Inode = 0;
    bool operator==(const Stamp&) const = default;
};

Stamp StampOf(const std::string& path) {
    Stamp stamp;
    struct stat info{};
    if (::stat(path.c_str(), &info) != 0) return stamp;
    std::error_code error;
    stamp.Exists = true;
    stamp.Size = static_cast<std::uintmax_t>(info.st_size);
    stamp.Time = std::filesystem::last_write_time(path, error);
    stamp.Inode = static_cast<std::uintmax_t>(info.st_ino);
    return stamp;
}

// A window with the main form's look and the panel in its group box, rebuilt whenever the
// layout or a picture it names has changed on disk. A failed rebuild keeps the last good
// panel on screen and shows the failure and the warnings in a strip below it.
class Preview {
public:
    Preview(ui::TApplication& application, const Options& options, db::TDataSet* data)
        : application_(application), options_(options), data_(data) {
        // An editor writes a file in steps, or writes another and renames it over the old
        // one: the rebuild waits until the files have stayed the same for a moment.
        settle_.setSingleShot(true);
        settle_.setInterval(kSettleMs);
        QObject::connect(&settle_, &QTimer::timeout, [this] { Settled(); });
        QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, [this] { Changed(); });
        QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, [this] { Changed(); });
    }
    Preview(const Preview&) = delete;
    Preview& operator=(const Preview&) = delete;

    void Rebuild() {
        ++builds_;
        built_ = Stamps();
        // Owned by the preview, not the application: the old window and the new one both
        // carry the main form's name until one of them goes.
        auto form = std::make_unique<app::DesignedMainForm>(nullptr);
        Outcome outcome = Build(form->Controls.GroupBox1, options_, data_);
        files_ = outcome.Files;
        if (outcome.Panel && data_ != nullptr) {
            // Filled as Modify fills it, from the first customer.
            try {
                data_->First();
                if (!data_->Eof()) outcome.Panel->LoadFromDataSet(*data_);
            } catch (...) {
                outcome.Failure = options_.Name + ": " + rtl::Cp950ToUtf8(ui::ErrorBoxText(std::current_exception()));
            }
        }
        PrintFindings(outcome);
        const std::string failure = outcome.Failure;
        if (outcome.Panel && failure.empty()) {
            if (form_) form->SetBounds(form_->Left(), form_->Top(), form_->Width(), form_->Height());
            panel_.reset();  // frees the old controls while their group box still stands
            form_ = std::move(form);
            panel_ = std::move(outcome.Panel);
            fields_ = outcome.Fields;
            strip_ = MakeStrip(*form_);
        } else {
            outcome.Panel.reset();
            if (!form_) {
                form_ = std::move(form);  // nothing good yet: the empty form carries the strip
                strip_ = MakeStrip(*form_);
            }
        }
        ShowStrip(failure, outcome.Warnings);
        form_->Show();
        application_.ProcessMessages();
        Rewatch();  // before the report: whoever reads it may save again at once
        Report(failure);
    }

private:
    static constexpr int kSettleMs = 200;

    std::map<std::string, Stamp> Stamps() const {
        std::map<std::string, Stamp> stamps;
        stamps[LayoutPath()] = StampOf(LayoutPath());
        for (const std::string& file : files_) stamps[file] = StampOf(file);
        return stamps;
    }

    std::string LayoutPath() const {
        return (options_.Folder.empty() ? editpanel::DefaultLayoutFolder() : options_.Folder) + options_.Name;
    }

    void Changed() {
        seen_ = Stamps();
        settle_.start();
    }

    void Settled() {
        const auto now = Stamps();
        if (now != seen_) {  // still being written
            seen_ = now;
            settle_.start();
            return;
        }
        if (now == built_) {
            Rewatch();
            return;
        }
        try {
            Rebuild();
        } catch (...) {
            // Whatever went wrong beside the build itself: the preview stays, the next save
            // tries again.
            std::cerr << "layoutcheck: " << rtl::Cp950ToUtf8(ui::ErrorBoxText(std::current_exception())) << '\n'
                      << std::flush;
        }
    }

    // A file replaced by another drops out of the watch: each file and its folder are
    // watched afresh after every build.
    void Rewatch() {
        if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
        if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
        std::vector<std::string> paths{LayoutPath()};
        paths.insert(paths.end(), files_.begin(), files_.end());
        QStringList watched;
        for (const std::string& path : paths) {
            const QString file = QFile::decodeName(path.c_str());
            if (QFileInfo::exists(file)) watched << file;
            const QString folder = QFileInfo(file).absolutePath();
            if (QFileInfo::exists(folder) && !watched.contains(folder)) watched << folder;
        }
        if (!watched.isEmpty()) watcher_.addPaths(watched);
    }

    static QLabel* MakeStrip(ui::TForm& form) {
        auto* strip = new QLabel(form.Widget());
        strip->setObjectName(QStringLiteral("FailureStrip"));
        strip->setTextFormat(Qt::PlainText);  // a layout's text is never markup
        strip->setWordWrap(true);
        strip->setAutoFillBackground(true);
        strip->setMargin(4);
        strip->hide();
        return strip;
    }

    void ShowStrip(const std::string& failure, const std::vector<std::string>& warnings) {
        std::string text = failure;
        for (const std::string& w : warnings) text += (text.empty() ? "" : "\n") + w;
        strip_->setText(QString::fromStdString(text));
        QPalette palette = strip_->palette();
        palette.setColor(QPalette::Window, failure.empty() ? QColor(255, 244, 196) : QColor(255, 205, 205));
        palette.setColor(QPalette::WindowText, Qt::black);
        strip_->setPalette(palette);
        const int width = form_->ClientWidth();
        const int height = std::min(strip_->heightForWidth(width), form_->ClientHeight() / 2);
        strip_->setGeometry(0, form_->ClientHeight() - height, width, height);
        strip_->setVisible(!text.empty());
        strip_->raise();
    }

    // One status line per build on stdout, after the description of the panel on screen.
    void Report(const std::string& failure) {
        PrintPanel(*form_->Controls.GroupBox1, panel_.get(), fields_);
        const std::string strip = JsonObject()
                                      .Add("visible", Boolean(strip_->isVisible()))
                                      .Add("text", Quote(strip_->text().toStdString()))
                                      .Json();
        const std::string watch = JsonObject()
                                      .Add("build", Number(builds_))
                                      .Add("failure", failure.empty() ? "null" : Quote(failure))
                                      .Add("strip", strip)
                                      .Json();
        std::cout << JsonObject().Add("watch", watch).Json() << '\n' << std::flush;
    }

    ui::TApplication& application_;
    const Options& options_;
    db::TDataSet* data_;
    std::unique_ptr<app::DesignedMainForm> form_;      // the window on screen
    std::unique_ptr<editpanel::TEditGroupBox> panel_;  // the last good panel: goes before its form
    std::optional<FieldsOf> fields_;
    QLabel* strip_ = nullptr;
    std::vector<std::string> files_;
    std::map<std::string, Stamp> built_;  // the files as the last build read them
    std::map<std::string, Stamp> seen_;   // as they were at the last change
    QFileSystemWatcher watcher_;
    QTimer settle_;
    long long builds_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return kExitBuilt;
    }
    const std::optional<Options> options = ParseArguments(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }

    // One build runs from scripts and build steps, where there is no display; the preview
    // is a window on the author's screen.
    if (!options->Watch) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qInstallMessageHandler(QuietQtMessages);

    ui::TApplication application;
    // Nobody is there to answer a dialog.
    ui::SetDialogHandler([](const ui::DialogRequest&) { return ui::mrCancel; });

    std::unique_ptr<CustomerData> customers;
    if (options->Fields) {
        try {
            customers = OpenCustomers();
        } catch (...) {
            std::cerr << "layoutcheck: 無法開啟客戶資料："
                      << rtl::Cp950ToUtf8(ui::ErrorBoxText(std::current_exception())) << '\n'
                      << std::flush;
            return kExitLayoutFailed;
        }
    }
    db::TDataSet* data = customers ? &customers->DataSet : nullptr;

    if (options->Watch) {
        Preview preview(application, *options, data);
        preview.Rebuild();
        return QApplication::exec();
    }

    // The main form's design alone: its group box carries the settings that a layout starts
    // from. Nothing of the program's behaviour is started (no record bar, thread or filter).
    auto* form = new app::DesignedMainForm(&application);
    ui::TGroupBox* host = form->Controls.GroupBox1;

    const Outcome outcome = Build(host, *options, data);
    PrintPanel(*host, outcome.Panel.get(), outcome.Fields);
    PrintFindings(outcome);
    if (!outcome.Panel) return kExitLayoutFailed;

    if (!options->Png.empty()) {
        // Shown and processed so that every widget has its geometry and palette when drawn.
        form->Show();
        application.ProcessMessages();
        const QPixmap picture = host->Widget()->grab();
        if (picture.isNull()) {
            std::cerr << "layoutcheck: nothing to draw: the group box is " << host->Width() << " x " << host->Height()
                      << " pixels\n";
            return kExitRenderFailed;
        }
        if (!picture.save(QFile::decodeName(options->Png.c_str()), "PNG")) {
            std::cerr << "layoutcheck: cannot write the picture to " << options->Png << '\n';
            return kExitRenderFailed;
        }
        form->Hide();
    }
    return outcome.Warnings.empty() ? kExitBuilt : kExitWarned;
}
