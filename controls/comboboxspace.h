#pragma once

#include "controls/controlcore.h"

#include <QComboBox>

namespace controls {

// comboboxspace: a drop-down list that empties its value on Space or Del and
// takes the focus when the mouse wheel turns over it. Its value is the data
// of the chosen row, or the row's number when rows carry no data (0: none).
class comboboxspace : public QComboBox, public SmartControl
{
    Q_OBJECT
public:
    explicit comboboxspace(QWidget *parent = nullptr);

    bool запрет_space = false;
    void setNullDisplay(const QString &text) { m_nullDisplay = text; }
    bool isNullable() const { return !m_nullDisplay.isEmpty(); }

signals:
    void userChanged();

protected:
    void showValue(const core::Value &value) override;
    void ownUserChange() override { emit userChanged(); }
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

    // The value of row i (0-based), and the row of a value (-1: none).
    virtual core::Value rowValue(int i) const;
    virtual int rowOf(const core::Value &value) const;
    int m_showing = 0;

private:
    QString m_nullDisplay;
};

} // namespace controls
