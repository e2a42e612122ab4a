#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QPoint>
#include <QRect>

class QWidget;

namespace services {

// Coordinate units: character cells of the main window, or pixels.
enum Unit { UnitCells = 0, UnitPixels = 3 };

// What positions on the virtual 80x25 screen are measured against.
struct ScreenMetrics {
    int width = 800; // main window client area, pixels
    int height = 600;
    double cellWidth = 8; // one character cell, pixels
    double cellHeight = 16;
    QPoint mouse; // mouse pointer in the client area, pixels
};

// The main window (the program's QMainWindow); nullptr before it exists.
QWidget *mainWindow();
// Its client area in global coordinates (the primary screen without one).
QRect mainClientRect();
ScreenMetrics currentScreenMetrics();

// One coordinate from a number: 1..80 (1..25) share of the window, 0 the
// mouse, -1 the centre, other negatives pixels. Raises for a value that is not
// a number and gives 0.
double coordinateX(const core::Value &x, int unit, const ScreenMetrics &m);
double coordinateY(const core::Value &y, int unit, const ScreenMetrics &m);

// COORDINATAx(x [, unit [, object [, owner or relative flag]]]): a number, a
// (form, control) pair (x the form, object the control), or a property name
// ("Width", "Height", "Top", "Left", "HeaderHeight") of object or the main
// window.
double COORDINATAx(const core::Args &args);
// COORDINATAy(y [, unit [, object [, relative flag]]]).
double COORDINATAy(const core::Args &args);

// Place a form at a virtual screen position: (row, column) or (form, control).
// For the dialog form a coordinate left at 0 is centred when it is shown.
void oXYw80h25(QWidget *form, const core::Value &y, const core::Value &x);

} // namespace services
