#pragma once

#include <QString>

#include <vector>

namespace shop {

// The shop's data dictionary: the eleven tables of the database with their
// fields, labels, filling rules and index tags.
enum class FieldKind { Key, Link, Whole, Money, Date, DateTime, Chars, Text };

struct FieldDef {
    QString name;
    FieldKind kind;
    int width = 0; // characters, or digits of a whole number; 0: free
    bool required = false; // must be filled before a save
    QString label; // shown beside the input
    QString linkTable; // for links: the parent table
};

struct IndexDef {
    QString tag;
    QString field;
};

struct TableDef {
    QString name;
    QString form; // record form
    std::vector<FieldDef> fields; // the key first
    std::vector<IndexDef> indexes;
    bool audit = false; // carries ТК_ОПЕР and ТК_ДАТА

    const QString &key() const { return fields.front().name; }
    const FieldDef *field(const QString &name) const; // case-blind
};

const std::vector<TableDef> &tables();
const TableDef *table(const QString &name); // case-blind; null when unknown

// Names of the audit fields.
inline const QString kAuditOperator = QStringLiteral("ТК_ОПЕР");
inline const QString kAuditTime = QStringLiteral("ТК_ДАТА");

} // namespace shop
