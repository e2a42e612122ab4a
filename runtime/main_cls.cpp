/*
 * Holds the run-time environment for as long as the main object lives. The constructor records
 * each setting through saver() before changing it, and the destructor plays the records back from
 * newest to oldest. The object also serves as the error handler: onerror() writes the log, shows
 * the box and returns the choice to the code that caught the error. The instance pointer, the ON
 * ERROR text and the box function are shared by the whole program.
 */
#include "runtime/main_cls.h"

#include "core/clock.h"
#include "core/closeall.h"
#include "core/notice.h"
#include "core/runsettings.h"
#include "runtime/errorlog.h"
#include "runtime/screen.h"
#include "runtime/settings.h"
#include "runtime/version.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace runtime {

namespace {

Main *g_main = nullptr;
// Only the command text; the handler itself is kept in core, so the two must be saved and restored
// together.
QString g_onErrorText;

core::ErrorChoice messageBox(const QString &title, const QString &text)
{
    // The box belongs to the innermost modal window when there is one, so that it opens in front
    // of it.
    QWidget *parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::NoButton, parent);
    QPushButton *abort = box.addButton(QMessageBox::Abort);
    QPushButton *retry = box.addButton(QMessageBox::Retry);
    QPushButton *ignore = box.addButton(QMessageBox::Ignore);
    abort->setText(u"Прервать"_s);
    retry->setText(u"Повторить"_s);
    ignore->setText(u"Пропустить"_s);
    box.setDefaultButton(abort);
    // Closing the box or pressing Escape therefore counts as Abort.
    box.setEscapeButton(abort);
    box.exec();
    if (box.clickedButton() == retry)
        return core::ErrorChoice::Retry;
    if (box.clickedButton() == ignore)
        return core::ErrorChoice::Ignore;
    return core::ErrorChoice::Abort;
}

Main::ErrorBox &errorBoxSlot()
{
    // A function static is ready on first use, so setErrorBox() works before a Main exists.
    static Main::ErrorBox box = messageBox;
    return box;
}

} // namespace

Main *mainObj() { return g_main; }

void Main::setErrorBox(ErrorBox box)
{
    // An empty function brings the built-in box back.
    errorBoxSlot() = box ? std::move(box) : ErrorBox(messageBox);
}

Main::Main(Screen *screen)
    : QObject(screen)
    , m_screen(screen)
{
    setObjectName(u"MainObj"_s);
    g_main = this;
    registerRunSettings();
    auto &reg = SettingRegistry::instance();
    reg.add(u"ON ERROR"_s,
        Setting {[] { return core::Value(g_onErrorText); },
            [this](const core::Value &v, const QString &) {
                g_onErrorText = v.toString();
                // The known command text installs onerror() and empty text removes the handler.
                // Other text is only recorded, and the current handler stays.
                if (g_onErrorText == QStringView(kOnErrorCommand))
                    core::setErrorHandler(
                        [this](const core::ErrorInfo &info) { return onerror(info); });
                else if (g_onErrorText.isEmpty())
                    core::setErrorHandler({});
            },
            [] {
                // The snapshot holds the handler as well as the text, because the setter above
                // could not bring back a handler from text it does not know.
                return [text = g_onErrorText, handler = core::errorHandler()] {
                    g_onErrorText = text;
                    core::setErrorHandler(handler);
                };
            }});

    const auto get = [&reg](const QString &n) { return reg.get(n); };
    // Recorded without a new value, so a default folder changed later is still put back at the
    // end.
    saver(u"SET DEFAULT TO"_s, get(u"SET DEFAULT TO"_s));
    saver(u"SET CONFIRM"_s, get(u"SET CONFIRM"_s), u"ON"_s);
    saver(u"SET ESCAPE"_s, get(u"SET ESCAPE"_s), u"OFF"_s);
    if (m_screen) {
        const QColor row(249, 247, 183);
        m_screen->setProperty("GridRowColor", row);
        // Slightly darker than the row colour: 249, 232, 168.
        m_screen->setProperty("GridColColor", QColor(row.red(), row.green() - 15, row.blue() - 15));
        saver(u"_SCREEN.AutoCenter"_s, get(u"_SCREEN.AutoCenter"_s), true);
    }
    saver(u"SET DELETE"_s, get(u"SET DELETE"_s), u"ON"_s);
    saver(u"SET EXCLUSIV"_s, get(u"SET EXCLUSIV"_s), u"OFF"_s);
    saver(u"SET HOURS"_s, get(u"SET HOURS"_s), 24);
    saver(u"SET CENTURY"_s, get(u"SET CENTURY"_s), u"ON"_s);
    saver(u"SET MULTILOCK"_s, get(u"SET MULTILOCK"_s), u"ON"_s);
    saver(u"SET REPROCESS"_s, get(u"SET REPROCESS"_s), 1, u"SECONDS"_s);
    saver(u"SET AUTOSAVE"_s, get(u"SET AUTOSAVE"_s), u"ON"_s);
    saver(u"SET SAFETY"_s, get(u"SET SAFETY"_s), u"OFF"_s);
    saver(u"SET NEAR"_s, get(u"SET NEAR"_s), u"OFF"_s);
    // The handler refers to this object, so its record must be played back before the object is
    // gone. Being near the end of the list, it is restored early, and the older settings are
    // restored under the previous handler.
    saver(u"ON ERROR"_s, get(u"ON ERROR"_s), QString::fromUtf16(kOnErrorCommand));
    saver(u"ON SHUTDOWN"_s, get(u"ON SHUTDOWN"_s), u"CLEAR EVENTS"_s);
    // Set without recording.
    reg.set(u"SET DATE"_s, u"GERMAN"_s);
    reg.set(u"SET COLLATE"_s, u"RUSSIAN"_s);
    core::runSettings().exact = false;
    core::showNotice(QString());
}

Main::~Main()
{
    core::showNotice(u"Закрытие программы"_s);
    // Objects are released while the environment they ran under is still in force; the settings go
    // back only after closeAll().
    m_store.releaseAll();
    core::closeAll();
    if (m_screen)
        m_screen->setUpdatesEnabled(false);
    saver();
    if (m_screen) {
        m_screen->setProperty("GridRowColor", QVariant());
        m_screen->setProperty("GridColColor", QVariant());
        m_screen->setWindowIcon(QIcon());
    }
    core::showNotice(QString());
    // The registered setter captures this, so it must leave the registry before the object ends.
    SettingRegistry::instance().remove(u"ON ERROR"_s);
    // A newer Main may already have taken the pointer, and then it is left alone.
    if (g_main == this)
        g_main = nullptr;
}

// Must run before the setting changes, since a snapshot captures the state of this moment. Without
// a snapshot, oldValue is set again through the registry.
void Main::saver(const QString &name, const core::Value &oldValue)
{
    auto &reg = SettingRegistry::instance();
    RestoreCommand cmd;
    cmd.text = settingCommandText(name, oldValue);
    const Setting *s = reg.find(name);
    if (s && s->snapshot)
        cmd.restore = s->snapshot();
    else
        cmd.restore = [name, oldValue] { SettingRegistry::instance().set(name, oldValue); };
    m_savscreen.push_back(std::move(cmd));
}

void Main::saver(const QString &name, const core::Value &oldValue, const core::Value &newValue,
    const QString &suffix)
{
    saver(name, oldValue);
    SettingRegistry::instance().set(name, newValue, suffix);
}

void Main::restore(const RestoreCommand &command)
{
    // A command that cannot be carried out any more fails alone.
    try {
        command.restore();
    } catch (const core::AbortError &) {
    }
}

void Main::saver()
{
    // Newest first matters when a setting was recorded twice: with ON recorded first and OFF
    // second, the older ON is applied last and wins. The records stay in the list.
    for (auto it = m_savscreen.rbegin(); it != m_savscreen.rend(); ++it)
        restore(*it);
}

void Main::saver(const QString &name)
{
    for (auto it = m_savscreen.rbegin(); it != m_savscreen.rend(); ++it) {
        // A prefix comparison, so a short name can fit several settings, and the newest record
        // among them is the one restored.
        if (it->text.startsWith(name, Qt::CaseInsensitive)) {
            restore(*it);
            return;
        }
    }
}

QStringList Main::savscreen() const
{
    QStringList out;
    for (const auto &c : m_savscreen)
        out << c.text;
    return out;
}

QString Main::writeLog(const core::ErrorInfo &info)
{
    if (m_onerrorFilename.isEmpty())
        return {};
    const LogContext ctx {core::now(), m_onerrorAddinfo, machineUserText(), productVersion(),
        QCoreApplication::applicationFilePath()};
    // The main log is tried first at each call, even after an earlier entry went to the fallback.
    if (appendLogEntry(m_onerrorFilename, info, ctx))
        return m_onerrorFilename;
    // The program root may be read-only: the user's data folder takes the log.
    if (!m_fallbackTried) {
        // Marked before the attempt, so the folder is looked up once even if that fails.
        m_fallbackTried = true;
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (!dir.isEmpty() && QDir().mkpath(dir))
            m_fallbackLog = QDir(dir).filePath(u"ERRORLOG.TXT"_s);
    }
    if (!m_fallbackLog.isEmpty() && appendLogEntry(m_fallbackLog, info, ctx))
        return m_fallbackLog;
    return {};
}

core::ErrorChoice Main::onerror(const core::ErrorInfo &info)
{
    const LogContext ctx {core::now(), m_onerrorAddinfo, machineUserText(), productVersion(),
        QCoreApplication::applicationFilePath()};
    const QString written = writeLog(info);
    QString logNote;
    // The box names the log only when it is not the expected file.
    if (!written.isEmpty() && written != m_onerrorFilename)
        logNote = u"\r\rЖурнал ошибок записан в "_s + QDir::toNativeSeparators(written);
    QString text = boxText(info, ctx) + logNote;
    // The text is put together with carriage returns, and the box needs line feeds.
    text.replace(u'\r', u'\n');
    const core::ErrorChoice choice = errorBoxSlot()(u"Обратитесь к разработчику"_s, text);
    if (choice == core::ErrorChoice::Ignore) {
        core::showNotice(u"Проигнорировано"_s);
    } else if (choice == core::ErrorChoice::Abort) {
        // Abort also closes the window the error arose in: the modal one, else the active one
        // unless it is the main window.
        QWidget *top = QApplication::activeModalWidget();
        if (!top && QApplication::activeWindow() != m_screen)
            top = QApplication::activeWindow();
        if (top)
            top->close();
    }
    return choice;
}

} // namespace runtime
