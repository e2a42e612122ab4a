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
class bind_memo : public QLineEdit, public Binder
{
    Q_OBJECT
public:
    explicit bind_memo(QWidget *parent = nullptr);
    ~bind_memo() override;

    static constexpr int kMaxReceivers = 12;

    QString списокумолчаний; // defaults by position: empty, "*", or a typed literal
    QString списокформатов; // formats by position
    QString формат_по_умолчанию = QStringLiteral("T");

    bool _сбиндовать_(bool unbind = false) override;
    void _бинд_(int receiver);
    core::Value _сформатировать_значение_(const core::Value &value, const QString &format) const;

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
    bool takesValue(const core::Value &value) const override { return value.isText(); }
    void spread() override;

private:
    core::Value readProperty(const Row &row) const;
    void writeProperty(const Row &row, const core::Value &value);

    std::vector<Row> m_rows;
};

} // namespace controls
