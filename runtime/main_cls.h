#pragma once

#include "core/args.h"
#include "core/error.h"
#include "core/value.h"
#include "runtime/objstore.h"
#include "runtime/progress.h"
#include "runtime/typeahead.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace runtime {

class Screen;

// The main object (MainObj): hung on the main window from start-up to
// teardown. Creating it records and sets the run-time environment and
// installs the error handler; destroying it releases the object store and
// restores every recorded setting in reverse order.
class Main : public QObject
{
    Q_OBJECT
public:
    explicit Main(Screen *screen);
    ~Main() override;

    // Environment keeping.
    void saver(const QString &name, const core::Value &oldValue);
    void saver(const QString &name, const core::Value &oldValue, const core::Value &newValue,
        const QString &suffix = {});
    void saver(); // restore every record, newest first
    void saver(const QString &name); // restore the newest record beginning with name
    // The restore commands, oldest first.
    QStringList savscreen() const;

    // The error handler.
    core::ErrorChoice onerror(const core::ErrorInfo &info);
    QString onerror_filename() const { return m_onerrorFilename; }
    void setOnerror_filename(const QString &f) { m_onerrorFilename = f; }
    QString onerror_addinfo() const { return m_onerrorAddinfo; }
    void setOnerror_addinfo(const QString &t) { m_onerrorAddinfo = t; }
    // Where the log went when the program root could not take it (empty otherwise).
    QString fallbackLogFile() const { return m_fallbackLog; }
    // Appends an entry to the error log, or, when the program root cannot
    // take it, to the log in the user's data folder. The file written to, or
    // empty text (no log name set, or neither could be written).
    QString writeLog(const core::ErrorInfo &info);

    // The global object store.
    ObjectStore &store() { return m_store; }
    core::Value objptr(const core::Args &args) { return m_store.objptr(args); }

    // The progress estimator (progressor_*) and the type-ahead buffer (fastfindstring).
    ProgressEstimator &progress() { return m_progress; }
    TypeAhead &fastfind() { return m_fastfind; }

    // The box of the error handler; tests and headless runs may replace it.
    using ErrorBox = std::function<core::ErrorChoice(const QString &title, const QString &text)>;
    static void setErrorBox(ErrorBox box);

private:
    struct RestoreCommand {
        QString text;
        std::function<void()> restore;
    };
    void restore(const RestoreCommand &command);

    Screen *m_screen;
    QString m_onerrorFilename;
    QString m_onerrorAddinfo;
    QString m_fallbackLog;
    bool m_fallbackTried = false;
    std::vector<RestoreCommand> m_savscreen;
    ObjectStore m_store;
    ProgressEstimator m_progress;
    TypeAhead m_fastfind;
};

// The main object, or null while none exists.
Main *mainObj();

// The command text of the installed error handler.
inline constexpr char16_t kOnErrorCommand[] = u"MainObj.onerror(LINENO(), LINENO(1))";

} // namespace runtime
