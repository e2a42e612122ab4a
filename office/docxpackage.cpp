/*
 * Serves the named parts of a zip held in memory and builds a new zip on saving. Loading opens
 * libzip over m_stored and lists the entries by index; part unpacks an entry on request or returns
 * its replacement bytes. setPart and removePart touch the entry list alone, and save applies that
 * list to a second archive opened over the same bytes. libzip reads m_stored without taking a
 * copy, so the open archive has to be dropped before those bytes change.
 */
#include "office/docxpackage.h"

#include "office/lazylibs.h"

#include <QFile>
#include <QFileInfo>

#include <zip.h>

using namespace Qt::StringLiterals;

namespace office {

namespace {

// A part larger than this is refused rather than read into memory.
constexpr zip_uint64_t kMaxPartSize = 1ull << 30;

// A null error means the caller does not want the message, as with the default argument of part.
void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Codes not listed fall back to libzip's own text. That text belongs to e, so it is converted
// before the caller finishes e.
QString zipReason(zip_error_t *e)
{
    switch (zip_error_code_zip(e)) {
    case ZIP_ER_NOZIP:
        return u"это не архив документа"_s;
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_EOF:
        return u"архив документа повреждён"_s;
    case ZIP_ER_MEMORY:
        return u"не хватает памяти"_s;
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return u"документ зашифрован"_s;
    default:
        return u"архив документа не читается ("_s + QString::fromUtf8(zip_error_strerror(e)) + u')';
    }
}

// Frees a zip source unless ownership went to an archive.
struct SourceHolder {
    zip_source_t *source = nullptr;
    // Null once the source is handed over, so early returns free it and the successful path of
    // load does not.
    ~SourceHolder()
    {
        if (source)
            zip_source_free(source);
    }
};

} // namespace

struct DocxPackage::Archive {
    zip_t *zip = nullptr;
    ~Archive()
    {
        // zip_discard closes without writing anything back, which suits an archive opened for
        // reading.
        if (zip)
            zip_discard(zip);
    }
};

// Defaulted here because the unique_ptr needs the complete Archive type in order to delete it.
DocxPackage::DocxPackage() = default;
DocxPackage::~DocxPackage() = default;

bool DocxPackage::loadFile(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, u"Не удалось открыть файл "_s + path + u": "_s + f.errorString());
        return false;
    }
    QByteArray bytes = f.readAll();
    // readAll returns whatever it got even after a failure, so the error state is asked for
    // separately.
    if (f.error() != QFileDevice::NoError) {
        setError(error, u"Не удалось прочитать файл "_s + path + u": "_s + f.errorString());
        return false;
    }
    return load(std::move(bytes), path, error);
}

void DocxPackage::reset()
{
    // With m_stored empty as well, save creates a new zip instead of editing one.
    m_archive.reset();
    m_entries.clear();
    m_stored.clear();
    m_fileName.clear();
}

bool DocxPackage::load(QByteArray bytes, const QString &fileName, QString *error)
{
    // The old archive still reads from m_stored, so it goes before the bytes are replaced.
    m_archive.reset();
    m_entries.clear();
    m_stored = std::move(bytes);
    m_fileName = fileName;
    if (!zipLibrary(error))
        return false;
    zip_error_t ze;
    zip_error_init(&ze);
    // The 0 leaves ownership of the buffer with m_stored, which must stay unchanged while the
    // archive is open.
    SourceHolder src {
        zip_source_buffer_create(m_stored.constData(), zip_uint64_t(m_stored.size()), 0, &ze)};
    if (!src.source) {
        setError(error, u"Файл "_s + fileName + u" не открыт: "_s + zipReason(&ze));
        zip_error_fini(&ze);
        return false;
    }
    // ZIP_CHECKCONS makes libzip test the structure on opening and refuse an inconsistent archive.
    zip_t *z = zip_open_from_source(src.source, ZIP_RDONLY | ZIP_CHECKCONS, &ze);
    if (!z) {
        setError(error, u"Файл "_s + fileName + u" не является документом: "_s + zipReason(&ze));
        zip_error_fini(&ze);
        return false;
    }
    src.source = nullptr; // the archive owns it now
    zip_error_fini(&ze);
    m_archive = std::make_unique<Archive>();
    m_archive->zip = z;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char *name = zip_get_name(z, zip_uint64_t(i), 0);
        if (!name)
            continue;
        const QString partName = QString::fromUtf8(name);
        if (partName.endsWith(u'/') || find(partName))
            continue; // folders, and a second entry of one name
        // The index is stored because skipped entries shift positions: after a folder at 0, the
        // part at 1 becomes the first Entry.
        m_entries.push_back({partName, i, false, std::nullopt});
    }
    return true;
}

DocxPackage::Entry *DocxPackage::find(const QString &name)
{
    for (Entry &e : m_entries) {
        // Removed entries are passed over, so a name that was removed and then set again gets a
        // fresh Entry, while the old one stays to be deleted on saving.
        if (!e.removed && e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}

const DocxPackage::Entry *DocxPackage::find(const QString &name) const
{
    return const_cast<DocxPackage *>(this)->find(name);
}

QStringList DocxPackage::partNames() const
{
    QStringList names;
    for (const Entry &e : m_entries) {
        if (!e.removed)
            names << e.name;
    }
    return names;
}

bool DocxPackage::hasPart(const QString &name) const { return find(name) != nullptr; }

bool DocxPackage::isReplaced(const QString &name) const
{
    const Entry *e = find(name);
    // Also true for an added part, which has bytes from the start.
    return e && e->bytes.has_value();
}

std::optional<QByteArray> DocxPackage::part(const QString &name, QString *error) const
{
    const Entry *e = find(name);
    if (!e) {
        setError(error, u"В файле "_s + m_fileName + u" нет части "_s + name);
        return std::nullopt;
    }
    // An Entry without bytes comes from load, so below this point it has a valid index and
    // m_archive is open.
    if (e->bytes)
        return e->bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_archive->zip, zip_uint64_t(e->index), 0, &st) != 0
        || !(st.valid & ZIP_STAT_SIZE)) {
        setError(error, u"В файле "_s + m_fileName + u" не читается часть "_s + name);
        return std::nullopt;
    }
    // Tested before the buffer is allocated, since the size is what the archive declares.
    if (st.size > kMaxPartSize) {
        setError(error, u"В файле "_s + m_fileName + u" слишком большая часть "_s + name);
        return std::nullopt;
    }
    zip_file_t *f = zip_fopen_index(m_archive->zip, zip_uint64_t(e->index), 0);
    if (!f) {
        setError(error,
            u"В файле "_s + m_fileName + u" не читается часть "_s + name + u": "_s
                + zipReason(zip_get_error(m_archive->zip)));
        return std::nullopt;
    }
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    zip_uint64_t done = 0;
    bool ok = true;
    // One zip_fread may return less than asked for; 0 before st.size is reached means the entry is
    // shorter than declared.
    while (done < st.size) {
        const zip_int64_t got = zip_fread(f, bytes.data() + done, st.size - done);
        if (got <= 0) {
            ok = false;
            break;
        }
        done += zip_uint64_t(got);
    }
    // The checksum is tested when the whole entry has been read.
    char extra;
    // Only 0 is accepted: 1 would mean more data than st.size announced, a negative value a failed
    // read.
    if (ok && zip_fread(f, &extra, 1) != 0)
        ok = false;
    zip_fclose(f);
    if (!ok) {
        setError(error, u"В файле "_s + m_fileName + u" повреждена часть "_s + name);
        return std::nullopt;
    }
    return bytes;
}

void DocxPackage::setPart(const QString &name, QByteArray bytes)
{
    if (Entry *e = find(name)) {
        // The Entry keeps its index, so save replaces the part in its place in the archive.
        e->bytes = std::move(bytes);
        return;
    }
    m_entries.push_back({name, -1, false, std::move(bytes)});
}

void DocxPackage::removePart(const QString &name)
{
    if (Entry *e = find(name))
        e->removed = true;
}

bool DocxPackage::save(QByteArray *out, QString *error) const
{
    if (!zipLibrary(error))
        return false;
    zip_error_t ze;
    zip_error_init(&ze);
    // Finishes ze and returns false, so each failing path goes through it once, as its last step.
    auto failed = [&](const QString &why) {
        setError(error, u"Не удалось собрать документ: "_s + why);
        zip_error_fini(&ze);
        return false;
    };
    // The archive is rebuilt over a copy of the bytes it was read from, so
    // the parts that stay are copied as stored.
    SourceHolder src {zip_source_buffer_create(m_stored.isEmpty() ? nullptr : m_stored.constData(),
        zip_uint64_t(m_stored.size()), 0, &ze)};
    if (!src.source)
        return failed(zipReason(&ze));
    zip_t *z =
        zip_open_from_source(src.source, m_stored.isEmpty() ? ZIP_TRUNCATE | ZIP_CREATE : 0, &ze);
    if (!z)
        return failed(zipReason(&ze));
    // Takes a second reference: closing the archive drops one, and SourceHolder releases the
    // other.
    zip_source_keep(src.source); // read the result from it after closing
    auto discard = [&](const QString &why) {
        // The text belongs to z, so it is copied before z is discarded.
        const QString reason = why.isEmpty() ? QString::fromUtf8(zip_strerror(z)) : why;
        zip_discard(z);
        return failed(reason);
    };
    for (const Entry &e : m_entries) {
        if (e.removed) {
            if (e.index >= 0 && zip_delete(z, zip_uint64_t(e.index)) != 0)
                return discard({});
            continue;
        }
        if (!e.bytes)
            continue;
        // The bytes are not copied here; they must stay alive in m_entries until zip_close has
        // written them.
        zip_source_t *data =
            zip_source_buffer(z, e.bytes->constData(), zip_uint64_t(e.bytes->size()), 0);
        if (!data)
            return discard({});
        const QByteArray name = e.name.toUtf8();
        const bool ok = e.index >= 0
            ? zip_file_replace(z, zip_uint64_t(e.index), data, 0) == 0
            : zip_file_add(z, name.constData(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) >= 0;
        if (!ok) {
            // libzip takes over the data source only on success, so after a failure it is freed
            // here.
            zip_source_free(data);
            return discard({});
        }
    }
    // A failed close leaves z open, so it still has to be discarded.
    if (zip_close(z) != 0)
        return discard({});
    // The new archive is now the content of the buffer source.
    QByteArray result;
    if (zip_source_open(src.source) != 0)
        return failed(u"архив не читается"_s);
    // Seeking to the end and asking for the position gives the size of the result; a failure shows
    // as -1.
    zip_source_seek(src.source, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(src.source);
    zip_source_seek(src.source, 0, SEEK_SET);
    if (size < 0) {
        zip_source_close(src.source);
        return failed(u"архив не читается"_s);
    }
    result.resize(qsizetype(size));
    zip_int64_t done = 0;
    while (done < size) {
        const zip_int64_t got =
            zip_source_read(src.source, result.data() + done, zip_uint64_t(size - done));
        if (got <= 0)
            break;
        done += got;
    }
    zip_source_close(src.source);
    // A short read is a failure, and out keeps its old value.
    if (done != size)
        return failed(u"архив не читается"_s);
    zip_error_fini(&ze);
    *out = std::move(result);
    return true;
}

} // namespace office
