/*
 * Runs update modules found in a PATCH folder. read() lists the accepted files from oldest to
 * newest, and runPending() calls each pending module with a stage name and passes its answer to
 * apply(), which decides whether the row is finished. A row without a final answer stays pending
 * and is offered the next stage. Loaded modules and the messenger are shared by all runners, while
 * the list, the count and the restart mark belong to one.
 */
#include "runtime/mainpatch.h"

#include "core/error.h"
#include "core/literal.h"
#include "core/notice.h"
#include "engine/session.h"
#include "platform/files.h"
#include "platform/loadcheck.h"
#include "platform/os.h"
#include "runtime/guard.h"
#include "runtime/screen.h"
#include "runtime/updatemodule.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace runtime {

// The order is a priority: read() scans by extension, and the first file listed for a stem keeps
// later ones out. Of a.upx and a.upf only a.upx is taken.
const QStringList MainPatch::kExtensions {u"upx"_s, u"upf"_s, u"upm"_s};

namespace {

// Bit positions, not masks, in a numeric answer. An answer of 6 is 2 + 4: delete the update files
// and restart.
enum Bits {
    bitОбновлениеВыполнено = 0,
    bitУдалитьФайлыОбновлений = 1,
    bitПерезапуститьПрограмму = 2
};

void defaultMessage(const QString &text)
{
    platform::soundSignal(3);
    QString shown = text;
    // Pairs are replaced first; otherwise each would turn into two line breaks.
    shown.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    QMessageBox box(QMessageBox::Information, u"Информация"_s, shown, QMessageBox::Ok, screen());
    box.setObjectName(u"D_D"_s);
    // An Abort raised while the box is open is thrown again from here and unwinds the caller.
    execModal(&box);
}

MainPatch::Messenger &messengerSlot()
{
    static MainPatch::Messenger m = defaultMessage;
    return m;
}

// Modules stay loaded until the program ends: a form module's windows may
// outlive the runner.
std::vector<std::unique_ptr<platform::LoadedLibrary>> &loadedModules()
{
    static std::vector<std::unique_ptr<platform::LoadedLibrary>> l;
    return l;
}

// Lets a module that is called for several stages reuse its loaded library instead of being opened
// again. Paths are compared exactly.
platform::LoadedLibrary *loadedAt(const QString &path)
{
    for (const auto &lib : loadedModules()) {
        if (lib->path() == path)
            return lib.get();
    }
    return nullptr;
}

// A fixed-width text with the largest unit first, so comparing the texts compares the times, to
// the second.
QString timeKey(const QDateTime &t)
{
    return t.toString(u"yyyyMMdd"_s) + t.toString(u"hh:mm:ss"_s);
}

QString stemOf(const QString &fileName) { return QFileInfo(fileName).completeBaseName(); }

// The files of the folder whose stem is stem, whatever their extension.
QStringList filesOfStem(const QString &folder, const QString &stem)
{
    QStringList out;
    for (const platform::FileEntry &e : platform::os().list(folder, u"*"_s)) {
        // A name with several dots loses only its last extension: a.b.upx has the stem a.b.
        if (!e.isDir && stemOf(e.name).compare(stem, Qt::CaseInsensitive) == 0)
            out << e.path;
    }
    return out;
}

QString answerText(const core::Value &v)
{
    return v.typeLetter().toUpper() + u' ' + core::toLiteral(v);
}

} // namespace

MainPatch::MainPatch(QObject *parent)
    : UpdateRunner(parent)
    , m_list(core::FwArray::create())
{
    setObjectName(u"MainPATCH"_s);
}

MainPatch::~MainPatch() = default;

MainPatch *MainPatch::create(const QString &path, QObject *parent)
{
    auto runner = std::make_unique<MainPatch>(parent);
    runner->setDirName(path);
    // The unique_ptr destroys the runner here, so a folder with no updates leaves no object behind
    // and the caller gets null.
    if (runner->Количество() == 0)
        return nullptr;
    // From here the parent owns the runner, or the caller when parent is null.
    return runner.release();
}

MainPatch::Messenger MainPatch::setMessenger(Messenger messenger)
{
    // The previous messenger is returned so that a caller can put it back; an empty one selects
    // the default box.
    Messenger old = messengerSlot();
    messengerSlot() = messenger ? std::move(messenger) : Messenger(defaultMessage);
    return old;
}

void MainPatch::setDirName(const QString &folder)
{
    m_dirName = folder;
    _adir_();
}

void MainPatch::Обновить(const QString &stage) { _adir_(1, stage); }

void MainPatch::_adir_(const core::Value &mode, const QString &stage)
{
    QString steps;
    // Mode 0 clears and reads the list, mode 1 runs the pending modules. Any other mode leaves
    // steps empty and does nothing.
    if (mode.isNumeric() && mode.toDouble() == 0)
        steps = u"CR"_s;
    else if (mode.isNumeric() && mode.toDouble() == 1)
        steps = u"W"_s;
    for (QChar step : steps) {
        switch (step.toUpper().unicode()) {
        case u'C':
            clear();
            break;
        case u'R':
            read();
            break;
        case u'W':
            runPending(stage);
            break;
        default:
            break;
        }
    }
}

void MainPatch::clear()
{
    // A new array replaces the old one, so a runPending() still in progress finds its row missing
    // or changed and stops.
    m_list = core::FwArray::create();
    m_count = 0;
    m_restart = false;
    m_running.clear();
}

void MainPatch::refuse(const QString &what, const QString &why)
{
    const QString text = u"Обновление не принято: "_s + what + u"\r"_s + why;
    platform::logNote(text);
    // The log gets the full text, the notice no more than 250 characters.
    core::showNotice(text.left(250));
}

void MainPatch::read()
{
    m_count = 0;
    // A relative name is taken from the current folder, and the checks below work on the resolved
    // path.
    const QString folder =
        platform::resolvePath(QDir::current().absoluteFilePath(m_dirName.trimmed()));
    const QFileInfo info(folder);
    if (!info.isDir())
        return;
    // Nothing is ever taken from the current folder or any folder but PATCH.
    if (info.fileName().compare(u"PATCH"_s, Qt::CaseInsensitive) != 0
        || QDir(folder) == QDir::current()) {
        refuse(folder, u"обновления принимаются только из папки PATCH"_s);
        return;
    }
    std::vector<std::pair<QString, QDateTime>> found; // file name, last change
    QStringList refusedStems;
    // A refused stem counts as listed too: when a.upx is refused, a.upf is not tried in its place.
    const auto listed = [&](const QString &stem) {
        for (const auto &f : found) {
            if (f.first.startsWith(stem + u'.', Qt::CaseInsensitive))
                return true;
        }
        return refusedStems.contains(stem, Qt::CaseInsensitive);
    };
    bool folderChecked = false;
    for (const QString &ext : kExtensions) {
        for (const platform::FileEntry &e : platform::os().list(folder, u"*."_s + ext)) {
            if (e.isDir || e.hidden || e.system)
                continue;
            const QString stem = stemOf(e.name);
            if (listed(stem))
                continue;
            // The folder is examined once, and only when a candidate turns up, so a PATCH folder
            // without updates causes no message. Nothing has been listed yet at this point, so a
            // refusal leaves the list empty.
            if (!folderChecked) {
                const QString why = platform::folderRefusal(folder);
                if (!why.isEmpty()) {
                    refuse(folder, why);
                    return;
                }
                folderChecked = true;
            }
            const QString why = platform::loadRefusal(e.path);
            if (!why.isEmpty()) {
                refuse(e.path, why);
                refusedStems << stem;
                continue;
            }
            found.emplace_back(e.name, e.modified);
        }
    }
    if (found.empty())
        return;
    // Older updates run first. Files changed within the same second keep the order they were found
    // in, hence the stable sort.
    std::stable_sort(found.begin(), found.end(),
        [](const auto &a, const auto &b) { return timeKey(a.second) < timeKey(b.second); });
    // Columns are the path, the done mark and the time key; rows and columns count from 1.
    m_list = core::FwArray::create(int(found.size()), 3);
    for (int r = 1; r <= int(found.size()); ++r) {
        const auto &f = found[std::size_t(r - 1)];
        m_list->set(r, 1, QDir(folder).filePath(f.first));
        m_list->set(r, 2, false);
        m_list->set(r, 3, timeKey(f.second));
    }
    m_count = int(found.size());
}

void MainPatch::runPending(const QString &stage)
{
    const int rows = m_list->isEmptyArray() ? 0 : m_list->rows();
    for (int r = 1; r <= rows; ++r) {
        // m_running guards against re-entry: the module receives this runner and may cause another
        // pass while it works, which must not start the same row twice.
        if (m_list->at(r, 2).toBool() || m_running.contains(r))
            continue;
        const QString path = m_list->at(r, 1).toString();
        m_running.insert(r);
        const core::Value answer = _adir_собственно_выполнить_(path, stage);
        m_running.remove(r);
        // A list read anew while the module ran is not this one.
        if (!m_list->validCell(r, 2) || m_list->at(r, 1).toString() != path)
            return;
        // A module that could not be loaded or has no entry function counts as done, so later
        // stages do not refuse it again.
        const bool done = m_unrunnable || apply(r, answer);
        if (done) {
            m_list->set(r, 2, true);
            --m_count;
        }
    }
}

// Returns whether the row is finished. False, zero and null leave it pending for a later stage;
// any text finishes it, even an empty one.
bool MainPatch::apply(int r, const core::Value &answer)
{
    const QString path = m_list->at(r, 1).toString();
    switch (answer.kind()) {
    case core::Value::Kind::Null:
        return false;
    case core::Value::Kind::Logical:
        return answer.toBool();
    case core::Value::Kind::Text: {
        QString text = answer.toString();
        // A leading backslash asks for a restart and is not shown: \Ready displays Ready, and a
        // lone backslash restarts without a message.
        if (text.startsWith(u'\\')) {
            m_restart = true;
            text = text.mid(1);
        }
        if (!text.isEmpty())
            messengerSlot()(text);
        return true;
    }
    case core::Value::Kind::Number:
    case core::Value::Kind::Currency: {
        const double n = answer.toDouble();
        if (n == 0)
            return false;
        // The zero test comes before the truncation, so 0.5 finishes the row with no bit set.
        const qint64 bits = qint64(std::trunc(n));
        // With 0 as the second argument the files are copied to HISTORY only if that folder
        // already exists.
        if (bits & (1 << bitУдалитьФайлыОбновлений))
            _adir_собственно_удалить_(path, 0);
        if (bits & (1 << bitПерезапуститьПрограмму))
            m_restart = true;
        return true;
    }
    // A date answer ends here as well, since no case above accepts it.
    default:
        core::fail(
            u"Ошибочный возврат п/п обновления"_s + answerText(answer) + u'\r' + stemOf(path));
        return false;
    }
}

core::Value MainPatch::_adir_собственно_выполнить_(const QString &path, const QString &stage)
{
    FW_FRAME("_adir_собственно_выполнить_");
    m_unrunnable = false;
    engine::Session &session = engine::currentSession();
    const int area = session.selected();
    // The module works in a free area, and Back selects the caller's area again on every way out,
    // exceptions included.
    session.select(session.freeArea());
    struct Back {
        engine::Session &s;
        int area;
        ~Back() { s.select(area); }
    } back {session, area};

    RetVal = core::Value();
    platform::LoadedLibrary *lib = loadedAt(path);
    if (!lib) {
        QString why;
        auto loaded = platform::LoadedLibrary::open(path, &why);
        if (!loaded) {
            refuse(path, why);
            m_unrunnable = true;
            return core::Value();
        }
        // Stored before use, so the library stays loaded after this call and loadedAt() finds it
        // next time.
        loadedModules().push_back(std::move(loaded));
        lib = loadedModules().back().get();
    }
    auto entry = reinterpret_cast<UpdateModuleEntry>(lib->symbol(UPDATE_MODULE_ENTRY));
    if (!entry) {
        refuse(path, u"в модуле нет функции " UPDATE_MODULE_ENTRY ""_s);
        m_unrunnable = true;
        return core::Value();
    }
    // Named variables are needed: the stage structure holds bare pointers into these arrays, which
    // must live until entry() returns.
    const QByteArray pathText = path.toUtf8();
    const QByteArray stageText = stage.toUtf8();
    UpdateStage in {UPDATE_MODULE_VERSION, this, static_cast<QWidget *>(screen()),
        pathText.constData(), stageText.constData()};
    UpdateAnswer out {};
    entry(&in, &out);
    // The module fills this buffer, so the last byte is set to zero to end the text inside the
    // array.
    out.text[sizeof out.text - 1] = 0;
    const QString text = QString::fromUtf8(out.text);
    switch (out.kind) {
    case UPDATE_LOGICAL:
        RetVal = out.logical != 0;
        break;
    case UPDATE_NUMBER:
        RetVal = out.number;
        break;
    case UPDATE_TEXT:
        RetVal = text;
        break;
    case UPDATE_DATE:
        RetVal = QDate::fromString(text, u"yyyyMMdd"_s);
        break;
    default:
        // An unknown kind leaves RetVal as it was cleared above.
        break;
    }
    return RetVal;
}

bool MainPatch::_adir_собственно_удалить_(const QString &path, const core::Value &create)
{
    FW_FRAME("_adir_собственно_удалить_");
    const QFileInfo module(path);
    const QString folder = module.absolutePath();
    const QString stem = module.completeBaseName();
    const QString history = platform::resolvePath(QDir(folder).filePath(u"HISTORY"_s));
    bool present = QFileInfo(history).isDir();
    if (!present && !create.isNull() && !create.isEmpty())
        present = QDir().mkpath(history) && QFileInfo(history).isDir();
    platform::Os &sys = platform::os();
    // Covers every extension of the stem, so files that came along with the module are copied and
    // removed with it.
    const QStringList files = filesOfStem(folder, stem);
    if (present) {
        // The copies come in a loop of their own, before the first file is removed.
        for (const QString &f : files) {
            const QString target = QDir(history).filePath(QFileInfo(f).fileName());
            if (!sys.copyFile(f, target, true))
                core::fail(u"Ошибка копирования файла "_s + f + u"\r"_s + sys.lastError());
        }
    }
    bool removed = true;
    for (const QString &f : files) {
        // One failure does not stop the rest; the result only tells whether all files went.
        if (!sys.removeFile(f))
            removed = false;
    }
    return removed;
}

UpdateRunner *makeMainPatch(const QString &patchFolder)
{
    // Null when the folder offers no updates; otherwise the main window owns the runner.
    return MainPatch::create(patchFolder, screen());
}

} // namespace runtime
