#pragma once

#include "controls/controlcore.h"

#include <QLineEdit>
#include <QPointer>
#include <QTreeWidget>

#include <functional>
#include <set>
#include <vector>

namespace controls {

// bind_bits: a hidden box bound to a numeric field whose bits are flags; it
// spreads the bits over sibling controls named in списокимен and writes every
// change of a sibling back into its own value.
class bind_bits : public QLineEdit, public Binder
{
    Q_OBJECT
public:
    explicit bind_bits(QWidget *parent = nullptr);
    ~bind_bits() override;

    // The bits of the field word: 0 to 31.
    static constexpr int kWordBits = 32;
    static constexpr int kMaxReceivers = 12;

    QString списокномеровбит() const { return m_bits; }
    void setСписокномеровбит(const QString &bits);
    bool стоп_pc() const { return m_stop; }

    bool _сбиндовать_(bool unbind = false) override;
    // Writes the bit of receiver j (1-based).
    void _бинд_(int receiver);
    // Writes a bit of a bound receiver with the given state.
    void _бинд_(QWidget *receiver, int bit, const core::Value &state);

    // The used-bit set: reset, lowest free from n, free test, add.
    core::Value _накопитель_использованных_номеров_(const core::Args &args);

    QString class_friends = QStringLiteral("bind_bits_List");

    struct Row {
        QPointer<QWidget> receiver;
        int offset = 0;
        int bit = 0;
        QString arrayName; // a friend list's: the array it was loaded from
        int hook = 0;
    };
    const std::vector<Row> &rows() const { return m_rows; }

protected:
    void showValue(const core::Value &value) override;
    bool takesValue(const core::Value &value) const override { return value.isNumeric(); }
    void spread() override;

private:
    QWidget *findReceiver(const QString &item) const;
    void writeBit(int bit, const core::Value &state);

    QString m_bits;
    std::vector<Row> m_rows;
    std::set<int> m_used;
};

// bind_bits_list: the friend list of a bit-field binder; one row per named
// bit with a mark for set or clear, toggled by a double click. Each list
// keeps its rows of its own (mark, name, bit number counted from 1).
class bind_bits_list : public QTreeWidget, public SmartControl
{
    Q_OBJECT
public:
    explicit bind_bits_list(QWidget *parent = nullptr);

    QString формат_по_умолчанию = QStringLiteral("V,-");
    QString class_friends = QStringLiteral("bind_bits");
    QPointer<bind_bits> class_ptr;
    core::ArrayRef rowsArray() const { return m_rows; }

    // The creation handler's call forms: () set-up; ("DblClick"/"Click") toggle
    // the current row; (number or null) show bits; (bits, array [, binder]) load.
    core::Value Init(const core::Args &args = {});
    int rowCount() const;

protected:
    void showValue(const core::Value &value) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void runSteps(const QString &steps);
    void toggle();
    void showBits(const core::Value &bits);
    core::Value load(const core::Value &bits, const core::ArrayRef &array, QObject *binder);
    QString setMark() const;
    QString clearMark() const;
    bool anySet() const;

    core::ArrayRef m_rows;
    bool m_designedBold = false;
};

} // namespace controls
