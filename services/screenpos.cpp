/*
 * Turns positions on a virtual 80 by 25 screen, control offsets and widget properties into pixels
 * or character cells of the main window, and places forms by them. The window size, font and mouse
 * are sampled into one ScreenMetrics, and a single routine converts numbers for both directions.
 * The two COORDINATA functions choose a conversion by the type of their first argument, and
 * oXYw80h25 uses them or the plain number conversion to move a form. The fallback geometry lets
 * the arithmetic work before a main window exists.
 */
#include "services/screenpos.h"

#include "core/error.h"
#include "core/literal.h"
#include "runtime/screen.h"
#include "services/autoform.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QMainWindow>
#include <QScreen>
#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace services {

// Two passes over the top-level widgets make a hidden main window the last resort, taken when the
// runtime has no screen and no unhidden QMainWindow is found.
QWidget *mainWindow()
{
    if (QWidget *s = runtime::screen())
        return s;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w) && !w->isHidden())
            return w;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w))
            return w;
    return nullptr;
}

QRect mainClientRect()
{
    if (QWidget *w = mainWindow())
        return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    if (QScreen *s = QGuiApplication::primaryScreen())
        return s->availableGeometry();
    return QRect(0, 0, 800, 600);
}

ScreenMetrics currentScreenMetrics()
{
    ScreenMetrics m;
    const QRect r = mainClientRect();
    m.width = r.width();
    m.height = r.height();
    QWidget *w = mainWindow();
    const QFontMetricsF fm(w ? w->font() : QApplication::font());
    // The floor of one pixel keeps later divisions by the cell size away from zero.
    m.cellWidth = std::max(1.0, fm.averageCharWidth());
    m.cellHeight = std::max(1.0, fm.height());
    // The pointer may be outside the window, so these coordinates can be negative or exceed the
    // size; axis limits one side for each direction.
    m.mouse = QCursor::pos() - r.topLeft();
    return m;
}

namespace {

void wrongParameter(const core::Value &v)
{
    core::fail(u"Неверный параметр (1)="_s + core::toLiteral(v));
}

double inUnit(double pixels, int unit, double cell)
{
    return unit == UnitPixels ? pixels : pixels / cell;
}

// Case 7: negative pixels converted to cells, kept inside the window.
double pixelsToCells(double pixels, double sizeCells, int sizePixels)
{
    if (sizePixels <= 0)
        return 0;
    // For example, 400 pixels in a window 800 pixels or 100 cells wide give 100 * 400 / 800 = 50
    // cells.
    return std::clamp(sizeCells * pixels / sizePixels, 0.0, sizeCells);
}

// Special values are tested before the general ranges. A positive number is a share of the window
// capped at virtualMax: with 800 pixels and a maximum of 80, 40 gives 400 and 100 gives 800. In
// cells of 8 pixels the same 40 gives 50.
double axis(const core::Value &v, int unit, int sizePx, double cell, double mousePx,
    double virtualMax, bool isX)
{
    if (!v.isNumeric()) {
        wrongParameter(v);
        return 0;
    }
    const double n = v.toDouble();
    const double size = inUnit(sizePx, unit, cell);
    if (n == 0) {
        const double mouse = inUnit(mousePx, unit, cell);
        // The mouse position is shifted by one unit, left for x and down for y, and held at the
        // window edge on that side.
        return isX ? std::max(0.0, mouse - 1) : std::min(size, mouse + 1);
    }
    // This test must precede the one for pixels, since -1 would otherwise be taken as a distance
    // of one pixel.
    if (n == -1)
        return size / 2;
    if (n > 0)
        return size * std::min(virtualMax, n) / virtualMax;
    if (unit == UnitPixels)
        return std::abs(n);
    return pixelsToCells(std::abs(n), size, sizePx);
}

// Offset of a control within its form, or the form's middle when it lies outside.
QPoint controlOffset(QWidget *form, QWidget *control)
{
    // Qt requires the form to be an ancestor of the control here. An offset outside the form is
    // replaced separately for each direction.
    QPoint p = control->mapTo(form, QPoint(0, 0));
    if (p.x() < 0 || p.x() > form->width())
        p.setX(form->width() / 2);
    if (p.y() < 0 || p.y() > form->height())
        p.setY(form->height() / 2);
    return p;
}

// The form's outer top-left corner on the main window's client area.
QPoint formOrigin(QWidget *form)
{
    const QRect client = mainClientRect();
    // A top-level form is measured from its frame, title bar included; an embedded one has no
    // frame and is measured from its own corner.
    if (form->isWindow())
        return form->frameGeometry().topLeft() - client.topLeft();
    return form->mapToGlobal(QPoint(0, 0)) - client.topLeft();
}

int captionHeight(QWidget *form)
{
    return form->isWindow() ? form->geometry().top() - form->frameGeometry().top() : 0;
}

// For a table the header height is returned, so a form placed by it lands just under the header
// row and not below the whole table.
int bottomOf(QWidget *control)
{
    if (auto *view = qobject_cast<QTableView *>(control))
        return view->horizontalHeader()->height();
    return control->height();
}

QWidget *widgetOf(const core::Value &v) { return qobject_cast<QWidget *>(v.toQObject()); }

// The sign survives the conversion, unlike in axis: -80 pixels in a window 800 pixels wide with
// 8-pixel cells give -10 cells.
double convertPixels(double px, int unit, bool isX)
{
    if (unit == UnitPixels)
        return px;
    const ScreenMetrics m = currentScreenMetrics();
    const double cells = isX ? m.width / m.cellWidth : m.height / m.cellHeight;
    const int sizePx = isX ? m.width : m.height;
    const double c = sizePx > 0 ? cells * std::abs(px) / sizePx : 0;
    return px < 0 ? -c : c;
}

double propertyOf(QWidget *w, const QString &name, int unit)
{
    const ScreenMetrics m = currentScreenMetrics();
    const QString n = name.trimmed().toUpper();
    double px = 0;
    bool vertical = false;
    if (!w) {
        if (n == u"WIDTH"_s)
            px = m.width;
        else if (n == u"HEIGHT"_s)
            px = m.height, vertical = true;
    } else if (n == u"WIDTH"_s) {
        px = w->width();
    } else if (n == u"HEIGHT"_s) {
        px = w->height(), vertical = true;
    } else if (n == u"TOP"_s) {
        // A window is measured from the main client area, but a child widget from its own parent.
        px = w->isWindow() ? formOrigin(w).y() : w->y(), vertical = true;
    } else if (n == u"LEFT"_s) {
        px = w->isWindow() ? formOrigin(w).x() : w->x();
    } else if (n == u"HEADERHEIGHT"_s) {
        if (auto *view = qobject_cast<QTableView *>(w))
            px = view->horizontalHeader()->height();
        vertical = true;
    } else {
        core::fail(u"Неверный параметр (1)="_s + name);
        return 0;
    }
    return unit == UnitPixels ? px : px / (vertical ? m.cellHeight : m.cellWidth);
}

int unitOf(const core::Args &args, bool nullIsPixels)
{
    if (!args.has(1))
        return UnitPixels;
    const core::Value &u = args[1];
    if (u.isNull())
        return nullIsPixels ? UnitPixels : UnitPixels;
    // The number is passed on unchecked, and the conversions treat a unit other than UnitPixels as
    // cells.
    return u.isNumeric() ? int(u.toDouble()) : UnitPixels;
}

} // namespace

double coordinateX(const core::Value &x, int unit, const ScreenMetrics &m)
{
    return axis(x, unit, m.width, m.cellWidth, m.mouse.x(), 80, true);
}

double coordinateY(const core::Value &y, int unit, const ScreenMetrics &m)
{
    return axis(y, unit, m.height, m.cellHeight, m.mouse.y(), 25, false);
}

double COORDINATAx(const core::Args &args)
{
    FW_FRAME("COORDINATAx");
    const core::Value x = args.value(0);
    const int unit = unitOf(args, true);
    // Text names a property. If the third argument is missing or holds no widget, the main window
    // is measured.
    if (x.isText())
        return propertyOf(args.has(2) ? widgetOf(args[2]) : nullptr, x.toString(), unit);
    if (x.isObject()) {
        QWidget *form = widgetOf(x);
        QWidget *control = args.has(2) ? widgetOf(args[2]) : nullptr;
        if (form && control) {
            double px = controlOffset(form, control).x();
            // A non-empty fourth argument keeps the offset relative to the form; otherwise the
            // form's origin is added to reach the client area of the main window.
            if (!(args.has(3) && !args[3].isEmpty() && !args[3].isNull()))
                px += formOrigin(form).x();
            return convertPixels(px, unit, true);
        }
        wrongParameter(x);
        return 0;
    }
    return coordinateX(x, unit, currentScreenMetrics());
}

double COORDINATAy(const core::Args &args)
{
    FW_FRAME("COORDINATAy");
    const core::Value y = args.value(0);
    const int unit = unitOf(args, true);
    if (y.isObject()) {
        QWidget *form = widgetOf(y);
        QWidget *control = args.has(2) ? widgetOf(args[2]) : nullptr;
        if (form && control) {
            double px = controlOffset(form, control).y();
            // formOrigin gives the corner of the frame while the control offset starts below the
            // title bar, so the caption height has to be added for a window.
            if (!(args.has(3) && !args[3].isEmpty() && !args[3].isNull()))
                px += formOrigin(form).y() + captionHeight(form);
            // Added in both modes, so the result is the lower edge of the control, or of the
            // header for a table.
            px += bottomOf(control);
            return convertPixels(px, unit, false);
        }
        wrongParameter(y);
        return 0;
    }
    return coordinateY(y, unit, currentScreenMetrics());
}

void oXYw80h25(QWidget *form, const core::Value &y, const core::Value &x)
{
    FW_FRAME("oXYw80h25");
    if (!form)
        return;
    auto *dialog = qobject_cast<AutoForm *>(form);
    int top = dialog ? dialog->top() : form->y();
    int left = dialog ? dialog->left() : form->x();
    if (y.isObject() && x.isObject()) {
        // In the pair y is the form and x the control, so both calls pass y first. Pixels are
        // requested because the form is moved in pixels.
        left = int(std::lround(COORDINATAx(core::Args {y, UnitPixels, x})));
        top = int(std::lround(COORDINATAy(core::Args {y, UnitPixels, x})));
    } else {
        // A single -1 leaves that coordinate at the form's present value, and just the other one
        // is computed.
        const bool xCentre = x.isNumeric() && x.toDouble() == -1;
        const bool yCentre = y.isNumeric() && y.toDouble() == -1;
        // One snapshot serves both coordinates, so a moving mouse cannot give x and y from
        // different moments.
        const ScreenMetrics m = currentScreenMetrics();
        if (xCentre && yCentre) {
            top = 0;
            left = 0;
        } else if (xCentre) {
            top = int(std::lround(coordinateY(y, UnitPixels, m)));
        } else if (yCentre) {
            left = int(std::lround(coordinateX(x, UnitPixels, m)));
        } else {
            left = int(std::lround(coordinateX(x, UnitPixels, m)));
            top = int(std::lround(coordinateY(y, UnitPixels, m)));
        }
    }
    if (dialog) {
        dialog->setPosition(top, left);
    } else {
        const QPoint origin = mainClientRect().topLeft();
        // move() takes screen coordinates for a window but parent coordinates for a child, so the
        // client origin is added for windows alone.
        form->move(form->isWindow() ? origin + QPoint(left, top) : QPoint(left, top));
    }
}

} // namespace services
