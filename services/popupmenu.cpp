/*
 * Shows a popup menu built from an array or a list of texts and returns the array row of the entry
 * picked. DDD sorts its arguments by type and order, menuBars flattens the array into entries
 * carrying their parent's number, and DDD makes one QMenu per distinct parent, hung under the
 * entry with that number. The call blocks inside QMenu::exec, where a triggered handler writes the
 * choice into a local variable; meanwhile activeDDDMenu gives access to the root menu.
 */
#include "services/popupmenu.h"

#include "core/array.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/strings.h"
#include "services/keybuffer.h"
#include "services/layout.h"
#include "services/screenpos.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPointer>

#include <cmath>
#include <map>
#include <set>

using namespace Qt::StringLiterals;

namespace services {

namespace {

// Set around exec in DDD; as a QPointer it also turns null by itself when the menu is destroyed.
QPointer<QMenu> g_active;

// The first digit after the point of a number as written (1.2 gives 2).
int digitAfterPoint(double v)
{
    // Going through text avoids binary rounding: (1.2 - 1) * 10 is slightly below 2 and would
    // truncate to 1. A single digit is read, so a fraction can name columns 1 to 9.
    const QString s = QString::number(v, 'f', 6);
    const int dot = s.indexOf(u'.');
    return dot >= 0 && dot + 1 < s.size() ? s.at(dot + 1).digitValue() : 0;
}

bool isWhole(double v) { return v == std::floor(v); }

core::Value cell(const core::ArrayRef &a, int row, int col)
{
    // A one-dimensional array counts as having column 1 alone; its row is not checked here, so
    // callers keep it within rows().
    if (!a->isTwoDimensional())
        return col == 1 ? a->at(row) : core::Value();
    return a->validCell(row, col) ? a->at(row, col) : core::Value();
}

// Cells that are not numeric are passed over; among duplicates the lowest row wins, and 0 means no
// match.
int firstRowWith(const core::ArrayRef &a, int col, const core::Value &v)
{
    for (int r = 1; r <= a->rows(); ++r) {
        const core::Value c = cell(a, r, col);
        if (c.isNumeric() && v.isNumeric() && c.toDouble() == v.toDouble())
            return r;
    }
    return 0;
}

// Finds the parent of a menu row, 0 being the top level. A whole p names the column that holds the
// parent. A p such as 3.2 joins two columns: the value in column 3 of this row is looked up in
// column 2, and the first row having it is the parent.
int parentOf(const core::ArrayRef &a, int row, double p)
{
    const int cols = a->columns();
    if (p <= 0 || !a->isTwoDimensional())
        return 0;
    if (isWhole(p)) {
        if (int(p) > cols)
            return 0;
        const core::Value c = cell(a, row, int(p));
        if (!c.isNumeric()) {
            core::fail(u"Неверный тип данных: "_s + core::toLiteral(c));
            return 0;
        }
        const double v = c.toDouble();
        // A whole cell value is the parent's row number itself. A fractional one carries its own
        // lookup column: 7.2 means the first row with 7 in column 2.
        if (isWhole(v))
            return int(v);
        const int d = digitAfterPoint(v);
        if (d < 1 || d > cols)
            return 0;
        return firstRowWith(a, d, std::floor(v));
    }
    const int k = int(std::floor(p));
    const int d = digitAfterPoint(p);
    if (k < 1 || k > cols || d < 1 || d > cols)
        return 0;
    const core::Value key = cell(a, row, k);
    if (!key.isNumeric()) {
        core::fail(u"Неверный тип данных: "_s + core::toLiteral(key));
        return 0;
    }
    // A zero key marks a top-level row; looked up, it could match a zero in the other column.
    if (key.toDouble() == 0)
        return 0;
    return firstRowWith(a, d, key);
}

QString entryText(const core::Value &v) { return v.isText() ? v.toString() : core::toLiteral(v); }

} // namespace

std::vector<MenuBar> menuBars(const core::ArrayRef &menu, double parentColumn, int pictureColumn)
{
    std::vector<MenuBar> bars;
    for (int r = 1; r <= menu->rows(); ++r) {
        const QStringList lines = splitLines(entryText(cell(menu, r, 1)));
        MenuBar bar;
        bar.text = lines.isEmpty() ? QString() : lines.first();
        bar.sourceRow = r;
        bar.parent = parentOf(menu, r, parentColumn);
        if (pictureColumn > 0) {
            const core::Value pic = cell(menu, r, pictureColumn);
            if (pic.isText())
                bar.picture = pic.toString();
        }
        bars.push_back(bar);
        // Further lines become entries of their own with the same parent and source row, so
        // positions in bars can run ahead of the array rows.
        for (int i = 1; i < lines.size(); ++i) {
            if (lines.at(i).isEmpty())
                continue;
            MenuBar extra = bar;
            extra.text = QString(10, u' ') + lines.at(i);
            extra.extraLine = true;
            bars.push_back(extra);
        }
    }
    return bars;
}

int menuDefaultTop(const std::vector<MenuBar> &bars, int defaultRow)
{
    // Climbs to the entry with parent 0: with bar 5 under 3 and bar 3 at the top, 5 gives 3.
    // Visited rows are remembered, since 2 under 4 and 4 under 2 would loop forever.
    std::set<int> seen;
    int row = defaultRow;
    while (row >= 1 && row <= int(bars.size())) {
        if (!seen.insert(row).second)
            return 0; // a chain that comes back
        const int parent = bars[std::size_t(row - 1)].parent;
        if (parent == 0)
            return row;
        row = parent;
    }
    return 0;
}

QMenu *activeDDDMenu() { return g_active.data(); }

core::Value DDD(const core::Args &args)
{
    FW_FRAME("DDD");
    const core::Value y = args.value(0);
    const core::Value x = args.value(1);
    int defaultRow = 0;
    QStringList texts;
    core::ArrayRef array;
    int numbersAfter = 0;
    double parentColumn = 0;
    int pictureColumn = 0;
    bool seenTextOrArray = false;
    // The order gives the meaning: numbers before the first text or array set the default row (the
    // last one counts), the first number after it is the parent column, the second the picture
    // column, and a third is rejected.
    for (int i = 2; i < args.size() && i < 14; ++i) {
        const core::Value &a = args[i];
        if (a.isText()) {
            texts << a.toString();
            seenTextOrArray = true;
        } else if (a.isArray()) {
            auto copy = std::make_shared<core::FwArray>(*a.toArray());
            array = copy;
            seenTextOrArray = true;
        } else if (a.isNumber() && !seenTextOrArray) {
            defaultRow = int(a.toDouble());
        } else if (a.isNumber() && numbersAfter < 2) {
            if (numbersAfter == 0)
                parentColumn = a.toDouble();
            else
                pictureColumn = int(a.toDouble());
            ++numbersAfter;
        } else {
            core::fail(
                u"Неверный параметр "_s + QString::number(i + 1) + u' ' + core::toLiteral(a));
        }
    }

    QString title;
    // With an array, the first text is the title. Without one, a single text names an array, two
    // are title and name, and three or more are a title and its entries: "T", "A", "B" gives rows
    // A and B.
    if (array) {
        if (!texts.isEmpty())
            title = texts.first();
    } else {
        if (texts.isEmpty())
            return 0;
        if (texts.size() == 1 || texts.size() == 2) {
            if (texts.size() == 2)
                title = texts.first();
            const QString name = texts.last();
            const core::ArrayRef named = core::resolveArray(name);
            if (!named) {
                core::fail(u"Переменная '"_s + name + u"' не найдена"_s);
                return 0;
            }
            array = std::make_shared<core::FwArray>(*named);
        } else {
            title = texts.first();
            array = core::FwArray::create(int(texts.size()) - 1, 0);
            for (int i = 1; i < texts.size(); ++i)
                array->set(i, texts.at(i));
        }
    }

    const std::vector<MenuBar> bars = menuBars(array, parentColumn, pictureColumn);

    // Popups: one per distinct parent value, the lowest first.
    std::map<int, QMenu *> popups;
    QMenu root;
    root.setObjectName(u"DDD"_s);
    std::set<int> parents;
    for (const MenuBar &b : bars)
        parents.insert(b.parent);
    if (parents.empty())
        return 0;
    const int rootParent = *parents.begin();
    popups[rootParent] = &root;
    for (int p : parents) {
        if (p == rootParent)
            continue;
        // Children of root, so they are deleted with it when DDD returns.
        auto *m = new QMenu(&root);
        m->setObjectName(u"DDD_%1"_s.arg(p));
        popups[p] = m;
    }
    title.replace(u'\'', u' ');
    root.setTitle(title);
    if (!title.isEmpty()) {
        QAction *t = root.addAction(title);
        t->setObjectName(u"title"_s);
        t->setEnabled(false);
        QFont f = t->font();
        f.setBold(true);
        t->setFont(f);
        root.addSeparator();
    }

    int chosen = 0;
    const int defaultTop = menuDefaultTop(bars, defaultRow);
    QAction *highlight = nullptr;
    std::map<int, int> counts;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const MenuBar &b = bars[i];
        const int row = int(i) + 1;
        QMenu *menu = popups[b.parent];
        ++counts[b.parent];
        if (b.text == u"\\-"_s) {
            menu->addSeparator();
            continue;
        }
        QString text = b.text;
        bool disabled = b.extraLine;
        if (text.startsWith(u'\\')) {
            text.remove(0, 1);
            disabled = true;
        }
        // Qt reads a single & as the mark of a shortcut letter; doubled, it is shown as itself.
        text.replace(u'&', u"&&"_s);
        QAction *act = nullptr;
        const auto sub = popups.find(row);
        // An entry that opens a popup gets no handler, so it does not set chosen. The second test
        // keeps a row that names itself as parent from holding its own menu.
        if (sub != popups.end() && sub->second != menu) {
            sub->second->setTitle(text);
            act = menu->addMenu(sub->second);
        } else {
            act = menu->addAction(text);
            const int source = b.sourceRow;
            QObject::connect(
                act, &QAction::triggered, &root, [&chosen, source] { chosen = source; });
        }
        act->setObjectName(u"bar%1"_s.arg(row));
        act->setEnabled(!disabled);
        if (!b.picture.isEmpty())
            act->setIcon(QIcon(b.picture));
        if (row == defaultTop)
            highlight = act;
    }
    for (const auto &[parent, menu] : popups) {
        const bool scroll = counts[parent] >= 20;
        menu->setProperty("scrollable", scroll);
        if (scroll)
            menu->setStyleSheet(u"QMenu { menu-scrollable: 1; }"_s);
    }

    QPoint at;
    if (y.isObject() && x.isObject()) {
        at = QPoint(int(COORDINATAx({y, UnitPixels, x})), int(COORDINATAy({y, UnitPixels, x})));
    } else {
        const ScreenMetrics m = currentScreenMetrics();
        at = QPoint(int(coordinateX(x, UnitPixels, m)), int(coordinateY(y, UnitPixels, m)));
    }
    at += mainClientRect().topLeft();
    if (highlight)
        root.setActiveAction(highlight);
    g_active = &root;
    // Blocks until the menu closes; chosen stays 0 if nothing was triggered. A highlight entry is
    // placed at the given point.
    root.exec(at, highlight);
    g_active = nullptr;
    clearTypeahead();
    return chosen;
}

} // namespace services
