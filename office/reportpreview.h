#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPrinter;
class QPrintPreviewWidget;

namespace office {

class ReportDocument;

// The preview of a built report: its pages in a view with a tool bar
// (print, first, previous, next, last page, zoom, close). It fills the
// window it is placed in; Esc closes that window.
class ReportPreview : public QWidget
{
    Q_OBJECT
public:
    ReportPreview(std::shared_ptr<const ReportDocument> document, std::function<void()> print,
        QWidget *parent = nullptr);
    ~ReportPreview() override;

    const ReportDocument &document() const { return *m_document; }
    QPrintPreviewWidget *view() const { return m_view; }
    int currentPage() const;
    int pageCount() const;
    void setCurrentPage(int page);

private:
    void updatePageLabel();

    std::shared_ptr<const ReportDocument> m_document;
    std::function<void()> m_print;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget *m_view = nullptr;
    QLabel *m_page = nullptr;
};

} // namespace office
