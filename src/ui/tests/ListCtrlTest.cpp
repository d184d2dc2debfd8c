// The report list: columns and sort marks, header clicks and their topics, rows and the row map, the
// selection lock, cell colours, and what it writes out (CSV bytes, an .xlsx workbook read back with
// openpyxl, the clipboard; under Xvfb the clipboard is read back by xclip).
#include "ui/controls/HeaderCtrlEx.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/ListSortKeys.h"
#include "ui/controls/SaveFileDialog.h"
#include "ui/controls/Waiting.h"

#include "FileDialogAnswer.h"
#include "Heartbeat.h"
#include "QtTestEnvironment.h"
#include "ScopedEnv.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Records the topics a list publishes (but the per-cell query), answering one of them with a veto.
struct TopicLog {
    std::vector<std::string> topics;
    std::string veto;

    static void Record(const PublishedMessage& message)
    {
        auto* log = static_cast<TopicLog*>(message.context);
        if (message.topic == "MSG_QUERY_ITEM_APPEARANCE") {
            return;
        }
        log->topics.push_back(message.topic);
        if (message.topic != log->veto) {
            return;
        }
        if (message.topic == "MSG_BEFORE_CHANGE_SORT_DIR") {
            *reinterpret_cast<int32_t*>(message.second) = 1;
        } else if (message.topic == "MSG_BEFORE_COPY_TO_CLIPBOARD") {
            *reinterpret_cast<int32_t*>(message.first) = 1;
        }
    }
};

LISTCTRL_COLUMN Column(const std::string& title, int32_t kind, bool sortable, bool ascending, int width = 90)
{
    LISTCTRL_COLUMN column;
    column.title = title;
    column.width = width;
    column.kind = kind;
    column.sortable = sortable ? 1 : 0;
    column.ascending = ascending ? 1 : 0;
    return column;
}

// No. (row numbers), Name (text), Size (data size), Load (percentage, not sortable).
std::vector<LISTCTRL_COLUMN> SampleColumns()
{
    return {Column("No.", listkind::kRowNumber, true, true, 40), Column("Name", listkind::kText, true, false),
            Column("Size", listkind::kDataSize, true, true), Column("Load", listkind::kPercent, false, true)};
}

void AddRow(CListCtrlEx& list, const std::vector<std::string>& cells, int64_t value)
{
    const int row = list.SetCellText(list.GetItemCount(), 0, cells[0], value);
    for (size_t c = 1; c < cells.size(); ++c) {
        list.SetCellText(row, static_cast<int>(c), cells[c]);
    }
}

void FillSample(CListCtrlEx& list)
{
    AddRow(list, {"1", "Lobby", "2 KB", "12%"}, 101);
    AddRow(list, {"2", "Gate", "1500 Bytes", "7%"}, 102);
    AddRow(list, {"3", "Parking", "1 MB", "40%"}, 103);
    AddRow(list, {"4", "Dock", "12", "1%"}, 104);
}

std::vector<std::string> ColumnTexts(const CListCtrlEx& list, int column)
{
    std::vector<std::string> texts;
    for (int row = 0; row < list.GetItemCount(); ++row) {
        texts.push_back(list.GetItemText(row, column));
    }
    return texts;
}

void ClickHeader(CListCtrlEx& list, int column)
{
    QHeaderView* header = list.horizontalHeader();
    const QPoint point(header->sectionViewportPosition(column) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, point);
}

class ListCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        list.resize(420, 200);
        list.SetRowHeight();
        list.SetupColumns(nullptr, SampleColumns(), 0, -1);
        list.Subscribe("log", &TopicLog::Record, &log, 0);
        list.show();
        uitest::Flush();
    }

    CListCtrlEx list;
    TopicLog log;
};

TEST_F(ListCtrlTest, SetupMarksTheSortColumnOnly)
{
    EXPECT_EQ(list.GetHeaderText(0), "No.");
    EXPECT_EQ(list.GetColumnCount(), 4);
    EXPECT_NE(list.GetHeaderCtrl(), nullptr);
    list.SetupColumns(nullptr, SampleColumns(), 0, 0);
    EXPECT_EQ(list.GetHeaderText(0), "▲No.");
    EXPECT_EQ(list.GetHeaderText(2), "Size");
    EXPECT_EQ(list.GetSortColumn(), 0);
    // The skinned header is as high as its background slice, whatever the font.
    EXPECT_EQ(list.horizontalHeader()->height(), 20);
}

TEST_F(ListCtrlTest, ColumnsSetUpAgainOnAShownListKeepTheirHeaderOnScreen)
{
    list.SetupColumns(nullptr, SampleColumns(), 0, -1);
    uitest::Flush();
    ASSERT_TRUE(list.horizontalHeader()->isVisible());
    EXPECT_GE(list.viewport()->geometry().top(), list.horizontalHeader()->height());
    // A header its owner hid stays hidden through a new set of columns.
    list.horizontalHeader()->hide();
    list.SetupColumns(nullptr, SampleColumns(), 0, -1);
    uitest::Flush();
    EXPECT_FALSE(list.horizontalHeader()->isVisible());
}

TEST(ListCtrlCornerTest, TheCornerBetweenTheScrollBarsTakesTheirColourUnderADarkOwner)
{
    // The monitors hand a black window colour down to their lists.
    QWidget owner;
    QPalette dark = owner.palette();
    dark.setColor(QPalette::Window, Qt::black);
    owner.setPalette(dark);
    owner.resize(320, 220);
    CListCtrlEx list(&owner);
    list.setGeometry(10, 10, 240, 150);
    list.SetupColumns(nullptr, SampleColumns(), 0, -1);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    owner.show();
    uitest::Flush();
    const QScrollBar* vertical = list.verticalScrollBar();
    const QScrollBar* horizontal = list.horizontalScrollBar();
    const QPoint corner(vertical->mapTo(&list, QPoint(vertical->width() / 2, 0)).x(),
                        horizontal->mapTo(&list, QPoint(0, horizontal->height() / 2)).y());
    const QImage shot = list.grab().toImage();
    const QColor colour = shot.pixelColor((QPointF(corner) * shot.devicePixelRatio()).toPoint());
    EXPECT_EQ(colour, list.palette().color(QPalette::Button)) << colour.name().toStdString();
}

TEST_F(ListCtrlTest, HeaderClicksSortSwapTheMarkAndRenumber)
{
    FillSample(list);
    ClickHeader(list, 2);  // Size, ascending by its own direction
    EXPECT_EQ(log.topics, (std::vector<std::string>{"MSG_BEFORE_SORT", "MSG_AFTER_SORT"}));
    EXPECT_EQ(ColumnTexts(list, 2), (std::vector<std::string>{"12", "1500 Bytes", "2 KB", "1 MB"}));
    EXPECT_EQ(ColumnTexts(list, 0), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(list.GetRowData(0), 104);
    EXPECT_EQ(list.GetHeaderText(2), "▲Size");

    log.topics.clear();
    ClickHeader(list, 2);  // the same column again: the direction turns
    EXPECT_EQ(log.topics,
              (std::vector<std::string>{"MSG_BEFORE_CHANGE_SORT_DIR", "MSG_BEFORE_SORT", "MSG_AFTER_SORT"}));
    EXPECT_EQ(ColumnTexts(list, 2), (std::vector<std::string>{"1 MB", "2 KB", "1500 Bytes", "12"}));
    EXPECT_EQ(list.GetHeaderText(2), "▼Size");

    ClickHeader(list, 1);  // another column: its own stored direction (descending), the old mark goes
    EXPECT_EQ(ColumnTexts(list, 1), (std::vector<std::string>{"Parking", "Lobby", "Gate", "Dock"}));
    EXPECT_EQ(list.GetHeaderText(2), "Size");
    EXPECT_EQ(list.GetHeaderText(1), "▼Name");

    log.topics.clear();
    ClickHeader(list, 3);  // not sortable: nothing at all
    EXPECT_TRUE(log.topics.empty());
    EXPECT_EQ(list.GetSortColumn(), 1);
}

TEST_F(ListCtrlTest, RowNumbersStayWithTheirRowsUntilTheNextSort)
{
    FillSample(list);
    ClickHeader(list, 1);  // Parking, Lobby, Gate, Dock: numbered 1..4
    list.SetCellText(0, 0, "new", 9);
    list.SetCellText(0, 1, "Roof");
    EXPECT_EQ(ColumnTexts(list, 0), (std::vector<std::string>{"new", "1", "2", "3", "4"}));
    list.SetItemTextAndData(2, 0, "x", 0);  // a row's own text replaces its number
    EXPECT_EQ(ColumnTexts(list, 0), (std::vector<std::string>{"new", "1", "x", "3", "4"}));
    ClickHeader(list, 1);  // the direction turns, every row is numbered again
    EXPECT_EQ(ColumnTexts(list, 1), (std::vector<std::string>{"Dock", "Gate", "Lobby", "Parking", "Roof"}));
    EXPECT_EQ(ColumnTexts(list, 0), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    // Sorting by the number column itself uses the numbers.
    ClickHeader(list, 0);
    EXPECT_EQ(ColumnTexts(list, 1), (std::vector<std::string>{"Dock", "Gate", "Lobby", "Parking", "Roof"}));
    const std::string csv = list.BuildCsvText({0, 4}, false);
    EXPECT_EQ(csv, "1,Dock,12,1%\r\n5,Roof,,\r\n");
}

// A deleted row takes its number with it: a sort by the number column and a new set of columns afterwards
// see only the rows that are left (the deleted row's emptied slot was written to before).
TEST_F(ListCtrlTest, ADeletedRowLeavesNoNumberBehind)
{
    list.SetupColumns(nullptr, {Column("No.", listkind::kRowNumber, true, true, 40),
                                Column("Name", listkind::kText, true, true)},
                      0, -1);
    for (const char* name : {"Lobby", "Gate", "Parking", "Dock"}) {
        AddRow(list, {"0", name}, 0);
    }
    ClickHeader(list, 1);  // Dock 1, Gate 2, Lobby 3, Parking 4
    ASSERT_TRUE(list.DeleteRow(0));
    ClickHeader(list, 0);
    EXPECT_EQ(ColumnTexts(list, 1), (std::vector<std::string>{"Gate", "Lobby", "Parking"}));
    EXPECT_EQ(ColumnTexts(list, 0), (std::vector<std::string>{"1", "2", "3"}));
    // A row put into the freed slot starts without a number; the columns set up again keep every text.
    AddRow(list, {"9", "Roof"}, 0);
    list.SetupColumns(nullptr, {Column("No.", listkind::kRowNumber, true, true, 40),
                                Column("Name", listkind::kText, true, true)},
                      0, -1);
    EXPECT_EQ(ColumnTexts(list, 0), (std::vector<std::string>{"1", "2", "3", "9"}));
    EXPECT_EQ(ColumnTexts(list, 1), (std::vector<std::string>{"Gate", "Lobby", "Parking", "Roof"}));
}

TEST_F(ListCtrlTest, RowCheckBoxesToggleOnAClick)
{
    FillSample(list);
    list.SetCheckBoxes(true);
    uitest::Flush();
    EXPECT_FALSE(list.GetCheck(1));
    const QRect cell = list.visualRect(list.model()->index(1, 0));
    const QPoint box(cell.left() + 8, cell.center().y());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box);
    EXPECT_TRUE(list.GetCheck(1));
    EXPECT_TRUE(list.SetCheck(1, false));
    EXPECT_FALSE(list.GetCheck(1));
    EXPECT_FALSE(list.SetCheck(7, true));
}

TEST_F(ListCtrlTest, AVetoedDirectionChangeOnlyClearsTheAscendingFlag)
{
    FillSample(list);
    ClickHeader(list, 2);
    const std::vector<std::string> sorted = ColumnTexts(list, 2);
    log.veto = "MSG_BEFORE_CHANGE_SORT_DIR";
    log.topics.clear();
    ClickHeader(list, 2);
    EXPECT_EQ(log.topics, (std::vector<std::string>{"MSG_BEFORE_CHANGE_SORT_DIR"}));
    EXPECT_EQ(list.GetColumns()[2].ascending, 0);
    EXPECT_EQ(ColumnTexts(list, 2), sorted);
    EXPECT_EQ(list.GetHeaderText(2), "▲Size");
}

TEST_F(ListCtrlTest, RemovingAllRowsForgetsTheSortColumnButNotItsDirection)
{
    FillSample(list);
    ClickHeader(list, 2);
    ClickHeader(list, 2);  // now descending
    list.RemoveAllItems();
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetSortColumn(), -1);
    EXPECT_EQ(list.GetHeaderText(2), "Size");
    FillSample(list);
    log.topics.clear();
    ClickHeader(list, 2);
    EXPECT_EQ(log.topics, (std::vector<std::string>{"MSG_BEFORE_SORT", "MSG_AFTER_SORT"}));
    EXPECT_EQ(ColumnTexts(list, 2).front(), "1 MB");
    EXPECT_EQ(list.GetHeaderText(2), "▼Size");
}

TEST_F(ListCtrlTest, ASortKeepsTheSelectedRowsSelected)
{
    FillSample(list);
    list.SelectRow(1);  // Gate
    list.SelectRow(3);  // Dock
    ClickHeader(list, 1);
    std::vector<std::string> selected;
    for (int row : list.GetSelectedItems()) {
        selected.push_back(list.GetItemText(row, 1));
    }
    EXPECT_EQ(selected, (std::vector<std::string>{"Gate", "Dock"}));
}

// A text column with ties, empty cells and numbers written as text: clicks order it by the texts' bytes, rows
// with equal texts in the order the list showed them; a text written or a row added after a sort is sorted by
// its own bytes at the next click; the first column is numbered from the top after each sort.
TEST_F(ListCtrlTest, TextSortsKeepTiesInTheirShownOrder)
{
    list.SetupColumns(nullptr, {Column("No.", listkind::kRowNumber, true, true, 40),
                                Column("Name", listkind::kText, true, true), Column("Id", listkind::kInteger, true, true)},
                      0, -1);
    const std::vector<std::vector<std::string>> rows = {{"0", "Gate", "1"}, {"0", "", "2"},     {"0", "10", "3"},
                                                        {"0", "Gate", "4"}, {"0", "9", "5"},    {"0", "", "6"},
                                                        {"0", "Dock", "7"}, {"0", "Gate", "8"}, {"0", "010", "9"}};
    for (const auto& row : rows) {
        AddRow(list, row, 0);
    }
    ClickHeader(list, 1);  // ascending
    EXPECT_EQ(ColumnTexts(list, 2), (std::vector<std::string>{"2", "6", "9", "3", "5", "7", "1", "4", "8"}));
    EXPECT_EQ(ColumnTexts(list, 0), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    ClickHeader(list, 1);  // turned: equal names keep the order they were shown in
    EXPECT_EQ(ColumnTexts(list, 2), (std::vector<std::string>{"1", "4", "8", "7", "5", "3", "9", "2", "6"}));
    ClickHeader(list, 2);  // by id, ascending, then turned
    ClickHeader(list, 2);
    EXPECT_EQ(ColumnTexts(list, 2), (std::vector<std::string>{"9", "8", "7", "6", "5", "4", "3", "2", "1"}));
    ClickHeader(list, 1);  // names again, in their stored direction (descending since the last turn)
    EXPECT_EQ(ColumnTexts(list, 2), (std::vector<std::string>{"8", "4", "1", "7", "5", "3", "9", "6", "2"}));

    // Rows shown: Id 8, 4, 1 ... A name written and a row added after the sort.
    list.SetCellText(1, 1, "A");  // id 4
    AddRow(list, {"0", "Gate", "10"}, 0);
    ClickHeader(list, 1);  // ascending
    EXPECT_EQ(ColumnTexts(list, 1), (std::vector<std::string>{"", "", "010", "10", "9", "A", "Dock", "Gate", "Gate", "Gate"}));
    EXPECT_EQ(ColumnTexts(list, 2), (std::vector<std::string>{"6", "2", "9", "3", "5", "4", "7", "8", "1", "10"}));
    EXPECT_EQ(ColumnTexts(list, 0), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
}

TEST_F(ListCtrlTest, RowValuesKeysAndTheRowMap)
{
    FillSample(list);
    list.EnableRowMap(true);
    for (int row = 0; row < 4; ++row) {
        list.SetRowKey(row, 500 + row);
    }
    EXPECT_EQ(list.FindRowByKey(503), 3);
    EXPECT_TRUE(list.SetRowData(2, 999));
    EXPECT_EQ(list.GetRowData(2), 999);
    EXPECT_EQ(list.SetItemTextAndData(1, 0, "20", 77), 1);
    EXPECT_EQ(list.GetRowData(1), 77);

    // Row 1 goes: its key is forgotten and the rows below move up.
    list.DeleteRow(1);
    EXPECT_EQ(list.FindRowByKey(501), -1);
    EXPECT_EQ(list.FindRowByKey(502), 1);
    EXPECT_EQ(list.FindRowByKey(503), 2);
    // A row put on top pushes the others down.
    list.SetCellText(0, 0, "new", 55);
    EXPECT_EQ(list.GetRowData(0), 55);
    EXPECT_EQ(list.FindRowByKey(500), 1);
    EXPECT_EQ(list.FindRowByKey(503), 3);
    // Rows put in together push the rows below down by their number, each with its texts and value.
    EXPECT_EQ(list.InsertRows(1, {ListRowCells{{"a", "b"}, 61}, ListRowCells{{"c"}, 62}}), 1);
    EXPECT_EQ(list.FindRowByKey(500), 3);
    EXPECT_EQ(list.FindRowByKey(503), 5);
    EXPECT_EQ(list.GetItemText(1, 1), "b");
    EXPECT_EQ(list.GetItemText(2, 0), "c");
    EXPECT_EQ(list.GetItemText(2, 1), "");
    EXPECT_EQ(list.GetRowData(2), 62);
    EXPECT_EQ(list.InsertRows(-1, {ListRowCells{{"x"}, 1}}), -1);

    // A sort rebuilds the map from the rows' keys.
    ClickHeader(list, 1);
    for (int row = 0; row < list.GetItemCount(); ++row) {
        const int64_t key = list.GetRowKey(row);
        if (key != 0) {
            EXPECT_EQ(list.FindRowByKey(key), row) << key;
        }
    }
    list.ReleaseItemData(0);
    EXPECT_EQ(list.GetRowData(0), 0);
    EXPECT_FALSE(list.SetRowData(0, 1));
    EXPECT_EQ(list.SetCellText(99, 2, "x"), -1);
}

TEST_F(ListCtrlTest, TheSelectionLockAndCtrlA)
{
    FillSample(list);
    list.LockSelection();
    list.SelectRow(1);
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(2, 1)).center());
    EXPECT_TRUE(list.GetSelectedItems().empty());

    list.UnlockSelection();
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list.GetSelectedItems(), (std::vector<int>{0, 1, 2, 3}));
    // Locking again still lets rows go.
    list.LockSelection();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(2, 1)).center());
    EXPECT_TRUE(list.GetSelectedItems().empty());
    list.UnlockSelection();

    list.SetSingleSelection(true);
    list.SelectRow(0);
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list.GetSelectedItems(), (std::vector<int>{0}));
    std::vector<std::string> texts{"x"};
    EXPECT_EQ(list.GetSelectedItemList(texts), 2);
    EXPECT_EQ(texts, (std::vector<std::string>{"x", "0"}));
}

// Paints row 1's third cell red and counts the painted cells.
struct Appearance {
    int painted = 0;
    static void Query(const PublishedMessage& message)
    {
        if (message.topic != "MSG_QUERY_ITEM_APPEARANCE") {
            return;
        }
        if (message.first == 1 && message.number == 2) {
            reinterpret_cast<ColorRef*>(message.second)[1] = 0x0000FF;
        }
    }
    static void Paint(QPainter&, int, int, const QRect&, const QFont&, uintptr_t user)
    {
        ++reinterpret_cast<Appearance*>(user)->painted;
    }
};

TEST_F(ListCtrlTest, RowParityColoursTheQueryAndTheCellPainter)
{
    FillSample(list);
    list.SetEvenRowColors(0x000000, 0xFFFFFF);
    list.SetOddRowColors(0x000000, 0xF0E0D0);  // 0x00BBGGRR
    Appearance appearance;
    list.Subscribe("appearance", &Appearance::Query, &appearance, 0);
    list.SetCellPainter(&Appearance::Paint, reinterpret_cast<uintptr_t>(&appearance));
    const QImage shot = list.viewport()->grab().toImage();
    auto colourAt = [&](int row, int column) {
        const QRect cell = list.visualRect(list.model()->index(row, column));
        return shot.pixelColor(cell.left() + 2, cell.center().y());
    };
    EXPECT_EQ(colourAt(0, 1), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(colourAt(1, 1), QColor(0xD0, 0xE0, 0xF0));
    EXPECT_EQ(colourAt(1, 2), QColor(0xFF, 0x00, 0x00));
    EXPECT_EQ(appearance.painted, 16);
}

const char* const kCsvTitles[] = {"Camera", "Event", "Note"};

// A list whose cells need every rule of the CSV writer.
void FillAwkward(CListCtrlEx& list)
{
    list.SetupColumns(nullptr,
                      {Column(kCsvTitles[0], listkind::kText, true, true), Column(kCsvTitles[1], listkind::kText, true, true),
                       Column(kCsvTitles[2], listkind::kText, true, true)},
                      0, -1);
    AddRow(list, {"", "", "only the last"}, 1);
    AddRow(list, {"Gate, north", "say \"hi\"", "정문 카메라"}, 2);
    AddRow(list, {"two\nlines", "=HYPERLINK(\"x\")", "-12"}, 3);
    AddRow(list, {"", "+82-10-1234", ""}, 4);
}

const std::string kAwkwardCsv =
    "Camera,Event,Note\r\n"
    ",,only the last\r\n"
    "\"Gate, north\",\"say \"\"hi\"\"\",정문 카메라\r\n"
    "\"two\nlines\",\"'=HYPERLINK(\"\"x\"\")\",-12\r\n"
    ",'+82-10-1234,\r\n";

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST_F(ListCtrlTest, CsvKeepsEveryColumnAndQuotesAsRfc4180Says)
{
    FillAwkward(list);
    zemtest::TempDir dir;
    const std::string path = dir.Path() + "/events.csv";
    {
        std::ofstream old(path);
        old << "an older export";
    }
    ASSERT_TRUE(list.SaveAsCsv(path));
    EXPECT_EQ(ReadFile(path), kAwkwardCsv);

    // An empty list writes the title line alone; a folder that does not exist fails and writes nothing.
    list.RemoveAllItems();
    ASSERT_TRUE(list.SaveAsCsv(path));
    EXPECT_EQ(ReadFile(path), "Camera,Event,Note\r\n");
    EXPECT_FALSE(list.SaveAsCsv(dir.Path() + "/missing/events.csv"));
}

TEST_F(ListCtrlTest, CtrlCCopiesTheSelectedRowsUnlessVetoed)
{
    FillAwkward(list);
    list.SelectRow(3);
    list.SelectRow(1);
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              "\"Gate, north\",\"say \"\"hi\"\"\",정문 카메라\r\n,'+82-10-1234,\r\n");
    EXPECT_EQ(log.topics.back(), "MSG_BEFORE_COPY_TO_CLIPBOARD");

    log.veto = "MSG_BEFORE_COPY_TO_CLIPBOARD";
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
}

// Answers the export dialog with a prepared name and remembers what it offered.
class CScriptedList : public CListCtrlEx {
public:
    std::string answer;
    QStringList offered;

protected:
    std::string ChooseExportFile(const QStringList& filters) override
    {
        offered = filters;
        return answer;
    }
};

// The system's python, which has Debian's python3-openpyxl (another python first on PATH may not).
const char* const kDebianPython = "/usr/bin/python3";

// The workbook as openpyxl reads it: the cells row by row, which title cells are bold, the title font.
std::string ReadWorkbook(const std::string& path)
{
    const char* script =
        "import json, sys, openpyxl\n"
        "book = openpyxl.load_workbook(sys.argv[1])\n"
        "sheet = book.worksheets[0]\n"
        "title = sheet.cell(1, 1).font\n"
        "print(json.dumps({'sheets': len(book.worksheets),\n"
        "  'rows': [[c.value for c in row] for row in sheet.iter_rows()],\n"
        "  'bold': [sheet.cell(1, c).font.b for c in range(1, sheet.max_column + 1)],\n"
        "  'title font': [title.name, title.sz], 'data bold': sheet.cell(2, 1).font.b}, ensure_ascii=False))\n";
    std::string output;
    const int status = zemtest::RunProgram({kDebianPython, "-c", script, path}, &output, 60, true);
    return status == 0 ? output : "python3 failed: " + output;
}

bool HaveOpenpyxl()
{
    return zemtest::RunProgram({kDebianPython, "-c", "import openpyxl"}) == 0;
}

TEST(ListExportTest, XlsxHasABoldTitleRowAndTheCells)
{
    if (!HaveOpenpyxl()) {
        if (zemtest::RunningUnderCi()) {
            FAIL() << "python3-openpyxl is missing for " << kDebianPython;
        }
        GTEST_SKIP() << "python3-openpyxl is not installed for " << kDebianPython;
    }
    CScriptedList list;
    FillAwkward(list);
    zemtest::TempDir dir;
    list.answer = dir.Path() + "/events.XLSX";
    ASSERT_TRUE(list.ExportList());
    EXPECT_EQ(list.offered, (QStringList{"CSV Files (*.csv)", "Excel Files (*.xlsx)"}));
    EXPECT_EQ(ReadWorkbook(list.answer),
              "{\"sheets\": 1, \"rows\": [[\"Camera\", \"Event\", \"Note\"], [null, null, \"only the last\"], "
              "[\"Gate, north\", \"say \\\"hi\\\"\", \"정문 카메라\"], [\"two\\nlines\", \"=HYPERLINK(\\\"x\\\")\", "
              "\"-12\"], [null, \"+82-10-1234\", null]], \"bold\": [true, true, true], \"title font\": [\"Arial\", "
              "10.0], \"data bold\": false}\n");
}

TEST(ListExportTest, TheDialogsAnswerPicksTheWriter)
{
    CScriptedList list;
    list.SetupColumns(nullptr, SampleColumns(), 0, -1);
    FillSample(list);
    zemtest::TempDir dir;
    list.answer = "";
    EXPECT_FALSE(list.ExportList());  // cancelled
    list.answer = dir.Path() + "/list.txt";
    EXPECT_FALSE(list.ExportList());
    EXPECT_FALSE(QFile::exists(QString::fromStdString(list.answer)));
    list.answer = dir.Path() + "/list.csv";
    EXPECT_TRUE(list.ExportList());
    EXPECT_EQ(ReadFile(list.answer).substr(0, 30), "No.,Name,Size,Load\r\n1,Lobby,2 ");
}

// The file is written under a name of its own beside the target and put in place at the end: a link planted
// where a temporary file could be guessed is never followed, and the target keeps its permissions (a new
// file gets the usual ones, as the process's mask leaves them).
TEST(ListExportTest, TheWrittenFileIsNeverALinkAndKeepsTheTargetsPermissions)
{
    CScriptedList list;
    list.SetupColumns(nullptr, SampleColumns(), 0, -1);
    FillSample(list);
    zemtest::TempDir dir;
    const std::string victim = dir.Path() + "/victim";
    {
        std::ofstream out(victim);
        out << "keep me";
    }
    for (const char* name : {"/list.csv", "/list.xlsx"}) {
        const std::string path = dir.Path() + name;
        const std::string guessed = path + ".part-" + std::to_string(getpid());
        ASSERT_EQ(::symlink(victim.c_str(), guessed.c_str()), 0);
        {
            std::ofstream old(path);
            old << "an older export";
        }
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        list.answer = path;
        ASSERT_TRUE(list.ExportList()) << name;
        EXPECT_TRUE(ReadFile(victim) == "keep me") << name;
        struct stat written {};
        ASSERT_EQ(::lstat(path.c_str(), &written), 0);
        EXPECT_TRUE(S_ISREG(written.st_mode)) << name;
        EXPECT_EQ(written.st_mode & 07777, 0640u) << name;
        EXPECT_NE(ReadFile(path), "an older export") << name;
        ::unlink(guessed.c_str());
    }
    const mode_t mask = ::umask(022);
    list.answer = dir.Path() + "/new.csv";
    EXPECT_TRUE(list.ExportList());
    ::umask(mask);
    struct stat created {};
    ASSERT_EQ(::stat(list.answer.c_str(), &created), 0);
    EXPECT_EQ(created.st_mode & 07777, 0644u);
    // Nothing is left beside the files.
    EXPECT_EQ(QDir(QString::fromStdString(dir.Path())).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size(),
              4);
}

// The save dialog itself: a name typed without an extension takes the extension of the format chosen in the
// dialog, so choosing Excel writes a workbook.
TEST(ListExportTest, TheChosenFormatGivesANameWithoutExtensionItsExtension)
{
    CListCtrlEx list;
    list.SetupColumns(nullptr, SampleColumns(), 0, -1);
    FillSample(list);
    struct Case {
        int filterPresses;  // Down presses on the format box
        const char* written;
    };
    for (const Case& c : {Case{1, "/report.xlsx"}, Case{0, "/report.csv"}}) {
        // A folder of its own: a file an earlier case left (written under the wrong name) cannot make the dialog
        // ask whether to replace it.
        zemtest::TempDir dir;
        bool answered = false;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // A question of the dialog that nobody expects fails the case instead of waiting for ever.
            if (auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "the save dialog asked: " << question->text().toStdString();
                question->reject();
                if (auto* dialog = qobject_cast<QFileDialog*>(question->parentWidget())) {
                    dialog->reject();
                }
                return;
            }
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || answered) {
                return;
            }
            answered = true;
            auto* formats = dialog->findChild<QComboBox*>("fileTypeCombo");
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(formats, nullptr);
            ASSERT_NE(name, nullptr);
            for (int i = 0; i < c.filterPresses; ++i) {
                QTest::keyClick(formats, Qt::Key_Down);
            }
            name->setText(QString::fromStdString(dir.Path() + "/report"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        timer.start(20);
        EXPECT_TRUE(list.ExportList()) << c.written;
        EXPECT_TRUE(answered);
        const std::string bytes = ReadFile(dir.Path() + c.written);
        // A workbook is a zip archive; CSV starts with the titles.
        EXPECT_EQ(bytes.substr(0, 2), std::string(c.written).find("xlsx") != std::string::npos ? "PK" : "No")
            << c.written;
        EXPECT_FALSE(QFile::exists(QString::fromStdString(dir.Path() + "/report")));
    }
}

// A dialog given no folder (the list export, whose name box starts empty; a folder picker with no start) opens in the
// user's documents folder, or home, never in the folder the program runs in; one given a folder opens there.
TEST(ListExportTest, ADialogGivenNoFolderOpensInTheUsersFolder)
{
    zemtest::TempDir home;
    zemtest::TempDir elsewhere;
    zemtest::ScopedEnv user("HOME", home.Path());
    zemtest::ScopedEnv documents("XDG_DOCUMENTS_DIR", std::nullopt);
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(QString::fromStdString(elsewhere.Path()));
    uitest::CFileDialogAnswer answer;
    CListCtrlEx list;
    list.SetupColumns(nullptr, SampleColumns(), 0, -1);
    FillSample(list);
    EXPECT_FALSE(list.ExportList());
    EXPECT_TRUE(ChooseFolder(nullptr, "PickFolder", std::string()).empty());
    EXPECT_TRUE(ChooseFolder(nullptr, "PickFolder", elsewhere.Path()).empty());
    EXPECT_TRUE(ChooseOpenFile(nullptr, "PickFile", {"Pictures (*.png)"}, std::string()).empty());
    QDir::setCurrent(cwd);
    ASSERT_EQ(answer.Count(), 4);
    const QString userFolder = QDir(QString::fromStdString(home.Path())).absolutePath();
    const QString documentsFolder = userFolder + "/Documents";
    for (const int i : {0, 1, 3}) {
        const QString folder = answer.Seen()[i].folder;
        EXPECT_TRUE(folder == userFolder || folder == documentsFolder) << i << " " << folder.toStdString();
    }
    EXPECT_EQ(answer.Seen()[2].folder, QDir(QString::fromStdString(elsewhere.Path())).absolutePath());
}

// The export asks in the program's own save dialog, in the client's dark look at every scale (the snapshot's
// save dialog is the same one): the list's formats, CSV first and the extension of a name typed without one.
TEST(ScreenshotListExport, TheSaveDialogIsTheClientsDarkOne)
{
    CListCtrlEx list;
    list.SetupColumns(nullptr, SampleColumns(), 0, -1);
    FillSample(list);
    uitest::CFileDialogAnswer answer;
    EXPECT_FALSE(list.ExportList()) << "cancelled";
    ASSERT_EQ(answer.Count(), 1);
    const uitest::FileDialogSeen& seen = answer.Seen()[0];
    EXPECT_EQ(seen.objectName, "ExportListDialog");
    EXPECT_EQ(seen.filters, (QStringList{"CSV Files (*.csv)", "Excel Files (*.xlsx)"}));
    EXPECT_EQ(seen.defaultSuffix, "csv");
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    EXPECT_EQ(seen.shot.devicePixelRatio(), ratio) << "drawn at the screen's density";
    EXPECT_GT(uitest::DarkShare(seen.shot), 0.7);
    if (!qEnvironmentVariableIsEmpty("ZEM_UI_SCREENSHOT_DIR")) {
        seen.shot.save(qEnvironmentVariable("ZEM_UI_SCREENSHOT_DIR") +
                       QString("/list_export_dialog_dpr%1.png").arg(qRound(ratio)));
    }
}

// Both writers put their file in place beside the user-interface thread: the list's window takes no input and
// the waiting popup turns meanwhile, and the thread keeps handling its events.
TEST(ListExportTest, TheFileIsWrittenBesideTheUserInterfaceThreadUnderTheWaitingPopup)
{
    QWidget window;
    CScriptedList list;
    list.setParent(&window);
    list.SetupColumns(nullptr, SampleColumns(), 0, -1);
    FillSample(list);
    window.show();
    zemtest::TempDir dir;
    for (const char* name : {"/beside.csv", "/beside.xlsx"}) {
        bool popupSeen = false;
        bool windowOff = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (dynamic_cast<CWaiting*>(top) == nullptr || !top->isVisible() || popupSeen) {
                    continue;
                }
                popupSeen = true;
                if (!qEnvironmentVariableIsEmpty("ZEM_UI_SCREENSHOT_DIR")) {
                    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
                    top->grab().save(qEnvironmentVariable("ZEM_UI_SCREENSHOT_DIR") +
                                     QString("/list_export_waiting_dpr%1.png").arg(qRound(ratio)));
                }
            }
            windowOff = windowOff || !window.isEnabled();
        });
        look.start(10);
        uitest::CHeartbeat heartbeat;
        list.answer = dir.Path() + name;
        ASSERT_TRUE(list.ExportList()) << name;
        look.stop();
        EXPECT_TRUE(popupSeen) << name;
        EXPECT_TRUE(windowOff) << name;
        EXPECT_TRUE(window.isEnabled()) << name;
        EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs) << name;
        EXPECT_FALSE(ReadFile(list.answer).empty()) << name;
    }
}

TEST(ListExportTest, AListWiderThanASheetIsOfferedAsCsvOnly)
{
    CScriptedList list;
    std::vector<LISTCTRL_COLUMN> columns(CListCtrlEx::kXlsxMaxColumns + 1, Column("c", listkind::kText, false, true, 5));
    list.SetupColumns(nullptr, columns, 0, -1);
    list.SetCellText(0, 0, "x");
    zemtest::TempDir dir;
    list.answer = dir.Path() + "/wide.xlsx";
    EXPECT_FALSE(list.ExportList());  // typed anyway: refused, nothing written
    EXPECT_EQ(list.offered, (QStringList{"CSV Files (*.csv)"}));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(list.answer)));
}

TEST(UnderXvfb, CtrlCIsReadBackByAnotherProgram)
{
    if (QGuiApplication::platformName() != "xcb") {
        GTEST_SKIP() << "runs on the xcb platform only";
    }
    if (!zemtest::FindProgram("xclip")) {
        FAIL() << "xclip is missing (package xclip)";
    }
    CListCtrlEx list;
    list.resize(400, 200);
    FillAwkward(list);
    list.show();
    ASSERT_TRUE(uitest::WaitFor([&] { return list.isVisible(); }));
    list.SelectRow(1);
    list.SelectRow(2);
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    // xclip asks this process for the clipboard: the event loop must run while it reads.
    QProcess xclip;
    xclip.start("xclip", {"-o", "-selection", "clipboard"});
    ASSERT_TRUE(uitest::WaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    EXPECT_EQ(xclip.readAllStandardOutput().toStdString(),
              "\"Gate, north\",\"say \"\"hi\"\"\",정문 카메라\r\n\"two\nlines\",\"'=HYPERLINK(\"\"x\"\")\",-12\r\n");
}

}  // namespace
