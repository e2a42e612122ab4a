#pragma once

#include "controls/controlcore.h"

#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <vector>

namespace controls {

// bind_memo: a hidden box bound to a memo field of settings text ("name =
// literal" lines); each sibling named in списокимен shows the value of its
// own line, and a change of a sibling writes that line, or deletes it when
// the value equals the sibling's default.
class bind_memo : public QLineEdit, public SmartControl
{
    Q_OBJECT
public:
    explicit bind_memo(QWidget *parent = nullptr);
    ~bind_memo() override;

    static constexpr int kMaxReceivers = 12;

    QString списокимен() const { return m_names; }
    void setСписокимен(const QString &names);
    QString списокумолчаний; // defaults by position: empty, "*", or a typed literal
    QString списокформатов; // formats by position
    QString формат_по_умолчанию = QStringLiteral("T");
    bool сбиндовано() const { return m_bound; }

    bool _сбиндовать_(bool unbind = false);
    void _бинд_(int receiver);
    core::Value _сформатировать_значение_(const core::Value &value, const QString &format) const;

    std::function<core::Value()> ProgrammaticChange_1;
    std::function<void()> ProgrammaticChange_this;
    std::function<void()> InteractiveChange_this;

    struct Row {
        QPointer<QWidget> receiver;
        QString memoName;
        core::Value defaultValue;
        QString format;
        QString property; // "Value" or a Qt property of the receiver
        Role handler = Role::Validation;
        int hook = 0;
    };
    const std::vector<Row> &rows() const { return m_rows; }

protected:
    void showValue(const core::Value &value) override { setText(value.toString()); }
    void ownCodeChange() override;

private:
    core::Value readProperty(const Row &row) const;
    void writeProperty(const Row &row, const core::Value &value);

    QString m_names;
    bool m_bound = false;
    bool m_stop = false;
    std::vector<Row> m_rows;
};

} // namespace controls
