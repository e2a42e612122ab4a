/*
 * Translates the shop's table definitions into the engine's schema and creates an empty database
 * from it. databaseSchema walks tables() and sends each field through engineField; createDatabase
 * hands the finished schema to the engine.
 */
#include "shop/database.h"

#include "engine/database.h"
#include "shop/schema.h"

using namespace Qt::StringLiterals;

namespace shop {

namespace {

// A width of 0 selects the default for numbers: 10 for Whole, 12 with two decimals for Money.
// Chars has no default and passes its width on as it is.
engine::Field engineField(const FieldDef &f)
{
    switch (f.kind) {
    case FieldKind::Key:
        return engine::Field::key(f.name);
    case FieldKind::Link:
        return engine::Field::integer(f.name);
    case FieldKind::Whole:
        return engine::Field::number(f.name, f.width ? f.width : 10, 0);
    case FieldKind::Money:
        return engine::Field::number(f.name, f.width ? f.width : 12, 2);
    case FieldKind::Date:
        return engine::Field::date(f.name);
    case FieldKind::DateTime:
        return engine::Field::dateTime(f.name);
    case FieldKind::Chars:
        return engine::Field::text(f.name, f.width);
    case FieldKind::Text:
        return engine::Field::memo(f.name);
    }
    return engine::Field::memo(f.name);
}

} // namespace

engine::Schema databaseSchema()
{
    engine::Schema schema;
    for (const TableDef &t : tables()) {
        std::vector<engine::Field> fields;
        for (const FieldDef &f : t.fields)
            fields.push_back(engineField(f));
        // The audit fields go after the table's own, whose positions are thus the same with or
        // without them.
        if (t.audit) {
            fields.push_back(engine::Field::integer(kAuditOperator));
            fields.push_back(engine::Field::dateTime(kAuditTime));
        }
        std::vector<engine::IndexTag> tags;
        for (const IndexDef &i : t.indexes)
            tags.emplace_back(i.tag, i.field);
        schema.add(engine::TableDef(t.name, std::move(fields), std::move(tags)));
    }
    return schema;
}

bool createDatabase(const QString &path, QString *error)
{
    return engine::database::create(path, databaseSchema(), error);
}

} // namespace shop
