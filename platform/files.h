#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// A path as the system writes it ("DATA\SD", "usrw\sd.jpg") found on disk:
// "\" becomes "/" and each existing part is matched ignoring case. Parts
// that do not exist stay as written.
QString resolvePath(const QString &path);

// The directory row of a name: the one entry that matches it (wildcards
// allowed), or nothing when none or several match. A name ending with "\"
// asks for a folder.
struct DirRow {
    QString name;
    qint64 size = 0;
    QDate date;
    QString time; // hh:mm:ss
    QString attributes;
    QString path;
    bool isDir = false;
};
std::optional<DirRow> findOne(const QString &name, bool hiddenToo);

// FileFILE(name [, flags [, target [, not-found value]]]).
core::Value FileFILE(const core::Args &args);
bool FileFILE(const QString &name, bool hiddenToo = false);
// The full path of an existing folder or of exactly one visible file, else "".
QString FileFULLPATH(const QString &name);
qint64 FileFSIZE(const QString &name); // -1 when not found
// Date of last change (blank date), or with the flag the date-time.
core::Value FileFDATE(const core::Args &args);

// СписокИменФайлов(list [, mode]).
core::Value СписокИменФайлов(const core::Args &args);

// ExtractFILE(name [, folders [, contents flag]]). The program's own copies
// are files carried as Qt resources under carriedRoot().
core::Value ExtractFILE(const core::Args &args);
QString ExtractFILE(const QString &name);
QString carriedRoot();
void setCarriedRoot(const QString &root); // tests carry files in a folder
// The name of the run-time cache of ExtractFILE.
inline constexpr char16_t kExtractCache[] = u"ExtractFILE_jklshkjsfhjgdhsdjhsjg";

// SYS3() a unique stem; SYS3(folder) folder + "/" + stem; SYS3(n [, ext])
// the first writable temporary folder + "/" + stem, or "".
core::Value SYS3(const core::Args &args);
QString uniqueStem();

// FOPENadd(file [, line1 .. line5]): a handle opened at the file's end with
// the lines appended in code page 866, or -1. Close with FCLOSE.
core::Value FOPENadd(const core::Args &args);
int FOPENadd(const QString &file, const QStringList &lines = {});
bool FCLOSE(int handle);

// Writes text (at most n characters when n >= 0) in code page 866 with CR LF
// to the handle; the bytes written.
int fputs866(int handle, const QString &text, int n = -1);
// Recodes a text file in place (into a temporary file renamed over it);
// lines are never split. Equal code pages leave the file untouched.
void cpfile(const QString &path, int from = 866, int to = 1251);
core::Value cpfile(const core::Args &args);

// Lines of a text, ended by CR, LF or CR LF; a break after the last line
// adds no line.
QStringList splitLines(const QString &text);

} // namespace platform
