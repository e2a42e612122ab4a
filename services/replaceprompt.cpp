/*
 * Decides whether an output file may be written, asking the user when something stands in the way.
 * Arguments are sorted by type into a name, a heading, a batch key and a delete flag. The key
 * picks a row in an array kept in the object store, so a skip-all or replace-all choice lasts from
 * call to call. Folder and existence checks come before the remembered choice, and the optional
 * delete comes last. A user who stops the work gets a null value back, which callers must tell
 * apart from false.
 */
#include "services/replaceprompt.h"

#include "core/array.h"
#include "core/clock.h"
#include "core/error.h"
#include "core/periods.h"
#include "core/settingstext.h"
#include "platform/checksum.h"
#include "platform/codepages.h"
#include "platform/files.h"
#include "platform/os.h"
#include "runtime/objstore.h"
#include "services/dialogs.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>

using namespace Qt::StringLiterals;

namespace services {

namespace {

enum Remembered { None = 0, SkipAll = 1, ReplaceAll = 2 };

const QString kStoreName = u"D_D_ВАРИАНТ_ЗАМЕНЫ_ФАЙЛА"_s;

// The replacement memory in the object store: rows of (batch key, choice).
core::ArrayRef flags()
{
    // The one-argument call looks the memory up and the two-argument call below stores it. A
    // stored value that is not a plain object counts as absent, and the memory is built anew.
    core::Value memory = runtime::oEXIST({kStoreName});
    core::PlainRef plain = memory.isObject() ? memory.toPlain() : core::PlainRef();
    if (!plain) {
        plain = core::FwObject::create();
        // The first row has key 0 and no choice, so calls that pass neither a number nor an object
        // find their row without growing the array.
        core::ArrayRef rows = core::FwArray::create(1, 2);
        rows->set(1, 1, 0);
        rows->set(1, 2, 0);
        plain->set(u"Флаги"_s, rows);
        runtime::oEXIST({kStoreName, plain});
    }
    return plain->get(u"Флаги"_s).toArray();
}

// Rows count from 1. An unknown key gets a new row with choice 0, so the result is a usable row
// index: with one row for key 0, looking up key 7 appends row 2 and returns 2.
int rowOf(const core::ArrayRef &rows, double key)
{
    for (int r = 1; r <= rows->rows(); ++r) {
        if (rows->at(r, 1).toDouble() == key)
            return r;
    }
    rows->resize(rows->rows() + 1, 2);
    rows->set(rows->rows(), 1, key);
    rows->set(rows->rows(), 2, 0);
    return rows->rows();
}

bool ask(const QString &text, double signal) { return D_D({-1, -1, signal, true, text}).toBool(); }

bool askStop(const QString &heading)
{
    const QString text = heading.isEmpty() ? u"Прервать изготовление файлов ?"_s
                                           : heading + u"\rПрервать изготовление файлов ?"_s;
    return ask(text, 1);
}

// "сегодня в 10:30:00", "вчера", or the date.
QString timePhrase(const QFileInfo &file)
{
    const QDateTime changed = file.lastModified();
    QString phrase = core::DTOCday(changed.date());
    if (changed.date() == core::today())
        phrase += u" в "_s + changed.time().toString(u"hh:mm:ss"_s);
    return phrase;
}

} // namespace

core::Value D_D_вариант_замены_файла(const core::Args &args)
{
    FW_FRAME("D_D_вариант_замены_файла");
    if (args.isEmpty()) {
        core::fail(u"Пока не сделано"_s);
        return true;
    }
    // Unset and empty differ: with no text argument the row's choice is cleared, while an empty
    // name returns true and leaves the choice alone.
    std::optional<QString> name;
    QString heading;
    double key = 0;
    bool removeFirst = false;
    for (int i = 0; i < args.size() && i < 4; ++i) {
        const core::Value &a = args[i];
        if (a.isText()) {
            if (!name)
                name = a.toString();
            else if (heading.isEmpty())
                heading = a.toString();
        } else if (a.isNumeric()) {
            key = a.toDouble();
        } else if (a.isObject()) {
            const QString objName = core::objectName(a).trimmed().toUpper();
            // Trimming and upper-casing give names that differ in case the same key. A 32-bit
            // checksum fits a double exactly, so the equality test in rowOf holds.
            key = double(platform::crc32(platform::encode(objName)));
        } else if (a.isLogical() && a.toBool()) {
            removeFirst = true;
        }
    }
    const core::ArrayRef rows = flags();
    const int row = rowOf(rows, key);
    if (!name) {
        rows->set(row, 2, 0);
        return true;
    }
    if (name->isEmpty())
        return true;
    // For "*" the path stays empty, so later steps must test realFile before they touch the disk.
    const bool realFile = name->trimmed() != u"*"_s;
    QString path;
    if (realFile) {
        path = platform::resolvePath(*name);
        const QString folder = QFileInfo(path).path();
        const bool folderNamed = name->contains(u'/') || name->contains(u'\\');
        if (folderNamed && !QFileInfo(folder).isDir()) {
            if (!ask(u"Создать директорий для файлов ?\r"_s + folder, 3))
                return core::Value();
            std::error_code ec;
            // The error_code overload reports failure without throwing. Success is judged by
            // testing the folder again; the code only supplies the message text.
            std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), ec);
            if (!QFileInfo(folder).isDir()) {
                const QString why = QString::fromLocal8Bit(ec.message().c_str());
                if (ask(u"Невозможно создать директорий для файлов\r"_s + folder + u'\r' + why
                            + u"\rПрервать изготовление файлов ?"_s,
                        3))
                    return core::Value();
            }
        }
        // With no file there is nothing to replace, so even a remembered skip-all does not stop
        // the writing.
        if (!QFileInfo::exists(path))
            return true;
    }
    bool answer = false;
    const int remembered = int(rows->at(row, 2).toDouble());
    if (remembered == SkipAll) {
        answer = false;
    } else if (remembered == ReplaceAll) {
        answer = true;
    } else {
        QString message;
        if (!heading.isEmpty())
            message += heading + u'\r';
        QString skipAll = u"Пропускать все не заменяя"_s;
        QString replaceAll = u"Заменить этот и все последующие"_s;
        if (realFile) {
            const QFileInfo fi(path);
            const QString stem = fi.completeBaseName();
            if (stem.size() < 15)
                message += u"Файл  "_s + stem + u" уже изготовлен "_s + timePhrase(fi) + u'\r';
            else
                message += stem + u"\r(файл уже изготовлен "_s + timePhrase(fi) + u")\r"_s;
            skipAll = u"Пропускать все уже изготовленные файлы"_s;
            replaceAll = u"Заменить этот и все последующие файлы"_s;
        }
        message += u"Выберите вариант продолжения операции\r"_s;
        // Choice 0 picks no variant. The user is then asked whether to stop, and answering no
        // shows the same menu again.
        for (;;) {
            const int choice = int(D_D({-1, -1, message, u"Пропустить"_s, u"Заменить"_s,
                                           skipAll + u"\\G"_s, replaceAll + u"\\R"_s, 3, 4})
                                       .toDouble());
            if (choice == 0) {
                if (askStop(heading))
                    return core::Value();
                continue;
            }
            // Choices run in button order: 1 skip, 2 replace, 3 skip all, 4 replace all. The last
            // two are also stored in the row, so the next call with this key asks no question.
            answer = choice == 2 || choice == 4;
            if (choice == 3)
                rows->set(row, 2, int(SkipAll));
            else if (choice == 4)
                rows->set(row, 2, int(ReplaceAll));
            break;
        }
    }
    // A remembered replace-all reaches this point as well, so later files of the batch are deleted
    // without a question.
    if (answer && removeFirst && realFile && QFileInfo::exists(path)) {
        platform::Os &sys = platform::os();
        if (!sys.removeFile(path)) {
            if (ask(u"Невозможно удалить файл \r"_s + *name + u'\r' + sys.lastError()
                        + u"\rПрервать изготовление файлов ?"_s,
                    3))
                return core::Value();
            return false;
        }
    }
    return answer;
}

} // namespace services
