#pragma once

#include "controls/comboboxspace.h"

#include "core/args.h"

#include <functional>
#include <optional>

namespace controls {

// Key equality of the lookup lists: numbers by value, texts in full without
// regard to letter case and trailing blanks.
bool keysEqual(const core::Value &a, const core::Value &b);

// comboboxcoll: the base of every self-filling list. Its rows are held in the
// display array CopyRowMASS (five columns: shown text, key, two spare, sort
// text); a list step string sets it up; a filled list may be kept in the
// object store for later lists of its kind.
class comboboxcoll : public comboboxspace
{
    Q_OBJECT
public:
    explicit comboboxcoll(QWidget *parent = nullptr);

    core::ArrayRef CopyRowMASS() const { return m_rows; }
    bool programmaticchangemask = false;

    // Set-up: without an argument rebuilds from the source; with a value makes
    // sure that the value's row exists.
    void Init();
    void Init(const core::Value &value);
    void init_сброс_массива();
    // Rows held: 0 when the array has fewer than two elements or the first key is empty.
    int rowCount() const;
    // The list cache name for an availability and a suffix.
    QString cacheName(const core::Value &availability, const QString &suffix) const;
    // The step string of the last set-up.
    QString lastSteps() const { return m_lastSteps; }

    // Hook run at creation and at every rebuild, before the list is filled.
    std::function<void()> Init_;

protected:
    // The fill protocol, chosen by the number of arguments (see the list classes).
    virtual core::Value заполнение_copyrowmass(const core::Args &args);
    // The availability value (доступны where the class has it).
    virtual core::Value availability() const { return 0; }
    virtual QString className() const { return QStringLiteral("comboboxcoll"); }

    void ownCodeChange() override;
    core::Value rowValue(int i) const override;
    int rowOf(const core::Value &value) const override;

    // Appends one row (the empty array's one row is replaced).
    int appendRow(int rows, const QString &shown, const core::Value &key, const QString &sortText);
    // Sorts the rows by their sort text (Russian collation).
    void sortRows();

private:
    void runSteps(const QString &steps, const core::Value &key, core::Value &target,
        const core::Value &avail, const QString &cache);
    void reloadItems();

    core::ArrayRef m_rows;
    QString m_lastSteps;
};

// The lists whose rows come from a source named in the row-source
// descriptor rowsource_имя_массива (comboboxall, comboboxmass), chosen by the
// availability mode доступны.
class SourcedList : public comboboxcoll
{
    Q_OBJECT
public:
    using comboboxcoll::comboboxcoll;

    QString rowsource_имя_массива() const { return m_descriptor; }
    void setRowsource_имя_массива(const QString &descriptor); // rebuilds every time
    core::Value доступны() const { return m_доступны; }
    void setДоступны(const core::Value &mode); // rebuilds when it differs
    bool упорядочить = false;
    bool держать_копию_в_oexist = false;

    // Hook on the rows: (source name, row number or position) -> the row's
    // availability. comboboxall asks it of each row not greyed: true, false,
    // null, a text (greyed with the text appended), other (greyed).
    // comboboxmass: exactly true keeps a row choosable, null also marks it
    // obsolete; without the hook every row answers true.
    std::function<core::Value(const QString &, int)> доступны_подпрограмма;

protected:
    core::Value availability() const override { return m_доступны; }
    // The fill steps shared by these lists: with no argument the name of the
    // kept copy (false when none is kept), with the row count the final sort;
    // nothing for the other call forms.
    std::optional<core::Value> descriptorStep(const core::Args &args);

    QString m_descriptor;
    core::Value m_доступны = 0;
};

} // namespace controls
