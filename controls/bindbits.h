#pragma once

#include "controls/controlcore.h"

#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <set>
#include <vector>

namespace controls {

// bind_bits: a hidden box bound to a numeric field whose bits are flags; it
// spreads the bits over sibling controls named in списокимен and writes every
// change of a sibling back into its own value.
class bind_bits : public QLineEdit, public SmartControl
{
    Q_OBJECT
public:
    explicit bind_bits(QWidget *parent = nullptr);
    ~bind_bits() override;

    // The bits of the field word: 0 to 31.
    static constexpr int kWordBits = 32;
    static constexpr int kMaxReceivers = 12;

    QString списокимен() const { return m_names; }
    void setСписокимен(const QString &names);
    QString списокномеровбит() const { return m_bits; }
    void setСписокномеровбит(const QString &bits);
    bool сбиндовано() const { return m_bound; }
    bool стоп_pc() const { return m_stop; }

    // Binds (no argument: returns true when it has just bound) or unbinds.
    bool _сбиндовать_(bool unbind = false);
    // Writes the bit of receiver j (1-based).
    void _бинд_(int receiver);
    // Writes a bit of a bound receiver with the given state.
    void _бинд_(QWidget *receiver, int bit, const core::Value &state);

    // The used-bit set: reset, lowest free from n, free test, add.
    core::Value _накопитель_использованных_номеров_(const core::Args &args);

    // Hooks for the form.
    std::function<core::Value()> ProgrammaticChange_1;
    std::function<void()> ProgrammaticChange_this;

    struct Row
    {
        QPointer<QWidget> receiver;
        int offset = 0;
        int bit = 0;
        int hook = 0;
    };
    const std::vector<Row> &rows() const { return m_rows; }

protected:
    void showValue(const core::Value &value) override;
    void ownCodeChange() override;

private:
    QWidget *findReceiver(const QString &item) const;
    void writeBit(int bit, const core::Value &state);
    void spread();

    QString m_names;
    QString m_bits;
    bool m_bound = false;
    bool m_stop = false;
    std::vector<Row> m_rows;
    std::set<int> m_used;
};

} // namespace controls
