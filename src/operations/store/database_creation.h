#pragma once

#include <string>

#include "database/erp_database.h"

namespace kora::cli {

/// Creates the SQLite database at `path` whole or not at all: it is built
/// in a new private folder beside `path` and renamed into place once
/// complete and on disk, so that a kill leaves either no database or a whole
/// one (at worst a hidden ".<name>.init-*" folder beside it). An existing
/// file is replaced only when `replace` (its -wal, -shm and -journal files
/// go first, so that none is applied to the new one); otherwise exit 2.
void createDatabaseFile(const std::string& path, const database::CreateOptions& options, bool replace);

}  // namespace kora::cli
