#pragma once

#include "engine/schema.h"

#include <QString>

namespace shop {

// The shop database container DATA/SD, relative to the program root.
inline const QString kDatabaseFile = QStringLiteral("DATA/SD.db");

// The engine's schema of the eleven tables.
engine::Schema databaseSchema();

// Creates an empty database at path; refuses an existing file. False with a
// Russian message in *error on failure.
bool createDatabase(const QString &path, QString *error = nullptr);

} // namespace shop
