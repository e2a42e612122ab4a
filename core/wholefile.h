#pragma once

#include <QByteArrayView>
#include <QSaveFile>
#include <QString>

namespace core {

// Writes a file whole or not at all: the bytes go into a temporary file in
// the target's folder, unbuffered so that every short write shows, and the
// file is synced to disk and renamed over the target only when every write
// succeeded. A failure leaves any existing target as it was.
class WholeFileWriter
{
public:
    explicit WholeFileWriter(const QString &path);
    ~WholeFileWriter();
    WholeFileWriter(const WholeFileWriter &) = delete;
    WholeFileWriter &operator=(const WholeFileWriter &) = delete;

    bool open();
    bool write(QByteArrayView bytes);
    // Syncs and renames over the target; false keeps the target untouched.
    bool commit();
    void cancel();
    const QString &errorText() const { return m_error; }

private:
    QSaveFile m_file;
    QString m_error;
    bool m_failed = false;
};

// The whole file in one call; false with the reason in error.
bool writeWholeFile(const QString &path, QByteArrayView bytes, QString *error = nullptr);

// Appends the bytes whole or not at all, creating the file when it is
// missing: unbuffered, every write and the close checked; a failure cuts the
// file back to the size it had, so no entry is left cut short.
bool appendWholeFile(const QString &path, QByteArrayView bytes, QString *error = nullptr);

} // namespace core
