/*
 * Checks the Russian text routines: conversion between characters and the bytes of code pages 866,
 * 1251 and KOI8-R, repair of text typed in the wrong keyboard layout or with look-alike letters,
 * cutting to a width, file names and fuzzy comparison. Most tests are tables of input and expected
 * text. The page conversions on strings keep the foreign bytes as 1251 characters, so several
 * tests build their expected text by encoding in one page and decoding in another.
 */
#include "core/codepage.h"

#include <QTest>

using namespace Qt::StringLiterals;
using core::Value;

class TestCodePage : public QObject
{
    Q_OBJECT

private slots:
    void tables_data();
    void tables();
    void bytesRoundTrip();
    void padrus_data();
    void padrus();
    void layouts_data();
    void layouts();
    void koi8r();
    void dos();
    void toAsc();
    void fileName_data();
    void fileName();
    void strcomp_data();
    void strcomp();
};

void TestCodePage::tables_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("ch");

    const int c866 = int(core::CodePage::Cp866);
    const int c1251 = int(core::CodePage::Cp1251);
    const int koi = int(core::CodePage::Koi8r);
    // The rows sit at the seams of the tables. In 866 the small letters are split: п ends one run
    // at 0xAF and р starts the next at 0xE0.
    QTest::newRow("866 А") << c866 << 0x80 << u"А"_s;
    QTest::newRow("866 п") << c866 << 0xAF << u"п"_s;
    QTest::newRow("866 р") << c866 << 0xE0 << u"р"_s;
    QTest::newRow("866 Ё") << c866 << 0xF0 << u"Ё"_s;
    QTest::newRow("866 ё") << c866 << 0xF1 << u"ё"_s;
    QTest::newRow("866 №") << c866 << 0xFC << u"№"_s;
    QTest::newRow("1251 А") << c1251 << 0xC0 << u"А"_s;
    QTest::newRow("1251 я") << c1251 << 0xFF << u"я"_s;
    QTest::newRow("1251 Ё") << c1251 << 0xA8 << u"Ё"_s;
    QTest::newRow("1251 ё") << c1251 << 0xB8 << u"ё"_s;
    QTest::newRow("1251 №") << c1251 << 0xB9 << u"№"_s;
    // KOI8-R puts the small letters below the capitals and does not follow the alphabet: ю is 0xC0
    // and comes before а.
    QTest::newRow("KOI8-R а") << koi << 0xC1 << u"а"_s;
    QTest::newRow("KOI8-R ю") << koi << 0xC0 << u"ю"_s;
    QTest::newRow("KOI8-R А") << koi << 0xE1 << u"А"_s;
    QTest::newRow("KOI8-R Ъ") << koi << 0xFF << u"Ъ"_s;
    QTest::newRow("KOI8-R ё") << koi << 0xA3 << u"ё"_s;
    QTest::newRow("KOI8-R Ё") << koi << 0xB3 << u"Ё"_s;
}

void TestCodePage::tables()
{
    QFETCH(int, page);
    QFETCH(int, byte);
    QFETCH(QString, ch);
    const auto p = core::CodePage(page);
    QCOMPARE(QString(core::charOf(uchar(byte), p)), ch);
    // Checks the way back as well, so the two directions cannot drift apart.
    QCOMPARE(core::codeOf(ch.at(0), p), byte);
}

void TestCodePage::bytesRoundTrip()
{
    const QString text = u"Счёт 5: Ёлка, ЪЬ abc"_s;
    for (auto p : {core::CodePage::Cp866, core::CodePage::Cp1251, core::CodePage::Koi8r})
        QCOMPARE(core::decode(core::encode(text, p), p), text);
    // every byte of every page decodes and encodes back to itself
    QByteArray all;
    // The counter is an int because an unsigned char would wrap at 255 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    // This holds only if the 256 bytes of a page decode to 256 different characters. Byte 0x98,
    // which Windows-1251 leaves undefined, needs a character of its own too.
    for (auto p : {core::CodePage::Cp866, core::CodePage::Cp1251, core::CodePage::Koi8r})
        QCOMPARE(core::encode(core::decode(all, p), p), all);
    // The euro sign is not in 866 and becomes a question mark. codeOf, below, reports a missing
    // character with -1 instead.
    QCOMPARE(core::encode(u"a€b"_s, core::CodePage::Cp866), QByteArray("a?b"));
    QCOMPARE(core::codeOf(QChar(0x4E2D), core::CodePage::Cp1251), -1);
}

void TestCodePage::padrus_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("result");

    // A Russian vowel at the end of the cut text is replaced by a blank, which keeps the width:
    // Тра becomes "Тр ".
    QTest::newRow("vowel at the cut") << u"Травка"_s << 3 << u"Тр "_s;
    QTest::newRow("consonant at the cut") << u"Крыша"_s << 3 << u"Кры"_s;
    // The text fits the width exactly and still loses its last vowel, so the rule does not depend
    // on something being cut off.
    QTest::newRow("lower-case vowel я") << u"змея"_s << 4 << u"зме "_s;
    // ы stays at the end, as it also does in Кры above.
    QTest::newRow("Ы is no such vowel") << u"сыр"_s << 2 << u"сы"_s;
    QTest::newRow("shorter text padded") << u"Ом"_s << 5 << u"Ом   "_s;
    QTest::newRow("Latin vowel not counted") << u"data"_s << 2 << u"da"_s;
    QTest::newRow("zero width") << u"abc"_s << 0 << QString();
}

void TestCodePage::padrus()
{
    QFETCH(QString, text);
    QFETCH(int, width);
    QFETCH(QString, result);
    QCOMPARE(core::PADRUS(text, width), result);
}

void TestCodePage::layouts_data()
{
    QTest::addColumn<QString>("routine");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");

    QTest::newRow("ToRUS keys") << u"ToRUS"_s << u"ghbdtn"_s << u"привет"_s;
    QTest::newRow("ToRUS brackets") << u"ToRUS"_s << u"[]{}"_s << u"хъХЪ"_s;
    // These punctuation keys carry Russian letters, and the shifted ones give capitals: ; is ж and
    // : is Ж.
    QTest::newRow("ToRUS punctuation keys") << u"ToRUS"_s << u";',.:\"<>"_s << u"жэбюЖЭБЮ"_s;
    QTest::newRow("ToRUS upper") << u"ToRUS"_s << u"Vjcrdf"_s << u"Москва"_s;
    QTest::newRow("ToRUS others pass") << u"ToRUS"_s << u"12 ё-!"_s << u"12 ё-!"_s;
    QTest::newRow("ToLAT ъ") << u"ToLAT"_s << u"ъ"_s << u"]"_s;
    // The comma passes unchanged here, although ToRUS turns a comma into б. So ToRUS does not undo
    // ToLAT for text with punctuation.
    QTest::newRow("ToLAT word") << u"ToLAT"_s << u"Привет, мир"_s << u"Ghbdtn, vbh"_s;
    // Letters are swapped by shape and not by key: Latin H becomes Н and P becomes Р. b and z have
    // no Russian twin and stay.
    QTest::newRow("DKOItoRUS") << u"DKOItoRUS"_s << u"ABEKMHOPCTX acekopxy bz"_s
                               << u"АВЕКМНОРСТХ асекорху bz"_s;
    QTest::newRow("DKOItoLAT") << u"DKOItoLAT"_s << u"ВОРОХ сок Ж"_s << u"BOPOX cok Ж"_s;
}

void TestCodePage::layouts()
{
    QFETCH(QString, routine);
    QFETCH(QString, text);
    QFETCH(QString, result);
    QString got;
    if (routine == u"ToRUS"_s)
        got = core::ToRUS(text);
    else if (routine == u"ToLAT"_s)
        got = core::ToLAT(text);
    else if (routine == u"DKOItoRUS"_s)
        got = core::DKOItoRUS(text);
    else
        got = core::DKOItoLAT(text);
    QCOMPARE(got, result);
}

void TestCodePage::koi8r()
{
    // KOI8-R bytes of "Ёлка" as current-page characters
    const QString koiText = core::decode(QByteArray("\xB3\xCC\xCB\xC1"), core::CodePage::Cp1251);
    // koiText looks like nonsense because its KOI8-R bytes were read as 1251. Both routines have
    // to turn it back into the same word.
    QCOMPARE(core::KOI8RtoRUS(koiText), u"Ёлка"_s);
    QCOMPARE(core::KOI8RtoCUR(koiText), u"Ёлка"_s);
    QCOMPARE(core::CURtoKOI8R(u"Ёлка"_s), koiText);
    const QString mixed = u"Съешь 12 мягких French булок, ЁЁ ёё Я"_s;
    QCOMPARE(core::KOI8RtoRUS(core::CURtoKOI8R(mixed)), mixed);
    // only the Russian letters move
    QCOMPARE(core::CURtoKOI8R(u"a1 !"_s), u"a1 !"_s);
}

void TestCodePage::dos()
{
    // "А" has the 866 code 0x80, which is "Ђ" in 1251
    QCOMPARE(core::CURtoDOS(u"А"_s), u"Ђ"_s);
    QCOMPARE(core::DOStoCUR(u"Ђ"_s), u"А"_s);
    const QString text = u"Привет, Ёжик! 123"_s;
    // States the rule behind the odd characters: take the 866 byte of each letter and show it as
    // the 1251 character with that code.
    QCOMPARE(core::CURtoDOS(text),
        core::decode(core::encode(text, core::CodePage::Cp866), core::CodePage::Cp1251));
    QCOMPARE(core::DOStoCUR(core::CURtoDOS(text)), text);
}

void TestCodePage::toAsc()
{
    QCOMPARE(core::ToASC(QString()), QString());
    QCOMPARE(core::ToASC(u"A1"_s), u"65,49"_s);
    // The codes are those of page 1251, not Unicode: ё is 184, the 0xB8 of the table above.
    QCOMPARE(core::ToASC(u"Яё"_s), u"223,184"_s);
}

void TestCodePage::fileName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");

    // Blanks and Ё at the start leave nothing behind, while the hyphen inside becomes an
    // underscore.
    QTest::newRow("Ёлка-2") << u"  Ёлка-2  "_s << u"LKA_2"_s;
    QTest::newRow("punctuation only") << u" .,;-!? "_s << QString();
    QTest::newRow("W dropped") << u"Www.Site"_s << u"SITE"_s;
    QTest::newRow("runs collapse") << u"a -- b"_s << u"A_B"_s;
    // One Latin letter stands for each Russian one, so names cannot be turned back: Г and Ж both
    // give G, С and Ш both give S.
    QTest::newRow("whole alphabet")
        << u"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЫЭЮЯ"_s << u"ABVGDEGZIYKLMNOPRSTUFXCHSQYEUJ"_s;
    // ъ and ё have no Latin letter here, and together they leave a single underscore.
    QTest::newRow("signs become _") << u"объём"_s << u"OB_M"_s;
}

void TestCodePage::fileName()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(core::ToFileName(text), result);
}

void TestCodePage::strcomp_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<double>("differences");
    QTest::addColumn<double>("fraction");
    QTest::addColumn<double>("percent");

    QTest::newRow("е and Ё") << u"ёлка"_s << u"ЕЛКА"_s << 0.0 << 1.0 << 100.0;
    // A missing first letter counts as one difference and does not shift the rest out of step. The
    // longer word has 4 letters, so the fraction is 1 - 1/4 = 0.75.
    QTest::newRow("first letter missing") << u"шило"_s << u"ило"_s << 1.0 << 0.75 << 75.0;
    // Two empty texts count as equal, a case where dividing by the length would mean 0/0.
    QTest::newRow("both empty") << QString() << QString() << 0.0 << 1.0 << 100.0;
    // Blanks are removed first, so the second text is empty and the three letters of the first all
    // differ.
    QTest::newRow("one empty") << u"abc"_s << u"  "_s << 3.0 << 0.0 << 0.0;
    QTest::newRow("Latin look-alikes") << u"Cok"_s << u"сок"_s << 0.0 << 1.0 << 100.0;
    // Щ and Ш, И and Й, Ъ and Ь count as the same letter.
    QTest::newRow("Й Щ Ъ forgiven") << u"щиъ"_s << u"Шйь"_s << 0.0 << 1.0 << 100.0;
    QTest::newRow("blanks and quotes removed") << u"\"а б\""_s << u"(аб)"_s << 0.0 << 1.0 << 100.0;
    QTest::newRow("same length, one differs")
        << u"кот"_s << u"кит"_s << 1.0 << 2.0 / 3.0 << 200.0 / 3.0;
    QTest::newRow("last letter extra") << u"кота"_s << u"кот"_s << 1.0 << 0.75 << 75.0;
}

void TestCodePage::strcomp()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(double, differences);
    QFETCH(double, fraction);
    QFETCH(double, percent);
    QCOMPARE(core::STRCOMP(a, b), differences);
    // The third argument picks the form of the answer: none gives the number of differences, 1 the
    // matching fraction and % the same as a percentage.
    QCOMPARE(core::STRCOMP(a, b, Value(1)), fraction);
    QCOMPARE(core::STRCOMP(a, b, Value(u"%"_s)), percent);
}

QTEST_GUILESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
