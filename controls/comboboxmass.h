#pragma once

#include "controls/comboboxcoll.h"

#include <functional>

namespace controls {

// comboboxmass: the older self-filling list whose rows come only from an
// array named in rowsource_имя_массива ("name" or "name, shown column").
class comboboxmass : public comboboxcoll
{
    Q_OBJECT
public:
    explicit comboboxmass(QWidget *parent = nullptr);

    QString rowsource_имя_массива() const { return m_descriptor; }
    void setRowsource_имя_массива(const QString &descriptor); // rebuilds every time
    core::Value доступны() const { return m_доступны; }
    void setДоступны(const core::Value &mode); // rebuilds when it differs
    bool упорядочить = false;
    bool держать_копию_в_oexist = false;

    // (array name, position or row) -> exactly true keeps a row choosable;
    // null also marks it obsolete. Without it every row answers true.
    std::function<core::Value(const QString &, int)> доступны_подпрограмма;

    // Appends the row of one key; (rows) alone sorts by column 5.
    int заполнение_copyrowmass1(int rows, const core::Value &key, bool choosable = true);
    core::Value value_колонка(const core::Value &column = QString());

protected:
    core::Value заполнение_copyrowmass(const core::Args &args) override;
    core::Value availability() const override { return m_доступны; }
    QString className() const override { return QStringLiteral("comboboxmass"); }

private:
    struct Source {
        QString name;
        core::ArrayRef array;
        int column = 0; // 0: one-dimensional
    };
    Source source() const;
    bool readable(const Source &s) const;
    core::Value hook(const QString &name, int position) const;

    QString m_descriptor;
    core::Value m_доступны = 0;
};

} // namespace controls
