#pragma once

#include "core/args.h"

#include <QString>

namespace shop {

// BROWALIAS([alias [, record [, tag [, title]]]]): shows a table of the
// current data session in the browse window (all rows, the rows of one key
// in an index order, or one record) and waits until it closes; a read-only
// table is shown without editing, titled with " (ReadOnly)". The table's
// record and order and the selected area are the same afterwards. True.
bool BROWALIAS(const core::Args &args);

// The title and the way BROWALIAS shows a table, worked out before the
// window opens (for the tests).
struct BrowaliasPlan {
    QString alias;
    QString title;
    bool oneRecord = false;
    QString filter; // condition of the language; empty for all rows
    QString order; // the index tag ordering the rows
    qint64 record = 0; // record number shown alone
};
BrowaliasPlan browaliasPlan(const core::Args &args);

} // namespace shop
