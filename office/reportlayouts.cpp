/*
 * Holds the two stock layouts as text and writes them out as files. writeStandardReportLayouts()
 * walks standardReportLayoutNames() and asks standardReportLayout() for each text, so a new name
 * needs a matching branch there, or empty text would be passed on for writing. The texts use the
 * notation that parseReportLayout() reads.
 */
#include "office/reportlayouts.h"

#include "core/wholefile.h"
#include "office/reportlayout.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace office {

namespace {

// The literal is the file's content to the last character, so it must not contain a closing
// parenthesis directly followed by a double quote, which would end it. ЧислоСтрок, НомерСтраницы
// and ВсегоСтраниц stand only in settings that the layout reader parses without evaluating. The
// sum is rounded in the value itself, as Знаков = 2 concerns just the output: a Цена of 100, a
// КолПартий of 3 and a СкидкаПроц of 10 give 270.
const QString kProdano = uR"(&& Отчет по строкам продаж (таблица Продано).
&& Формат описан в docs/REPORTS.md: разделы [Отчет], [ВерхСтраницы],
&& [НизСтраницы] и по одному [Колонка] на колонку; каждое значение -
&& выражение языка программы, текст пишется в кавычках.

[Отчет]
Заголовок = 'Продано товара'
Подзаголовок = ЗаголовокРепорта
ТекстИтога = 'Итого (строк: ' + ALLTRIM(STR(ЧислоСтрок)) + '):'
Шрифт = 'DejaVu Sans'
Размер = 9
Ориентация = 'книжная'
Поля = 15

[ВерхСтраницы]
Слева = 'Магазин "Тривель"'
Справа = DTOC(DATE())

[НизСтраницы]
Слева = 'Продано товара'
Справа = 'Страница ' + ALLTRIM(STR(НомерСтраницы)) + ' из ' + ALLTRIM(STR(ВсегоСтраниц))

[Колонка]
Заголовок = 'Продажа'
Значение = КодПродажи
Ширина = 10

[Колонка]
Заголовок = 'Товар'
Значение = StringFromTable('Товары', КодТовара)
Ширина = 40

[Колонка]
Заголовок = 'Кол-во'
Значение = КолПартий
Ширина = 8
Знаков = 0
Итог = .T.

[Колонка]
Заголовок = 'Цена, р.'
Значение = Цена
Ширина = 11
Знаков = 2

[Колонка]
Заголовок = 'Скидка, %'
Значение = СкидкаПроц
Ширина = 9
Знаков = 2

[Колонка]
Заголовок = 'Сумма, р.'
Значение = ROUND(Цена * КолПартий * (100 - СкидкаПроц) / 100, 2)
Ширина = 13
Знаков = 2
Итог = .T.
)"_s;

// The widths of the seven columns add up to 119: they are shares, and the layout reader checks
// each one but not their total.
const QString kPostavka = uR"(&& Отчет по строкам закупок (таблица Поставка).
&& Формат описан в docs/REPORTS.md: разделы [Отчет], [ВерхСтраницы],
&& [НизСтраницы] и по одному [Колонка] на колонку; каждое значение -
&& выражение языка программы, текст пишется в кавычках.

[Отчет]
Заголовок = 'Поставка товара'
Подзаголовок = ЗаголовокРепорта
ТекстИтога = 'Итого (строк: ' + ALLTRIM(STR(ЧислоСтрок)) + '):'
Шрифт = 'DejaVu Sans'
Размер = 9
Ориентация = 'альбомная'
Поля = 15

[ВерхСтраницы]
Слева = 'Магазин "Тривель"'
Справа = DTOC(DATE())

[НизСтраницы]
Слева = 'Поставка товара'
Справа = 'Страница ' + ALLTRIM(STR(НомерСтраницы)) + ' из ' + ALLTRIM(STR(ВсегоСтраниц))

[Колонка]
Заголовок = 'Закупка'
Значение = КодЗакупки
Ширина = 10

[Колонка]
Заголовок = 'Товар'
Значение = StringFromTable('Товары', КодТовара)
Ширина = 40

[Колонка]
Заголовок = 'Описание'
Значение = Описание
Ширина = 24

[Колонка]
Заголовок = 'Кол-во'
Значение = КолШтукВпартии
Ширина = 8
Знаков = 0
Итог = .T.

[Колонка]
Заголовок = 'Цена закупки, р.'
Значение = ЦенаЗакупки
Ширина = 12
Знаков = 2

[Колонка]
Заголовок = 'Цена реализации, р.'
Значение = ЦенаРеализации
Ширина = 12
Знаков = 2

[Колонка]
Заголовок = 'Сумма закупки, р.'
Значение = ROUND(ЦенаЗакупки * КолШтукВпартии, 2)
Ширина = 13
Знаков = 2
Итог = .T.
)"_s;

} // namespace

QStringList standardReportLayoutNames() { return {u"Prodano"_s, u"Postavka"_s}; }

QString standardReportLayout(const QString &name)
{
    if (name.compare(u"Prodano"_s, Qt::CaseInsensitive) == 0)
        return kProdano;
    if (name.compare(u"Postavka"_s, Qt::CaseInsensitive) == 0)
        return kPostavka;
    return {};
}

bool writeStandardReportLayouts(const QString &folder, QString *error)
{
    const QDir dir(folder);
    for (const QString &name : standardReportLayoutNames()) {
        const QString path = dir.filePath(name + QString::fromUtf16(kReportExtension));
        // An existing file is left alone whatever it holds, so a second run after a failure
        // carries on with those still absent; files written before the failure stay.
        if (QFile::exists(path))
            continue;
        QString e;
        if (!core::writeWholeFile(path, standardReportLayout(name).toUtf8(), &e)) {
            if (error)
                *error = u"Не удалось записать макет отчета "_s + path + u": "_s + e;
            return false;
        }
    }
    return true;
}

} // namespace office
