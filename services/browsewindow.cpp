/*
 * Reads typed text into field values, writes them through the cursor cell by cell, and shows the
 * cursor's rows in a modal dialog. The dialog builds either a grid or a one-record form over the
 * same BrowseModel, and a set m_mapper tells the other methods that the form is in use. An edit
 * passes from the view to setData, then parseFieldText, then the cursor, which setData first moves
 * to the edited row. Cursor and view share no position by themselves, so showRow and done bring
 * the cursor to the visible row by its key.
 */
#include "services/browsewindow.h"

#include "core/notice.h"
#include "engine/cursor.h"
#include "runtime/guard.h"
#include "runtime/screen.h"
#include "services/beeper.h"

#include <QApplication>
#include <QDataWidgetMapper>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace services {

bool parseFieldText(
    const engine::Cursor &cursor, int field, const QString &text, core::Value &out, QString *error)
{
    // The field type chooses the reading. On failure out stays untouched and wrong() fills error,
    // which may be null, with the field's name in front.
    const engine::Field &f = cursor.table().field(field);
    const QString t = text.trimmed();
    auto wrong = [&](const QString &what) {
        if (error)
            *error = u"Поле "_s + f.name + u": "_s + what;
        return false;
    };
    switch (f.type) {
    case engine::FieldType::Integer:
    case engine::FieldType::Number:
    case engine::FieldType::Currency: {
        // A cleared numeric cell means zero, not an error; coerce turns it into the field's own
        // kind of number.
        if (t.isEmpty()) {
            out = f.coerce(core::Value(0));
            return true;
        }
        bool ok = false;
        const double n = QString(t).remove(u' ').replace(u',', u'.').toDouble(&ok);
        if (!ok)
            return wrong(u"нужно число"_s);
        out = f.coerce(core::Value(n));
        return true;
    }
    case engine::FieldType::Text:
        // The untrimmed text is both measured and stored, so spaces at the ends count toward the
        // width. A width of 0 sets no limit.
        if (f.width > 0 && text.size() > f.width)
            return wrong(u"не больше %1 знаков"_s.arg(f.width));
        out = text;
        return true;
    case engine::FieldType::Memo:
        out = text;
        return true;
    case engine::FieldType::Date: {
        // Dots and spaces alone, such as "  .  .    ", count as an empty date.
        if (QString(t).remove(u'.').trimmed().isEmpty()) {
            out = core::Value::emptyDate();
            return true;
        }
        const QDate d = QDate::fromString(t, u"dd.MM.yyyy"_s);
        if (!d.isValid())
            return wrong(u"нужна дата дд.мм.гггг"_s);
        out = d;
        return true;
    }
    case engine::FieldType::DateTime: {
        if (t.isEmpty()) {
            out = core::Value::emptyDateTime();
            return true;
        }
        // A date alone is accepted as midnight: "05.03.2024" fails the full pattern, then reads as
        // 05.03.2024 00:00:00. When the date is bad too, the result stays invalid and is refused
        // below.
        QDateTime dt = QDateTime::fromString(t, u"dd.MM.yyyy HH:mm:ss"_s);
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(t, u"dd.MM.yyyy"_s), QTime(0, 0));
        if (!dt.isValid())
            return wrong(u"нужны дата и время дд.мм.гггг чч:мм:сс"_s);
        out = dt;
        return true;
    }
    case engine::FieldType::Logical: {
        // Dots are dropped and case is ignored, so ".t.", "T" and "t" are the same. Blank text
        // counts as false.
        const QString u = t.toUpper().remove(u'.');
        if (u == u"T"_s || u == u"Д"_s || u == u"Y"_s) {
            out = true;
            return true;
        }
        if (u == u"F"_s || u == u"Н"_s || u == u"N"_s || u.isEmpty()) {
            out = false;
            return true;
        }
        return wrong(u"нужно .T. или .F."_s);
    }
    }
    return wrong(u"неизвестный тип"_s);
}

// BrowseModel

BrowseModel::BrowseModel(engine::Cursor *cursor, const BrowseOptions &options, QObject *parent)
    : engine::CursorModel(cursor, parent)
    , m_cursor(cursor)
    , m_readOnly(options.readOnly || cursor->isReadOnly())
    , m_locked(options.lockedFields)
    , m_captions(options.captions)
{
}

bool BrowseModel::isLocked(int column) const
{
    // Column 0 is the key. Columns out of range count as locked too, so the field lookup below
    // gets a valid index.
    if (m_readOnly || column <= 0 || column >= m_cursor->fieldCount())
        return true;
    const QString name = m_cursor->table().field(column).name;
    for (const QString &l : m_locked) {
        if (engine::foldName(l.trimmed()) == engine::foldName(name))
            return true;
    }
    return false;
}

Qt::ItemFlags BrowseModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = engine::CursorModel::flags(index);
    // Views open an editor only on cells with this flag, so locked columns refuse typing here,
    // before setData repeats the check.
    if (index.isValid() && !isLocked(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

bool BrowseModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    m_error.clear();
    if (!index.isValid() || role != Qt::EditRole || isLocked(index.column()))
        return false;
    // The row's key, not its number, leads the cursor to the record. Text is parsed before the
    // cursor moves, so a refused text leaves the cursor where it was.
    const qint64 key = keyAt(index.row());
    core::Value typed;
    if (!parseFieldText(*m_cursor, index.column(), value.toString(), typed, &m_error)) {
        core::showNotice(m_error);
        BEEPER(0.1);
        return false;
    }
    if (key == 0 || !m_cursor->goKey(key)) {
        m_error = u"Запись не найдена"_s;
        core::showNotice(m_error);
        BEEPER(0.1);
        return false;
    }
    // An unchanged value counts as success and causes no write.
    if (typed == m_cursor->value(index.column()))
        return true;
    bool ok = m_cursor->setValue(index.column(), typed);
    // A save is needed only when setValue leaves a change pending. If the save fails, the change
    // is reverted so that it doesn't stay pending for the next edit.
    if (ok && m_cursor->hasChanges()) {
        const engine::SaveResult r = m_cursor->save();
        ok = r.ok;
        if (!ok)
            m_cursor->revert();
    }
    if (!ok) {
        m_error = u"Не записано: "_s + m_cursor->errorText();
        core::showNotice(m_error);
        BEEPER(3);
        return false;
    }
    // The whole row is announced as changed, not just the edited cell.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), columnCount() - 1));
    return true;
}

QVariant BrowseModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Vertical && role == Qt::DisplayRole) {
        // Rows that aren't deleted get an empty header instead of the base model's text.
        const engine::RowData *r = m_cursor->rowAt(section);
        return r && r->deleted ? QVariant(u"*"_s) : QVariant(QString());
    }
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < m_captions.size())
        return m_captions.at(section);
    return engine::CursorModel::headerData(section, orientation, role);
}

// BrowseWindow

BrowseWindow::BrowseWindow(engine::Cursor &cursor, const BrowseOptions &options, QWidget *parent)
    : QDialog(parent ? parent : runtime::screen())
    , m_cursor(cursor)
{
    setObjectName(u"BrowseWindow"_s);
    setWindowTitle(options.title.isEmpty() ? cursor.tableName() : options.title);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
        | Qt::WindowMaximizeButtonHint);
    setModal(true);
    m_model = new BrowseModel(&cursor, options, this);
    m_model->refresh();
    if (options.oneRecord)
        buildRecord(options);
    else
        buildGrid();
    // Start on the cursor's row.
    const qint64 pos = cursor.eof() ? 0 : cursor.position();
    // The model loads rows in portions, so it fetches until the cursor's row is among them or
    // nothing is left. At the end of the table the window starts on row 0.
    while (m_model->rowCount() <= pos && m_model->canFetchMore({}))
        m_model->fetchMore({});
    // For an empty table this passes -1, which showRow ignores.
    showRow(int(std::min<qint64>(pos, m_model->rowCount() - 1)));
    resize(760, 480);
    if (options.timeoutSeconds > 0) {
        m_idle.setSingleShot(true);
        m_idle.setInterval(options.timeoutSeconds * 1000);
        // The flag is set before reject(), which closes the dialog through done(), so BROWSE can
        // tell a time-out from a close by the user.
        connect(&m_idle, &QTimer::timeout, this, [this] {
            m_timedOut = true;
            reject();
        });
        m_idle.start();
        // Keys and mouse events go to the child widgets, not to the dialog, so the filter has to
        // sit on the application to see them.
        qApp->installEventFilter(this);
    }
}

BrowseWindow::~BrowseWindow()
{
    // qApp is null once the application object is gone. Removing a filter that was never installed
    // does nothing.
    if (qApp)
        qApp->removeEventFilter(this);
}

void BrowseWindow::buildGrid()
{
    auto *layout = new QVBoxLayout(this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(u"Grid"_s);
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->setDefaultSectionSize(22);
    // These triggers apply to the whole grid; the model's flags decide which cells really open.
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed);
    layout->addWidget(m_grid);
}

void BrowseWindow::buildRecord(const BrowseOptions &)
{
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_mapper = new QDataWidgetMapper(this);
    m_mapper->setModel(m_model);
    m_mapper->setSubmitPolicy(QDataWidgetMapper::AutoSubmit);
    // Form line i is mapped to model column i, which is also field i of the table.
    for (int i = 0; i < m_model->columnCount(); ++i) {
        auto *edit = new QLineEdit(this);
        const QString name = m_cursor.table().field(i).name;
        edit->setObjectName(name);
        edit->setReadOnly(m_model->isLocked(i));
        form->addRow(name, edit);
        m_mapper->addMapping(edit, i);
    }
    layout->addLayout(form);
    auto *row = new QHBoxLayout;
    auto *prev = new QPushButton(u"<"_s, this);
    prev->setObjectName(u"Prev"_s);
    auto *next = new QPushButton(u">"_s, this);
    next->setObjectName(u"Next"_s);
    m_position = new QLabel(this);
    m_position->setObjectName(u"Position"_s);
    row->addWidget(prev);
    row->addWidget(next);
    row->addWidget(m_position, 1);
    layout->addLayout(row);
    connect(prev, &QPushButton::clicked, this, [this] { showRow(currentRow() - 1); });
    connect(next, &QPushButton::clicked, this, [this] {
        // The next portion is fetched first, because showRow refuses a row that isn't loaded yet.
        if (currentRow() + 1 >= m_model->rowCount() && m_model->canFetchMore({}))
            m_model->fetchMore({});
        showRow(currentRow() + 1);
    });
}

int BrowseWindow::currentRow() const
{
    // The mapper's index is -1 before a record has been shown, matching the grid's answer for no
    // current cell.
    if (m_mapper)
        return m_mapper->currentIndex();
    return m_grid && m_grid->currentIndex().isValid() ? m_grid->currentIndex().row() : -1;
}

void BrowseWindow::showRow(int row)
{
    // This check lets callers pass a row without testing it: "<" on the first record asks for -1
    // and nothing happens.
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (m_mapper) {
        m_mapper->submit(); // what was typed into the record shown goes first
        m_mapper->setCurrentIndex(row);
        m_position->setText(u"Запись %1 из %2"_s.arg(row + 1).arg(m_cursor.count()));
    } else {
        // Column 1 is chosen because the key in column 0 can't be edited; a table with a single
        // column falls back to 0.
        m_grid->setCurrentIndex(m_model->index(row, std::min(1, m_model->columnCount() - 1)));
        m_grid->scrollTo(m_grid->currentIndex());
    }
    if (const qint64 key = m_model->keyAt(row))
        m_cursor.goKey(key);
}

bool BrowseWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        // Only input to this window's own widgets restarts the countdown. The event is never
        // swallowed.
        if (auto *w = qobject_cast<QWidget *>(watched); w && w->window() == this)
            m_idle.start();
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// Moving about in the grid doesn't pass through showRow, so the cursor may still be on an older
// row when the window closes; it is brought to the current one here.
void BrowseWindow::done(int result)
{
    if (m_mapper)
        m_mapper->submit();
    // The cursor stays on the row last shown.
    if (const int row = currentRow(); row >= 0)
        if (const qint64 key = m_model->keyAt(row))
            m_cursor.goKey(key);
    m_idle.stop();
    QDialog::done(result);
}

bool BROWSE(engine::Cursor &cursor, const BrowseOptions &options)
{
    // The window lives on the stack, so timedOut() can still be read after it has closed.
    BrowseWindow w(cursor, options);
    runtime::execModal(&w);
    return w.timedOut();
}

} // namespace services
