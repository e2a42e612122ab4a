#pragma once

#include "core/args.h"
#include "core/value.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace office {

// The options of the file opener, from a text of option words.
struct OpenerOptions {
    enum Bit : unsigned {
        Write = 1u << 0,
        Copy = 1u << 1,
        Text = 1u << 2,
        Alias = 1u << 3,
        Change = 1u << 4,
        NoWrap = 1u << 5,
        Wrap = 1u << 6,
    };
    unsigned bits = 0;
    // The code page: -1 found from the content; 866, 1251, ...; 8.1 UTF-8,
    // 8.2 KOI8-R, 8.3 KOI8.
    double codePage = -1;
    std::optional<int> rows;
    std::optional<int> columns;
    std::optional<int> top;
    std::optional<int> left;
    bool has(Bit b) const { return (bits & b) != 0; }
};

// Reads the option words (separated by CR LF, CR, "," or ";"); false with
// the refused word (in capitals, without blanks) in *bad.
bool parseOpenerOptions(const QString &text, OpenerOptions *out, QString *bad);

// The type word an extension gives (without the point, any case), and
// whether the content is to be examined after it.
struct ExtensionType {
    QString word;
    bool examine = false;
};
ExtensionType typeByExtension(const QString &extension, const OpenerOptions &options = {});

// The type word the first bytes of a file give, from the type word so far
// and the file's extension: the signatures of known formats, the header of
// a table file and the text classification. Programs and scripts (ELF, MZ,
// "#!", desktop entries) are "Run" whatever came before.
QString typeByContent(const QByteArray &head, const QString &extension, const QString &word);
// The text classification alone: "Text", "Text 866", "Text 1251",
// "Text 8.1", or empty when the bytes hold no text.
QString textClass(const QByteArray &head);
// Whether the bytes begin like a program or a script; the kind in *kind.
bool looksLikeProgram(const QByteArray &head, QString *kind = nullptr);
// The code page mark of a table file header ("" for the current page).
QString tableCodePageMark(const QByteArray &head);

// How many bytes of a file the opener reads to tell its type.
inline constexpr int kHeadBytes = 1000;
// The largest text file the editor and the viewer read (32 MiB).
inline constexpr qint64 kLargestText = 32 * 1024 * 1024;

// Ext_to_ShellExecute(file [, title [, options [, clauses]]]): opens a file,
// a folder or (option Alias) an open table the way that fits its type, and
// answers its type word. With the file alone it only tells the type. It never
// runs a program: a program or a script is only copied (option Copy) or shown
// in its folder.
core::Value Ext_to_ShellExecute(const core::Args &args);
QString Ext_to_ShellExecute(const QString &file);
QString Ext_to_ShellExecute(const QString &file, const QString &title, const QString &options = {});

// Registers the text viewer form "printfil" and makes Ext_to_ShellExecute
// known to the expression language (once).
void registerFileOpener();

} // namespace office
