#pragma once

#include <QDialog>
#include <QString>

class QPlainTextEdit;

namespace services {

// The code page number of UTF-8 text, beside the single-byte pages of the
// platform layer (866, 1251, 20866).
inline constexpr int kUtf8CodePage = 65001;

// How the text editor window shows its file.
struct TextEditOptions {
    QString title; // empty: the file's name
    bool wordWrap = true;
    bool readOnly = false;
    int codePage = 1251;
};

// The first character of text that the code page cannot hold, or a null
// QChar when it holds them all.
QChar unwritableChar(const QString &text, int codePage);
QString decodeText(const QByteArray &bytes, int codePage);
QByteArray encodeText(const QString &text, int codePage);

// The text editor window on one file, read and written in a given code page.
// Ctrl+S saves; closing with unsaved changes asks whether to save them. A
// text that the code page cannot hold is not written: the user is told which
// character it is, and nothing of the file is lost.
class TextEditorWindow : public QDialog
{
    Q_OBJECT
public:
    TextEditorWindow(
        const QString &path, const TextEditOptions &options, QWidget *parent = nullptr);

    // Reads the file; false with the reason in errorText().
    bool load();
    // Writes the text; false (and the user told why) when it cannot be.
    bool save();
    bool isModified() const;
    QPlainTextEdit *editor() const { return m_edit; }
    const QString &errorText() const { return m_error; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void done(int result) override;

private:
    QString m_path;
    TextEditOptions m_options;
    QPlainTextEdit *m_edit = nullptr;
    QString m_error;
    bool m_crlf = true;
};

// MODIFYFILE: opens the file in the editor window and waits until it closes;
// false when the file cannot be read (the user is told why).
bool MODIFYFILE(const QString &path, const TextEditOptions &options = {});

} // namespace services
