#include "office/lazylibs.h"

#include <QLibrary>
#include <QString>

#include <xlsxwriter.h>
#include <zip.h>

#include <mutex>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace office {

namespace {

// A library loaded at its first use.
class LazyLibrary
{
public:
    LazyLibrary(const char *file, const char16_t *what)
        : m_file(QString::fromUtf8(file))
        , m_what(QString::fromUtf16(what))
    {
    }

    bool load(QString *error)
    {
        std::call_once(m_once, [this] {
            m_library.setFileName(m_file);
            if (!m_library.load())
                m_problem = u"Нет библиотеки "_s + m_what + u" ("_s + m_file + u"): "_s
                    + m_library.errorString();
        });
        if (!m_problem.isEmpty() && error)
            *error = m_problem;
        return m_problem.isEmpty();
    }

    // A function of the library; one the entry points did not make sure of
    // is an error the caller's guard reports.
    QFunctionPointer symbol(const char *name)
    {
        QString problem;
        if (!load(&problem))
            throw std::runtime_error(problem.toStdString());
        const QFunctionPointer fn = m_library.resolve(name);
        if (!fn)
            throw std::runtime_error(
                (u"Библиотека "_s + m_what + u" неполна: нет "_s + QString::fromLatin1(name))
                    .toStdString());
        return fn;
    }

private:
    const QString m_file;
    const QString m_what;
    std::once_flag m_once;
    QLibrary m_library;
    QString m_problem;
};

LazyLibrary &zipLib()
{
    static LazyLibrary lib(OFFICE_LIBZIP_FILE, u"архивов libzip");
    return lib;
}

LazyLibrary &workbookLib()
{
    static LazyLibrary lib(OFFICE_XLSXWRITER_FILE, u"книг libxlsxwriter");
    return lib;
}

} // namespace

bool zipLibrary(QString *error) { return zipLib().load(error); }

bool workbookLibrary(QString *error) { return workbookLib().load(error); }

} // namespace office

// The functions of the two libraries the office code calls, each resolved
// once. A prototype that differs from the library's header does not compile.
#define OFFICE_LAZY(lib, ret, name, params, args)                                                  \
    extern "C" ret name params                                                                     \
    {                                                                                              \
        static const auto fn = reinterpret_cast<ret(*) params>(office::lib().symbol(#name));       \
        return fn args;                                                                            \
    }

OFFICE_LAZY(zipLib, int, zip_close, (zip_t * a), (a))
OFFICE_LAZY(zipLib, int, zip_delete, (zip_t * a, zip_uint64_t b), (a, b))
OFFICE_LAZY(zipLib, void, zip_discard, (zip_t * a), (a))
OFFICE_LAZY(zipLib, int, zip_error_code_zip, (const zip_error_t *a), (a))
OFFICE_LAZY(zipLib, void, zip_error_fini, (zip_error_t * a), (a))
OFFICE_LAZY(zipLib, void, zip_error_init, (zip_error_t * a), (a))
OFFICE_LAZY(zipLib, const char *, zip_error_strerror, (zip_error_t * a), (a))
OFFICE_LAZY(zipLib, int, zip_fclose, (zip_file_t * a), (a))
OFFICE_LAZY(zipLib, zip_int64_t, zip_file_add,
    (zip_t * a, const char *b, zip_source_t *c, zip_flags_t d), (a, b, c, d))
OFFICE_LAZY(zipLib, int, zip_file_replace,
    (zip_t * a, zip_uint64_t b, zip_source_t *c, zip_flags_t d), (a, b, c, d))
OFFICE_LAZY(
    zipLib, zip_file_t *, zip_fopen_index, (zip_t * a, zip_uint64_t b, zip_flags_t c), (a, b, c))
OFFICE_LAZY(zipLib, zip_int64_t, zip_fread, (zip_file_t * a, void *b, zip_uint64_t c), (a, b, c))
OFFICE_LAZY(zipLib, zip_error_t *, zip_get_error, (zip_t * a), (a))
OFFICE_LAZY(
    zipLib, const char *, zip_get_name, (zip_t * a, zip_uint64_t b, zip_flags_t c), (a, b, c))
OFFICE_LAZY(zipLib, zip_int64_t, zip_get_num_entries, (zip_t * a, zip_flags_t b), (a, b))
OFFICE_LAZY(
    zipLib, zip_int64_t, zip_name_locate, (zip_t * a, const char *b, zip_flags_t c), (a, b, c))
OFFICE_LAZY(zipLib, zip_t *, zip_open, (const char *a, int b, int *c), (a, b, c))
OFFICE_LAZY(
    zipLib, zip_t *, zip_open_from_source, (zip_source_t * a, int b, zip_error_t *c), (a, b, c))
OFFICE_LAZY(zipLib, zip_source_t *, zip_source_buffer,
    (zip_t * a, const void *b, zip_uint64_t c, int d), (a, b, c, d))
OFFICE_LAZY(zipLib, zip_source_t *, zip_source_buffer_create,
    (const void *a, zip_uint64_t b, int c, zip_error_t *d), (a, b, c, d))
OFFICE_LAZY(zipLib, int, zip_source_close, (zip_source_t * a), (a))
OFFICE_LAZY(zipLib, void, zip_source_free, (zip_source_t * a), (a))
OFFICE_LAZY(zipLib, void, zip_source_keep, (zip_source_t * a), (a))
OFFICE_LAZY(zipLib, int, zip_source_open, (zip_source_t * a), (a))
OFFICE_LAZY(
    zipLib, zip_int64_t, zip_source_read, (zip_source_t * a, void *b, zip_uint64_t c), (a, b, c))
OFFICE_LAZY(zipLib, int, zip_source_seek, (zip_source_t * a, zip_int64_t b, int c), (a, b, c))
OFFICE_LAZY(zipLib, zip_int64_t, zip_source_tell, (zip_source_t * a), (a))
OFFICE_LAZY(zipLib, int, zip_stat_index, (zip_t * a, zip_uint64_t b, zip_flags_t c, zip_stat_t *d),
    (a, b, c, d))
OFFICE_LAZY(zipLib, void, zip_stat_init, (zip_stat_t * a), (a))
OFFICE_LAZY(zipLib, const char *, zip_strerror, (zip_t * a), (a))

OFFICE_LAZY(workbookLib, lxw_chart_series *, chart_add_series,
    (lxw_chart * a, const char *b, const char *c), (a, b, c))
OFFICE_LAZY(workbookLib, void, chart_series_set_categories,
    (lxw_chart_series * a, const char *b, lxw_row_t c, lxw_col_t d, lxw_row_t e, lxw_col_t f),
    (a, b, c, d, e, f))
OFFICE_LAZY(workbookLib, void, chart_series_set_values,
    (lxw_chart_series * a, const char *b, lxw_row_t c, lxw_col_t d, lxw_row_t e, lxw_col_t f),
    (a, b, c, d, e, f))
OFFICE_LAZY(workbookLib, void, chart_title_off, (lxw_chart * a), (a))
OFFICE_LAZY(workbookLib, void, chart_title_set_name, (lxw_chart * a, const char *b), (a, b))
OFFICE_LAZY(
    workbookLib, lxw_error, chartsheet_set_chart, (lxw_chartsheet * a, lxw_chart *b), (a, b))
OFFICE_LAZY(workbookLib, void, format_set_align, (lxw_format * a, uint8_t b), (a, b))
OFFICE_LAZY(workbookLib, void, format_set_bg_color, (lxw_format * a, lxw_color_t b), (a, b))
OFFICE_LAZY(workbookLib, void, format_set_bottom, (lxw_format * a, uint8_t b), (a, b))
OFFICE_LAZY(workbookLib, void, format_set_bottom_color, (lxw_format * a, lxw_color_t b), (a, b))
OFFICE_LAZY(workbookLib, void, format_set_diag_border, (lxw_format * a, uint8_t b), (a, b))
OFFICE_LAZY(workbookLib, void, format_set_diag_type, (lxw_format * a, uint8_t b), (a, b))
OFFICE_LAZY(workbookLib, void, format_set_font_name, (lxw_format * a, const char *b), (a, b))
OFFICE_LAZY(workbookLib, void, format_set_font_size, (lxw_format * a, double b), (a, b))
OFFICE_LAZY(workbookLib, void, format_set_left, (lxw_format * a, uint8_t b), (a, b))
OFFICE_LAZY(workbookLib, void, format_set_left_color, (lxw_format * a, lxw_color_t b), (a, b))
OFFICE_LAZY(workbookLib, void, format_set_num_format, (lxw_format * a, const char *b), (a, b))
OFFICE_LAZY(workbookLib, void, format_set_pattern, (lxw_format * a, uint8_t b), (a, b))
OFFICE_LAZY(workbookLib, void, format_set_right, (lxw_format * a, uint8_t b), (a, b))
OFFICE_LAZY(workbookLib, void, format_set_right_color, (lxw_format * a, lxw_color_t b), (a, b))
OFFICE_LAZY(workbookLib, void, format_set_top, (lxw_format * a, uint8_t b), (a, b))
OFFICE_LAZY(workbookLib, void, format_set_top_color, (lxw_format * a, lxw_color_t b), (a, b))
OFFICE_LAZY(workbookLib, void, format_set_bold, (lxw_format * a), (a))
OFFICE_LAZY(workbookLib, void, format_set_text_wrap, (lxw_format * a), (a))
OFFICE_LAZY(workbookLib, void, format_set_unlocked, (lxw_format * a), (a))
OFFICE_LAZY(workbookLib, lxw_chart *, workbook_add_chart, (lxw_workbook * a, uint8_t b), (a, b))
OFFICE_LAZY(workbookLib, lxw_chartsheet *, workbook_add_chartsheet,
    (lxw_workbook * a, const char *b), (a, b))
OFFICE_LAZY(workbookLib, lxw_format *, workbook_add_format, (lxw_workbook * a), (a))
OFFICE_LAZY(
    workbookLib, lxw_worksheet *, workbook_add_worksheet, (lxw_workbook * a, const char *b), (a, b))
OFFICE_LAZY(workbookLib, lxw_error, workbook_close, (lxw_workbook * a), (a))
OFFICE_LAZY(
    workbookLib, lxw_workbook *, workbook_new_opt, (const char *a, lxw_workbook_options *b), (a, b))
OFFICE_LAZY(workbookLib, void, worksheet_activate, (lxw_worksheet * a), (a))
OFFICE_LAZY(workbookLib, lxw_error, worksheet_autofilter,
    (lxw_worksheet * a, lxw_row_t b, lxw_col_t c, lxw_row_t d, lxw_col_t e), (a, b, c, d, e))
OFFICE_LAZY(workbookLib, void, worksheet_freeze_panes,
    (lxw_worksheet * a, lxw_row_t b, lxw_col_t c), (a, b, c))
OFFICE_LAZY(workbookLib, lxw_error, worksheet_insert_chart_opt,
    (lxw_worksheet * a, lxw_row_t b, lxw_col_t c, lxw_chart *d, lxw_chart_options *e),
    (a, b, c, d, e))
OFFICE_LAZY(workbookLib, lxw_error, worksheet_merge_range,
    (lxw_worksheet * a, lxw_row_t b, lxw_col_t c, lxw_row_t d, lxw_col_t e, const char *f,
        lxw_format *g),
    (a, b, c, d, e, f, g))
OFFICE_LAZY(workbookLib, void, worksheet_protect,
    (lxw_worksheet * a, const char *b, lxw_protection *c), (a, b, c))
OFFICE_LAZY(workbookLib, lxw_error, worksheet_repeat_rows,
    (lxw_worksheet * a, lxw_row_t b, lxw_row_t c), (a, b, c))
OFFICE_LAZY(workbookLib, lxw_error, worksheet_set_column,
    (lxw_worksheet * a, lxw_col_t b, lxw_col_t c, double d, lxw_format *e), (a, b, c, d, e))
OFFICE_LAZY(
    workbookLib, lxw_error, worksheet_set_h_pagebreaks, (lxw_worksheet * a, lxw_row_t b[]), (a, b))
OFFICE_LAZY(workbookLib, lxw_error, worksheet_set_row,
    (lxw_worksheet * a, lxw_row_t b, double c, lxw_format *d), (a, b, c, d))
OFFICE_LAZY(workbookLib, void, worksheet_set_selection,
    (lxw_worksheet * a, lxw_row_t b, lxw_col_t c, lxw_row_t d, lxw_col_t e), (a, b, c, d, e))
OFFICE_LAZY(workbookLib, lxw_error, worksheet_write_blank,
    (lxw_worksheet * a, lxw_row_t b, lxw_col_t c, lxw_format *d), (a, b, c, d))
OFFICE_LAZY(workbookLib, lxw_error, worksheet_write_boolean,
    (lxw_worksheet * a, lxw_row_t b, lxw_col_t c, int d, lxw_format *e), (a, b, c, d, e))
OFFICE_LAZY(workbookLib, lxw_error, worksheet_write_formula_num,
    (lxw_worksheet * a, lxw_row_t b, lxw_col_t c, const char *d, lxw_format *e, double f),
    (a, b, c, d, e, f))
OFFICE_LAZY(workbookLib, lxw_error, worksheet_write_formula_str,
    (lxw_worksheet * a, lxw_row_t b, lxw_col_t c, const char *d, lxw_format *e, const char *f),
    (a, b, c, d, e, f))
OFFICE_LAZY(workbookLib, lxw_error, worksheet_write_number,
    (lxw_worksheet * a, lxw_row_t b, lxw_col_t c, double d, lxw_format *e), (a, b, c, d, e))
OFFICE_LAZY(workbookLib, lxw_error, worksheet_write_string,
    (lxw_worksheet * a, lxw_row_t b, lxw_col_t c, const char *d, lxw_format *e), (a, b, c, d, e))
