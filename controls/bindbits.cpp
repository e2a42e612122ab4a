/*
 * Ties the bits of one number to other controls, so that each shows and changes its own bit.
 * Binding pairs a list of control names with a list of bit numbers and keeps the pairs as rows;
 * spread then sends the word out to them. A change travels back through a validation hook, or
 * through a direct call from the tick list, and ends in writeBit. While that happens a stop guard
 * is held, so that storing the new word does not start another spread. The tick list keeps its own
 * table of mark, text and number and can also work without a binder.
 */
#include "controls/bindbits.h"

#include "controls/comboboxcoll.h"

#include "core/array.h"
#include "core/commalist.h"
#include "core/error.h"
#include "core/literal.h"
#include "core/strings.h"

#include <QHeaderView>
#include <QMouseEvent>

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace controls {

namespace {

// Removes spaces inside the text too, so "Page . Box" is looked up as "Page.Box".
QString squeeze(QString s) { return s.remove(u' '); }

// False for an empty text, a sign or a decimal point; the binding code then takes the item for an
// array name.
bool isDigits(const QString &s)
{
    static const QRegularExpression re(u"^\\d+$"_s);
    return re.match(s).hasMatch();
}

} // namespace

bind_bits::bind_bits(QWidget *parent)
    : QLineEdit(parent)
    , Binder(this)
{
    // The control just carries the word, so it is hidden, and it starts as the number 0 with no
    // bit set.
    setVisible(false);
    storeValue(0);
}

// Hooks placed on the receivers capture this object, so unbinding runs while it is still whole.
bind_bits::~bind_bits() { _сбиндовать_(true); }

void bind_bits::showValue(const core::Value &v)
{
    setText(v.isNumeric() ? QString::number(v.toInt()) : QString());
}

void bind_bits::setСписокномеровбит(const QString &bits)
{
    m_bits = bits;
    // The present rows were built from the former bit numbers, so they are dropped before the code
    // change runs.
    _сбиндовать_(true);
    runCodeChange();
}

// Understands four spellings. "A.B" is B inside A, with anything after a second dot ignored;
// "Box+" is Box inside Box; "Page+1" is Page1 inside Page; a plain name is looked up directly in
// the parent. A null result makes the caller skip the item.
QWidget *bind_bits::findReceiver(const QString &rawItem) const
{
    const QString item = squeeze(rawItem);
    QObject *parent = this->parent();
    if (const qsizetype dot = item.indexOf(u'.'); dot >= 0) {
        const QString rest = item.mid(dot + 1);
        return binderMember(binderMember(parent, item.left(dot)), rest.section(u'.', 0, 0));
    }
    if (item.endsWith(u'+')) {
        QString c = item;
        c.remove(u'+');
        return binderMember(binderMember(parent, c), c);
    }
    if (const qsizetype plus = item.indexOf(u'+'); plus >= 0) {
        QString both = item;
        both.remove(u'+');
        return binderMember(binderMember(parent, item.left(plus)), both);
    }
    return binderMember(parent, item);
}

// Keeps the set of bit numbers already taken. Without arguments it empties the set; otherwise the
// first argument, a word or its sign, chooses between finding a free number, testing one and
// adding some.
core::Value bind_bits::_накопитель_использованных_номеров_(const core::Args &args)
{
    if (args.isEmpty()) {
        m_used.clear();
        return true;
    }
    const QString mode = args[0].toString();
    auto is = [&mode](const QString &a, const QString &b) {
        return mode.startsWith(a, Qt::CaseInsensitive) || mode.startsWith(b);
    };
    if (is(u"Макс"_s, u"="_s) && args.size() >= 2) {
        int n = int(args[1].toInt());
        // Counts upward from the given number to the first free one: with 0, 1 and 3 taken, a
        // search from 0 returns 2.
        while (m_used.count(n))
            ++n;
        return n;
    }
    // True means the number is still free, not that it was found.
    if (is(u"Искать"_s, u"?"_s) && args.size() >= 2)
        return m_used.count(int(args[1].toInt())) == 0;
    if (is(u"Добавить"_s, u"+"_s) && args.size() >= 2) {
        const int offset = args.size() > 2 ? int(args[2].toInt()) : 0;
        if (args[1].isNumeric()) {
            m_used.insert(int(args[1].toInt()) + offset);
        } else {
            // Text is a comma list of numbers and ranges: "1,4-6" with offset -1 adds 0, 3, 4 and
            // 5.
            for (const QString &part : args[1].toString().split(u',', Qt::SkipEmptyParts)) {
                const QStringList ends = part.trimmed().split(QRegularExpression(u"[-=>]"_s));
                const int lo = ends.value(0).trimmed().toInt();
                const int hi = ends.size() > 1 ? ends.value(1).trimmed().toInt() : lo;
                // The ends may come in either order, so "6-4" adds 4, 5 and 6. The length limit
                // stops a mistyped range from filling the set with millions of numbers.
                for (int k = qMin(lo, hi); k <= qMax(lo, hi) && k - qMin(lo, hi) < kWordBits * 4;
                     ++k)
                    m_used.insert(k + offset);
            }
        }
        return true;
    }
    core::fail(u"Неверный вызов"_s);
    return false;
}

// Builds one row for each receiver found, or ends early with false when startBinding says there is
// nothing to build. Faulty items are reported and skipped, and the rest are still bound.
bool bind_bits::_сбиндовать_(bool unbind)
{
    if (!startBinding(m_rows, m_bound, m_names, unbind))
        return false;
    const QStringList names = m_names.split(u',');
    // Empty parts are kept, because a bit belongs to the name at the same position.
    const QStringList bits = m_bits.split(u',');
    StopGuard guard(m_stop);
    int j = 0, b = 0;
    m_used.clear();
    for (int i = 0; i < names.size(); ++i) {
        const QString item = names[i].trimmed();
        if (item.isEmpty())
            continue;
        QWidget *receiver = findReceiver(item);
        if (!receiver)
            continue;
        ++j;
        if (j > kMaxReceivers) {
            core::fail(u"Достигнут предел количества BIND-приемников "_s + QString::number(j));
            continue;
        }
        const QString bitItem = bits.value(i).trimmed();
        int bit;
        if (bitItem.isEmpty()) {
            // No number given: take the first free one from b on and move b past it. With an empty
            // bit list, three names get bits 0, 1 and 2.
            bit = int(_накопитель_использованных_номеров_({u"="_s, b}).toInt());
            m_used.insert(bit);
            b = bit + 1;
        } else if (isDigits(bitItem)) {
            bit = bitItem.toInt();
        } else {
            // Text that is not a number names an array, which just a tick list can show, and only
            // if its class_friends admits bind_bits.
            auto *list = qobject_cast<bind_bits_list *>(receiver);
            if (!list || list->class_friends.trimmed().isEmpty()
                || !core::LIKEin(list->class_friends, u"bind_bits"_s)) {
                core::fail(u"Неверная попытка загрузить массив "_s + bitItem + u" в ."_s
                    + receiver->objectName());
                continue;
            }
            core::ArrayRef array = core::resolveArray(bitItem);
            if (array)
                array = std::make_shared<core::FwArray>(*array); // a working copy
            else
                array = core::FwArray::create();
            // Loads the list with no bit set and passes this object along, so the list can report
            // its ticks back.
            list->Init({0, array, static_cast<QObject *>(this)});
            Row row;
            row.receiver = receiver;
            row.arrayName = bitItem;
            // The second column holds bit numbers counted from 1, while m_used counts from 0.
            if (array->isTwoDimensional() && array->columns() >= 2) {
                for (int r = 1; r <= array->rows(); ++r)
                    m_used.insert(int(array->at(r, 2).toInt()) - 1);
            } else {
                // A plain array takes consecutive bits from b on. The starting bit is kept so that
                // spread can shift the word down to the list's own numbering.
                row.offset = b;
                for (int k = 1; k <= array->count(); ++k) {
                    if (m_used.count(b)) {
                        core::fail(u"Номер бита "_s + QString::number(b) + u" уже использован"_s);
                        continue;
                    }
                    m_used.insert(b);
                    ++b;
                }
            }
            m_rows.push_back(row);
            continue;
        }
        // Also guards the shifts made later, since shifting a word by its width or more is
        // undefined in C++.
        if (bit < 0 || bit >= kWordBits) {
            core::fail(u"Ошибка установки/сброса бита"_s);
            continue;
        }
        Row row;
        row.receiver = receiver;
        row.bit = bit;
        if (SmartControl *c = smartControl(receiver)) {
            // The row is pushed below, so its number, counted from 1, is the present size plus
            // one. The hook keeps the number and not a pointer, because rows may move as the
            // vector grows.
            const int number = int(m_rows.size()) + 1;
            row.hook = c->hookAfter(Role::Validation, [this, number] { _бинд_(number); });
        }
        m_rows.push_back(row);
    }
    return true;
}

void bind_bits::spread()
{
    // Goes through a 64-bit integer because a double outside the range of the target type has no
    // defined conversion; this way bit 31 survives and -1 becomes a word with all bits set.
    const quint32 word = quint32(qint64(value().toDouble()));
    for (const Row &r : m_rows) {
        if (auto *list = qobject_cast<bind_bits_list *>(r.receiver);
            list && !r.arrayName.isEmpty()) {
            // With offset 3 the word 40 (binary 101000) arrives as 5, which ticks the list's
            // numbers 1 and 3.
            list->Init({double(r.offset > 0 ? word >> r.offset : word)});
            continue;
        }
        SmartControl *c = smartControl(r.receiver);
        if (!c)
            continue;
        const int k = r.bit + r.offset;
        const bool on = k >= 0 && k < kWordBits && (word >> k) & 1u;
        // The receiver's present type decides whether it gets 1 and 0 or a logical value; a
        // control holding anything else is left alone.
        const core::Value cur = c->value();
        if (cur.isNumeric())
            c->setValue(on ? 1 : 0);
        else if (cur.isLogical())
            c->setValue(on);
    }
}

// Callers hold the stop guard. A null state changes nothing, an empty one (zero, false) clears the
// bit, and another value sets it: word 5 with bit 1 set becomes 7.
void bind_bits::writeBit(int bit, const core::Value &state)
{
    if (bit < 0 || bit >= kWordBits) {
        core::fail(u"Ошибка установки/сброса бита"_s);
        return;
    }
    if (state.isNull())
        return;
    quint32 word = quint32(qint64(value().toDouble()));
    if (state.isEmpty())
        word &= ~(1u << bit);
    else
        word |= 1u << bit;
    setValue(double(word)); // the code change returns at once: the guard is set
}

// Called by the hook with the row's number, counted from 1. Rows of an array are refused, since
// one list stands for many bits and the row number does not tell which.
void bind_bits::_бинд_(int receiver)
{
    if (receiver < 1 || receiver > int(m_rows.size())) {
        core::fail(u"Ошибка вызова"_s);
        return;
    }
    const Row &r = m_rows[std::size_t(receiver - 1)];
    SmartControl *c = smartControl(r.receiver);
    if (!c)
        return;
    if (!r.arrayName.isEmpty()) {
        core::fail(u"Ошибка установки/сброса бита"_s);
        return;
    }
    StopGuard guard(m_stop);
    writeBit(r.offset + r.bit, c->value());
}

// The tick list's way back. The bit is counted within the list, so the row's offset is added: bit
// 2 of a list that starts at 3 is bit 5 of the word.
void bind_bits::_бинд_(QWidget *receiver, int bit, const core::Value &state)
{
    for (const Row &r : m_rows) {
        if (r.receiver == receiver) {
            if (r.arrayName.isEmpty()) {
                core::fail(u"Ошибка установки/сброса бита"_s);
                return;
            }
            StopGuard guard(m_stop);
            writeBit(r.offset + bit, state);
            return;
        }
    }
    core::fail(u"Обьект "_s + (receiver ? receiver->objectName() : QString()) + u" не найден"_s);
}

// bind_bits_list

bind_bits_list::bind_bits_list(QWidget *parent)
    : QTreeWidget(parent)
    , SmartControl(this)
{
    setColumnCount(2);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    header()->resizeSection(0, 15);
    header()->resizeSection(1, 350);
    storeValue(0);
    // The list's value is the number of the current row. A null item, as when the tree is emptied,
    // leaves the value alone, so the row can be selected again after a rebuild.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (item)
            storeValue(item->data(0, Qt::UserRole).value<core::Value>());
    });
    Init();
}

// The marks are the first two comma parts of the format: "+,-" would show set rows as "+" and
// clear ones as "-".
QString bind_bits_list::setMark() const { return формат_по_умолчанию.section(u',', 0, 0); }

QString bind_bits_list::clearMark() const { return формат_по_умолчанию.section(u',', 1, 1); }

// Gives 0 for a missing, empty or one-dimensional table, so loops from 1 to rowCount need no
// checks of their own.
int bind_bits_list::rowCount() const
{
    if (!m_rows || !m_rows->isTwoDimensional() || m_rows->isEmptyArray())
        return 0;
    return m_rows->rows();
}

bool bind_bits_list::anySet() const
{
    for (int r = 1; r <= rowCount(); ++r)
        if (m_rows->at(r, 1).toString() == setMark())
            return true;
    return false;
}

void bind_bits_list::showValue(const core::Value &v)
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (keysEqual(topLevelItem(i)->data(0, Qt::UserRole).value<core::Value>(), v)) {
            setCurrentItem(topLevelItem(i));
            return;
        }
    }
}

// Runs one step for each letter, in order: Q rebuilds the tree from m_rows, R repaints, B and b
// turn bold on and off. Q has to follow a change of m_rows, or the tree shows the old marks.
void bind_bits_list::runSteps(const QString &steps)
{
    for (QChar letter : steps) {
        switch (letter.unicode()) {
        case u' ':
            break;
        case u'Q': {
            clear();
            for (int r = 1; r <= rowCount(); ++r) {
                auto *item = new QTreeWidgetItem(this);
                item->setText(0, m_rows->at(r, 1).toString());
                item->setText(1, m_rows->at(r, 2).toString());
                // The bit number is not displayed; it travels with the item and becomes the list's
                // value when the row is selected.
                item->setData(0, Qt::UserRole, QVariant::fromValue(m_rows->at(r, 3)));
                item->setToolTip(1, item->text(1));
            }
            showValue(value());
            break;
        }
        case u'R':
            viewport()->update();
            break;
        case u'B':
        case u'b':
            // A font that was bold from the start is left as it is, so there boldness does not
            // signal a set bit.
            if (!m_designedBold) {
                QFont f = font();
                f.setBold(letter == u'B');
                setFont(f);
            }
            break;
        default:
            core::fail(u"Ошибочная микрокоманда "_s + letter + u" в "_s + steps);
            break;
        }
    }
}

// One entry point that chooses by the number and type of arguments: none resets the list, a text
// toggles the current row, a number or null shows bits, and bits with an array load new rows.
core::Value bind_bits_list::Init(const core::Args &args)
{
    if (args.isEmpty()) {
        m_designedBold = font().bold();
        m_rows = core::FwArray::create();
        runSteps(u"QR"_s);
        return true;
    }
    if (args.size() == 1 && args[0].isText()) {
        const QString t = args[0].toString();
        if (t.startsWith(u"DblClick"_s, Qt::CaseInsensitive)
            || t.startsWith(u"Click"_s, Qt::CaseInsensitive)) {
            toggle();
            return true;
        }
        core::fail(u"Неверный вызов"_s);
        return true;
    }
    if (args.size() == 1 && (args[0].isNumeric() || args[0].isNull())) {
        showBits(args[0]);
        return true;
    }
    if (args.size() >= 2 && (args[0].isNumeric() || args[0].isNull()) && args[1].isArray())
        return load(args[0], args[1].toArray(), args.size() > 2 ? args[2].toQObject() : nullptr);
    core::fail(u"Ошибка вызова"_s);
    return false;
}

// Flips the row whose number equals the list's value. The own mark changes first, then the binder,
// if there is one, is told the bit counted from 0.
void bind_bits_list::toggle()
{
    const core::Value v = value();
    if (v.isEmpty() || v.isNull() || rowCount() == 0)
        return;
    int row = 0;
    for (int r = 1; r <= rowCount() && row == 0; ++r)
        if (keysEqual(m_rows->at(r, 3), v))
            row = r;
    if (row == 0)
        return;
    const bool set = m_rows->at(row, 1).toString() != setMark();
    m_rows->set(row, 1, set ? setMark() : clearMark());
    if (class_ptr)
        class_ptr->_бинд_(this, int(v.toInt()) - 1, set);
    beep(set ? 0.7 : 0.2);
    runSteps(anySet() ? u"QRB"_s : u"QRb"_s);
}

// Shows a word on the loaded rows without telling the binder. Word 5 marks the rows numbered 1 and
// 3; null clears each mark.
void bind_bits_list::showBits(const core::Value &bits)
{
    const quint32 word = bits.isNull() ? 0 : quint32(qint64(bits.toDouble()));
    for (int r = 1; r <= rowCount(); ++r) {
        const int k = int(m_rows->at(r, 3).toInt()) - 1;
        const bool on = !bits.isNull() && k >= 0 && k < bind_bits::kWordBits && ((word >> k) & 1u);
        m_rows->set(r, 1, on ? setMark() : clearMark());
    }
    runSteps(anySet() ? u"QRB"_s : u"QRb"_s);
}

core::Value bind_bits_list::load(
    const core::Value &bits, const core::ArrayRef &array, QObject *binder)
{
    // Forgets the former binder first, so a load without a binder, or with one that does not admit
    // this class, leaves the list on its own.
    class_ptr = nullptr;
    if (auto *b = qobject_cast<bind_bits *>(binder); b && !b->class_friends.trimmed().isEmpty()
        && core::LIKEin(b->class_friends, u"bind_bits_list"_s))
        class_ptr = b;
    quint32 start = 0;
    // Null bits mean keep the present ticks: they are gathered from the old rows by number, so
    // marks on 1 and 3 give 5. This must happen before m_rows is replaced.
    if (bits.isNull() && rowCount() > 0) {
        for (int r = 1; r <= rowCount(); ++r) {
            const int k = int(m_rows->at(r, 3).toInt()) - 1;
            if (m_rows->at(r, 1).toString() == setMark() && k >= 0 && k < bind_bits::kWordBits)
                start |= 1u << k;
        }
    } else if (!bits.isNull()) {
        start = quint32(qint64(bits.toDouble()));
    }
    // With two columns the second gives the bit number; otherwise an element's position is its
    // number.
    const bool two = array->isTwoDimensional() && array->columns() >= 2;
    const int n = array->isEmptyArray() ? 0 : (two ? array->rows() : array->count());
    auto rows = n > 0 ? core::FwArray::create(n, 3) : core::FwArray::create();
    QStringList states;
    for (int r = 1; r <= n; ++r) {
        const core::Value name = two ? array->at(r, 1) : array->at(r);
        const int number = two ? int(array->at(r, 2).toInt()) : r;
        const int k = number - 1;
        const bool on = k >= 0 && k < bind_bits::kWordBits && ((start >> k) & 1u);
        rows->set(r, 1, on ? setMark() : clearMark());
        rows->set(r, 2, name.isText() ? name.toString() : core::toLiteral(name));
        rows->set(r, 3, number);
        // The result tells the state of each element in array order, 1 for set and 2 for clear, as
        // in "1,2,1".
        states << (on ? u"1"_s : u"2"_s);
    }
    m_rows = rows;
    runSteps(u"QR"_s);
    return states.join(u',');
}

void bind_bits_list::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    if (QTreeWidgetItem *item = itemAt(event->position().toPoint())) {
        setCurrentItem(item);
        // Stored here as well, because selecting the item that is already current sends no change
        // signal, and the toggle below works on the stored value.
        storeValue(item->data(0, Qt::UserRole).value<core::Value>());
    }
    Init({u"DblClick"_s});
}

} // namespace controls
