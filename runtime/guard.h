#pragma once

#include <QApplication>

#include <functional>

class QDialog;

namespace runtime {

// The application object: every event runs inside one guard, so no C++
// exception crosses a Qt frame. An Abort unwinds to the event loop; any other
// exception goes to the error handler, where Retry runs the event again and
// Ignore skips it.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Runs fn inside the same guard (for code entered from outside the event loop).
// Returns false when fn was abandoned.
bool guarded(const std::function<void()> &fn);

// Runs a modal dialog. An Abort chosen inside it closes it and is thrown
// again here once it has returned, so the caller unwinds as well.
int execModal(QDialog *dialog);

} // namespace runtime
