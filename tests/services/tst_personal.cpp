/*
 * Tests the operator's own choices of sounds, background picture, printer and auto-completion, and
 * how they are kept in a settings file. Each test starts in a fresh temporary directory with a
 * fake OS, a Screen and a Main, and cleanup() takes them down again. The dialogs and menus block
 * their caller, so ModalAnswerer or MenuScript has to be set up before the service is called.
 * startRun() and endRun() mark the bounds of one program run, which lets a test restart over the
 * same file.
 */
#include "services/personal.h"

#include "core/notice.h"
#include "core/settingsstore.h"
#include "core/vars.h"
#include "platform/fakeos.h"
#include "runtime/desktop.h"
#include "runtime/main_cls.h"
#include "runtime/screen.h"
#include "services/beeper.h"
#include "services/popupmenu.h"
#include "tests/support/testkit.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>

using namespace Qt::StringLiterals;
using core::Value;
using testkit::ModalAnswerer;

namespace {

// Answers each popup of DDD as it shows with the next item of the script
// ("" closes it without a choice); the texts of the first popup go to items.
class MenuScript
{
public:
    // The script holds one entry per popup, not per click. Once it is used up, further popups are
    // closed without a choice, so a menu that keeps reopening still comes to an end.
    explicit MenuScript(std::deque<QString> script, QStringList *items = nullptr)
        : m_script(std::move(script))
    {
        // A zero interval fires whenever the event loop is idle, including the loop that runs
        // while a popup is open.
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this, items] {
            QMenu *m = services::activeDDDMenu();
            // A popup stays active for several ticks, and m_last keeps it from using up more than
            // one script entry.
            if (!m || !m->isVisible() || m == m_last)
                return;
            m_last = m;
            if (items && items->isEmpty()) {
                for (QAction *a : m->actions())
                    *items << (a->isSeparator() ? u"-"_s : a->text());
            }
            const QString next = m_script.empty() ? QString() : m_script.front();
            if (!m_script.empty())
                m_script.pop_front();
            for (QAction *a : m->actions()) {
                if (!next.isEmpty() && a->text() == next) {
                    // The choice is triggered before the popup closes, and closing without a
                    // trigger is what counts as no choice.
                    a->trigger();
                    break;
                }
            }
            m->close();
        });
        m_timer.start();
    }
    // Tells that every entry was handed to a popup, not that its text was found there.
    bool done() const { return m_script.empty(); }

private:
    std::deque<QString> m_script;
    QTimer m_timer;
    // A QPointer turns null when the menu is deleted, so a later menu at the same address is not
    // taken for one already answered.
    QPointer<QMenu> m_last;
};

// Ticks or clears the first check box of the option dialog, then O'K.
ModalAnswerer::Action check(bool on)
{
    return [on](QWidget *w) {
        auto *box = w->findChild<QCheckBox *>(u"Check1"_s);
        // Clicking toggles the box and emits clicked as a user would, so it is done only when the
        // state differs from the wanted one.
        if (box && box->isChecked() != on)
            box->click();
        for (QPushButton *b : w->findChildren<QPushButton *>()) {
            if (b->text().startsWith(u"O'K"_s)) {
                b->click();
                return;
            }
        }
        // Reached only when no button text starts with O'K.
        qobject_cast<QDialog *>(w)->accept();
    };
}

// QVERIFY returns without a value on failure, so this helper has to be void.
void writePicture(const QString &path, const char *format)
{
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(Qt::red);
    QVERIFY(img.save(path, format));
}

} // namespace

class TestPersonal : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<platform::FakeOsScope> m_os;
    runtime::Screen *m_screen = nullptr;
    runtime::Main *m_main = nullptr;
    QStringList m_notices;
    core::NoticeSink m_oldSink;
    QString m_cwd;

    // The first star dereferences the unique_ptr and the second asks the scope for its FakeOs.
    platform::FakeOs &os() { return **m_os; }
    QString at(const QString &name) const { return QDir(m_dir->path()).filePath(name); }

    void startRun()
    {
        m_screen = new runtime::Screen;
        m_main = new runtime::Main(m_screen);
    }
    void endRun()
    {
        core::SetGetPropFILE({});
        // Main was built on the screen, so it is deleted before it. Clearing both pointers makes a
        // second endRun() delete nothing, which matters if a test stops between two runs.
        delete m_main;
        delete m_screen;
        m_main = nullptr;
        m_screen = nullptr;
    }
    // Counts the sounds recorded at exactly this frequency since the fake OS was created, so tests
    // compare counts from before and after a step.
    int tones(int hz) const
    {
        int n = 0;
        for (const auto &s : (*m_os)->sounds)
            n += s.hz == hz;
        return n;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_cwd = QDir::currentPath();
        QDir::setCurrent(m_dir->path());
        m_os = std::make_unique<platform::FakeOsScope>();
        os().printerList = {u"HP"_s, u"Kyocera"_s};
        os().defaultName = u"HP"_s;
        services::setPersonalSettingsFile(at(u"personal.ztn"_s));
        m_notices.clear();
        m_oldSink = core::setNoticeSink([this](const QString &t) {
            // Empty texts are skipped, which leaves m_notices.last() as the last text really
            // shown.
            if (!t.isEmpty())
                m_notices << t;
        });
        startRun();
    }
    void cleanup()
    {
        endRun();
        services::setSoundsOn(true);
        services::setPrinterDialog({});
        services::setPersonalSettingsFile({});
        core::setNoticeSink(m_oldSink);
        m_os.reset();
        // The old working directory is restored before the temporary one, current until now, is
        // removed.
        QDir::setCurrent(m_cwd);
        m_dir.reset();
    }

    void soundsSwitchedOffAndOn()
    {
        QVERIFY(services::restorePersonalSettings(u"Оператор 7"_s));
        ModalAnswerer answer;
        QString title;
        answer.then([&title](QWidget *w) {
            title = w->windowTitle();
            check(false)(w);
        });
        services::ВыборВидаСигнала();
        QVERIFY(!answer.timedOut());
        QCOMPARE(title, u"Звуки"_s);
        QVERIFY(!services::soundsOn());
        // BEEPER holds the reverse of soundsOn(): 1 when sounds are off, 0 when they are on.
        QCOMPARE(core::SetGetPropFILE({u"BEEPER"_s}), Value(1));
        const int before = tones(3482);
        answer.then(check(true));
        services::ВыборВидаСигнала();
        QVERIFY(services::soundsOn());
        QCOMPARE(core::SetGetPropFILE({u"BEEPER"_s}), Value(0));
        // Only the switch-on sounds (0.9); the muted switch-off does not.
        QCOMPARE(tones(3482) - before, 1);
        QCOMPARE(tones(1319), 0);
        // Not flagged for saving: the file holds no BEEPER line.
        QFile f(at(u"personal.ztn"_s));
        // A file that was not written at all also passes, since it holds no such line either.
        if (f.open(QIODevice::ReadOnly))
            QVERIFY(!f.readAll().contains("BEEPER"));
    }

    void cancelledSoundDialogChangesNothing()
    {
        services::restorePersonalSettings(u"Оператор 7"_s);
        ModalAnswerer answer;
        answer.then(ModalAnswerer::reject());
        services::ВыборВидаСигнала();
        QVERIFY(services::soundsOn());
        // A property that was never set reads as false. Switching sounds on again stores a 0
        // instead.
        QCOMPARE(core::SetGetPropFILE({u"BEEPER"_s}), Value(false));
    }

    void pictureMenuRowsAndChoices()
    {
        QDir().mkpath(at(u"pics"_s));
        // B.JPG is written before A.BMP, yet the menu must list A.BMP first.
        writePicture(at(u"pics/B.JPG"_s), "JPG");
        writePicture(at(u"pics/A.BMP"_s), "BMP");
        services::restorePersonalSettings(u"Оператор 7"_s);
        QStringList items;
        {
            // The menu reopens after each choice, so two choices need a third, empty entry to
            // leave it. The block destroys this script before the next one is made; otherwise both
            // timers would answer the second menu.
            MenuScript script({u"A.BMP"_s, u"Размножить"_s, QString()}, &items);
            services::ВыборФонаЭкрана({at(u"pics/"_s)});
            QVERIFY(script.done());
        }
        QCOMPARE(items,
            (QStringList {u"Фоновые рисунки"_s, u"-"_s, u"A.BMP"_s, u"B.JPG"_s, u"-"_s,
                u"Чистый экран"_s, u"-"_s, u"Другие заставки"_s, u"-"_s, u"В исходном размере"_s,
                u"Увеличить"_s, u"Во весь экран"_s, u"Размножить"_s}));
        // Repeated: the desktop picture is gone, the window's background holds it.
        QVERIFY(runtime::screen_image().isEmpty());
        QVERIFY(m_screen->desktop()->autoFillBackground());
        // Repeating the picture is stored as -1, its own size as 0, and filling the whole screen
        // as 2.
        QCOMPARE(core::SetGetPropFILE({u"Picture_stretch"_s}), Value(-1));
        QVERIFY(core::SetGetPropFILE({u"Picture"_s}).toString().endsWith(u"A.BMP"_s));

        // Own size again: back as the desktop picture.
        MenuScript again({u"В исходном размере"_s, QString()});
        services::ВыборФонаЭкрана({at(u"pics/"_s)});
        QVERIFY(runtime::screen_image().endsWith(u"A.BMP"_s));
        QCOMPARE(runtime::screen_image_stretch(), 0);
        QVERIFY(!m_screen->desktop()->autoFillBackground());
    }

    void clearScreenIsKeptForTheRunOnly()
    {
        QDir().mkpath(at(u"empty"_s));
        services::restorePersonalSettings(u"Оператор 7"_s);
        runtime::setScreen_image_stretch(0);
        MenuScript script({u"Чистый экран"_s, QString()});
        services::ВыборФонаЭкрана({at(u"empty/"_s)});
        QVERIFY(m_notices.contains(u"Нет файлов заставок в\r"_s + at(u"empty/"_s)));
        // An empty text records the choice of a clear screen, unlike the false of a property that
        // was never set.
        QCOMPARE(core::SetGetPropFILE({u"Picture"_s}), Value(QString()));
        QFile f(at(u"personal.ztn"_s));
        if (f.open(QIODevice::ReadOnly))
            QVERIFY(!f.readAll().contains("Picture"));
    }

    void sizingAloneAppliesNothing()
    {
        services::restorePersonalSettings(u"Оператор 7"_s);
        MenuScript script({u"Во весь экран"_s, QString()});
        services::ВыборФонаЭкрана({at(u"nothing/"_s)});
        // Choosing a size with no picture selected must neither show one nor create the Picture
        // property.
        QVERIFY(runtime::screen_image().isEmpty());
        QCOMPARE(core::SetGetPropFILE({u"Picture"_s}), Value(false));
    }

    void printerByName()
    {
        services::restorePersonalSettings(u"Оператор 7"_s);
        // The name matches regardless of case, but the notice and the stored property use the
        // spelling of the OS list, Kyocera.
        QCOMPARE(services::ВыборПринтера({u"kyocera"_s}), Value(true));
        // The argument 1 asks for the printer in use and 0 for the default one, which stays HP
        // after Kyocera has been chosen.
        QCOMPARE(services::ВыборПринтера({1}), Value(u"Kyocera"_s));
        QCOMPARE(services::ВыборПринтера({0}), Value(u"HP"_s));
        QCOMPARE(m_notices.last(), u"Выбран принтер\rKyocera"_s);
        QCOMPARE(core::SetGetPropFILE({u"Принтер"_s}), Value(u"Kyocera"_s));

        QCOMPARE(services::ВыборПринтера({u"Gone"_s}), Value(false));
        QVERIFY(m_notices.last().startsWith(u"Невозможно выбрать принтер\rGone\r"_s));
        // The failed choice of Gone must leave the earlier printer in place.
        QCOMPARE(services::ВыборПринтера({1}), Value(u"Kyocera"_s));

        testkit::ScriptedErrors errors;
        services::ВыборПринтера({true});
        QCOMPARE(errors.messages(), QStringList {u"Неверный вызов"_s});
    }

    void printerDialog()
    {
        services::restorePersonalSettings(u"Оператор 7"_s);
        std::optional<QString> answer = u"Kyocera"_s;
        QString shownWith;
        services::setPrinterDialog([&](const QString &current, QString *) {
            shownWith = current;
            return answer;
        });
        QCOMPARE(services::ВыборПринтера(), Value(true));
        QCOMPARE(shownWith, u"HP"_s);
        QCOMPARE(os().currentPrinter(), u"Kyocera"_s);
        QCOMPARE(tones(1000), 1);

        // Cancelled: nothing changes and nothing sounds.
        answer = std::nullopt;
        const std::size_t sounds = os().sounds.size();
        // A cancelled dialog still returns true, because a printer remains selected.
        QCOMPARE(services::ВыборПринтера(), Value(true));
        QCOMPARE(os().currentPrinter(), u"Kyocera"_s);
        QCOMPARE(os().sounds.size(), sounds);

        // No printer at all.
        services::setPrinterDialog({});
        // With an empty list the call must fail with a notice, although a printer was chosen
        // earlier.
        os().printerList.clear();
        QCOMPARE(services::ВыборПринтера(), Value(false));
        QVERIFY(m_notices.last().startsWith(u"Нет принтеров в ОС\r"_s));
    }

    // Two runs over one settings file: what the first chose, the second has.
    void settingsSurviveARestart()
    {
        // The picture lies directly in the temporary directory, which is then passed as the folder
        // to choose from.
        writePicture(at(u"SD.JPG"_s), "JPG");
        QVERIFY(services::restorePersonalSettings(u"Оператор 7"_s));
        ModalAnswerer answer;
        answer.then(check(false));
        services::ВыборВидаСигнала();
        MenuScript script({u"SD.JPG"_s, u"Во весь экран"_s, QString()});
        services::ВыборФонаЭкрана({m_dir->path() + u'/'});
        QVERIFY(services::ВыборПринтера({u"Kyocera"_s}).toBool());
        endRun();

        // The next start: a fresh main window, sounds on, the default printer.
        services::setSoundsOn(true);
        os().chosenPrinter.clear();
        startRun();
        QVERIFY(runtime::screen_image().isEmpty());
        QVERIFY(services::restorePersonalSettings(u"Оператор 7"_s));
        QVERIFY(!services::soundsOn());
        QVERIFY(runtime::screen_image().endsWith(u"SD.JPG"_s));
        QCOMPARE(runtime::screen_image_stretch(), 2);
        QCOMPARE(os().currentPrinter(), u"Kyocera"_s);

        // Another operator's section holds none of it.
        endRun();
        services::setSoundsOn(true);
        // With no chosen printer the fake falls back to its default, so HP shows that nothing of
        // operator 7 was applied.
        os().chosenPrinter.clear();
        startRun();
        QVERIFY(services::restorePersonalSettings(u"Оператор 8"_s));
        QVERIFY(services::soundsOn());
        QCOMPARE(os().currentPrinter(), u"HP"_s);
    }

    void autoCompletionSourceNames()
    {
        QWidget form;
        form.setObjectName(u"Form1"_s);
        auto *txt = new QLineEdit(&form);
        txt->setObjectName(u"Txt1"_s);
        // The source name is the control and form names joined by a dot, in upper case and padded
        // to 20 characters.
        QCOMPARE(services::autoCompSourceName(txt), u"TXT1.FORM1"_s.leftJustified(20));
        auto *longName = new QLineEdit(&form);
        longName->setObjectName(u"ФамилияСотрудника"_s);
        // With .FORM1 this name would take 23 characters, over the 20 available, so a name made of
        // digits replaces it.
        const QString crc = services::autoCompSourceName(longName).trimmed();
        QVERIFY(!crc.isEmpty());
        for (QChar c : crc)
            QVERIFY(c.isDigit());
        // A container whose tag holds "+" names its members by the tag.
        auto *box = new QWidget(&form);
        box->setObjectName(u"Page"_s);
        box->setProperty("tag", u"Адрес+"_s);
        auto *inner = new QLineEdit(box);
        inner->setObjectName(u"Txt"_s);
        // The tag without its plus sign goes in front of the control's name, and the form is still
        // found although the box lies between them.
        QCOMPARE(services::autoCompSourceName(inner), u"АДРЕСTXT.FORM1"_s.leftJustified(20));
    }

    void autoCompletionSwitch()
    {
        services::restorePersonalSettings(u"Оператор 7"_s);
        QWidget form;
        form.setObjectName(u"Form1"_s);
        auto *txt = new QLineEdit(&form);
        txt->setObjectName(u"Txt1"_s);
        services::AutoCompTextBox({Value(txt)});
        QCOMPARE(txt->property("AutoComplete").toInt(), 1);
        QCOMPARE(txt->property("AutoCompSource").toString().trimmed(), u"TXT1.FORM1"_s);
        ModalAnswerer answer;
        answer.then(check(false));
        // Without arguments the call opens the option dialog. Switching off affects the next
        // control set up, which then gets AutoComplete 0.
        services::AutoCompTextBox();
        QCOMPARE(m_notices.last(), u"Автозаполнение выключено"_s);
        QCOMPARE(core::SetGetPropFILE({u"AutoCompTextBox"_s}), Value(0));
        services::AutoCompTextBox({Value(txt)});
        QCOMPARE(txt->property("AutoComplete").toInt(), 0);
        core::vars().set(u"waytoautocompfilename"_s, u"auto.db"_s);
        // An empty text asks for the path of the completion table, taken here from the variable
        // set above.
        QCOMPARE(services::AutoCompTextBox({QString()}), Value(u"auto.db"_s));
        // A table file that does not exist is not tidied.
        QCOMPARE(services::AutoCompTextBox({Value()}), Value(false));
    }
};

QTEST_MAIN(TestPersonal)
#include "tst_personal.moc"
