/*
 * Puts a background picture and a corner text on the desktop area of the screen, and answers
 * questions about the program file and the machine. Pictures are read and scaled on a separate
 * thread pool: a path announced early is kept as a future, taken over when the picture is set,
 * scaled once read and drawn when ready. Widgets and pixmaps are touched only outside the pool's
 * jobs, which work on QImage values. Settings and cached file data live as dynamic properties on
 * one holder object, and the widgets are found again by object name.
 */
#include "runtime/desktop.h"

#include "core/array.h"
#include "core/error.h"
#include "runtime/main_cls.h"
#include "runtime/paths.h"
#include "runtime/screen.h"
#include "runtime/statusbar.h"
#include "runtime/version.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QThreadPool>

#include <cmath>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace runtime {

namespace {

// Names of dynamic properties on holder(): the first three keep the screen settings, the kVer ones
// cache what getfileversion found.
constexpr char kImage[] = "screen_image";
constexpr char kStretch[] = "screen_image_stretch";
constexpr char kText[] = "screen_image_text";
constexpr char kVerName[] = "GetFileVersion_имя_sdkfhgsdkfhwgf";
constexpr char kVerDate[] = "GetFileVersion_дата_sdkfhgsdkfhwgf";
constexpr char kVerItems[] = "GetFileVersion_массив_sdkfhgsdkfhwgf";

// Empty stands for the running program itself.
QString g_programFile;

// The main object carries the properties; before it exists they are kept here.
QObject *holder()
{
    if (Main *m = mainObj())
        return m;
    static QObject fallback;
    return &fallback;
}

// The main object's store is asked first, then the children of the screen, which also finds
// widgets made while there was no main object. Null when neither has the name.
QObject *stored(const QString &name)
{
    if (Main *m = mainObj()) {
        if (QObject *o = m->store().find(name).toQObject())
            return o;
    }
    if (Screen *s = screen())
        return s->findChild<QObject *>(name);
    return nullptr;
}

// Callers look the object up before this and delete it themselves afterwards.
void release(const QString &name)
{
    if (Main *m = mainObj())
        m->store().release(name);
}

void placeCornerText(AutoTextBox *box, const QWidget *area)
{
    // The size comes first because the position is counted from it: a box of 100 x 20 in an area
    // of 800 x 600 goes to (690, 570).
    box->resize(box->autoWidth(), box->sizeHint().height());
    box->move(area->width() - box->width() - 10, area->height() - box->height() - 10);
}

// Pictures being read for a later desktop picture, by resolved path.
std::map<QString, QFuture<QImage>> &prepared()
{
    // The map has no lock, so its users must all run on the same thread.
    static std::map<QString, QFuture<QImage>> m;
    return m;
}

// The threads that read and scale pictures. Not the global pool: from a
// thread of that pool Qt scales or converts a large picture on that one
// thread; from any other it shares the rows out among the global pool.
QThreadPool *picturePool()
{
    // The pool is a child of the application and dies with it; the QPointer then turns null
    // instead of dangling. Without an application there is no parent to give it, so the global
    // pool serves.
    static QPointer<QThreadPool> pool;
    if (!pool) {
        if (!QCoreApplication::instance())
            return QThreadPool::globalInstance();
        pool = new QThreadPool(QCoreApplication::instance());
    }
    return pool;
}

// A picture made on a thread of the picture pool.
template <typename Make> QFuture<QImage> inBackground(Make make)
{
    // QPromise can only be moved, while the pool's function object must be copyable, so the
    // promise is shared. make runs on another thread and has to own everything it uses.
    auto promise = std::make_shared<QPromise<QImage>>();
    QFuture<QImage> future = promise->future();
    promise->start();
    picturePool()->start([promise, make] {
        promise->addResult(make());
        promise->finish();
    });
    return future;
}

QFuture<QImage> readInBackground(const QString &resolved)
{
    return inBackground([resolved] { return loadPicture(resolved); });
}

// The icon of a file read on a thread of the pool; made into an icon on the
// main thread when it is first asked for.
class PreparedIconEngine : public QIconEngine
{
public:
    explicit PreparedIconEngine(QFuture<QList<QImage>> reading)
        : m_reading(std::move(reading))
    {
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(
        const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // A file being read counts as an icon: nobody waits for it to say so.
    bool isNull() override
    {
        // The order matters: icon() would wait for the file, so it is called only when the reading
        // is finished or already taken over.
        return (!m_reading.isValid() || m_reading.isFinished()) && icon().isNull();
    }
    QString key() const override { return u"prepared"_s; }
    // The copy shares the same reading but makes its own pixmaps from it.
    QIconEngine *clone() const override { return new PreparedIconEngine(*this); }

private:
    const QIcon &icon()
    {
        // result() blocks while the file is still being read, so the first paint or size query may
        // wait. Dropping the future afterwards makes sure the images are added only once.
        if (m_reading.isValid()) {
            for (const QImage &image : m_reading.result())
                m_icon.addPixmap(QPixmap::fromImage(image));
            m_reading = {};
        }
        return m_icon;
    }

    QFuture<QList<QImage>> m_reading;
    QIcon m_icon;
};

QImage smoothlyScaled(const QImage &image, QSize size)
{
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The size a picture of imageSize is drawn at in an area of the control.
QSize pictureSize(QSize imageSize, QSize area, Stretch mode)
{
    // For a 400 x 300 picture in an 800 x 800 area: Clip gives 400 x 300, Stretched 800 x 800,
    // Isometric 800 x 600.
    switch (mode) {
    case Stretch::Clip:
        return imageSize;
    case Stretch::Stretched:
        return area;
    case Stretch::Isometric:
        return imageSize.scaled(area, Qt::KeepAspectRatio);
    }
    return imageSize;
}

// Any number other than 1 and 2 means Clip, including the 0 that an unset property reads as.
Stretch toStretch(int mode)
{
    if (mode == 1)
        return Stretch::Isometric;
    if (mode == 2)
        return Stretch::Stretched;
    return Stretch::Clip;
}

} // namespace

// --- DesktopPicture --------------------------------------------------------

DesktopPicture::DesktopPicture(QWidget *parent)
    : QWidget(parent)
{
    // Mouse events pass through the picture to what lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The read image has to be taken over first, since scaleAhead() works from it; the repaint
    // then shows it, roughly stretched if the smooth copy is not there yet.
    connect(&m_watcher, &QFutureWatcherBase::finished, this, [this] {
        takeRead();
        scaleAhead();
        update();
    });
    connect(&m_scaleWatcher, &QFutureWatcherBase::finished, this, [this] { update(); });
}

// Reads on the calling thread and returns when done; false when the file gave no image.
bool DesktopPicture::load(const QString &file)
{
    setImage(loadPicture(file));
    return !m_image.isNull();
}

void DesktopPicture::loadLater(const QString &file)
{
    // Has to come before m_reading is set, because setImage() clears it.
    setImage({});
    const QString resolved = resolvePath(file);
    auto &ready = prepared();
    // A prepared picture is handed out once: the entry is removed, and a later request for the
    // same path reads the file again.
    if (auto it = ready.find(resolved); it != ready.end()) {
        m_reading = it->second;
        ready.erase(it);
    } else {
        m_reading = readInBackground(resolved);
    }
    m_watcher.setFuture(m_reading);
}

bool DesktopPicture::isReading() const { return m_reading.isValid() && !m_reading.isFinished(); }

bool DesktopPicture::isPending() const
{
    // A scaling for another size or mode does not count, since its result will not be used.
    return isReading() || (scalingFits() && !m_scaling.isFinished());
}

const QImage &DesktopPicture::image() const
{
    // Waits if the picture is still being read; callers that must not block ask isReading() first.
    takeRead();
    return m_image;
}

void DesktopPicture::setImage(const QImage &image)
{
    // The watchers are emptied so that work for the former picture no longer reports here. A job
    // already running still ends, but its result is dropped.
    m_watcher.setFuture({});
    m_scaleWatcher.setFuture({});
    m_reading = {};
    m_image = image;
    m_scaled = {};
    m_scaling = {};
    update();
}

void DesktopPicture::takeRead() const
{
    if (!m_reading.isValid())
        return;
    // Waits when the picture is still being read. A scaling under way was
    // chained to this reading and stays.
    m_image = m_reading.result();
    // Clearing the future makes later calls return at once. The scaled copy belonged to the former
    // image.
    m_reading = {};
    m_scaled = {};
}

void DesktopPicture::setStretch(Stretch mode)
{
    m_stretch = mode;
    // A scaling made for the former mode no longer fits, so a new one is started if needed.
    scaleAhead();
    update();
}

QRect DesktopPicture::pictureRect() const
{
    // image() may wait, so paintEvent() and scaleAhead() come here only when nothing is being
    // read.
    const QImage &img = image();
    if (img.isNull())
        return {};
    QRect r(QPoint(0, 0), pictureSize(img.size(), size(), m_stretch));
    // Only the isometric picture is centred, the others start at the top left: 800 x 600 in an 800
    // x 800 area begins at (0, 100).
    if (m_stretch == Stretch::Isometric)
        r.moveCenter(rect().center());
    return r;
}

bool DesktopPicture::scalingFits() const
{
    // Holds for a scaling that runs and for a finished one not yet taken, as long as size and mode
    // are still those it was started for.
    return m_scaling.isValid() && m_scalingArea == size() && m_scalingStretch == m_stretch;
}

void DesktopPicture::scaleAhead()
{
    // Scaled for the size the control shows at, not for those it passes
    // while hidden.
    const QSize area = size();
    if (!isVisible() || area.isEmpty() || scalingFits())
        return;
    const Stretch mode = m_stretch;
    // Runs on a pool thread, so size and mode are captured as values and the widget is not
    // touched. A null image means that no scaled copy is needed.
    const auto scale = [area, mode](const QImage &image) {
        const QSize target = pictureSize(image.size(), area, mode);
        return target.isEmpty() || target == image.size() ? QImage()
                                                          : smoothlyScaled(image, target);
    };
    if (isReading()) {
        // Scaled on the pool as soon as it is read.
        m_scaling = m_reading.then(picturePool(), scale);
    } else {
        // Nothing to do when the picture is drawn at its own size or the copy at hand already has
        // the right one.
        const QSize target = pictureRect().size();
        if (m_image.isNull() || target.isEmpty() || target == m_image.size()
            || target == m_scaled.size())
            return;
        // The job holds its own QImage, so replacing m_image meanwhile does not disturb it.
        m_scaling = inBackground([image = m_image, scale] { return scale(image); });
    }
    m_scaleWatcher.setFuture(m_scaling);
    // Remembered for scalingFits(), which compares them with the current size and mode.
    m_scalingArea = area;
    m_scalingStretch = mode;
}

void DesktopPicture::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The picture at the new size is made while the rest of the window is
    // laid out and drawn.
    scaleAhead();
}

void DesktopPicture::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Sizes set while hidden were skipped, so the scaling for the final one starts here.
    scaleAhead();
}

void DesktopPicture::paintEvent(QPaintEvent *)
{
    // A picture still being read is drawn when it comes.
    if (isReading())
        return;
    const QImage &img = image();
    if (img.isNull())
        return;
    const QRect target = pictureRect();
    QPainter p(this);
    p.setClipRect(rect());
    // At its own size the picture needs no scaled copy.
    if (target.size() == img.size()) {
        p.drawImage(target.topLeft(), img);
        return;
    }
    if (target.size() != m_scaled.size()) {
        // Scaled smoothly once for each size, not in every paint: by the
        // pool when it scales for this size, here when nothing does.
        if (!scalingFits()) {
            m_scaled = smoothlyScaled(img, target.size());
        } else if (m_scaling.isFinished()) {
            // The finished copy is taken over once; later paints at this size draw m_scaled
            // directly.
            m_scaled = m_scaling.result();
            m_scaling = {};
        }
    }
    if (m_scaled.size() == target.size()) {
        p.drawImage(target.topLeft(), m_scaled);
        return;
    }
    // Until the smooth copy for this size comes (it is drawn again then),
    // the last one or the picture itself is stretched roughly, so the
    // picture stays on screen while the window is resized.
    p.drawImage(target, m_scaled.isNull() ? img : m_scaled);
}

QImage loadPicture(const QString &file)
{
    QImageReader reader(resolvePath(file));
    // The format is recognised by the file's content, so a wrong extension does no harm. A file
    // that cannot be read gives a null image.
    reader.setDecideFormatFromContent(true);
    return reader.read();
}

void preparePicture(const QString &file)
{
    if (file.trimmed().isEmpty() || !fileExists(file))
        return;
    const QString resolved = resolvePath(file);
    auto &ready = prepared();
    // A path already waiting is not read a second time.
    if (ready.find(resolved) == ready.end())
        ready.emplace(resolved, readInBackground(resolved));
}

// Returns at once, with an empty icon for a blank or missing file. Otherwise the engine gets the
// future and waits for it only when the icon is really needed.
QIcon preparedIcon(const QString &file)
{
    if (file.trimmed().isEmpty() || !fileExists(file))
        return {};
    auto promise = std::make_shared<QPromise<QList<QImage>>>();
    QFuture<QList<QImage>> future = promise->future();
    promise->start();
    picturePool()->start([promise, resolved = resolvePath(file)] {
        // Every image of the file (an icon file holds several sizes).
        QList<QImage> images;
        QImageReader reader(resolved);
        reader.setDecideFormatFromContent(true);
        QImage image;
        // Ends at the first image that cannot be read or after the last one.
        while (reader.read(&image)) {
            images << image;
            if (!reader.jumpToNextImage())
                break;
        }
        // The list is delivered even when empty, because icon() always asks for one result.
        promise->addResult(images);
        promise->finish();
    });
    // The QIcon takes ownership of the engine.
    return QIcon(new PreparedIconEngine(future));
}

bool picturesReading(const QWidget *window)
{
    if (!window)
        return false;
    const auto pictures = window->findChildren<DesktopPicture *>();
    // Hidden pictures are left out: they start no scaling and show nothing that is worth waiting
    // for.
    for (const DesktopPicture *p : pictures)
        if (p->isVisible() && p->isPending())
            return true;
    return false;
}

// --- properties ------------------------------------------------------------

QString screen_image() { return holder()->property(kImage).toString(); }

void setScreen_image(const QString &file)
{
    // The name is kept even when the file cannot be shown, so screen_image() returns what was set.
    holder()->setProperty(kImage, file);
    const QString name = QString::fromUtf16(kPictureName);
    Screen *s = screen();
    // A blank name, a missing file or a missing screen takes the present picture away. Deleting
    // null is harmless when there was none.
    if (file.trimmed().isEmpty() || !fileExists(file) || !s) {
        QObject *old = stored(name);
        release(name);
        delete old;
        return;
    }
    auto *picture = qobject_cast<DesktopPicture *>(stored(name));
    if (!picture) {
        Desktop *area = s->desktop();
        picture = new DesktopPicture(area);
        picture->setObjectName(name);
        // With the picture as the context object the connection ends when the picture is deleted,
        // so the lambda never meets a dead pointer.
        QObject::connect(area, &Desktop::resized, picture,
            [picture, area] { picture->setGeometry(area->rect()); });
        if (Main *m = mainObj())
            m->store().store(name, core::Value(picture));
    }
    // Size and mode are set before loading, so that the scaling is started for the values the
    // picture is shown with.
    picture->setGeometry(s->desktop()->rect());
    picture->setStretch(toStretch(screen_image_stretch()));
    // A picture prepared ahead comes as it is read; any other is read now.
    if (prepared().count(resolvePath(file)))
        picture->loadLater(file);
    else
        picture->load(file);
    // Kept behind the other widgets of the area.
    picture->lower();
    picture->setVisible(true);
}

int screen_image_stretch() { return holder()->property(kStretch).toInt(); }

void setScreen_image_stretch(int mode)
{
    holder()->setProperty(kStretch, mode);
    // Without a picture only the property changes; setScreen_image() reads it when one is set.
    if (auto *picture = qobject_cast<DesktopPicture *>(stored(QString::fromUtf16(kPictureName))))
        picture->setStretch(toStretch(mode));
}

QString screen_image_text() { return holder()->property(kText).toString(); }

void setScreen_image_text(const QString &text)
{
    holder()->setProperty(kText, text);
    const QString name = QString::fromUtf16(kCornerTextName);
    Screen *s = screen();
    // An empty text removes the box, just as a blank file name removes the picture.
    if (text.isEmpty() || !s) {
        QObject *old = stored(name);
        release(name);
        delete old;
        return;
    }
    auto *box = qobject_cast<AutoTextBox *>(stored(name));
    Desktop *area = s->desktop();
    if (!box) {
        box = new AutoTextBox(area);
        box->setObjectName(name);
        // The box keeps its distance from the lower right corner whenever the area changes size.
        QObject::connect(area, &Desktop::resized, box, [box, area] { placeCornerText(box, area); });
        if (Main *m = mainObj())
            m->store().store(name, core::Value(box));
    }
    QFont font(u"Arial"_s);
    font.setPointSize(10);
    font.setBold(true);
    // Font and text come before the placement, which takes the size from the box.
    box->setFont(font);
    box->setValue(text);
    placeCornerText(box, area);
    box->setStyleSheet(u"background: transparent;"_s);
    box->setFrame(false);
    // Disabled, so the text can neither be edited nor take the focus.
    box->setEnabled(false);
    box->raise();
    box->setVisible(true);
}

// --- program file data -----------------------------------------------------

void setProgramFile(const QString &path)
{
    g_programFile = path;
    QObject *h = holder();
    // Setting an invalid QVariant removes a dynamic property, so the next getfileversion()
    // collects the data for the new file.
    h->setProperty(kVerName, QVariant());
    h->setProperty(kVerDate, QVariant());
    h->setProperty(kVerItems, QVariant());
}

// An array argument is filled with the version items; a number selects one value: 0 the full path,
// -1 the date of the last change, from 1 on a version item. A number outside the list gives null.
core::Value getfileversion(const core::Args &args)
{
    const core::Value a = args.value(0);
    if (args.size() != 1 || !(a.isNumeric() || a.isArray())) {
        core::fail(u"Неверный вызов"_s);
        return {};
    }
    QObject *h = holder();
    // The name property doubles as the sign that the cache is filled.
    if (!h->property(kVerName).isValid()) {
        const QString file =
            g_programFile.isEmpty() ? QCoreApplication::applicationFilePath() : g_programFile;
        const QFileInfo info(file);
        // Nothing is cached for a missing file, so the next call looks again.
        if (!info.exists() || !info.isFile())
            return {};
        h->setProperty(kVerName, info.absoluteFilePath());
        h->setProperty(kVerDate, info.lastModified().date());
        // Only the running program carries the version data built into it.
        h->setProperty(kVerItems, g_programFile.isEmpty() ? versionItems() : QStringList());
    }
    const QStringList items = h->property(kVerItems).toStringList();
    if (a.isArray()) {
        const core::ArrayRef arr = a.toArray();
        if (items.isEmpty()) {
            arr->clear();
        } else {
            arr->resize(int(items.size()), 0);
            // Array elements count from 1, list entries from 0.
            for (int i = 0; i < items.size(); ++i)
                arr->set(i + 1, items.at(i));
        }
        return true;
    }
    const double n = a.toDouble();
    if (n == 0)
        return h->property(kVerName).toString();
    if (n == -1)
        return h->property(kVerDate).toDate();
    // A fraction is cut off: 2.5 gives the second item.
    if (n >= 1 && n <= items.size())
        return items.at(int(n) - 1);
    return {};
}

// --- machine data ----------------------------------------------------------

namespace {

// A figure of /proc/meminfo in bytes; -1 when missing.
qint64 memInfo(const QString &text, const QString &key)
{
    // The multiline option lets ^ match at each line, so the key must begin one. The figures are
    // in kB: "MemTotal: 2048 kB" gives 2097152.
    const QRegularExpression re(u"^"_s + QRegularExpression::escape(key) + u":\\s*(\\d+)"_s,
        QRegularExpression::MultilineOption);
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1).toLongLong() * 1024 : -1;
}

QString readText(const QString &file)
{
    QFile f(file);
    // An unreadable file gives an empty text, in which memInfo() finds nothing and returns -1.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

double memoryItem(int item)
{
    const QString info = readText(u"/proc/meminfo"_s);
    const qint64 total = memInfo(info, u"MemTotal"_s);
    const qint64 avail = memInfo(info, u"MemAvailable"_s);
    const qint64 commitLimit = memInfo(info, u"CommitLimit"_s);
    const qint64 committed = memInfo(info, u"Committed_AS"_s);
    // The user address space of a 64-bit process.
    const double addressSpace = sizeof(void *) == 8 ? std::ldexp(1.0, 47) : std::ldexp(1.0, 32);
    const QString status = readText(u"/proc/self/status"_s);
    const qint64 used = memInfo(status, u"VmSize"_s);
    switch (item) {
    case 1:
        // The share of memory in use, in whole percent: 8 GB in total with 2 GB available gives
        // 75. A missing total gives 0 and avoids the division.
        return total > 0 ? std::round(100.0 * double(total - avail) / double(total)) : 0;
    case 2:
        return double(total);
    case 3:
        return double(avail);
    case 4:
        return double(commitLimit);
    case 5:
        // With overcommit the committed memory can exceed the limit; the result then stays at 0.
        return double(std::max<qint64>(0, commitLimit - committed));
    case 6:
        return addressSpace;
    case 7:
    case 8:
        // A missing VmSize arrives as -1 and is counted as nothing used.
        return addressSpace - double(std::max<qint64>(0, used));
    }
    return 0;
}

int processorCount()
{
    // A positive number in the environment variable wins; toInt() gives 0 for a missing or
    // unreadable one, and the processor entries of /proc/cpuinfo are counted instead. The result
    // is at least 1.
    const int fromEnv = qEnvironmentVariable("NUMBER_OF_PROCESSORS").trimmed().toInt();
    if (fromEnv > 0)
        return fromEnv;
    const QString cpu = readText(u"/proc/cpuinfo"_s);
    const int n = int(
        cpu.count(QRegularExpression(u"^processor\\s*:"_s, QRegularExpression::MultilineOption)));
    return n > 0 ? n : 1;
}

} // namespace

core::Value getcomputer(const core::Args &args)
{
    const QString given = args.value(0).toString();
    QString mode = given;
    // Blanks and letter case in the mode do not matter; the error message still shows it as given.
    mode.remove(u' ');
    if (mode.compare(u"Память"_s, Qt::CaseInsensitive) == 0) {
        // The item is cut to a whole number first, so 0.5 becomes 0 and then 2, the total memory.
        // Outside 1 to 8 the answer is null, without an error.
        int item = int(args.value(1).toDouble());
        if (item == 0)
            item = 2;
        if (item < 1 || item > 8)
            return {};
        return memoryItem(item);
    }
    if (mode.compare(u"Процессоров"_s, Qt::CaseInsensitive) == 0)
        return processorCount();
    core::fail(u"Неверный параметр "_s + given);
    return 0;
}

} // namespace runtime
