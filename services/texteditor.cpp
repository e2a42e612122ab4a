/*
 * Opens one file in a modal editor and writes it back in the code page given in the options.
 * load() decodes the bytes, reduces CRLF to LF and notes the line ending in m_crlf; save() refuses
 * text that the code page cannot hold, then restores the line ending and encodes. The document's
 * modified flag ties these together: a successful load or save clears it, and done() reads it to
 * decide whether to ask. The constructor only builds the widgets, so load() has to run before the
 * window is shown, as MODIFYFILE does.
 */
#include "services/texteditor.h"

#include "core/wholefile.h"
#include "platform/codepages.h"
#include "runtime/guard.h"
#include "runtime/screen.h"
#include "services/dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace services {

QString decodeText(const QByteArray &bytes, int codePage)
{
    if (codePage == kUtf8CodePage)
        return QString::fromUtf8(bytes);
    return platform::decode(bytes, codePage);
}

QByteArray encodeText(const QString &text, int codePage)
{
    if (codePage == kUtf8CodePage)
        return text.toUtf8();
    return platform::encode(text, codePage);
}

QChar unwritableChar(const QString &text, int codePage)
{
    if (codePage == kUtf8CodePage)
        return {};
    // Each UTF-16 unit makes a round trip on its own: in page 1251 "Ж" comes back unchanged, while
    // "中" cannot and is returned as the offender.
    for (QChar ch : text) {
        const QString one(ch);
        if (platform::decode(platform::encode(one, codePage), codePage) != one)
            return ch;
    }
    return {};
}

TextEditorWindow::TextEditorWindow(
    const QString &path, const TextEditOptions &options, QWidget *parent)
    : QDialog(parent ? parent : runtime::screen())
    , m_path(path)
    , m_options(options)
{
    setObjectName(u"TextEditor"_s);
    setWindowTitle(options.title.isEmpty() ? QFileInfo(path).fileName() : options.title);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
        | Qt::WindowMaximizeButtonHint);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName(u"Edit1"_s);
    m_edit->setLineWrapMode(
        options.wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    m_edit->setReadOnly(options.readOnly);
    QFont mono(u"DejaVu Sans Mono"_s);
    mono.setStyleHint(QFont::Monospace);
    m_edit->setFont(mono);
    layout->addWidget(m_edit);
    resize(760, 520);
}

bool TextEditorWindow::load()
{
    m_error.clear();
    QFile f(m_path);
    // For an editable window a missing file is a new, empty document and not an error. A read-only
    // window has nothing to show, so it goes on to open() and fails there.
    if (!f.exists() && !m_options.readOnly) {
        m_edit->clear();
        m_edit->document()->setModified(false);
        return true;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = u"Не удалось открыть файл "_s + m_path + u": "_s + f.errorString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        m_error = u"Не удалось прочитать файл "_s + m_path + u": "_s + f.errorString();
        return false;
    }
    // One CRLF anywhere makes the whole text CRLF on saving, and so does an empty file; a file
    // with bare LF only keeps LF.
    m_crlf = bytes.isEmpty() || bytes.contains("\r\n");
    QString text = decodeText(bytes, m_options.codePage);
    text.replace(u"\r\n"_s, u"\n"_s);
    m_edit->setPlainText(text);
    m_edit->document()->setModified(false);
    return true;
}

bool TextEditorWindow::isModified() const { return m_edit->document()->isModified(); }

bool TextEditorWindow::save()
{
    if (m_options.readOnly)
        return false;
    QString text = m_edit->toPlainText();
    // The check comes before the file is touched, so a refused save leaves the old contents on
    // disk and the modified flag set.
    if (const QChar bad = unwritableChar(text, m_options.codePage); !bad.isNull()) {
        m_error = u"Знак «"_s + bad + u"» нельзя записать в кодовой странице "_s
            + QString::number(m_options.codePage) + u".\rФайл не записан; уберите этот знак."_s;
        D_D({-1, -1, 3, m_error});
        return false;
    }
    // toPlainText() separates lines with a bare LF, so this adds exactly one CR to each break.
    if (m_crlf)
        text.replace(u'\n', u"\r\n"_s);
    QString error;
    if (!core::writeWholeFile(m_path, encodeText(text, m_options.codePage), &error)) {
        m_error = u"Файл "_s + m_path + u" не записан: "_s + error;
        D_D({-1, -1, 3, m_error});
        return false;
    }
    m_edit->document()->setModified(false);
    return true;
}

void TextEditorWindow::keyPressEvent(QKeyEvent *event)
{
    // The result can be ignored here because save() itself shows the user why a write failed.
    if (event->matches(QKeySequence::Save)) {
        save();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TextEditorWindow::done(int result)
{
    // accept(), reject() and the close box of a visible dialog end up here, so one test covers
    // them. Returning without calling QDialog::done() keeps the window open.
    if (!m_options.readOnly && isModified()) {
        QMessageBox ask(QMessageBox::Question, u"Ваше решение"_s,
            u"Сохранить изменения в файле "_s + QFileInfo(m_path).fileName() + u'?',
            QMessageBox::NoButton, this);
        QPushButton *yes = ask.addButton(u"Сохранить"_s, QMessageBox::AcceptRole);
        QPushButton *no = ask.addButton(u"Не сохранять"_s, QMessageBox::DestructiveRole);
        QPushButton *cancel = ask.addButton(u"Отмена"_s, QMessageBox::RejectRole);
        ask.setDefaultButton(yes);
        // Escape counts as Cancel, which is neither of the two buttons that let the window close.
        ask.setEscapeButton(cancel);
        runtime::execModal(&ask);
        if (ask.clickedButton() == yes) {
            if (!save())
                return; // stays open with the text
        } else if (ask.clickedButton() != no) {
            return;
        }
    }
    QDialog::done(result);
}

bool MODIFYFILE(const QString &path, const TextEditOptions &options)
{
    TextEditorWindow w(path, options);
    if (!w.load()) {
        D_D({-1, -1, 3, w.errorText()});
        return false;
    }
    runtime::execModal(&w);
    return true;
}

} // namespace services
