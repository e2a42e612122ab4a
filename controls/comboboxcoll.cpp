/*
 * Fills a combo box from a five-column display array and keeps the current value tied to one of
 * its rows. Both Init forms turn their input into a string of one-letter steps, which runSteps
 * carries out in order on m_rows; reloadItems then builds the visible items from that array. The
 * rows come from the virtual заполнение_copyrowmass, whose number of arguments selects the job:
 * none asks for the cache suffix, one finishes the list, two fill it, three add one key.
 */
#include "controls/comboboxcoll.h"

#include "core/array.h"
#include "core/error.h"
#include "core/literal.h"
#include "engine/collation.h"
#include "runtime/objstore.h"

#include <QStandardItemModel>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace controls {

namespace {

QString trimRight(const QString &s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == u' ')
        --n;
    return s.left(n);
}

QString keyLiteralLetter(const core::Value &v)
{
    if (v.isNumeric())
        return u"N"_s;
    if (v.isText())
        return u"C"_s;
    if (v.isLogical())
        return u"L"_s;
    if (v.isNull())
        return u"X"_s;
    return QString(v.typeLetter().toUpper());
}

} // namespace

// Values of different kinds do not match, so the number 5 is not the text "5"; a null or a logical
// matches nothing.
bool keysEqual(const core::Value &a, const core::Value &b)
{
    if (a.isNumeric() && b.isNumeric())
        return a.toDouble() == b.toDouble();
    if (a.isText() && b.isText())
        return trimRight(a.toString()).compare(trimRight(b.toString()), Qt::CaseInsensitive) == 0;
    return false;
}

comboboxcoll::comboboxcoll(QWidget *parent)
    : comboboxspace(parent)
{
    init_сброс_массива();
    storeValue(0);
}

// The single row with key 0 marks an empty list: rowCount tests that key and answers 0, although
// the array has one row.
void comboboxcoll::init_сброс_массива()
{
    m_rows = core::FwArray::create(1, 2);
    m_rows->set(1, 1, QString());
    m_rows->set(1, 2, 0);
}

int comboboxcoll::rowCount() const
{
    if (!m_rows || m_rows->count() < 2)
        return 0;
    const core::Value first = m_rows->at(1, 2);
    if (first.isEmpty() || first.isNull())
        return 0;
    return m_rows->rows();
}

// The mode decides which rows a list holds, so it is part of the name; the type letter keeps a
// numeric and a text mode apart.
QString comboboxcoll::cacheName(const core::Value &avail, const QString &suffix) const
{
    return u"Класс."_s + className() + u'.' + keyLiteralLetter(avail) + core::toLiteral(avail)
        + suffix;
}

core::Value comboboxcoll::заполнение_copyrowmass(const core::Args &args)
{
    if (args.isEmpty())
        return false;
    return rowCount();
}

// rows is the count before the call, and the returned count must go into the next one, or the same
// row is written again. The first row puts a new array in m_rows, so a reference taken earlier
// from CopyRowMASS stops following the list.
int comboboxcoll::appendRow(
    int rows, const QString &shown, const core::Value &key, const QString &sortText)
{
    const int row = rows + 1;
    if (row == 1)
        m_rows = core::FwArray::create(1, 5);
    else
        m_rows->resize(row, 5);
    m_rows->set(row, 1, shown);
    m_rows->set(row, 2, key);
    m_rows->set(row, 3, QString());
    m_rows->set(row, 4, QString());
    m_rows->set(row, 5, sortText);
    return row;
}

void comboboxcoll::sortRows()
{
    const int n = rowCount();
    if (n < 2)
        return;
    std::vector<std::vector<core::Value>> rows;
    for (int r = 1; r <= n; ++r)
        rows.push_back(m_rows->row(r));
    // Index 4 is column 5, the sort text; rows with equal sort texts keep their fill order.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) {
        return engine::compareRussian(a[4].toString(), b[4].toString()) < 0;
    });
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= 5; ++c)
            m_rows->set(r, c, rows[std::size_t(r - 1)][std::size_t(c - 1)]);
}

void comboboxcoll::Init()
{
    FW_FRAME("comboboxcoll.Init");
    const core::Value avail = availability();
    if (Init_)
        Init_();
    // The values 0.1 and 0.9 ask for the first and the last choosable row. Cutting off the
    // fraction makes their key 0, so step A adds no row for them.
    const core::Value entry = value();
    core::Value key;
    if (entry.isText())
        key = entry.toString().trimmed();
    else if (entry.isNumeric())
        key = double(qint64(entry.toDouble()));
    // False means that no copy is kept. Otherwise a stored list is reused, or a new one is stored:
    // in EX*SOAS: the copy is made at O, before A can add a row for this control's value, so that
    // row does not reach other lists.
    const core::Value suffix = заполнение_copyrowmass({});
    QString steps;
    QString cache;
    if (suffix.isLogical() && !suffix.toBool()) {
        steps = u"X*AS:"_s;
    } else {
        cache = cacheName(avail, suffix.isText() ? suffix.toString() : QString());
        const core::Value found = runtime::oEXIST({cache});
        steps = found.isObject() ? u"oAS:"_s : u"EX*SOAS:"_s;
    }
    core::Value target = entry;
    if (entry.isNumeric() && entry.toDouble() == 0.1) {
        target = 0;
        steps += u'1';
    } else if (entry.isNumeric() && entry.toDouble() == 0.9) {
        target = 0;
        steps += u'9';
    }
    runSteps(steps, key, target, avail, cache);
    reloadItems();
    // While the mask is up ownCodeChange does nothing, so setting the value here cannot start
    // another set-up.
    if (!(value() == target)) {
        const bool saved = programmaticchangemask;
        programmaticchangemask = true;
        {
            SuspendBinding suspend(*this);
            setValue(target);
        }
        programmaticchangemask = saved;
    }
}

// Works on the rows already held, without refilling them. A plain value only gets its row: target
// is taken from value(), so the list's own value stays. No step used here touches the store, hence
// the empty cache name.
void comboboxcoll::Init(const core::Value &v)
{
    if (v.isNull() || v.isEmpty())
        return;
    core::Value key = v, target = value();
    QString steps = u"AS"_s;
    if (v.isNumeric() && v.toDouble() == 0.1) {
        target = 0;
        steps = u"1"_s;
        key = core::Value();
    } else if (v.isNumeric() && v.toDouble() == 0.9) {
        target = 0;
        steps = u"9"_s;
        key = core::Value();
    }
    runSteps(steps, key, target, availability(), QString());
    reloadItems();
    if (!(value() == target)) {
        const bool saved = programmaticchangemask;
        programmaticchangemask = true;
        setValue(target);
        programmaticchangemask = saved;
    }
}

// X has to come before *: a fill that yields nothing leaves m_rows alone, and reloadItems counts
// the rows from the array, not from the local rows, so the old list would reappear.
void comboboxcoll::runSteps(const QString &steps, const core::Value &key, core::Value &target,
    const core::Value &avail, const QString &cache)
{
    m_lastSteps = steps;
    int rows = rowCount();
    for (QChar letter : steps) {
        switch (letter.unicode()) {
        case u' ':
            break;
        case u'A': {
            if (key.isNull() || key.isEmpty())
                break;
            bool missing = true;
            if (rows == 0) {
                init_сброс_массива();
            } else {
                for (int r = 1; r <= rows && missing; ++r)
                    if (keysEqual(m_rows->at(r, 2), key))
                        missing = false;
            }
            if (missing)
                rows = int(заполнение_copyrowmass({rows, avail, key}).toInt());
            break;
        }
        case u'S':
            if (rows > 0)
                rows = int(заполнение_copyrowmass({rows}).toInt());
            break;
        case u'1':
        case u'9': {
            if (rows == 0)
                break;
            const bool first = letter == u'1';
            for (int i = 0; i < rows; ++i) {
                // With 5 rows, step 1 visits 1 to 5 and step 9 visits 5 down to 1, passing over
                // greyed rows. If all are greyed, target keeps the 0 set by the caller.
                const int r = first ? i + 1 : rows - i;
                if (!m_rows->at(r, 1).toString().startsWith(u'\\')) {
                    target = m_rows->at(r, 2);
                    break;
                }
            }
            break;
        }
        case u'X':
            init_сброс_массива();
            rows = 0;
            break;
        case u'*':
            rows = int(заполнение_copyrowmass({0, avail}).toInt());
            break;
        case u':':
            break; // the display array is the row source: reloadItems shows it
        case u'E': {
            auto holder = core::FwObject::create();
            holder->set(u"массив"_s, core::FwArray::create());
            runtime::oEXIST({cache, holder});
            break;
        }
        case u'o': {
            const core::Value found = runtime::oEXIST({cache});
            if (core::PlainRef holder = found.toPlain()) {
                // A copy is taken, as in step O, so that rows added by A or moved by S do not
                // change the stored list.
                if (core::ArrayRef a = holder->get(u"массив"_s).toArray())
                    m_rows = std::make_shared<core::FwArray>(*a);
            }
            rows = rowCount();
            break;
        }
        case u'O': {
            const core::Value found = runtime::oEXIST({cache});
            if (core::PlainRef holder = found.toPlain())
                holder->set(u"массив"_s, std::make_shared<core::FwArray>(*m_rows));
            break;
        }
        default:
            core::fail(u"Неверная микрокоманда "_s + letter + u" в "_s + steps);
            break;
        }
    }
}

void comboboxcoll::reloadItems()
{
    // Clearing and inserting move the combo box's current index; m_showing stays raised meanwhile
    // and drops before showValue selects the row of the current value.
    ++m_showing;
    if (count() > 0)
        clear();
    // The list keeps the combo box's own item model: the items are made
    // first and put in at once.
    auto *model = qobject_cast<QStandardItemModel *>(this->model());
    Q_ASSERT(model && modelColumn() == 0);
    const int n = rowCount();
    QList<QStandardItem *> items;
    items.reserve(n);
    for (int r = 1; r <= n; ++r) {
        QString shown = m_rows->at(r, 1).toString();
        const bool greyed = shown.startsWith(u'\\');
        if (greyed)
            shown.remove(0, 1);
        auto *item = new QStandardItem(shown);
        item->setData(QVariant::fromValue(m_rows->at(r, 2)), Qt::UserRole);
        if (greyed)
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        if (shown.size() > 40)
            item->setData(shown, Qt::ToolTipRole);
        items.push_back(item);
    }
    // The model takes ownership of the appended items; without a model they have no owner and are
    // deleted here.
    if (model && !items.isEmpty())
        model->invisibleRootItem()->appendRows(items);
    else
        qDeleteAll(items);
    --m_showing;
    showValue(value());
}

core::Value comboboxcoll::rowValue(int i) const
{
    if (i < 0 || i >= count())
        return 0;
    return itemData(i).value<core::Value>();
}

int comboboxcoll::rowOf(const core::Value &v) const
{
    for (int i = 0; i < count(); ++i)
        if (keysEqual(rowValue(i), v))
            return i;
    return -1;
}

void comboboxcoll::ownCodeChange()
{
    if (!programmaticchangemask)
        Init(value());
}

void SourcedList::setRowsource_имя_массива(const QString &descriptor)
{
    m_descriptor = descriptor;
    Init();
}

void SourcedList::setДоступны(const core::Value &mode)
{
    if (mode == m_доступны)
        return;
    m_доступны = mode;
    Init();
}

// An empty optional tells the caller to handle the two- and three-argument forms itself. The
// copy's name is the descriptor without commas and blanks: "Категория., название" becomes
// "Категория.название".
std::optional<core::Value> SourcedList::descriptorStep(const core::Args &args)
{
    if (args.size() == 0) {
        if (держать_копию_в_oexist && !m_descriptor.trimmed().isEmpty()) {
            QString s = m_descriptor;
            s.remove(u',').remove(u' ');
            return core::Value(s);
        }
        return core::Value(false);
    }
    if (args.size() == 1) {
        const int rows = int(args[0].toInt());
        if (упорядочить && rows > 1)
            sortRows();
        return core::Value(rows);
    }
    return std::nullopt;
}

} // namespace controls
