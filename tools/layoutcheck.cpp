// layoutcheck: builds an editor panel from a layout exactly as the program does, off screen,
// and prints what it built as JSON lines, or the line and the message where it failed.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <QFile>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include "editpanel/edit_group_box.h"
#include "rtl/ansistring.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/dialogs.h"
#include "unit1.h"

namespace {

constexpr const char* kUsage = "usage: layoutcheck [--folder DIR] [--png FILE] NAME\n";

// Exit codes: other tools tell a broken layout from a broken call by them.
constexpr int kExitBuilt = 0;
constexpr int kExitLayoutFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitRenderFailed = 3;

struct Options {
    std::string Folder;  // empty: the layout folder beside the executable
    std::string Png;     // empty: no picture
    std::string Name;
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
    } kStyles[] = {{ui::fsBold, "fsBold"}, {ui::fsItalic, "fsItalic"}, {ui::fsUnderline, "fsUnderline"},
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

// One line per component; the class decides which keys follow the common ones.
std::string ComponentLine(ui::TComponent& component) {
    JsonObject json;
    json.Add("class", Quote(component.ClassName())).Add("name", Text(component.Name()));
    auto* control = dynamic_cast<ui::TControl*>(&component);
    if (control == nullptr) return json.Json();
    AddBounds(json, *control);

    auto* label = dynamic_cast<ui::TLabel*>(control);
    auto* edit = dynamic_cast<ui::TEdit*>(control);
    auto* combo = dynamic_cast<ui::TComboBox*>(control);
    auto* button = dynamic_cast<ui::TBitBtn*>(control);
    auto* image = dynamic_cast<ui::TImage*>(control);
    auto* picker = dynamic_cast<ui::TDateTimePicker*>(control);
    auto* focusable = dynamic_cast<ui::TWinControl*>(control);

    if (label) json.Add("caption", Text(label->Caption()));
    if (button) json.Add("caption", Text(button->Caption()));
    if (edit) json.Add("text", Text(edit->Text()));
    if (combo) json.Add("text", Text(combo->Text()));
    if (label || edit || combo || picker) json.Add("color", Number(control->Color()));
    if (!image) json.Add("font", FontJson(control->Font()));
    if (edit) json.Add("readOnly", Boolean(edit->ReadOnly()));
    if (focusable) json.Add("tabOrder", Number(focusable->TabOrder()));
    if (button) {
        ui::TBitmap& glyph = button->Glyph();
        json.Add("glyph", SizeJson(glyph.Empty(), glyph.Width(), glyph.Height()));
    }
    if (image) {
        ui::TPicture& picture = image->Picture();
        json.Add("picture", SizeJson(picture.Empty(), picture.Width(), picture.Height()));
        json.Add("stretch", Boolean(image->Stretch()));
    }
    if (picker) {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
        rtl::DecodeDate(picker->DateTime(), year, month, day);
        rtl::DecodeTime(picker->DateTime(), hour, minute, second, millisecond);
        json.Add("kind", Quote(picker->Kind() == ui::dtkTime ? "dtkTime" : "dtkDate"))
            .Add("date", Quote(Padded(year, 4) + "-" + Padded(month, 2) + "-" + Padded(day, 2)))
            .Add("time", Quote(Padded(hour, 2) + ":" + Padded(minute, 2) + ":" + Padded(second, 2)));
    }
    return json.Json();
}

std::string ListsLine(const editpanel::TEditGroupBox& panel) {
    auto entry = [](std::size_t length, std::int32_t counter) {
        return JsonObject().Add("length", Number(static_cast<long long>(length))).Add("counter", Number(counter)).Json();
    };
    const std::string lists = JsonObject()
                                  .Add("FLabels", entry(panel.Labels().size(), panel.LabelCount()))
                                  .Add("FEdits", entry(panel.Edits().size(), panel.EditCount()))
                                  .Add("FComboBoxes", entry(panel.ComboBoxes().size(), panel.ComboBoxCount()))
                                  .Add("FBitBtns", entry(panel.BitBtns().size(), panel.BitBtnCount()))
                                  .Add("FImages", entry(panel.Images().size(), panel.ImageCount()))
                                  .Add("FDateTimePickers",
                                       entry(panel.DateTimePickers().size(), panel.DateTimePickerCount()))
                                  .Json();
    return JsonObject().Add("lists", lists).Json();
}

// The text of the error box the program would show for the exception in flight.
rtl::AnsiString FailureMessage(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const rtl::Exception& e) {
        return rtl::ErrorBoxText(e.Message());
    } catch (const std::exception& e) {
        return rtl::ErrorBoxText(e.what());
    } catch (...) {
        return rtl::ErrorBoxText("Unknown exception");
    }
}

// Qt's own notices (font and platform warnings) would spoil stderr, which holds only the
// failure line that other tools read; serious messages still get through.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
    std::fprintf(stderr, "layoutcheck: %s\n", message.toLocal8Bit().constData());
}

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

    // It runs from scripts and build steps, where there is no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qInstallMessageHandler(QuietQtMessages);

    ui::TApplication application;
    // Nobody is there to answer a dialog.
    ui::SetDialogHandler([](const ui::DialogRequest&) { return ui::mrCancel; });

    // The real main form, made without its start-up handler, which would open the database:
    // its group box carries the design-time settings that a layout starts from.
    auto* form = new TForm1(&application);
    ui::TGroupBox* host = form->GroupBox1;

    editpanel::LayoutSource source;
    source.Folder = options->Folder;
    int lineReached = 0;
    source.LineReached = &lineReached;

    std::unique_ptr<editpanel::TEditGroupBox> panel;
    try {
        panel = std::make_unique<editpanel::TEditGroupBox>(host, LayoutName(options->Name), source);
    } catch (...) {
        const rtl::AnsiString message = FailureMessage(std::current_exception());
        std::cout << HostLine(*host) << '\n' << std::flush;
        std::cerr << options->Name << ':' << lineReached << ": " << rtl::Cp950ToUtf8(message) << '\n' << std::flush;
        return kExitLayoutFailed;
    }

    std::cout << HostLine(*host) << '\n';
    for (int i = 0; i < host->ComponentCount(); ++i) std::cout << ComponentLine(*host->Components(i)) << '\n';
    std::cout << ListsLine(*panel) << '\n' << std::flush;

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
    return kExitBuilt;
}
