// The database layer's diagnostics written to the logging category "custmaint.db".
#include "db_log.h"

#include <QLoggingCategory>
#include <QString>

#include "rtl/ansistring.h"

namespace app {

namespace {
// Only warnings and worse are on by default: the debug lines below stay silent until asked for.
Q_LOGGING_CATEGORY(lcDatabase, "custmaint.db", QtWarningMsg)
}  // namespace

db::TDiagnostics DatabaseLog() {
    return [](std::string_view what, std::string_view detail) {
        // qCDebug is safe from any thread, as the hook must be.
        qCDebug(lcDatabase).noquote() << QString::fromUtf8(what.data(), static_cast<qsizetype>(what.size())) << ":"
                                      << QString::fromStdString(rtl::Cp950ToUtf8(detail));
    };
}

}  // namespace app
