#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>

#include <vector>

class QMenu;

namespace services {

// One entry of the bar table of a popup menu.
struct MenuBar {
    QString text;
    int parent = 0; // a bar row, 0 for the top level
    QString picture;
    int sourceRow = 0; // row of the menu array
    bool extraLine = false; // a further line of a several-line text
};

// The bar table of a menu array: one row per entry shown. parentColumn as
// the caller gave it (0: every row top-level).
std::vector<MenuBar> menuBars(const core::ArrayRef &menu, double parentColumn, int pictureColumn);

// The top-level entry highlighted for a default row (0: none).
int menuDefaultTop(const std::vector<MenuBar> &bars, int defaultRow);

// DDD(y, x [, default row] [, title] [, array or name or entries ...]
// [, parent column [, picture column]]): shows the popup menu and returns the
// source row of the chosen entry, 0 when closed without a choice.
core::Value DDD(const core::Args &args);

// The popup DDD has open now (for tests and for closing it from outside).
QMenu *activeDDDMenu();

} // namespace services
