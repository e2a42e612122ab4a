#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QDialog;
class QPlainTextEdit;

namespace services {

// The service window "Служебное окно": a top-level window sized and placed
// in parts of a 25-row, 80-column full screen, inside which callers open
// browses, editors and previews.
class TalkWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TalkWindow(const QString &launcher);
    ~TalkWindow() override;
    // The window that received output when this one was made (empty: main window).
    QString launcher() const { return m_launcher; }

private:
    QString m_launcher;
};

// CreateTalkWindow([name [, caption [, rows [, columns [, top [, left]]]]]]):
// the shown service window.
TalkWindow *CreateTalkWindow(const core::Args &args);

// Runs a dialog inside the service window: the dialog fills the window,
// which is modal while it runs; the window's close box closes the dialog.
// The dialog's result. The caller releases the window afterwards (deleting
// it deletes the dialog too).
int runInTalkWindow(TalkWindow *frame, QDialog *inner);

// DefineTalkWindow([name [, text [, rows [, columns]]]]): defines and
// activates a text window centred on the main window; its name.
QString DefineTalkWindow(const core::Args &args);
// The text window of that name (nullptr when none), and the active one.
QPlainTextEdit *talkTextWindow(const QString &name);
QString activeTalkWindow();

// Forms that RUNFORM can run by name: a factory gets the arguments (arrays by
// reference) and gives what the form returns (nothing: no value).
using FormRunner = std::function<std::optional<core::Value>(const core::Args &args)>;
void registerForm(const QString &name, FormRunner runner);
void RUNFORM(const core::Args &args);
core::Value RUNFORMto(const core::Args &args);

// The object of an enclosing object-scope block, for GETPEMx(".", ...).
class ObjectScope
{
public:
    explicit ObjectScope(core::Value object);
    ~ObjectScope();
    ObjectScope(const ObjectScope &) = delete;
    ObjectScope &operator=(const ObjectScope &) = delete;
    static core::Value current();

private:
    core::Value m_previous;
};

// GETPEMx(object, name [, default]), GETPEMx(".", name [, default]),
// GETPEMx(".member path" [, default]).
core::Value GETPEMx(const core::Args &args);

// AEVALUATE(condition 1, message 1, ...): the message of the first condition
// that is false; empty text when all hold.
core::Value AEVALUATE(const core::Args &args);

// СтрокаБыстрогоПоиска([key code [, shift state [, alias [, field]]]]).
QString СтрокаБыстрогоПоиска(const core::Args &args);

} // namespace services
