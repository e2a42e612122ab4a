/*
 * Keeps a word-processing package in memory, parses its XML parts when they are first needed and
 * writes the changed ones back. Both load and blank fill the package and then run init, which
 * follows the package's relationships to the main part and keeps its tree in m_main; other trees
 * are cached in m_parts. Callers edit these trees in place, and an edit reaches the package only
 * if the part was marked as changed before toBytes runs. The relationship and content-type methods
 * work on the same cached trees, so later calls see what earlier ones added.
 */
#include "office/docxdocument.h"

#include <QDir>
#include <QUrl>

#include <cstring>

using namespace Qt::StringLiterals;

namespace office {

namespace {

// parseXml refuses a tree as soon as its walker goes deeper than this.
constexpr int kMaxDepth = 400;

// The default options drop text made only of white space; parse_ws_pcdata_single keeps it where it
// is the only child, as in a run holding one space. parse_declaration keeps the XML declaration in
// the tree, so saving writes it back with its attributes.
constexpr unsigned kParseOptions =
    pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single;

constexpr char16_t kRelsType[] = u"application/vnd.openxmlformats-package.relationships+xml";
constexpr char16_t kRelsNs[] = u"http://schemas.openxmlformats.org/package/2006/relationships";
constexpr char16_t kVbaProject[] =
    u"http://schemas.microsoft.com/office/2006/relationships/vbaProject";

// Collects what pugixml writes, which arrives in pieces, in a byte array that the caller owns and
// that must outlive the writer.
struct ByteWriter : pugi::xml_writer {
    QByteArray *out;
    explicit ByteWriter(QByteArray *o)
        : out(o)
    {
    }
    void write(const void *data, size_t size) override
    {
        out->append(static_cast<const char *>(data), qsizetype(size));
    }
};

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Part names in a package are matched without regard to case. m_parts, m_partNames and m_changed
// are keyed by this form, so "Word/Styles.xml" and "word/styles.xml" share one tree.
QString lower(const QString &s) { return s.toLower(); }

// The part names here must stay in step with those that blank() stores. The relationship parts
// need no entry of their own, as the "rels" extension describes them.
const char kBlankContentTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/word/document.xml\" "
    "ContentType=\"application/"
    "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
    "<Override PartName=\"/word/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
    "<Override PartName=\"/word/settings.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>"
    "</Types>";

// init finds the main part of a blank document through this relationship.
const char kBlankRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/>"
    "</Relationships>";

// The targets are relative to the folder of the main part, so "styles.xml" means word/styles.xml.
const char kBlankDocumentRels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId2\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings\" "
    "Target=\"settings.xml\"/>"
    "</Relationships>";

// Page sizes are in twentieths of a point: 11906 by 16838 is A4, and the margins are 20 mm at the
// top and bottom, 30 mm on the left and 15 mm on the right. The section properties must remain the
// last child of the body.
const char kBlankDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<w:body><w:p/>"
    "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
    "<w:pgMar w:top=\"1134\" w:right=\"850\" w:bottom=\"1134\" w:left=\"1701\" w:header=\"708\" "
    "w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>"
    "</w:body></w:document>";

// Font sizes are in half-points, so 24 is 12 pt. The three styles marked as default apply to
// paragraphs, characters and tables that name no style.
const char kBlankStyles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr>"
    "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" w:cs=\"Times New Roman\" "
    "w:eastAsia=\"Times New Roman\"/>"
    "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/><w:lang w:val=\"ru-RU\"/>"
    "</w:rPr></w:rPrDefault><w:pPrDefault/></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/>"
    "<w:qFormat/></w:style>"
    "<w:style w:type=\"character\" w:default=\"1\" w:styleId=\"a0\">"
    "<w:name w:val=\"Default Paragraph Font\"/><w:uiPriority w:val=\"1\"/><w:semiHidden/>"
    "</w:style>"
    "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"a1\"><w:name w:val=\"Normal Table\"/>"
    "<w:semiHidden/><w:tblPr><w:tblInd w:w=\"0\" w:type=\"dxa\"/><w:tblCellMar>"
    "<w:top w:w=\"0\" w:type=\"dxa\"/><w:left w:w=\"108\" w:type=\"dxa\"/>"
    "<w:bottom w:w=\"0\" w:type=\"dxa\"/><w:right w:w=\"108\" w:type=\"dxa\"/>"
    "</w:tblCellMar></w:tblPr></w:style>"
    "</w:styles>";

// Compatibility mode 15 lets current versions of Word open the document without their
// compatibility mode.
const char kBlankSettings[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:settings xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:defaultTabStop w:val=\"708\"/><w:characterSpacingControl w:val=\"doNotCompress\"/>"
    "<w:compat><w:compatSetting w:name=\"compatibilityMode\" "
    "w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/></w:compat>"
    "</w:settings>";

} // namespace

bool parseXml(pugi::xml_document &doc, const QByteArray &bytes, QString *why)
{
    // load_buffer works on its own copy of the bytes, so the tree stays valid after the array is
    // gone.
    const pugi::xml_parse_result r = doc.load_buffer(
        bytes.constData(), size_t(bytes.size()), kParseOptions, pugi::encoding_auto);
    if (r) {
        // The walks over a document go down its elements; no document nests
        // them anywhere near this deep.
        struct Depth : pugi::xml_tree_walker {
            bool tooDeep = false;
            bool for_each(pugi::xml_node &) override
            {
                // Returning false stops the walk at the first node that is too deep, so the flag
                // keeps its value for the test below.
                tooDeep = depth() > kMaxDepth;
                return !tooDeep;
            }
        } walker;
        doc.traverse(walker);
        if (!walker.tooDeep)
            return true;
        // Emptied so that the caller is not left holding a tree that was refused.
        doc.reset();
        if (why)
            *why = u"слишком глубокая вложенность элементов"_s;
        return false;
    }
    if (why)
        *why = qs(r.description()) + u" (позиция "_s + QString::number(r.offset) + u')';
    return false;
}

QByteArray xmlBytes(const pugi::xml_document &doc)
{
    QByteArray out;
    ByteWriter w(&out);
    // Raw format adds no indentation or line breaks, which would put white space into the markup
    // that the tree does not hold.
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return out;
}

DocxDocument::DocxDocument() = default;
DocxDocument::~DocxDocument() = default;

std::unique_ptr<DocxDocument> DocxDocument::load(
    QByteArray bytes, const QString &fileName, QString *error)
{
    std::unique_ptr<DocxDocument> d(new DocxDocument);
    d->m_fileName = fileName;
    // init needs the parts in place, so it runs only after the package has loaded. Either failure
    // gives null, with the reason in error.
    if (!d->m_package.load(std::move(bytes), fileName, error) || !d->init(error))
        return nullptr;
    return d;
}

std::unique_ptr<DocxDocument> DocxDocument::blank()
{
    std::unique_ptr<DocxDocument> d(new DocxDocument);
    DocxPackage &p = d->m_package;
    // All the parts must be stored before init, which looks them up by name just as it does for a
    // loaded file.
    p.reset();
    p.setPart(u"[Content_Types].xml"_s, kBlankContentTypes);
    p.setPart(u"_rels/.rels"_s, kBlankRels);
    p.setPart(u"word/document.xml"_s, kBlankDocument);
    p.setPart(u"word/_rels/document.xml.rels"_s, kBlankDocumentRels);
    p.setPart(u"word/styles.xml"_s, kBlankStyles);
    p.setPart(u"word/settings.xml"_s, kBlankSettings);
    QString error;
    d->init(&error);
    return d;
}

// Checks from the outside in: part descriptions, package relationships, main part, its XML, its
// root and body, and last its relationships. Each step relies on the one before, and the first
// failure ends the work with a message naming the file.
bool DocxDocument::init(QString *error)
{
    const QString name = m_fileName.isEmpty() ? u"документа"_s : m_fileName;
    if (!m_package.hasPart(u"[Content_Types].xml"_s)) {
        setError(
            error, u"Файл "_s + name + u" не является документом: в нём нет описания частей"_s);
        return false;
    }
    if (!contentTypes()) {
        setError(error, u"Файл "_s + name + u" повреждён: не читается описание его частей"_s);
        return false;
    }
    for (const Relationship &r : relationships({})) {
        // The test on the ending also accepts the same relationship under another namespace, as
        // strict files write it. The first match wins.
        if (r.type == QStringView(docxtype::officeDocument)
            || r.type.endsWith(u"/relationships/officeDocument"_s)) {
            m_mainPart = resolveTarget({}, r.target);
            break;
        }
    }
    if (m_mainPart.isEmpty() || !m_package.hasPart(m_mainPart)) {
        setError(error, u"Файл "_s + name + u" не является документом: в нём нет основной части"_s);
        return false;
    }
    QString why;
    // Read straight from the package, because xml() answers for the main part with m_main, which
    // is still null here.
    const std::optional<QByteArray> bytes = m_package.part(m_mainPart, &why);
    if (!bytes) {
        setError(error, u"Файл "_s + name + u" повреждён: "_s + why);
        return false;
    }
    m_main = std::make_unique<pugi::xml_document>();
    if (!parseXml(*m_main, *bytes, &why)) {
        setError(error,
            u"Файл "_s + name + u" повреждён: ошибка XML в части "_s + m_mainPart + u": "_s + why);
        return false;
    }
    const pugi::xml_node root = m_main->document_element();
    // m_body is a handle into the tree of m_main and is valid only as long as that tree is.
    m_body = root.child("w:body");
    // pugixml does not resolve namespaces, so the prefix is compared as plain text and a document
    // that uses another prefix than "w" is refused.
    if (std::strcmp(root.name(), "w:document") != 0 || !m_body) {
        setError(error, u"Файл "_s + name + u" не является текстовым документом"_s);
        return false;
    }
    // The relationships of the main part must read too: pictures, headers
    // and notes hang on them.
    const QString rels = relsPartOf(m_mainPart);
    // A document without this part is accepted; one that has it must have it readable. The parsed
    // tree stays cached for the later calls.
    if (m_package.hasPart(rels) && !xml(rels, &why)) {
        setError(error, u"Файл "_s + name + u" повреждён: "_s + why);
        return false;
    }
    return true;
}

bool DocxDocument::toBytes(QByteArray *out, QString *error)
{
    // The main part is handled apart because its tree is in m_main and not in m_parts.
    if (m_changed.count(lower(m_mainPart)))
        m_package.setPart(m_mainPart, xmlBytes(*m_main));
    for (const QString &key : m_changed) {
        if (key == lower(m_mainPart))
            continue;
        // A part marked as changed without a cached tree has nothing to write, so its bytes in the
        // package stay as they are.
        auto it = m_parts.find(key);
        // The keys are in lower case; m_partNames gives back the spelling the part was opened or
        // created with.
        if (it != m_parts.end())
            m_package.setPart(m_partNames[key], xmlBytes(*it->second));
    }
    // The trees are already in the package by now, so the marks can go even if save fails: a
    // second call still saves the same content.
    m_changed.clear();
    return m_package.save(out, error);
}

void DocxDocument::changed()
{
    m_changed.insert(lower(m_mainPart));
    // Counts changes to the main part only; markChanged for another part leaves it alone.
    ++m_generation;
}

// Returns the one shared tree of a part, parsed on the first request. The document owns it, so
// callers must not delete it. Null means that the part could not be read or parsed; a failure is
// not cached, and the next call tries again.
pugi::xml_document *DocxDocument::xml(const QString &part, QString *error)
{
    const QString key = lower(part);
    if (key == lower(m_mainPart))
        return m_main.get();
    auto it = m_parts.find(key);
    if (it != m_parts.end())
        return it->second.get();
    QString why;
    const std::optional<QByteArray> bytes = m_package.part(part, &why);
    if (!bytes) {
        setError(error, why);
        return nullptr;
    }
    auto doc = std::make_unique<pugi::xml_document>();
    if (!parseXml(*doc, *bytes, &why)) {
        setError(error, u"ошибка XML в части "_s + part + u": "_s + why);
        return nullptr;
    }
    // The tree itself lives on the heap, so this pointer stays good while other parts are added to
    // the map. Replacing the entry, as createXml does for the same name, ends it.
    pugi::xml_document *raw = doc.get();
    m_parts[key] = std::move(doc);
    m_partNames[key] = part;
    return raw;
}

void DocxDocument::markChanged(const QString &part)
{
    if (lower(part) == lower(m_mainPart)) {
        changed();
        return;
    }
    m_changed.insert(lower(part));
}

// Gives the new part a declaration but no root element, which the caller must append. A tree
// already cached under this name is destroyed, and pointers into it with it.
pugi::xml_document *DocxDocument::createXml(const QString &part, const QString &contentType)
{
    auto doc = std::make_unique<pugi::xml_document>();
    pugi::xml_node decl = doc->append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    pugi::xml_document *raw = doc.get();
    const QString key = lower(part);
    m_parts[key] = std::move(doc);
    m_partNames[key] = part;
    m_changed.insert(key);
    // An empty entry makes hasPart and uniquePartName see the part at once; its real bytes are
    // stored by toBytes.
    m_package.setPart(part, {});
    if (!contentType.isEmpty())
        setContentType(part, contentType);
    return raw;
}

QString DocxDocument::relsPartOf(const QString &part)
{
    if (part.isEmpty())
        return u"_rels/.rels"_s;
    // "word/document.xml" gives "word/_rels/document.xml.rels". A name without a slash gives
    // position -1, so the folder is empty and the result starts with "_rels/".
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + u"_rels/"_s + part.mid(slash + 1) + u".rels"_s;
}

QString DocxDocument::resolveTarget(const QString &part, const QString &target)
{
    // Targets are written as URIs, so "%20" stands for a space in the part name.
    QString t = QUrl::fromPercentEncoding(target.toUtf8());
    if (t.startsWith(u'/'))
        return QDir::cleanPath(t.mid(1));
    const qsizetype slash = part.lastIndexOf(u'/');
    // From "word/document.xml", "media/a.png" gives "word/media/a.png" and "../custom/b.xml" gives
    // "custom/b.xml". Steps that would climb above the package root are dropped.
    QString path = QDir::cleanPath(part.left(slash + 1) + t);
    while (path.startsWith(u"../"_s))
        path = path.mid(3);
    return path;
}

QString DocxDocument::relativeTarget(const QString &part, const QString &toPart)
{
    // From "word/document.xml", "word/media/a.png" becomes "media/a.png". A part outside that
    // folder gets the absolute form with a leading slash, which resolveTarget also reads.
    const QString folder = part.left(part.lastIndexOf(u'/') + 1);
    if (!folder.isEmpty() && toPart.startsWith(folder))
        return toPart.mid(folder.size());
    return u'/' + toPart;
}

// Returns copies of the entries, so the caller may change the tree while going through the list. A
// missing and an unreadable relationship part both give an empty list.
std::vector<DocxDocument::Relationship> DocxDocument::relationships(const QString &part)
{
    std::vector<Relationship> list;
    const QString rels = relsPartOf(part);
    if (!m_package.hasPart(rels))
        return list;
    pugi::xml_document *doc = xml(rels);
    if (!doc)
        return list;
    for (pugi::xml_node r : doc->document_element().children("Relationship")) {
        list.push_back({qs(r.attribute("Id").value()), qs(r.attribute("Type").value()),
            qs(r.attribute("Target").value()),
            std::strcmp(r.attribute("TargetMode").value(), "External") == 0});
    }
    return list;
}

QString DocxDocument::addRelationship(const QString &part, const QString &type,
    const QString &target, bool external, const QString &wantedId)
{
    const QString rels = relsPartOf(part);
    pugi::xml_document *doc = m_package.hasPart(rels) ? xml(rels) : nullptr;
    if (!doc) {
        // No content type is passed, since the extension normally describes such parts; an entry
        // for this one part is added only if the package has no default for "rels".
        doc = createXml(rels, {});
        doc->append_child("Relationships").append_attribute("xmlns") =
            u8(QString::fromUtf16(kRelsNs)).c_str();
        // Relationship parts are described by their extension.
        pugi::xml_document *types = contentTypes();
        bool known = false;
        for (pugi::xml_node d : types->document_element().children("Default"))
            known = known
                || QString::fromUtf8(d.attribute("Extension").value())
                        .compare(u"rels"_s, Qt::CaseInsensitive)
                    == 0;
        if (!known)
            setContentType(rels, QString::fromUtf16(kRelsType));
    }
    pugi::xml_node root = doc->document_element();
    std::set<QString> ids;
    for (pugi::xml_node r : root.children("Relationship"))
        ids.insert(qs(r.attribute("Id").value()));
    // Starts after the number of entries and moves on while the id is taken: with rId1 and rId3
    // present, n starts at 3, rId3 is taken, and the result is rId4. A wanted id already in use is
    // replaced in the same way, so callers must use the returned one.
    int n = int(ids.size()) + 1;
    QString id = wantedId;
    while (id.isEmpty() || ids.count(id))
        id = u"rId"_s + QString::number(n++);
    pugi::xml_node r = root.append_child("Relationship");
    r.append_attribute("Id") = u8(id).c_str();
    r.append_attribute("Type") = u8(type).c_str();
    r.append_attribute("Target") = u8(target).c_str();
    if (external)
        r.append_attribute("TargetMode") = "External";
    markChanged(rels);
    return id;
}

QString DocxDocument::relatedPart(const QString &type)
{
    for (const Relationship &r : relationships(m_mainPart)) {
        // External targets are passed over because they name no part of the package. The type must
        // match exactly, and the first match is returned.
        if (!r.external && r.type == type)
            return resolveTarget(m_mainPart, r.target);
    }
    return {};
}

pugi::xml_document *DocxDocument::contentTypes() { return xml(u"[Content_Types].xml"_s); }

QString DocxDocument::contentType(const QString &part)
{
    pugi::xml_document *types = contentTypes();
    if (!types)
        return {};
    const pugi::xml_node root = types->document_element();
    const QString slashed = u'/' + part;
    // An entry for the part itself goes before the default for its extension. Part names carry a
    // leading slash in this list but not elsewhere in the class.
    for (pugi::xml_node o : root.children("Override")) {
        if (qs(o.attribute("PartName").value()).compare(slashed, Qt::CaseInsensitive) == 0)
            return qs(o.attribute("ContentType").value());
    }
    const QString ext = part.mid(part.lastIndexOf(u'.') + 1);
    for (pugi::xml_node d : root.children("Default")) {
        if (qs(d.attribute("Extension").value()).compare(ext, Qt::CaseInsensitive) == 0)
            return qs(d.attribute("ContentType").value());
    }
    return {};
}

void DocxDocument::setContentType(const QString &part, const QString &type)
{
    pugi::xml_document *types = contentTypes();
    if (!types)
        return;
    pugi::xml_node root = types->document_element();
    const QString slashed = u'/' + part;
    for (pugi::xml_node o : root.children("Override")) {
        if (qs(o.attribute("PartName").value()).compare(slashed, Qt::CaseInsensitive) == 0) {
            // An empty type removes the part's own entry, after which only a default for its
            // extension still describes it. Removing inside the loop works because the function
            // returns before the iterator is used again.
            if (type.isEmpty())
                root.remove_child(o);
            else
                o.attribute("ContentType").set_value(u8(type).c_str());
            markChanged(u"[Content_Types].xml"_s);
            return;
        }
    }
    if (type.isEmpty())
        return;
    pugi::xml_node o = root.append_child("Override");
    o.append_attribute("PartName") = u8(slashed).c_str();
    o.append_attribute("ContentType") = u8(type).c_str();
    markChanged(u"[Content_Types].xml"_s);
}

QString DocxDocument::uniquePartName(const QString &wanted) const
{
    if (!m_package.hasPart(wanted))
        return wanted;
    const qsizetype slash = wanted.lastIndexOf(u'/');
    qsizetype dot = wanted.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder, so the number then goes to the end of the
    // name. Otherwise it goes before the extension: "word/media/a.png" becomes
    // "word/media/a_2.png", then "a_3.png".
    if (dot <= slash)
        dot = wanted.size();
    for (int n = 2;; ++n) {
        const QString name = wanted.left(dot) + u'_' + QString::number(n) + wanted.mid(dot);
        if (!m_package.hasPart(name))
            return name;
    }
}

bool DocxDocument::isTemplate() const
{
    // contentType may have to load the list into the cache, so it is not const; the content of the
    // document does not change.
    const QString type = const_cast<DocxDocument *>(this)->contentType(m_mainPart);
    return type == QStringView(docxtype::templateMain)
        || type == QStringView(docxtype::macroTemplateMain);
}

void DocxDocument::makeDocument()
{
    const QString type = contentType(m_mainPart);
    // A template without macros differs from a document only by its content type here, so changing
    // that is enough.
    if (type == QStringView(docxtype::templateMain)) {
        setContentType(m_mainPart, QString::fromUtf16(docxtype::documentMain));
        return;
    }
    if (type != QStringView(docxtype::macroTemplateMain)
        && type != QStringView(docxtype::macroDocumentMain))
        return;
    // A document of this kind holds no macros: the macro project and the
    // parts hanging on it go.
    setContentType(m_mainPart, QString::fromUtf16(docxtype::documentMain));
    const QString rels = relsPartOf(m_mainPart);
    pugi::xml_document *doc = xml(rels);
    if (!doc)
        return;
    pugi::xml_node root = doc->document_element();
    for (pugi::xml_node r = root.first_child(); r;) {
        // Taken before the body runs, because remove_child destroys r and its link to the next
        // node.
        const pugi::xml_node next = r.next_sibling();
        if (qs(r.attribute("Type").value()) == QStringView(kVbaProject)) {
            const QString project = resolveTarget(m_mainPart, qs(r.attribute("Target").value()));
            // The list must be read before the project's relationship part is removed below, or
            // the parts hanging on the project would no longer be found.
            for (const Relationship &inner : relationships(project)) {
                if (!inner.external) {
                    const QString p = resolveTarget(project, inner.target);
                    m_package.removePart(p);
                    // Drops the entry too, so that the list does not describe a part that is gone.
                    setContentType(p, {});
                }
            }
            m_package.removePart(relsPartOf(project));
            m_package.removePart(project);
            setContentType(project, {});
            root.remove_child(r);
            markChanged(rels);
        }
        r = next;
    }
}

} // namespace office
