// The log category of the database layer: what it gets over by itself, told to Qt's logging.
#pragma once

#include "db/connection.h"

namespace app {

// A hook for TADOConnection::SetDiagnostics that writes to the category "custmaint.db". The
// category is off by default; QT_LOGGING_RULES="custmaint.db.debug=true" turns it on.
db::TDiagnostics DatabaseLog();

}  // namespace app
