/*
 * Writes files so that a failure does not leave half the new bytes behind. The writer goes through
 * open, any number of writes and then commit, and its first failure is remembered, so later writes
 * and commits are refused. One helper runs that sequence in a single call; the other works on the
 * target itself and goes back to the size noted before appending.
 */
#include "core/wholefile.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace core {

namespace {

// Writes every byte or says why not.
bool writeAll(QFileDevice &file, QByteArrayView bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than asked, so the next round starts after those taken.
        // Zero counts as failure, or the loop would never end.
        const qint64 written = file.write(bytes.data() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

WholeFileWriter::WholeFileWriter(const QString &path)
    : m_file(path)
{
    // A folder that cannot take the temporary file must not be written
    // in place either.
    m_file.setDirectWriteFallback(false);
}

WholeFileWriter::~WholeFileWriter()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
}

bool WholeFileWriter::open()
{
    if (m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return true;
    m_failed = true;
    m_error = m_file.errorString();
    return false;
}

bool WholeFileWriter::write(QByteArrayView bytes)
{
    if (m_failed || !m_file.isOpen())
        return false;
    if (writeAll(m_file, bytes))
        return true;
    m_failed = true;
    // Read before cancelWriting() so that the reason of the write itself is kept.
    m_error = m_file.errorString();
    m_file.cancelWriting();
    return false;
}

bool WholeFileWriter::commit()
{
    if (m_failed || !m_file.isOpen())
        return false;
    // commit() syncs the temporary file to disk before the rename.
    if (m_file.commit())
        return true;
    m_failed = true;
    m_error = m_file.errorString();
    return false;
}

void WholeFileWriter::cancel()
{
    if (m_file.isOpen())
        m_file.cancelWriting();
    m_failed = true;
}

bool writeWholeFile(const QString &path, QByteArrayView bytes, QString *error)
{
    WholeFileWriter out(path);
    // Stops at the first step that fails, so a short write never reaches commit(); the destructor
    // then cancels what is still open.
    const bool ok = out.open() && out.write(bytes) && out.commit();
    if (!ok && error)
        *error = out.errorText().isEmpty() ? u"Ошибка записи файла "_s + path : out.errorText();
    return ok;
}

bool appendWholeFile(const QString &path, QByteArrayView bytes, QString *error)
{
    QFile file(path);
    // ReadWrite creates a missing file but, unlike WriteOnly alone, does not truncate an existing
    // one.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const qint64 before = file.size();
    bool ok = file.seek(before) && writeAll(file, bytes);
    QString reason = ok ? QString() : file.errorString();
    if (ok) {
        // A close that fails (a delayed write refused) is a failure too.
        file.close();
        // close() returns nothing, so the error state is the only sign that it failed.
        ok = file.error() == QFileDevice::NoError;
        if (!ok) {
            reason = file.errorString();
            file.open(QIODevice::ReadWrite | QIODevice::Unbuffered);
        }
    }
    if (!ok) {
        file.resize(before);
        if (error)
            *error = reason.isEmpty() ? u"Ошибка записи файла "_s + path : reason;
    }
    return ok;
}

} // namespace core
