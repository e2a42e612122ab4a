#pragma once

#include "engine/cursor.h"
#include "engine/database.h"
#include "engine/session.h"

#include <QStringList>

// A database of one table, for tests that need a table to read.
namespace testkit {

// Creates the database at path, opens it shared in s and opens the table;
// its cursor, or null when any step fails.
inline engine::Cursor *openOneTable(
    engine::Session &s, const QString &path, const engine::TableDef &table)
{
    engine::Schema schema;
    schema.add(table);
    if (!engine::database::create(path, schema) || !s.open(path, engine::OpenMode::Shared))
        return nullptr;
    return s.use(table.name());
}

// Appends one row per text, with the text in field.
inline void appendTexts(engine::Cursor *c, const QString &field, const QStringList &texts)
{
    for (const QString &t : texts) {
        c->appendBlank();
        c->setValue(field, t);
    }
}

} // namespace testkit
