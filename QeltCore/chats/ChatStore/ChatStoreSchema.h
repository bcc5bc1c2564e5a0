#pragma once
// The schema of the message database as a list of migrations, oldest first. Table and
// column names, types and constraints are the stored format: files written by every
// earlier version rely on them, so a migration once released never changes.

#include "Database/Migrator.h"

namespace qelt::ChatStoreSchema {

// The migrator of the message database, with its nine migrations in order.
const Migrator& migrator();

// Every table but chatSession, in the order the wipe empties them.
const QStringList& wipedTables();

} // namespace qelt::ChatStoreSchema
