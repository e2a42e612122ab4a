/*
 * Takes the program from its start to an open database. defglobb checks the configuration and the
 * root folder, sets the path variables, logs the operator in and publishes who it is. open_db
 * comes after it, fills the catalogue variable and readies the main session. The two share the
 * default session and a flag saying that the log-in left it open for open_db to take over.
 */
#include "shop/defglobb.h"

#include "core/array.h"
#include "core/error.h"
#include "core/notice.h"
#include "core/vars.h"
#include "engine/session.h"
#include "runtime/dispatcher.h"
#include "runtime/main_cls.h"
#include "runtime/objstore.h"
#include "services/filedialogs.h"
#include "services/notice.h"
#include "shop/catalogue.h"
#include "shop/doclines.h"
#include "shop/login.h"
#include "shop/privatesession.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace shop {

namespace {

// The slot is empty until setLoginForm fills it, and defglobb calls Opera_PWRD as long as it is
// empty.
LoginForm &loginSlot()
{
    static LoginForm f;
    return f;
}

// The value is in seconds; zero or less makes refuse show its text through core::showNotice and
// not as a timed notice.
double &waitSlot()
{
    static double s = 10;
    return s;
}

// The main workspace opened by the log-in for the work that follows.
bool &keptForWork()
{
    static bool kept = false;
    return kept;
}

core::Value send(const core::Args &args) { return runtime::ОкружениеПрограммы(args); }

QString textOf(const core::Value &v) { return v.isText() ? v.toString() : QString(); }

void refuse(const QString &reason, const QString &texttocomp)
{
    // The reason stands first, so the cut to 250 characters shortens the collected text before it
    // touches the reason.
    const QString text = (reason + u"\r\r"_s + texttocomp).left(250);
    if (waitSlot() > 0)
        services::notice(text, services::NoticeWait::forSeconds(waitSlot()));
    else
        core::showNotice(text);
}

// Opens the shop's database, or tells why it cannot: the engine's message
// goes to the error handler, which logs it and shows it; Retry tries again
// (a lock may have gone), Ignore gives up, Abort unwinds start-up.
bool openOrTell(engine::Session &session, engine::OpenMode mode)
{
    for (;;) {
        if (session.open(databasePath(), mode, databaseTables()))
            return true;
        if (core::raise(session.errorText()) != core::ErrorChoice::Retry)
            return false;
    }
}

void appendLine(QString &text, const QString &line)
{
    // A break is added only where one is lacking: "a" and "b" give "a\rb", and so do "a\r" and
    // "b".
    if (!text.isEmpty() && !text.endsWith(u'\r'))
        text += u'\r';
    text += line;
}

} // namespace

void setLoginForm(LoginForm form) { loginSlot() = std::move(form); }

void setRefusalWait(double seconds) { waitSlot() = seconds; }

double refusalWait() { return waitSlot(); }

// Returns an empty value when called without arguments, an empty string when start-up is refused
// or the log-in gives no valid operator, and otherwise the operator's trimmed name.
core::Value defglobb(const core::Args &args)
{
    FW_FRAME("defglobb");
    if (args.isEmpty())
        return {};
    auto &vars = core::vars();
    QString texttocomp = textOf(send({1}));
    vars.set(u"texttocomp"_s, texttocomp);

    QString reason;
    const QString config = runtime::configFile();
    if (config.isEmpty() || !QFileInfo(config).isFile()) {
        // With no configuration file known, the message names the place in the start folder where
        // it would be.
        const QString path = config.isEmpty()
            ? QDir(runtime::startFolder()).absoluteFilePath(u"CONFIG.ZTN"_s)
            : config;
        reason = u"Доступ к БД пока запрещен!\rНет файла CONFIG.ZTN\r"_s + path;
    } else {
        const core::Value marker = vars.get(u"waytobat"_s);
        const QString markerName = textOf(marker);
        if (send({u"SET DEFAULT TO"_s, markerName}).toBool()) {
            appendLine(texttocomp, textOf(send({2})));
            const QString full = markerName.trimmed().isEmpty()
                ? QDir::currentPath() + u'/'
                : QFileInfo(markerName).absoluteFilePath();
            appendLine(texttocomp, u"FULLPA("_s + markerName + u") = "_s + full);
            vars.set(u"texttocomp"_s, texttocomp);
        } else {
            reason = u"Не найден корневой директорий\rНе найден файл "_s + markerName;
        }
    }
    if (!reason.isEmpty()) {
        refuse(reason, texttocomp);
        return QString();
    }

    vars.set(u"waytodata"_s, u"DATA\\"_s);
    vars.set(u"waytoscr"_s, u"USRW\\"_s);
    // The log's path is built from the current folder, so this step belongs after SET DEFAULT TO
    // has succeeded.
    if (runtime::Main *m = runtime::mainObj())
        m->setOnerror_filename(QDir::current().absoluteFilePath(u"ERRORLOG.TXT"_s));

    // The temporary folder; on this system a path is its own short form.
    const QString tmp = textOf(send({u"Имя TMP каталога"_s}));
    QString waytotemp =
        services::GetShortPathName(tmp.isEmpty() ? textOf(vars.get(u"waytotemp"_s)) : tmp);
    // The variable is kept with a separator at its end, and either kind of slash counts as one.
    if (!waytotemp.endsWith(u'/') && !waytotemp.endsWith(u'\\'))
        waytotemp += u'/';
    vars.set(u"waytotemp"_s, waytotemp);
    appendLine(texttocomp, u"WayToTemp="_s + QFileInfo(waytotemp).absoluteFilePath());
    vars.set(u"texttocomp"_s, texttocomp);

    // The log-in reads the database the work then goes on with: opened once,
    // shared, it stays open for open_db; where it cannot be shared, the log-in
    // reads it read-only and open_db tries again.
    core::Value record;
    engine::Session &main = engine::defaultSession();
    keptForWork() = false;
    const bool shared = main.open(databasePath(), engine::OpenMode::Shared, databaseTables());
    // The read-only attempt, with its error dialogue, runs only when sharing failed. If that fails
    // too, no log-in is shown and record stays empty for the check below.
    if (shared || openOrTell(main, engine::OpenMode::ReadOnly))
        record = loginSlot() ? loginSlot()() : Opera_PWRD();
    const core::PlainRef rec = record.toPlain();
    if (!rec || !isOperatorType(rec->get(u"ТипОпера"_s))) {
        main.close();
        return QString();
    }
    if (shared)
        keptForWork() = true;
    else
        main.close();

    const QString name = textOf(rec->get(u"ФИО"_s)).trimmed();
    runtime::oEXIST({u"ТекущийОператорПрограммы"_s, record});
    const int type = int(rec->get(u"ТипОпера"_s).toDouble());
    send({u"_SCREEN.Caption"_s, -1});
    send({u"_SCREEN.Caption"_s, 3, u"("_s + name + u')'});
    send({u"_SCREEN.Caption"_s, 5, ТипОпера({type})});
    vars.set(u"CASHIER_КОДСОТРУДН"_s, rec->get(u"КодСотрудн"_s).toDouble());
    vars.set(u"CASHIER_ТИПОПЕРА"_s, type);
    // Type 3 puts "Администратор" in the caption and true in this variable; type 2 gives
    // "Чтение/запись" and false.
    vars.set(u"CASHIER_АДМИН"_s, ТипОпера({type, u"A"_s}));
    return name;
}

core::Value open_db(const core::Args &args)
{
    FW_FRAME("open_db");
    engine::Session &main = engine::defaultSession();
    if (args.isEmpty()) {
        // The flag is cleared along with the closing, so that a later call does not count on a
        // session that is gone.
        keptForWork() = false;
        engine::closeAllSessions();
        return {};
    }
    core::ArrayRef catalogue = core::FwArray::create();
    core::vars().set(u"СтруктураБД"_s, catalogue);
    FromСтруктураБД({catalogue});
    // The log-in's session is taken over only if it is still open, shared and on the path that
    // databasePath() gives now. The flag is dropped right after, so it serves one call; otherwise
    // the database is opened here.
    const bool kept = keptForWork() && main.isOpen() && main.mode() == engine::OpenMode::Shared
        && main.path() == databasePath();
    keptForWork() = false;
    if (!kept && !openOrTell(main, engine::OpenMode::Shared))
        return false;
    Load_Спр(main);
    // Lines that a program left without their header when it died.
    removeOrphanLines(main);
    return true;
}

} // namespace shop
