#pragma once

#include "shop/doclines.h"
#include "shop/forms/formwizstd.h"

class QLabel;
class QPushButton;

namespace services {
class Grid;
}

namespace shop {

// The part the sale form Prodaga and the purchase form Zakupka share: the
// header inputs of the base, and below them the lines area: the grid Grid1
// over the lines of the current header, the line buttons and their keys,
// and the hint. A line is edited in the line form in object mode and
// written to the lines table at once (the base's ВыборСтрокиСделан).
//
// A new header that is reverted or never saved takes its lines with it; a
// header deleted here marks its lines deleted too.
class DocumentForm : public FormWizStd, public LinesGrid
{
    Q_OBJECT
public:
    struct Spec {
        QString objectName; // PRODAGA, ZAKUPKA
        DocumentTables tables; // header, lines, link field
        QString tag; // the lines' index tag by the header key
        QString display; // the lines' display function
        QString caption; // the lines column's header
        QStringList readOnly; // the tables the lookups and display texts read
    };
    DocumentForm(const Spec &spec, QWidget *parent = nullptr);
    ~DocumentForm() override;

    services::Grid *Grid1() const { return m_grid; }
    QPushButton *Command_Добавить() const { return m_add; }
    QPushButton *Command_Удалить() const { return m_delete; }
    QPushButton *Command_Редактировать() const { return m_edit; }
    QLabel *Label1() const { return m_hint; }
    // The line commands: 0 view, 1 edit, 2 add, 3 delete.
    void lineCommand(int mode);

    // -- LinesGrid --
    QString recordSource() const override;
    QString columnBinding(const QString &column) const override;
    void refreshRows() override;
    void takeFocus() override;

protected:
    void Init_This() override;
    std::optional<bool> Show_This() override;

private:
    bool gridKey(QKeyEvent *event);
    void deleteHeader();
    void closed();
    // The grid shows the lines of the current header.
    void relate();
    bool isSaved(qint64 headerKey);

    Spec m_spec;
    services::Grid *m_grid = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_delete = nullptr;
    QPushButton *m_edit = nullptr;
    QLabel *m_hint = nullptr;
    bool m_view = false;
    qint64 m_newKey = 0; // a header appended here and not yet saved
};

} // namespace shop
