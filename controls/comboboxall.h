#pragma once

#include "controls/comboboxcoll.h"

#include <QPointer>

#include <functional>
#include <map>
#include <memory>

namespace engine {
class Cursor;
class Session;
} // namespace engine

namespace controls {

// comboboxall: the lookup list over a table or an array named in the
// row-source descriptor rowsource_имя_массива ("Категория., название",
// "Товары., Товары_Наименование(4)", an array name, ...). Rows may be greyed
// or left out by a "\" mark, by the hook доступны_подпрограмма and by the
// availability mode доступны; a key written by code that the source lacks
// gets a greyed placeholder row. A table is read through a cursor of the
// list's own, so the form's cursor on it never moves.
class comboboxall : public SourcedList
{
    Q_OBJECT
public:
    explicit comboboxall(QWidget *parent = nullptr);
    ~comboboxall() override;

    // The data workspace whose tables the descriptor names (the current one when unset).
    void setSession(engine::Session *session) { m_session = session; }

    // Methods an availability mode "." + name may name.
    std::map<QString, std::function<core::Value(const QString &, int)>> methods;

    // The parsed descriptor (_иид_).
    struct Parsed {
        std::vector<core::Value> параметры;
        QString имя;
        int тип = 0;
        core::Value ИзобрКолонка = 0; // kind 2: column; kind 3: expression
        core::Value УНколонка = 0; // kind 2: column; kind 3: expression or -1
        int Recno = 0; // kinds 1 and 2: size at parsing
        core::ArrayRef array;
        QString alias; // kind 3: the table's alias
        int area = 0; // kind 3: the work area of a number item
    };
    // Parses the descriptor; true when a source kind other than 0 was found.
    bool _иид_1_();
    const std::shared_ptr<Parsed> &_иид_() const { return m_parsed; }
    // One column of the source row whose key is the list's value.
    core::Value value_колонка(const core::Value &column = QString());

protected:
    core::Value заполнение_copyrowmass(const core::Args &args) override;
    QString className() const override { return QStringLiteral("comboboxall"); }

private:
    struct Row {
        core::Value key = 0;
        QString shown;
        QString sortText;
        int state = 0; // 0 left out or placeholder, 1 choosable, 2 greyed
    };
    struct Pass;
    std::unique_ptr<Pass> startPass();
    bool nextRaw(Pass &pass, const core::Value &searchKey, core::Value &shown, core::Value &key,
        bool &deleted, int &rowNumber);
    Row judge(core::Value shown, const core::Value &key, bool deleted, int rowNumber,
        const core::Value &avail);
    int appendSourceRow(int rows, const Row &row);
    int appendPlaceholder(int rows, const core::Value &key);
    engine::Session &session() const;
    engine::Cursor *sourceCursor() const;

    std::shared_ptr<Parsed> m_parsed;
    engine::Session *m_session = nullptr;
};

} // namespace controls
