#pragma once

#include "core/value.h"

#include <QString>

#include <optional>

namespace engine {
class Session;
}

// The lines of the shop's documents (a sale's lines in Продано, a
// purchase's in Поставка) and the rule that keeps them with their header:
//
// - A line counts only while its header is saved and not deleted. A line
//   whose header is missing or marked deleted is an orphan: no list, query
//   or total counts it (liveLinesCondition).
// - Reverting a new header that was never saved, or deleting a header,
//   marks its lines deleted in one statement (removeLinesOf).
// - A program that died before it saved a new header leaves orphans behind;
//   the next opening of the database marks them deleted (removeOrphanLines),
//   but only while no other session uses the lines table, because a running
//   document form's new header is not saved yet either.
namespace shop {

// A document kind: its header table, its lines table and the lines' field
// that holds the header's key.
struct DocumentTables {
    QString header;
    QString lines;
    QString link;
};

// The document whose header or lines table this is (case-blind).
std::optional<DocumentTables> documentOf(const QString &table);

// The condition (in the expression language) that holds exactly the lines
// of saved headers; empty for a table that is no lines table.
QString liveLinesCondition(const QString &table);

// Marks deleted every line of the header key; the number marked, -1 when
// the statement failed (raised to the handler).
qint64 removeLinesOf(engine::Session &session, const DocumentTables &doc, qint64 headerKey);

// Marks the orphan lines of every document deleted, when no other session
// uses its lines table; the number marked.
qint64 removeOrphanLines(engine::Session &session);

// The amount of a sale line: price × count × (100 − discount) / 100 in
// decimals, rounded half away from zero to kopecks. 3 × 12.50 with 10 % is
// 33.75 exactly.
core::Currency saleLineAmount(
    const core::Value &price, const core::Value &count, const core::Value &discount);

} // namespace shop
