#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace office {

// An office package (a zip of named parts) held in memory. Parts are read
// on demand from the bytes the package was read from; a part that is never
// replaced is written back as it was stored, its compressed bytes untouched.
// Part names are matched ignoring ASCII case, as packages name them.
class DocxPackage
{
public:
    DocxPackage();
    ~DocxPackage();
    DocxPackage(const DocxPackage &) = delete;
    DocxPackage &operator=(const DocxPackage &) = delete;

    // Reads a package from its bytes; false with a Russian message naming
    // the file (a file that is no zip, a damaged archive).
    bool load(QByteArray bytes, const QString &fileName, QString *error);
    // Reads a package file.
    bool loadFile(const QString &path, QString *error);
    // An empty package, for one built part by part.
    void reset();

    // Names of the parts in archive order, then the added ones.
    QStringList partNames() const;
    bool hasPart(const QString &name) const;
    // The bytes of a part (replaced or as stored); nothing when there is no
    // such part or it cannot be read (the message in error).
    std::optional<QByteArray> part(const QString &name, QString *error = nullptr) const;
    // Replaces a part or adds a new one.
    void setPart(const QString &name, QByteArray bytes);
    void removePart(const QString &name);
    bool isReplaced(const QString &name) const;

    // The whole package as zip bytes; false with a Russian message.
    bool save(QByteArray *out, QString *error) const;

private:
    struct Entry {
        QString name;
        qint64 index = -1; // in the archive as read; -1 for an added part
        bool removed = false;
        std::optional<QByteArray> bytes; // set when replaced or added
    };
    Entry *find(const QString &name);
    const Entry *find(const QString &name) const;

    struct Archive;
    std::unique_ptr<Archive> m_archive; // the archive as read, open for reading
    QByteArray m_stored;
    QString m_fileName;
    std::vector<Entry> m_entries;
};

} // namespace office
