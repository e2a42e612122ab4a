/*
 * Shows a finished report document page by page, with a toolbar for moving, zooming, printing and
 * closing. The constructor sets up a printer with the document's page layout, gives it to a
 * QPrintPreviewWidget and connects the signal by which that widget asks for the pages to be
 * painted. The page actions go through setCurrentPage(), which keeps the number in range and
 * refreshes the label.
 */
#include "office/reportpreview.h"

#include "office/reportrender.h"

#include <QAction>
#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QShortcut>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace office {

ReportPreview::ReportPreview(
    std::shared_ptr<const ReportDocument> document, std::function<void()> print, QWidget *parent)
    : QWidget(parent)
    , m_document(std::move(document))
    , m_print(std::move(print))
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(u"ReportPreview"_s);
    m_printer->setPageLayout(m_document->pageLayout());
    // Puts the painter's origin at the corner of the sheet instead of the printable area. It
    // follows setPageLayout(), as a layout brings its own page mode with it.
    m_printer->setFullPage(true);
    m_printer->setDocName(u"Отчет "_s + m_document->name());

    auto *bar = new QToolBar(this);
    bar->setObjectName(u"ReportPreviewBar"_s);
    m_view = new QPrintPreviewWidget(m_printer.get(), this);
    m_view->setObjectName(u"ReportPreviewPages"_s);
    m_page = new QLabel(this);
    m_page->setObjectName(u"ReportPreviewPage"_s);

    const auto action = [this, bar](const QString &name, const QString &text,
                            const QKeySequence &key, std::function<void()> run) {
        QAction *a = bar->addAction(text);
        a->setObjectName(name);
        if (!key.isEmpty())
            a->setShortcut(key);
        connect(a, &QAction::triggered, this, std::move(run));
        return a;
    };
    if (m_print)
        action(u"print"_s, u"Печать..."_s, QKeySequence::Print, [this] { m_print(); });
    bar->addSeparator();
    action(u"first"_s, u"Первая"_s, QKeySequence(Qt::CTRL | Qt::Key_Home),
        [this] { setCurrentPage(1); });
    action(u"previous"_s, u"Назад"_s, QKeySequence(Qt::Key_PageUp),
        [this] { setCurrentPage(currentPage() - 1); });
    action(u"next"_s, u"Вперёд"_s, QKeySequence(Qt::Key_PageDown),
        [this] { setCurrentPage(currentPage() + 1); });
    action(u"last"_s, u"Последняя"_s, QKeySequence(Qt::CTRL | Qt::Key_End),
        [this] { setCurrentPage(pageCount()); });
    bar->addSeparator();
    action(u"zoomIn"_s, u"Крупнее"_s, QKeySequence::ZoomIn, [this] { m_view->zoomIn(); });
    action(u"zoomOut"_s, u"Мельче"_s, QKeySequence::ZoomOut, [this] { m_view->zoomOut(); });
    action(u"fitWidth"_s, u"По ширине"_s, {}, [this] { m_view->fitToWidth(); });
    action(u"fitPage"_s, u"Страница целиком"_s, {}, [this] { m_view->fitInView(); });
    bar->addSeparator();
    bar->addWidget(m_page);
    bar->addSeparator();
    // window() is the enclosing top-level window, which need not be this widget.
    action(u"close"_s, u"Закрыть"_s, {}, [this] { window()->close(); });

    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, [this] { window()->close(); });

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(bar);
    box->addWidget(m_view, 1);

    const std::shared_ptr<const ReportDocument> doc = m_document;
    // The handler holds its own share of the document, so the document lives at least as long as
    // the connection. It paints every page whichever one is on show, at the resolution of the
    // printer it is handed.
    connect(m_view, &QPrintPreviewWidget::paintRequested, this, [doc](QPrinter *printer) {
        doc->paint(*printer, printer->resolution(), 1, doc->pageCount(), {}, nullptr);
    });
    connect(m_view, &QPrintPreviewWidget::previewChanged, this, [this] { updatePageLabel(); });
    m_view->fitToWidth();
    m_view->updatePreview();
    updatePageLabel();
    setFocusProxy(m_view);
}

// Left to Qt, the child view would go in the QWidget destructor, which runs after the members, the
// printer among them, are already gone.
ReportPreview::~ReportPreview()
{
    // The view draws on the printer: it goes first.
    delete m_view;
}

int ReportPreview::currentPage() const { return m_view->currentPage(); }

int ReportPreview::pageCount() const { return m_view->pageCount(); }

void ReportPreview::setCurrentPage(int page)
{
    // The inner max keeps clamp() valid when the view reports no pages, as its upper bound must
    // not lie below 1. On the first page, "previous" asks for page 0 and stays at 1.
    m_view->setCurrentPage(std::clamp(page, 1, std::max(1, pageCount())));
    updatePageLabel();
}

void ReportPreview::updatePageLabel()
{
    m_page->setText(u"  Страница "_s + QString::number(currentPage()) + u" из "_s
        + QString::number(pageCount()) + u"  "_s);
}

} // namespace office
