// Writing a report list out: comma-separated text (files and the clipboard) and .xlsx workbooks.
#include "core/Log.h"
#include "core/ReplacingFile.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/ListSortKeys.h"
#include "ui/controls/SaveFileDialog.h"
#include "ui/controls/Waiting.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringList>

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// A cell that a spreadsheet would take for a formula ("=...", "+...", "-...", "@...") gets a leading
// quote, so that a name or plate read from a camera never runs as one; plain numbers stay as they are.
bool LooksLikeFormula(std::string_view cell)
{
    if (cell.size() < 2 || std::string_view("=+-@\t\r").find(cell[0]) == std::string_view::npos) {
        return false;
    }
    size_t used = 0;
    LeadingReal(cell, &used);
    const bool number = used == cell.size() && (cell[0] == '+' || cell[0] == '-');
    return !number;
}

// One field as RFC 4180 writes it: quoted when it holds a comma, a quote or a line break, quotes doubled.
void AppendCsvField(std::string& out, std::string_view cell)
{
    const bool quoted = cell.find_first_of(",\"\r\n") != std::string_view::npos;
    if (quoted) {
        out += '"';
    }
    if (LooksLikeFormula(cell)) {
        out += '\'';
    }
    for (char c : cell) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    if (quoted) {
        out += '"';
    }
}

// A record of every column: n - 1 separators whatever the cells hold, so empty leading cells keep their
// columns; ended by CR LF.
template <class Cells>
void AppendCsvRecord(std::string& out, int columns, Cells cellOf)
{
    for (int c = 0; c < columns; ++c) {
        if (c > 0) {
            out += ',';
        }
        AppendCsvField(out, cellOf(c));
    }
    out += "\r\n";
}

// Cell text as a workbook takes it: valid UTF-8 (a stray byte becomes U+FFFD) of at most 32,767 characters.
std::string WorkbookText(const std::string& text)
{
    QString checked = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (checked.size() > 32767) {
        checked.truncate(32767);
        if (checked.back().isHighSurrogate()) {
            checked.chop(1);
        }
    }
    return checked.toStdString();
}

}  // namespace

std::string CListCtrlEx::BuildCsvText(const std::vector<int>& rows, bool withTitles) const
{
    const int columns = GetColumnCount();
    std::string out;
    if (withTitles) {
        AppendCsvRecord(out, columns, [this](int c) -> std::string_view {
            return static_cast<size_t>(c) < m_columns.size() ? std::string_view(m_columns[static_cast<size_t>(c)].title)
                                                             : std::string_view();
        });
    }
    for (int row : rows) {
        AppendCsvRecord(out, columns, [this, row](int c) { return GetItemText(row, c); });
    }
    return out;
}

std::string CListCtrlEx::ChooseExportFile(const QStringList& filters)
{
    return ChooseSaveFile(nullptr, "ExportListDialog", filters);
}

bool CListCtrlEx::ExportList()
{
    QStringList filters{"CSV Files (*.csv)"};
    if (GetItemCount() < kXlsxMaxRows && GetColumnCount() <= kXlsxMaxColumns) {
        filters << "Excel Files (*.xlsx)";
    }
    const std::string path = ChooseExportFile(filters);
    if (path.empty()) {
        return false;
    }
    const QString extension = QFileInfo(QString::fromStdString(path)).suffix().toLower();
    if (extension == "csv") {
        return SaveAsCsv(path);
    }
    if (extension == "xlsx") {
        return SaveAsXlsx(path);
    }
    return false;
}

bool CListCtrlEx::SaveAsCsv(const std::string& path)
{
    // The text is taken from the list here; the file is written and flushed beside this thread, which keeps
    // handling its events under the waiting popup meanwhile.
    std::vector<int> rows(static_cast<size_t>(std::max(0, GetItemCount())));
    for (size_t row = 0; row < rows.size(); ++row) {
        rows[row] = static_cast<int>(row);
    }
    const std::string text = BuildCsvText(rows, true);
    bool opened = false;
    bool written = false;
    int error = 0;
    CWaiting::RunWithWaiting(window(), [&] {
        CReplacingFile file(path);
        opened = file.Open();
        written = opened && file.Write(text) && file.Commit();
        error = file.GetError();
    });
    if (!opened) {
        WriteLogLevel(ZEM_LOG_SITE("CListCtrlEx::SaveAsCsv"), 1,
                      "ERROR - Error raised when create '%s' file. the error is %u\r\n", path.c_str(),
                      static_cast<unsigned>(error));
    } else if (!written) {
        WriteLogLevel(ZEM_LOG_SITE("CListCtrlEx::SaveAsCsv"), 1,
                      "ERROR - Error raised when write data to '%s' file. the error is %u\r\n", path.c_str(),
                      static_cast<unsigned>(error));
    }
    return written;
}

bool CListCtrlEx::SaveAsXlsx(const std::string& path)
{
    const int rows = GetItemCount();
    const int columns = GetColumnCount();
    if (rows + 1 > kXlsxMaxRows || columns > kXlsxMaxColumns) {
        WriteLogLevel(ZEM_LOG_SITE("CListCtrlEx::SaveAsXlsx"), 1,
                      "ERROR - '%s' is not written: %d rows and %d columns do not fit a worksheet.\r\n", path.c_str(),
                      rows, columns);
        return false;
    }
    // The texts are taken from the list here (the title row first); the workbook is written beside this thread.
    std::vector<std::vector<std::string>> cells(static_cast<size_t>(rows) + 1);
    for (int c = 0; c < columns; ++c) {
        cells[0].push_back(static_cast<size_t>(c) < m_columns.size() ? m_columns[static_cast<size_t>(c)].title : "");
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            cells[static_cast<size_t>(r) + 1].push_back(GetItemText(r, c));
        }
    }
    bool created = false;
    lxw_error error = LXW_NO_ERROR;
    bool committed = false;
    int fileError = 0;
    CWaiting::RunWithWaiting(window(), [&] {
        CReplacingFile file(path);
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;  // rows go to the file as they are written
        lxw_workbook* book = file.Open() ? workbook_new_opt(file.WriterPath().c_str(), &options) : nullptr;
        created = book != nullptr;
        if (!created) {
            return;
        }
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        lxw_format* title = workbook_add_format(book);
        format_set_bold(title);
        format_set_font_name(title, "Arial");
        format_set_font_size(title, 10);
        for (size_t r = 0; r < cells.size() && error == LXW_NO_ERROR; ++r) {
            lxw_format* format = r == 0 ? title : nullptr;
            for (size_t c = 0; c < cells[r].size() && error == LXW_NO_ERROR; ++c) {
                const std::string text = WorkbookText(cells[r][c]);
                const auto row = static_cast<lxw_row_t>(r);
                const auto column = static_cast<lxw_col_t>(c);
                if (!text.empty()) {
                    error = worksheet_write_string(sheet, row, column, text.c_str(), format);
                } else if (r == 0) {
                    error = worksheet_write_blank(sheet, row, column, title);
                }
            }
        }
        const lxw_error closed = workbook_close(book);
        if (error == LXW_NO_ERROR) {
            error = closed;
        }
        committed = error == LXW_NO_ERROR && file.Commit();
        fileError = file.GetError();
    });
    if (!created) {
        WriteLogLevel(ZEM_LOG_SITE("CListCtrlEx::SaveAsXlsx"), 1, "ERROR - Error raised when create '%s' file.\r\n",
                      path.c_str());
        return false;
    }
    if (!committed) {
        WriteLogLevel(ZEM_LOG_SITE("CListCtrlEx::SaveAsXlsx"), 1,
                      "ERROR - Error raised when write data to '%s' file. the error is %s\r\n", path.c_str(),
                      error != LXW_NO_ERROR ? lxw_strerror(error) : std::strerror(fileError));
        return false;
    }
    return true;
}

bool CListCtrlEx::CopySelectionToClipboard()
{
    WriteLogLevel(ZEM_LOG_SITE("CListCtrlEx::PreTranslateMessage"), 1,
                  "INFO - start to make the CSV string with the list control that has %d items.\r\n", GetItemCount());
    const std::vector<int> rows = GetSelectedItems();
    const std::string text = BuildCsvText(rows, false);
    WriteLogLevel(ZEM_LOG_SITE("CListCtrlEx::PreTranslateMessage"), 1,
                  "INFO - making a CSV string of list items (count=%d) is done. \r\n", static_cast<int>(rows.size()));
    SaveToClipboard(text);
    return true;
}

void CListCtrlEx::SaveToClipboard(const std::string& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr) {
        WriteLogLevel(ZEM_LOG_SITE("CListCtrlEx::SaveToClipboard"), 1,
                      "ERROR - Error raised when open clipboard. the error is %u\r\n", 0u);
        return;
    }
    clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}
