#include "controls/bindbits.h"

#include "core/error.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace controls {

namespace {

struct StopGuard
{
    bool &flag;
    bool saved;
    explicit StopGuard(bool &f) : flag(f), saved(f) { flag = true; }
    ~StopGuard() { flag = saved; }
};

QString squeeze(QString s)
{
    return s.remove(u' ');
}

QWidget *member(QObject *parent, const QString &name)
{
    if (!parent || name.isEmpty())
        return nullptr;
    for (QObject *o : parent->children())
        if (auto *w = qobject_cast<QWidget *>(o); w && w->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return w;
    return nullptr;
}

bool isDigits(const QString &s)
{
    static const QRegularExpression re(u"^\\d+$"_s);
    return re.match(s).hasMatch();
}

} // namespace

bind_bits::bind_bits(QWidget *parent) : QLineEdit(parent), SmartControl(this)
{
    setVisible(false);
    storeValue(0);
}

bind_bits::~bind_bits()
{
    _сбиндовать_(true);
}

void bind_bits::showValue(const core::Value &v)
{
    setText(v.isNumeric() ? QString::number(v.toInt()) : QString());
}

void bind_bits::setСписокимен(const QString &names)
{
    m_names = names;
    _сбиндовать_(true);
    runCodeChange();
}

void bind_bits::setСписокномеровбит(const QString &bits)
{
    m_bits = bits;
    _сбиндовать_(true);
    runCodeChange();
}

QWidget *bind_bits::findReceiver(const QString &rawItem) const
{
    const QString item = squeeze(rawItem);
    QObject *parent = this->parent();
    if (const qsizetype dot = item.indexOf(u'.'); dot >= 0) {
        const QString rest = item.mid(dot + 1);
        return member(member(parent, item.left(dot)), rest.section(u'.', 0, 0));
    }
    if (item.endsWith(u'+')) {
        QString c = item;
        c.remove(u'+');
        return member(member(parent, c), c);
    }
    if (const qsizetype plus = item.indexOf(u'+'); plus >= 0) {
        QString both = item;
        both.remove(u'+');
        return member(member(parent, item.left(plus)), both);
    }
    return member(parent, item);
}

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
        while (m_used.count(n))
            ++n;
        return n;
    }
    if (is(u"Искать"_s, u"?"_s) && args.size() >= 2)
        return m_used.count(int(args[1].toInt())) == 0;
    if (is(u"Добавить"_s, u"+"_s) && args.size() >= 2) {
        const int offset = args.size() > 2 ? int(args[2].toInt()) : 0;
        if (args[1].isNumeric()) {
            m_used.insert(int(args[1].toInt()) + offset);
        } else {
            for (const QString &part : args[1].toString().split(u',', Qt::SkipEmptyParts)) {
                const QStringList ends = part.trimmed().split(QRegularExpression(u"[-=>]"_s));
                const int lo = ends.value(0).trimmed().toInt();
                const int hi = ends.size() > 1 ? ends.value(1).trimmed().toInt() : lo;
                for (int k = qMin(lo, hi); k <= qMax(lo, hi) && k - qMin(lo, hi) < kWordBits * 4; ++k)
                    m_used.insert(k + offset);
            }
        }
        return true;
    }
    core::fail(u"Неверный вызов"_s);
    return false;
}

bool bind_bits::_сбиндовать_(bool unbind)
{
    if (unbind) {
        if (m_bound)
            for (Row &r : m_rows)
                if (SmartControl *c = smartControl(r.receiver); c && r.hook)
                    c->unhook(r.hook);
        m_rows.clear();
        m_bound = false;
        return false;
    }
    if (m_bound)
        return false;
    m_rows.clear();
    if (m_names.trimmed().isEmpty())
        return false;
    m_bound = true;
    const QStringList names = m_names.split(u',');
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
            bit = int(_накопитель_использованных_номеров_({u"="_s, b}).toInt());
            m_used.insert(bit);
            b = bit + 1;
        } else if (isDigits(bitItem)) {
            bit = bitItem.toInt();
        } else {
            // Arrays go to friend lists; no control of this library is one yet.
            core::fail(u"Неверная попытка загрузить массив "_s + bitItem + u" в ."_s
                       + receiver->objectName());
            continue;
        }
        if (bit < 0 || bit >= kWordBits) {
            core::fail(u"Ошибка установки/сброса бита"_s);
            continue;
        }
        Row row;
        row.receiver = receiver;
        row.bit = bit;
        if (SmartControl *c = smartControl(receiver)) {
            const int number = int(m_rows.size()) + 1;
            row.hook = c->hookAfter(Role::Validation, [this, number] { _бинд_(number); });
        }
        m_rows.push_back(row);
    }
    return true;
}

void bind_bits::ownCodeChange()
{
    if (m_stop)
        return;
    StopGuard guard(m_stop);
    if (_сбиндовать_() && ProgrammaticChange_1) {
        const core::Value v = ProgrammaticChange_1();
        if (v.isNumeric())
            changeQuietly(v);
    }
    spread();
    if (ProgrammaticChange_this)
        ProgrammaticChange_this();
}

void bind_bits::spread()
{
    const quint32 word = quint32(qint64(value().toDouble()));
    for (const Row &r : m_rows) {
        SmartControl *c = smartControl(r.receiver);
        if (!c)
            continue;
        const int k = r.bit + r.offset;
        const bool on = k >= 0 && k < kWordBits && (word >> k) & 1u;
        const core::Value cur = c->value();
        if (cur.isNumeric())
            c->setValue(on ? 1 : 0);
        else if (cur.isLogical())
            c->setValue(on);
    }
}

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
    StopGuard guard(m_stop);
    writeBit(r.offset + r.bit, c->value());
}

void bind_bits::_бинд_(QWidget *receiver, int bit, const core::Value &state)
{
    for (const Row &r : m_rows) {
        if (r.receiver == receiver) {
            StopGuard guard(m_stop);
            writeBit(r.offset + bit, state);
            return;
        }
    }
    core::fail(u"Обьект "_s + (receiver ? receiver->objectName() : QString()) + u" не найден"_s);
}

} // namespace controls
