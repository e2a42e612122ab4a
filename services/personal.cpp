/*
 * Lets the user choose sounds, background picture, printer and text-field completion, and keeps
 * the choices in a personal settings store. A chooser asks the user, then puts the answer through
 * store() and savePersonalSettings(). At start restorePersonalSettings opens the store for a
 * section and applies sounds, picture and printer from it; while no store exists, saving returns
 * false. Completion lists come from a separate table file, which AutoCompTextBox reads for a box
 * and AutoCompTextBox_модификаторФайла cleans up.
 */
#include "services/personal.h"

#include "core/array.h"
#include "core/arrays.h"
#include "core/error.h"
#include "core/notice.h"
#include "core/settingsstore.h"
#include "core/vars.h"
#include "engine/cursor.h"
#include "engine/expr/expr.h"
#include "engine/query.h"
#include "engine/session.h"
#include "platform/checksum.h"
#include "platform/files.h"
#include "platform/os.h"
#include "runtime/desktop.h"
#include "runtime/guard.h"
#include "runtime/screen.h"
#include "services/beeper.h"
#include "services/dialogs.h"
#include "services/filedialogs.h"
#include "services/popupmenu.h"

#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QStringListModel>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace services {

namespace {

const QString kBeeper = u"BEEPER"_s;
const QString kPicture = u"Picture"_s;
const QString kStretch = u"Picture_stretch"_s;
const QString kPrinter = u"Принтер"_s;
const QString kAutoComp = u"AutoCompTextBox"_s;

core::Value stored(const QString &name) { return core::SetGetPropFILE({name}); }

// Callers pass flag as false when the value is the default (sounds on, completion on, no picture)
// and true when it is to be kept. The code that reads the entries takes a missing one as the
// default.
void store(const QString &name, const core::Value &value, bool flag)
{
    core::SetGetPropFILE({name, value, flag});
}

void showCut(const QString &text)
{
    core::showNotice(QString());
    core::showNotice(text.left(250));
}

// The main window's own background picture, repeated over its area.
constexpr char kBackground[] = "PersonalBackground";

void setBackground(const QString &file)
{
    runtime::Screen *s = runtime::screen();
    if (!s)
        return;
    runtime::Desktop *area = s->desktop();
    s->setProperty(kBackground, file);
    const QImage image =
        file.isEmpty() ? QImage() : runtime::loadPicture(platform::resolvePath(file));
    QPalette p = area->palette();
    if (image.isNull()) {
        p.setBrush(QPalette::Window, s->palette().brush(QPalette::Window));
        area->setAutoFillBackground(false);
    } else {
        p.setBrush(QPalette::Window, QBrush(QPixmap::fromImage(image)));
        area->setAutoFillBackground(true);
    }
    area->setPalette(p);
    area->update();
}

// Algorithm 2: applies a picture in a mode.
void applyPicture(const core::Value &modeValue, const core::Value &fileValue)
{
    const int mode =
        modeValue.isNull() || modeValue.isEmpty() ? 0 : int(std::lround(modeValue.toDouble()));
    const QString file =
        fileValue.isNull() || fileValue.isEmpty() ? QString() : fileValue.toString().trimmed();
    // A negative mode tiles the picture through setBackground, other modes use the screen image.
    // Each branch clears the other's picture first, so the two are not shown together.
    if (mode < 0) {
        runtime::setScreen_image(QString());
        setBackground(file);
        return;
    }
    setBackground(QString());
    if (!file.isEmpty())
        runtime::setScreen_image_stretch(mode);
    runtime::setScreen_image(file);
}

// The picture file rows of the menu: *.BMP first, then *.JPG, sorted by name.
QStringList pictureFiles(const QString &folder)
{
    const QString dir = platform::resolvePath(folder.isEmpty() ? u"."_s : folder);
    QStringList names;
    for (const QString &pattern : {u"*.BMP"_s, u"*.JPG"_s}) {
        for (const platform::FileEntry &e : platform::os().list(dir, pattern)) {
            if (!e.isDir)
                names << e.name;
        }
    }
    // Both lists are already merged here, so the sort mixes the types: a.jpg comes before B.BMP.
    names.removeDuplicates();
    std::sort(names.begin(), names.end(),
        [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

QString homeFolder()
{
    QString home = platform::os().env(u"HOMEPATH"_s);
    if (home.isEmpty())
        home = QDir::homePath();
    if (!home.endsWith(u'/') && !home.endsWith(u'\\'))
        home += u'/';
    return home;
}

// The menu comes back after each choice, which is applied at once. Leaving it is not a cancel: the
// last picture and mode are stored, and the earlier picture is not put back.
void pictureMenu(const QString &folderArg)
{
    const QString folder = folderArg.isEmpty() ? homeFolder() : folderArg;
    core::ArrayRef rows = core::FwArray::create();
    const QStringList files = pictureFiles(folder);
    for (const QString &f : files)
        core::aADDMASS(rows, {f, f});
    if (files.isEmpty()) {
        core::showNotice(QString());
        core::showNotice((u"Нет файлов заставок в"_s + u'\r' + folder).left(250));
        BEEPER();
    } else {
        core::aADDMASS(rows, {u"\\-"_s, QString()});
    }
    const int fileRows = int(files.size());
    const QStringList fixed = {u"Чистый экран"_s, u"\\-"_s, u"Другие заставки"_s, u"\\-"_s,
        u"В исходном размере"_s, u"Увеличить"_s, u"Во весь экран"_s, u"Размножить"_s};
    for (const QString &t : fixed)
        core::aADDMASS(rows, {t, t});

    // Three states: no value means nothing was stored or chosen, an empty string means a clear
    // screen, and text names a file. In the first state nothing is applied or stored, even if a
    // mode was picked.
    std::optional<QString> picture;
    const core::Value had = stored(kPicture);
    if (had.isText() && !had.toString().trimmed().isEmpty())
        picture = had.toString();
    core::Value storedMode = stored(kStretch);
    int mode = storedMode.isNumeric() ? int(std::lround(storedMode.toDouble())) : 0;
    for (;;) {
        const int choice = int(DDD({6, 20, u"Фоновые рисунки"_s, rows}).toDouble());
        if (choice <= 0)
            break;
        const QString item = rows->at(choice, 1).toString();
        // Rows count from 1, so with three files rows 1 to 3 are files, row 4 is a separator and
        // row 5 is the clear screen. Without files that separator is left out and the fixed items
        // start at row 1, which is why they are told apart by text.
        if (choice <= fileRows) {
            picture = QDir(platform::resolvePath(folder)).filePath(item);
        } else if (item == u"\\-"_s) {
            continue;
        } else if (item == u"Чистый экран"_s) {
            picture = QString();
        } else if (item == u"Другие заставки"_s) {
            const QString chosen = GETFILEs(u"Рисунки:bmp,jpg,gif"_s, u"Фон"_s, QString());
            if (!chosen.isEmpty())
                picture = chosen;
        } else if (item == u"В исходном размере"_s) {
            mode = 0;
        } else if (item == u"Увеличить"_s) {
            mode = 1;
        } else if (item == u"Во весь экран"_s) {
            mode = 2;
        } else if (item == u"Размножить"_s) {
            mode = -1;
        }
        if (picture)
            applyPicture(mode, *picture);
    }
    if (picture) {
        // For a clear screen both entries get the false flag, since a mode means nothing without a
        // picture.
        const bool keep = !picture->isEmpty();
        store(kPicture, *picture, keep);
        store(kStretch, mode, keep);
        savePersonalSettings();
    }
}

PrinterDialog &printerDialogSlot()
{
    static PrinterDialog d;
    return d;
}

// The platform's printer dialog over the printers of the system.
std::optional<QString> qtPrinterDialog(const QString &current, QString *error)
{
    // A cancelled dialog also returns nothing but leaves error empty, which is how ВыборПринтера
    // tells a system without printers from a cancel.
    if (platform::os().printers().isEmpty()) {
        *error = u"Не найдено ни одного принтера"_s;
        return std::nullopt;
    }
    QPrinter printer;
    if (!current.isEmpty())
        printer.setPrinterName(current);
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    dialog.setObjectName(u"PrinterDialog"_s);
    dialog.setWindowTitle(u"Принтер"_s);
    if (runtime::execModal(&dialog) != QDialog::Accepted)
        return std::nullopt;
    const QString name = printer.printerName();
    // Printing into a file names no printer: nothing is chosen.
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

bool selectPrinter(const QString &name)
{
    platform::Os &os = platform::os();
    if (!os.setCurrentPrinter(name)) {
        QString why = os.lastError();
        if (why.isEmpty())
            why = u"Принтер не найден"_s;
        BEEPER(3.0);
        showCut(u"Невозможно выбрать принтер"_s + u'\r' + name + u'\r' + why);
        return false;
    }
    showCut(u"Выбран принтер"_s + u'\r' + os.currentPrinter());
    BEEPER();
    // The name is read back from the platform layer, so the entry holds the printer now in force.
    // A failed choice has returned earlier and leaves the stored one alone.
    store(kPrinter, os.currentPrinter(), true);
    savePersonalSettings();
    return true;
}

// A numeric 0 alone switches completion off; a missing or non-numeric entry counts as on.
bool autoCompOn()
{
    const core::Value v = stored(kAutoComp);
    return !(v.isNumeric() && v.toDouble() == 0);
}

QString g_settingsFile;

QString fixedWidth(QString s)
{
    s = s.toUpper();
    // Keys are 20 characters: longer text is cut, shorter text is padded with spaces.
    // completions() trims both sides, so the padding does not affect its match.
    return s.left(20).leftJustified(20, u' ');
}

QString crcText(const QString &s) { return QString::number(platform::crc32(s.toUtf8())); }

// The table of an auto-completion file: its first table.
engine::Cursor *openAutoTable(engine::Session &s, const QString &file, bool *exclusive)
{
    const QString path = platform::resolvePath(file);
    *exclusive = s.open(path, engine::OpenMode::Exclusive);
    // Shared access is the second choice: rows can still be marked, but the caller packs the table
    // only when *exclusive is true.
    if (!*exclusive && !s.open(path, engine::OpenMode::Shared))
        return nullptr;
    const QStringList tables = s.schema().tableNames();
    if (tables.isEmpty())
        return nullptr;
    return s.use(tables.first());
}

QStringList completions(const QString &file, const QString &source)
{
    QStringList out;
    if (file.trimmed().isEmpty())
        return out;
    engine::Session s(u"AutoCompTextBox"_s);
    if (!s.open(platform::resolvePath(file), engine::OpenMode::ReadOnly))
        return out;
    const QStringList tables = s.schema().tableNames();
    engine::Cursor *c = tables.isEmpty() ? nullptr : s.use(tables.first(), {}, 0, true);
    // A missing table or field gives an empty list and no error, so the box just gets no
    // suggestions.
    if (!c || c->fieldIndex(u"source"_s) < 0 || c->fieldIndex(u"data"_s) < 0)
        return out;
    for (c->goTop(); !c->eof(); c->skip(1)) {
        if (c->value(u"source"_s)
                .toString()
                .trimmed()
                .compare(source.trimmed(), Qt::CaseInsensitive)
            == 0)
            out << c->value(u"data"_s).toString().trimmed();
    }
    out.removeDuplicates();
    return out;
}

// Applies the three settings of a text box, each only where it differs.
void setAutoComp(QLineEdit *box, int mode, const QString &source, const QString &table)
{
    if (box->property("AutoComplete").toInt() != mode)
        box->setProperty("AutoComplete", mode);
    if (mode == 0) {
        box->setCompleter(nullptr);
        return;
    }
    if (box->property("AutoCompSource").toString() != source)
        box->setProperty("AutoCompSource", source);
    if (box->property("AutoCompTable").toString() != table)
        box->setProperty("AutoCompTable", table);
    // The rows are read anew at each call, so the list is as fresh as the last call for this box.
    // The box is the parent because QLineEdit deletes such a completer when another one or null is
    // set.
    auto *completer = new QCompleter(completions(table, source), box);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    box->setCompleter(completer);
}

} // namespace

// With a non-empty argument this restores: sounds go off if the store says so, but are not
// switched on. Without arguments it asks, then stores 1 for off and 0 for on, the reverse of the
// dialog's "1" for on.
void ВыборВидаСигнала(const core::Args &args)
{
    FW_FRAME("ВыборВидаСигнала");
    if (!args.isEmpty()) {
        if (args[0].isEmpty())
            return;
        const core::Value v = stored(kBeeper);
        if (!v.isEmpty())
            setSoundsOn(false);
        return;
    }
    const bool on = soundsOn();
    const core::Value answer =
        D_D({-1, -1, 1, on ? u"1"_s : u"0"_s, u"Звуки"_s, u"звуковые сигналы программы"_s});
    const QString flags = answer.isText() ? answer.toString() : QString();
    if (flags.isEmpty())
        return;
    const bool nowOn = flags.at(0) == u'1';
    setSoundsOn(nowOn);
    BEEPER(nowOn ? 0.9 : 0.2);
    store(kBeeper, nowOn ? 0 : 1, !nowOn);
    savePersonalSettings();
}

// Two or more arguments apply a mode and file without storing them. One argument that is not text,
// as restorePersonalSettings passes, applies the stored pair; a text names the folder whose
// pictures the menu lists.
void ВыборФонаЭкрана(const core::Args &args)
{
    FW_FRAME("ВыборФонаЭкрана");
    if (args.size() >= 2) {
        applyPicture(args[0], args[1]);
        return;
    }
    if (args.size() == 1 && !args[0].isText()) {
        applyPicture(stored(kStretch), stored(kPicture));
        return;
    }
    pictureMenu(args.isEmpty() ? QString() : args[0].toString().trimmed());
}

core::Value ВыборПринтера(const core::Args &args)
{
    FW_FRAME("ВыборПринтера");
    platform::Os &os = platform::os();
    // 0 and 1 are queries and change nothing. Other numbers end in the failing branch below, since
    // they are not text.
    if (args.size() >= 1 && args[0].isNumeric()) {
        const double n = args[0].toDouble();
        if (n == 0)
            return os.defaultPrinter();
        if (n == 1)
            return os.currentPrinter();
    }
    QString name;
    if (args.isEmpty()) {
        QString error;
        const std::optional<QString> chosen = runPrinterDialog(os.currentPrinter(), &error);
        if (!error.isEmpty()) {
            BEEPER(3.0);
            showCut(u"Нет принтеров в ОС"_s + u'\r' + error);
            return false;
        }
        // Cancelling counts as success: the current printer stays.
        if (!chosen)
            return true;
        name = *chosen;
    } else if (args[0].isText() && !args[0].toString().trimmed().isEmpty()) {
        name = args[0].toString().trimmed();
    } else {
        core::fail(u"Неверный вызов"_s);
        return false;
    }
    return selectPrinter(name);
}

// The key depends on where the box sits, so equal object names in different windows can have
// separate lists. Box CITY on page1 in window form1 gives "CITY.Page1.Form1", which fixedWidth
// turns into "CITY.PAGE1.FORM1" plus four spaces. Changing these rules breaks the match with rows
// already in the table.
QString autoCompSourceName(const QLineEdit *box)
{
    QString name = box->objectName();
    QStringList path;
    for (const QWidget *w = box->parentWidget(); w; w = w->parentWidget()) {
        const QString tag = w->property("tag").toString();
        // A parent whose tag holds "+" renames the box and stays out of the path: tag "+_ADR"
        // turns CITY into CITY_ADR. The window itself joins the path and ends the walk.
        if (!w->isWindow() && tag.contains(u'+')) {
            name = QString(tag).replace(u"+"_s, name);
        } else {
            const QString n = w->objectName();
            path << (n.left(1).toUpper() + n.mid(1).toLower());
        }
        if (w->isWindow())
            break;
    }
    const QString joined = path.join(u'.');
    QString out;
    // Checksums shorten keys that would pass 20 characters. Name and path of 19 in total just fit
    // with the dot; at 20 the path is replaced by its CRC. A name over 10 leaves too little room
    // for that, so name and path are summed together.
    if (name.size() > 10)
        out = crcText(name + u'.' + joined);
    else if (name.size() + joined.size() >= 20)
        out = name + u'.' + crcText(joined);
    else
        out = joined.isEmpty() ? name : name + u'.' + joined;
    return fixedWidth(out);
}

// The first argument selects the form: none asks for the global switch, null runs the table
// clean-up, an empty text returns the table file name, and a QLineEdit gets completion from the
// mode, source and table that follow.
core::Value AutoCompTextBox(const core::Args &args)
{
    FW_FRAME("AutoCompTextBox");
    if (args.isEmpty()) {
        const bool on = autoCompOn();
        const core::Value answer = D_D({-1, -1, 1, on ? u"1"_s : u"0"_s, u"Автозаполнение"_s,
            u"автозаполнение текстовых полей"_s});
        const QString flags = answer.isText() ? answer.toString() : QString();
        if (flags.isEmpty())
            return {};
        const bool nowOn = flags.at(0) == u'1';
        core::showNotice(u"Автозаполнение "_s + (nowOn ? u"ВКЛЮЧЕНО"_s : u"выключено"_s));
        BEEPER(nowOn ? 0.9 : 0.2);
        // The switch is only stored here; boxes set up earlier keep their completer until this
        // function is called for them again.
        store(kAutoComp, nowOn ? 1 : 0, !nowOn);
        savePersonalSettings();
        return {};
    }
    QString table = args.has(3) && args[3].isText() && !args[3].toString().trimmed().isEmpty()
        ? args[3].toString().trimmed()
        : core::vars().get(u"waytoautocompfilename"_s).toString();
    if (args[0].isNull())
        return AutoCompTextBox_модификаторФайла({table, args.value(1), args.value(2)});
    if (args[0].isText() && args[0].toString().isEmpty())
        return table;
    auto *box = qobject_cast<QLineEdit *>(args[0].toQObject());
    if (!box) {
        core::fail(u"Неверный вызов"_s);
        return {};
    }
    QString source = args.has(2) && args[2].isText() && !args[2].toString().trimmed().isEmpty()
        ? fixedWidth(args[2].toString().trimmed())
        : autoCompSourceName(box);
    int mode = 1;
    if (args.has(1)) {
        // A text box as second argument is a model: its mode, source and table replace those
        // worked out above. An empty second argument leaves mode 1.
        if (auto *model = qobject_cast<QLineEdit *>(args[1].toQObject())) {
            mode = model->property("AutoComplete").toInt();
            table = model->property("AutoCompTable").toString();
            source = model->property("AutoCompSource").toString();
        } else if (!args[1].isEmpty()) {
            mode = int(args[1].toDouble());
        }
    }
    setAutoComp(box, autoCompOn() ? mode : 0, source, table);
    return {};
}

// Marks rows that match the condition, runs the procedure, marks rows with blank source or data,
// then packs. The result is false when the file or its table cannot be opened; true does not tell
// whether the pack was done.
bool AutoCompTextBox_модификаторФайла(const core::Args &args)
{
    FW_FRAME("AutoCompTextBox_модификаторФайла");
    const QString file = args.value(0).toString().trimmed();
    if (file.isEmpty() || !QFileInfo(platform::resolvePath(file)).isFile())
        return false;
    engine::Session s(u"AutoCompTextBox"_s);
    bool exclusive = false;
    engine::Cursor *c = openAutoTable(s, file, &exclusive);
    if (!c)
        return false;
    const QString condition =
        args.value(1).isText() ? args.value(1).toString().trimmed() : QString();
    const QString procedure =
        args.value(2).isText() ? args.value(2).toString().trimmed() : QString();
    if (!condition.isEmpty()) {
        for (c->goTop(); !c->eof(); c->skip(1)) {
            if (engine::evaluateOn(*c, condition).toBool())
                c->markDeleted();
        }
    }
    if (!procedure.isEmpty()) {
        const engine::SessionScope scope(s);
        const engine::expr::VarsScope vars;
        engine::expr::evaluate(procedure, &vars);
    }
    const bool hasFields = c->fieldIndex(u"source"_s) >= 0 && c->fieldIndex(u"data"_s) >= 0;
    if (hasFields) {
        for (c->goTop(); !c->eof(); c->skip(1)) {
            if (c->value(u"source"_s).toString().trimmed().isEmpty()
                || c->value(u"data"_s).toString().trimmed().isEmpty())
                c->markDeleted();
        }
    }
    const QString table = c->tableName();
    // Without exclusive access the rows are left marked and the table is not packed. The table
    // name is taken beforehand, while the cursor's area is still open.
    if (exclusive) {
        s.closeAreas();
        s.pack(table);
    }
    s.close();
    return true;
}

PrinterDialog setPrinterDialog(PrinterDialog dialog)
{
    PrinterDialog previous = std::move(printerDialogSlot());
    printerDialogSlot() = std::move(dialog);
    return previous;
}

std::optional<QString> runPrinterDialog(const QString &current, QString *error)
{
    if (printerDialogSlot())
        return printerDialogSlot()(current, error);
    return qtPrinterDialog(current, error);
}

QString personalSettingsFile()
{
    // A path set by setPersonalSettingsFile wins over personal.ztn in the application's config
    // folder. The result is empty when the platform names no such folder, and
    // restorePersonalSettings then returns false.
    if (!g_settingsFile.isEmpty())
        return g_settingsFile;
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return dir.isEmpty() ? QString() : QDir(dir).filePath(u"personal.ztn"_s);
}

void setPersonalSettingsFile(const QString &path) { g_settingsFile = path; }

bool restorePersonalSettings(const QString &section)
{
    const QString file = personalSettingsFile();
    if (file.isEmpty() || section.trimmed().isEmpty())
        return false;
    QDir().mkpath(QFileInfo(file).absolutePath());
    core::SetGetPropFILE({true, section, file});
    if (!core::settingsStoreExists())
        return false;
    ВыборВидаСигнала({true});
    const core::Value picture = stored(kPicture);
    if (picture.isText() && !picture.toString().trimmed().isEmpty())
        ВыборФонаЭкрана({0});
    const core::Value printer = stored(kPrinter);
    // A printer that cannot be selected is logged and does not fail the restore; its stored name
    // is not changed here.
    if (printer.isText() && !printer.toString().trimmed().isEmpty()
        && !platform::os().setCurrentPrinter(printer.toString()))
        platform::logNote(u"Принтер из личных настроек не найден: "_s + printer.toString());
    return true;
}

bool savePersonalSettings()
{
    // The choosers do not check this result, so without a store their choices hold for the running
    // program but are not written.
    if (!core::settingsStoreExists())
        return false;
    const bool ok = core::SetGetPropFILE({false, 0}).toBool();
    if (!ok)
        platform::logNote(
            u"Личные настройки не записаны в "_s + core::SetGetPropFILE({1}).toString());
    return ok;
}

} // namespace services
