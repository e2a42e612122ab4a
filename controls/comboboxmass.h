#pragma once

#include "controls/comboboxcoll.h"

#include <functional>

namespace controls {

// comboboxmass: the older self-filling list whose rows come only from an
// array named in rowsource_имя_массива ("name" or "name, shown column").
class comboboxmass : public SourcedList
{
    Q_OBJECT
public:
    explicit comboboxmass(QWidget *parent = nullptr);

    // Appends the row of one key; (rows) alone sorts by column 5.
    int заполнение_copyrowmass1(int rows, const core::Value &key, bool choosable = true);
    core::Value value_колонка(const core::Value &column = QString());

protected:
    core::Value заполнение_copyrowmass(const core::Args &args) override;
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
};

} // namespace controls
