// Pictures from files: bitmaps and icons through Qt, metafiles turned into SVG by the
// libraries made for them and drawn by Qt SVG, in a module loaded at the first metafile.
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QLibraryInfo>
#include <QMessageLogContext>
#include <QPainter>
#include <QRect>
#include <QRectF>

#include "metafile_player.h"
#include "metafile_text.h"
#include "rtl/exceptions.h"
#include "rtl/paths.h"
#include "ui/graphics.h"

namespace ui {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// libpng's own error handler, which Qt's image readers leave in place, writes its line to
// the process's standard error itself. While a library works, standard error therefore runs
// through a pipe, and a pump passes on every line that is not libpng's: the program's own and
// other threads' lines reach the terminal as they are. One pipe for all the threads that draw
// at once; the last one out puts standard error back.
class StandardErrorSieve {
public:
    static StandardErrorSieve& OfProcess() {
        static StandardErrorSieve sieve;  // standard error is the process's own
        return sieve;
    }
    void Enter() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (users_++ == 0) Open();
    }
    void Leave() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (--users_ == 0) Close();
    }

private:
    void Open() {
        std::fflush(stderr);
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
        stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        // Writers block as on a terminal: only the reading end waits without blocking.
        ::fcntl(pipeFds[1], F_SETFL, 0);
        if (stop_ < 0 || saved_ < 0 || ::dup2(pipeFds[1], STDERR_FILENO) < 0) {
            for (int fd : {pipeFds[0], pipeFds[1], stop_, saved_})
                if (fd >= 0) ::close(fd);
            saved_ = stop_ = -1;
            return;
        }
        ::close(pipeFds[1]);
        pump_ = std::thread([from = pipeFds[0], stop = stop_, to = saved_] {
            PassOn(from, stop, to);
            ::close(from);
        });
    }
    void Close() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        // A child started meanwhile may hold the pipe open: the pump is told to stop rather
        // than left to wait for the pipe's end.
        const std::uint64_t stop = 1;
        (void)!::write(stop_, &stop, sizeof stop);
        pump_.join();
        ::close(stop_);
        ::close(saved_);
        saved_ = stop_ = -1;
    }

    static bool IsLibraryLine(std::string_view line) {
        return line.rfind("libpng error: ", 0) == 0 || line.rfind("libpng warning: ", 0) == 0;
    }
    static void Write(int to, std::string_view text) {
        while (!text.empty()) {
            const ssize_t n = ::write(to, text.data(), text.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            text.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    static void PassOn(int from, int stop, int to) {
        std::string pending;
        auto passLines = [&] {
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const std::string_view line(pending.data(), end + 1);
                if (!IsLibraryLine(line)) Write(to, line);
                pending.erase(0, end + 1);
            }
        };
        for (bool stopping = false;;) {
            pollfd fds[2] = {{from, POLLIN, 0}, {stop, POLLIN, 0}};
            if (!stopping && ::poll(fds, 2, -1) < 0 && errno != EINTR) break;
            stopping = stopping || (fds[1].revents & POLLIN) != 0;
            char buffer[4096];
            const ssize_t n = ::read(from, buffer, sizeof buffer);
            if (n > 0) {
                pending.append(buffer, static_cast<std::size_t>(n));
                passLines();
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n == 0 || stopping) break;  // the pipe's end, or nothing more to read
        }
        if (!pending.empty() && !IsLibraryLine(pending)) Write(to, pending);
    }

    std::mutex mutex_;
    int users_ = 0;
    int saved_ = -1;
    int stop_ = -1;
    std::thread pump_;
};

// While a picture library works, what it says is dropped: libpng reports a damaged chunk even
// when the picture loads, and Qt SVG and Qt's image readers warn about what they skip. The
// messages the program means to give are the exceptions. Qt's messages pass a filter that
// drops what the drawing thread says meanwhile and passes on everything else; libpng's own
// lines are sifted out of standard error; the metafile converters are kept quiet by their own
// options. Nothing another thread (a background job, a driver) writes in that moment is lost.
class LibrariesSilenced {
public:
    // Only libpng writes to standard error itself; Qt's BMP reader says what it says through
    // Qt's messages alone, so a bitmap needs no sieve (and no pump thread started and joined for
    // each glyph of a panel).
    enum class Reader { MayUsePng, BmpOnly };

    explicit LibrariesSilenced(Reader reader = Reader::MayUsePng) : sieved_(reader == Reader::MayUsePng) {
        InstallFilter();
        ++Depth();
        if (sieved_) StandardErrorSieve::OfProcess().Enter();
    }
    ~LibrariesSilenced() {
        if (sieved_) StandardErrorSieve::OfProcess().Leave();
        --Depth();
    }
    LibrariesSilenced(const LibrariesSilenced&) = delete;
    LibrariesSilenced& operator=(const LibrariesSilenced&) = delete;

private:
    const bool sieved_;

    static int& Depth() {
        thread_local int depth = 0;
        return depth;
    }
    // The handler the filter passes on to: Qt's, or one installed before the first picture.
    static std::atomic<QtMessageHandler>& Next() {
        static std::atomic<QtMessageHandler> next{nullptr};
        return next;
    }
    static void Filter(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (Depth() > 0 && type != QtFatalMsg) return;
        if (const QtMessageHandler next = Next().load()) next(type, context, message);
    }
    static void InstallFilter() {
        // Once for the process: the message handler is the process's own.
        static const bool installed = [] {
            Next().store(qInstallMessageHandler(&Filter));
            return true;
        }();
        (void)installed;
    }
};

[[noreturn]] void CannotOpen(const std::string& path, int error) {
    throw rtl::EFOpenError(rtl::Format("Cannot open file \"%s\". %s", {path, std::strerror(error)}));
}

QByteArray ReadWholeFile(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) CannotOpen(path, errno);
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0) CannotOpen(path, errno);
    if (S_ISDIR(st.st_mode)) CannotOpen(path, EISDIR);
    QByteArray data;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            CannotOpen(path, errno);
        }
        if (n == 0) break;
        data.append(chunk, static_cast<qsizetype>(n));
    }
    return data;
}

std::uint32_t LeU32(const QByteArray& d, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData()) + at;
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}
std::int32_t LeI32(const QByteArray& d, qsizetype at) { return static_cast<std::int32_t>(LeU32(d, at)); }
std::uint16_t LeU16(const QByteArray& d, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(d.constData()) + at;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::int16_t LeI16(const QByteArray& d, qsizetype at) { return static_cast<std::int16_t>(LeU16(d, at)); }

[[noreturn]] void InvalidMetafile() { throw rtl::EInvalidGraphic("Metafile is not valid"); }

constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;

bool LooksEnhanced(const QByteArray& d) { return d.size() >= 88 && LeU32(d, 0) == 1 && LeU32(d, 40) == kEmfSignature; }

// The converters trust the record sizes they read, so a damaged file is stopped here.
void CheckEnhancedRecords(const QByteArray& d) {
    qsizetype at = 0;
    for (;;) {
        if (at + 8 > d.size()) InvalidMetafile();
        const std::uint32_t type = LeU32(d, at);
        const std::uint32_t size = LeU32(d, at + 4);
        if (size < 8 || size % 4 != 0 || size > static_cast<std::uint64_t>(d.size() - at)) InvalidMetafile();
        if (at == 0 && (type != 1 || size < 88)) InvalidMetafile();
        at += static_cast<qsizetype>(size);
        if (type == 14) return;  // EMR_EOF
    }
}

void CheckWindowsRecords(const QByteArray& d, qsizetype start) {
    if (start + 18 > d.size()) InvalidMetafile();
    const std::uint16_t type = LeU16(d, start);
    if ((type != 1 && type != 2) || LeU16(d, start + 2) != 9) InvalidMetafile();
    qsizetype at = start + 18;
    for (;;) {
        if (at + 6 > d.size()) InvalidMetafile();
        const std::uint64_t words = LeU32(d, at);
        if (words < 3 || words * 2 > static_cast<std::uint64_t>(d.size() - at)) InvalidMetafile();
        const std::uint16_t function = LeU16(d, at + 4);
        at += static_cast<qsizetype>(words * 2);
        if (function == 0) return;  // META_EOF
    }
}

// The module of metafile libraries, in "modules" beside the executable, loaded at the first
// metafile and kept for the process (its pictures and Qt SVG's objects live on with the forms).
class MetafileModule {
public:
    static const detail::MetafilePlayer& Player() {
        static const MetafileModule module;
        if (module.player_ == nullptr) {
            static const rtl::AnsiString pattern =
                rtl::Utf8ToCp950("畫圖元檔所需的模組 %s 無法載入（%s），請重新安裝 custmaint");
            throw rtl::EInvalidGraphic(rtl::Format(pattern, {rtl::Utf8ToCp950Lossy(module.path_, nullptr),
                                                             rtl::Utf8ToCp950Lossy(module.failure_, nullptr)}));
        }
        return *module.player_;
    }
    ~MetafileModule() {
        if (handle_ != nullptr) ::dlclose(handle_);
    }
    MetafileModule(const MetafileModule&) = delete;
    MetafileModule& operator=(const MetafileModule&) = delete;

private:
    MetafileModule() : path_(rtl::ExeFolder() + CUSTMAINT_METAFILE_MODULE) {
        // Never unloaded: Qt SVG and the libraries keep state past any one picture.
        handle_ = ::dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (handle_ == nullptr) {
            const char* why = ::dlerror();
            failure_ = why != nullptr ? why : "dlopen";
            if (failure_.rfind(path_ + ": ", 0) == 0) failure_.erase(0, path_.size() + 2);  // named once
            return;
        }
        using Entry = const detail::MetafilePlayer* (*)();
        const auto entry = reinterpret_cast<Entry>(::dlsym(handle_, detail::kMetafilePlayerEntry));
        const detail::MetafilePlayer* player = entry != nullptr ? entry() : nullptr;
        if (player == nullptr || player->version != detail::kMetafilePlayerVersion) {
            failure_ = "another version of the module";
            return;
        }
        player_ = player;
    }

    std::string path_;
    void* handle_ = nullptr;
    const detail::MetafilePlayer* player_ = nullptr;
    std::string failure_;
};

// The SVG a converter made, or the error a clerk reads.
QByteArray SvgOf(const detail::SvgResult& result) {
    using Outcome = detail::SvgResult::Outcome;
    if (result.outcome == Outcome::MissingFont) {
        static const rtl::AnsiString pattern =
            rtl::Utf8ToCp950("缺少畫這個圖元檔所需的字型 %s：資料夾 %s 裡找不到它，請安裝套件 fonts-urw-base35");
        throw rtl::EInvalidGraphic(rtl::Format(pattern, {result.missingFont,
                                                         rtl::Utf8ToCp950Lossy(result.fontFolder, nullptr)}));
    }
    if (result.outcome != Outcome::Converted) InvalidMetafile();
    return result.svg;
}

// The text of a Windows metafile as this layer reads it (metafile_text.h).
constexpr detail::MetafileTextRules kWindowsText{[](std::string_view bytes, unsigned charset) {
                                                     return detail::MetafileText(bytes, charset);
                                                 },
                                                 [](std::u32string_view text) { return detail::XmlTextUtf8(text); }};

// Qt's own reader of the format: left to find one itself, Qt first loads every image plugin
// of the system to ask each whether it reads the format (a millisecond at the first picture).
void ReadOnlyAs(QImageReader& reader, QBuffer& buffer, const QByteArray& data, const char* format) {
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    reader.setFormat(format);
    reader.setAutoDetectImageFormat(false);
}

QImage LargestImage(const QByteArray& data, const char* format) {
    QBuffer buffer;
    QImageReader reader;
    ReadOnlyAs(reader, buffer, data, format);
    QImage best;
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i)) break;
        QImage image = reader.read();
        if (image.isNull()) continue;
        if (best.isNull() || image.width() * image.height() > best.width() * best.height()) best = image;
    }
    return best;
}

std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

void TRasterGraphic::Draw(QPainter& painter, const QRect& target) const {
    if (!image_.isNull()) painter.drawImage(target, image_);
}

void TRasterGraphic::SetImage(QImage image) {
    image_ = std::move(image);
    Changed();
}

void TBitmap::LoadFromFile(const std::string& path) {
    const QByteArray data = ReadWholeFile(path);
    LibrariesSilenced quiet(LibrariesSilenced::Reader::BmpOnly);
    QImage image;
    if (data.startsWith("BM")) {
        QBuffer buffer;
        QImageReader reader;
        ReadOnlyAs(reader, buffer, data, "bmp");
        image = reader.read();
    }
    if (image.isNull()) throw rtl::EInvalidGraphic("Bitmap image is not valid");
    SetImage(std::move(image));
}

void TIcon::LoadFromFile(const std::string& path) {
    const QByteArray data = ReadWholeFile(path);
    LibrariesSilenced quiet;
    // An icon file starts with a reserved zero word and the resource type 1.
    QImage image;
    const bool looksLikeIcon = data.size() >= 6 && LeU16(data, 0) == 0 && LeU16(data, 2) == 1;
    if (looksLikeIcon) image = LargestImage(data, "ICO");
    if (image.isNull() && looksLikeIcon && !QImageReader::supportedImageFormats().contains("ico")) {
        // Qt reads icons through a plugin of its own, which a machine can lack.
        static const rtl::AnsiString pattern =
            rtl::Utf8ToCp950("缺少讀取圖示檔所需的 Qt 外掛程式 %s，請安裝套件 libqt6gui6");
        const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/imageformats/libqico.so";
        throw rtl::EInvalidGraphic(rtl::Format(pattern, {rtl::Utf8ToCp950Lossy(plugin.toStdString(), nullptr)}));
    }
    if (image.isNull()) throw rtl::EInvalidGraphic("Icon image is not valid");
    SetImage(std::move(image));
}

struct TMetafile::Svg {
    std::unique_ptr<detail::SvgDrawing> drawing;
};

TMetafile::TMetafile() = default;
TMetafile::~TMetafile() = default;

bool TMetafile::Empty() const { return svg_ == nullptr; }

void TMetafile::Draw(QPainter& painter, const QRect& target) const {
    if (svg_ == nullptr) return;
    LibrariesSilenced quiet;
    svg_->drawing->Render(painter, QRectF(target));
}

void TMetafile::LoadFromFile(const std::string& path) {
    QByteArray data = ReadWholeFile(path);
    LibrariesSilenced quiet;
    QByteArray svgText;
    int width = 0, height = 0;
    bool enhanced = false;
    if (LooksEnhanced(data)) {
        CheckEnhancedRecords(data);
        enhanced = true;
        // The frame is in hundredths of a millimetre; the bounds are inclusive pixels.
        const std::int64_t frameW = std::int64_t{LeI32(data, 32)} - LeI32(data, 24);
        const std::int64_t frameH = std::int64_t{LeI32(data, 36)} - LeI32(data, 28);
        if (frameW > 0 && frameH > 0) {
            width = static_cast<int>((frameW * PixelsPerInch + 1270) / 2540);
            height = static_cast<int>((frameH * PixelsPerInch + 1270) / 2540);
        } else {
            width = static_cast<int>(std::int64_t{LeI32(data, 16)} - LeI32(data, 8) + 1);
            height = static_cast<int>(std::int64_t{LeI32(data, 20)} - LeI32(data, 12) + 1);
        }
        data = detail::WidenEnhancedText(data);
        svgText = SvgOf(MetafileModule::Player().enhancedToSvg(data));
    } else {
        qsizetype start = 0;
        if (data.size() >= 22 && LeU32(data, 0) == kPlaceableKey) {
            start = 22;
            const int inch = LeU16(data, 14);
            if (inch > 0) {
                width = (std::abs(LeI16(data, 10) - LeI16(data, 6)) * PixelsPerInch + inch / 2) / inch;
                height = (std::abs(LeI16(data, 12) - LeI16(data, 8)) * PixelsPerInch + inch / 2) / inch;
            }
        }
        CheckWindowsRecords(data, start);
        const detail::SvgResult converted =
            MetafileModule::Player().windowsToSvg(data, FontFolder, kWindowsText, PixelsPerInch);
        svgText = SvgOf(converted);
        if (width <= 0 || height <= 0) {
            width = static_cast<int>(converted.width);
            height = static_cast<int>(converted.height);
        }
    }
    auto svg = std::make_unique<Svg>();
    svg->drawing = MetafileModule::Player().newDrawing();
    // Whatever text a converter still let through as it was, the reader takes only UTF-8.
    if (!svg->drawing->Load(detail::ValidUtf8(svgText))) InvalidMetafile();
    if (width <= 0 || height <= 0) {
        width = svg->drawing->DefaultSize().width();
        height = svg->drawing->DefaultSize().height();
    }
    svg_ = std::move(svg);
    width_ = width;
    height_ = height;
    enhanced_ = enhanced;
    Changed();
}

namespace {

enum class PictureKind { Bitmap, Icon, Metafile };

// By the extension of the file name itself, not of a folder on the way to it.
PictureKind KindOfFile(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    const std::string ext = LowerAscii(dot == std::string::npos ? std::string() : name.substr(dot + 1));
    if (ext == "bmp") return PictureKind::Bitmap;
    if (ext == "ico") return PictureKind::Icon;
    if (ext == "emf" || ext == "wmf") return PictureKind::Metafile;
    throw rtl::EInvalidGraphic(rtl::Format("Unknown picture file extension (.%s)", {ext}));
}

}  // namespace

void TPicture::LoadFromFile(const std::string& path) {
    std::unique_ptr<TGraphic> graphic;
    switch (KindOfFile(path)) {
        case PictureKind::Bitmap: graphic = std::make_unique<TBitmap>(); break;
        case PictureKind::Icon: graphic = std::make_unique<TIcon>(); break;
        case PictureKind::Metafile: graphic = std::make_unique<TMetafile>(); break;
    }
    graphic->LoadFromFile(path);
    Take(std::move(graphic));
}

void TPicture::Take(std::unique_ptr<TGraphic> graphic) {
    graphic_ = std::move(graphic);
    if (OnChange) OnChange();
}

// --- PictureFiles ----------------------------------------------------------------------

struct PictureFiles::Files {
    struct Entry {
        // The file as it was when it was read: another file, or the same one rewritten,
        // differs in one of these.
        dev_t device;
        ino_t inode;
        off_t size;
        struct timespec modified;
        bool icon;
        QImage image;
    };
    std::unordered_map<std::string, Entry> entries;

    // The image read before from the same file, or nullptr; `st` is what Remember takes.
    const QImage* Find(const std::string& path, bool icon, struct stat& st) const {
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            st.st_mode = 0;  // nothing to remember: the loader says what is wrong
            return nullptr;
        }
        const auto it = entries.find(path);
        if (it == entries.end()) return nullptr;
        const Entry& e = it->second;
        const bool same = e.device == st.st_dev && e.inode == st.st_ino && e.size == st.st_size &&
                          e.modified.tv_sec == st.st_mtim.tv_sec && e.modified.tv_nsec == st.st_mtim.tv_nsec &&
                          e.icon == icon;
        return same ? &e.image : nullptr;
    }

    void Remember(const std::string& path, bool icon, const struct stat& st, const QImage& image) {
        if (st.st_mode == 0) return;
        entries.insert_or_assign(path, Entry{st.st_dev, st.st_ino, st.st_size, st.st_mtim, icon, image});
    }
};

PictureFiles::PictureFiles() : files_(std::make_unique<Files>()) {}
PictureFiles::~PictureFiles() = default;

void PictureFiles::LoadRaster(TRasterGraphic& graphic, const std::string& path, bool icon) {
    struct stat st{};
    if (const QImage* known = files_->Find(path, icon, st)) {
        graphic.SetImage(*known);
        return;
    }
    graphic.LoadFromFile(path);
    files_->Remember(path, icon, st, graphic.Image());
}

void PictureFiles::Load(TBitmap& bitmap, const std::string& path) { LoadRaster(bitmap, path, false); }

void PictureFiles::Load(TPicture& picture, const std::string& path) {
    const PictureKind kind = KindOfFile(path);
    if (kind == PictureKind::Metafile) {
        picture.LoadFromFile(path);
        return;
    }
    std::unique_ptr<TRasterGraphic> graphic;
    if (kind == PictureKind::Icon) graphic = std::make_unique<TIcon>();
    else graphic = std::make_unique<TBitmap>();
    LoadRaster(*graphic, path, kind == PictureKind::Icon);
    picture.Take(std::move(graphic));
}

}  // namespace ui
