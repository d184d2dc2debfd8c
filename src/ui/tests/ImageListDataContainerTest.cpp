// The thumbnail container shared by producer threads and the user-interface thread, and the vertical list
// that pages through it.
#include "core/MessagePublisher.h"
#include "display/qt/tests/TsanQt.h"
#include "local/GlobalLocalInfo.h"
#include "ui/controls/ColorControls.h"
#include "ui/controls/ImageButton.h"
#include "ui/views/ImageListDataContainer.h"
#include "ui/views/ImageListItem.h"
#include "ui/views/VerticalImageList.h"
#include "ui/windows/PictureBox.h"
#include "ui/windows/UiThreadRunner.h"

#include "Heartbeat.h"
#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace imagelisttest {

ListItemPtr Record(int32_t key, const QByteArray& image = QByteArray(), const std::string& caption = "")
{
    auto item = std::make_shared<_LIST_ITEM_DATA>();
    item->key = key;
    item->SetImage(image);
    item->caption = caption;
    return item;
}

std::vector<int32_t> Order(const CImageListDataContainer& container)
{
    std::vector<int32_t> keys;
    ListItemMap items;
    container.GetItems(keys, items);
    return keys;
}

// A small JPEG of one colour.
QByteArray Jpeg(const QColor& colour, int width = 64, int height = 36)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// The list as the thumbnail strip shows it: 310 x 800 in a shown window, with its page edit and container.
void ShowList(QWidget& window, CVerticalImageList& list, CImageListDataContainer& container)
{
    list.Create(&window);
    list.CreatePageEdit();
    list.SetDataContainer(&container);
    window.show();
    list.resize(310, 800);
}

// A PNG with a text chunk whose check sum is wrong: it decodes whole, and its decoder warns once per decode that
// it skipped the chunk, which counts the decodes.
QByteArray PngWithBadTextChunk(const QColor& colour)
{
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // After the signature (8 bytes) and the header chunk (25): a "tEXt" chunk "a" = "bc" with a zero check sum.
    bytes.insert(33, QByteArray("\x00\x00\x00\x04tEXta\x00bc\x00\x00\x00\x00", 16));
    return bytes;
}

// Counts the decodes of such pictures on any thread while it lives; other messages go on as before.
class CDecodeCounter {
public:
    CDecodeCounter()
    {
        s_count = 0;
        s_previous = qInstallMessageHandler(&CDecodeCounter::Handle);
    }
    ~CDecodeCounter() { qInstallMessageHandler(s_previous.load()); }
    CDecodeCounter(const CDecodeCounter&) = delete;
    CDecodeCounter& operator=(const CDecodeCounter&) = delete;
    int Count() const { return s_count.load(); }

private:
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        const QtMessageHandler previous = s_previous.load();
        if (text.contains("CRC error")) {
            ++s_count;
        } else if (previous != nullptr) {
            previous(type, context, text);
        } else {
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
        }
    }
    static inline std::atomic<int> s_count{0};
    static inline std::atomic<QtMessageHandler> s_previous{nullptr};
};

// The pool the cells decode their pictures on: a job started on it, and the most workers it runs at once.
struct DecodePool {
    static void Start(std::function<void()> job) { OffUiWorkers().AddJob(std::move(job)); }
    static int Workers() { return kOffUiWorkersMost; }
};

// Holds every worker of the decode pool until released: what is asked for meanwhile waits in its queue, in order.
// Held once more, the pool has done all that was queued before.
class CPoolHold {
public:
    CPoolHold() : m_state(std::make_shared<State>()), m_workers(DecodePool::Workers())
    {
        for (int i = 0; i < m_workers; ++i) {
            // The state lives as long as the last worker that holds on to it.
            DecodePool::Start([state = m_state] {
                std::unique_lock<std::mutex> lock(state->lock);
                ++state->held;
                state->changed.notify_all();
                state->changed.wait(lock, [&state] { return state->released; });
            });
        }
    }
    ~CPoolHold() { Release(); }
    CPoolHold(const CPoolHold&) = delete;
    CPoolHold& operator=(const CPoolHold&) = delete;
    // Whether every worker is held (waits for them to be).
    bool AllHeld()
    {
        std::unique_lock<std::mutex> lock(m_state->lock);
        return m_state->changed.wait_for(lock, std::chrono::seconds(30),
                                         [this] { return m_state->held == m_workers; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(m_state->lock);
        m_state->released = true;
        m_state->changed.notify_all();
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        int held = 0;
        bool released = false;
    };
    std::shared_ptr<State> m_state;
    const int m_workers;
};

// The list as the strip shows it over records 1 to `count` of the picture (the last one newest), captioned
// "<camera> | <key>", laid out.
struct ShownList {
    CImageListDataContainer container;
    QWidget window;
    CVerticalImageList list;
    ShownList(int count, const QByteArray& picture, const std::string& camera)
    {
        for (int key = 1; key <= count; ++key) {
            container.PushFront(Record(key, picture, camera + " | " + std::to_string(key)));
        }
        ShowList(window, list, container);
        uitest::Flush();
    }
};

struct TopicCounter {
    std::atomic<int> count{0};
    static void OnMessage(const PublishedMessage& message)
    {
        static_cast<TopicCounter*>(message.context)->count++;
    }
};

}  // namespace imagelisttest

using namespace imagelisttest;

TEST(ImageListDataContainerTest, PushFrontEvictsOldestAndPushBackRefusesWhenFull)
{
    CImageListDataContainer front;
    front.SetCapacity(3);
    TopicCounter published;
    front.Subscribe(&TopicCounter::OnMessage, &published, 0);
    for (int key = 1; key <= 4; ++key) {
        EXPECT_TRUE(front.PushFront(Record(key)));
    }
    EXPECT_EQ(Order(front), (std::vector<int32_t>{4, 3, 2}));
    EXPECT_EQ(front.Find(1), nullptr);
    EXPECT_EQ(published.count, 4);

    CImageListDataContainer back;
    back.SetCapacity(3);
    const bool results[] = {back.PushBack(Record(1)), back.PushBack(Record(2)), back.PushBack(Record(3)),
                            back.PushBack(Record(4))};
    EXPECT_TRUE(results[0] && results[1] && results[2]);
    EXPECT_FALSE(results[3]);
    EXPECT_EQ(Order(back), (std::vector<int32_t>{1, 2, 3}));
}

TEST(ImageListDataContainerTest, DuplicatesAndEmptyRecordsAreRefusedWithoutPublishing)
{
    CImageListDataContainer container;
    TopicCounter published;
    container.Subscribe(&TopicCounter::OnMessage, &published, 0);
    ASSERT_TRUE(container.PushFront(Record(7, QByteArray(), "first")));
    EXPECT_FALSE(container.PushFront(Record(7, QByteArray(), "second")));
    EXPECT_FALSE(container.PushBack(Record(7)));
    EXPECT_FALSE(container.PushFront(nullptr));
    EXPECT_EQ(container.Find(7)->caption, "first");
    EXPECT_EQ(published.count, 1);
}

TEST(ImageListDataContainerTest, KeysCountedFromTheBackAndLookUps)
{
    CImageListDataContainer container;
    for (int key = 1; key <= 3; ++key) {
        container.PushBack(Record(key));
    }
    struct Case {
        int index;
        bool found;
        int32_t key;
    };
    for (const Case& c : {Case{0, true, 3}, Case{2, true, 1}, Case{3, false, 0}, Case{-1, false, 0}}) {
        int32_t key = 0;
        EXPECT_EQ(container.GetKeyAt(c.index, key), c.found) << c.index;
        if (c.found) {
            EXPECT_EQ(key, c.key) << c.index;
        }
    }
    int32_t last = 0;
    EXPECT_TRUE(container.GetLastKey(last));
    EXPECT_EQ(last, 3);
    EXPECT_EQ(container.GetEventKey(2), nullptr);
    EXPECT_EQ(container.GetEventKey(99), nullptr);
    EXPECT_TRUE(container.Remove(2));
    EXPECT_FALSE(container.Remove(2));
    EXPECT_EQ(container.GetCount(), 2U);

    CImageListDataContainer empty;
    std::vector<int32_t> keys{42};
    ListItemMap items{{1, Record(1)}};
    empty.GetItems(keys, items);
    EXPECT_EQ(keys, std::vector<int32_t>{42});
    EXPECT_TRUE(items.empty());
}

// A subscriber may call back into the container: the topic is published after the locks are released.
TEST(ImageListDataContainerTest, SubscriberMayReadTheContainerWhileBeingTold)
{
    CImageListDataContainer container;
    struct Reader {
        CImageListDataContainer* container;
        uint32_t seen = 0;
        static void OnMessage(const PublishedMessage& message)
        {
            auto* self = static_cast<Reader*>(message.context);
            self->seen = self->container->GetCount();
        }
    } reader{&container};
    container.Subscribe(&Reader::OnMessage, &reader, 0);
    container.PushFront(Record(1));
    container.PushFront(Record(2));
    EXPECT_EQ(reader.seen, 2U);
}

// The thumbnail strip's layout: 310 x 800 with caption height 14.
TEST(VerticalImageListTest, GeometryAndPages)
{
    CImageListDataContainer container;
    QWidget window;
    CVerticalImageList list;
    list.SetCaptionHeight(14);
    ShowList(window, list, container);
    EXPECT_EQ(list.GetCellWidth(), 300);
    EXPECT_EQ(list.GetPictureHeight(), 164);
    EXPECT_EQ(list.GetCellHeight(), 182);
    ASSERT_EQ(list.GetItemsPerPage(), 4);
    ASSERT_EQ(list.Cells().size(), 4U);
    const int ys[] = {30, 215, 400, 585};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.Cells()[i]->geometry(), QRect(5, ys[i], 300, 182)) << i;
    }

    for (int i = 0; i < 9; ++i) {
        container.PushFront(Record(list.NextItemKey(), QByteArray(), "cam | record " + std::to_string(i + 1)));
    }
    list.Refresh();
    EXPECT_EQ(list.GetPageCount(), 3);
    list.OnCommand(CVerticalImageList::kLastPageId);
    EXPECT_EQ(list.GetCurrentPage(), 2);
    EXPECT_EQ(list.Cells()[0]->GetKey(), 1);  // the oldest record, alone on the last page
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(list.Cells()[i]->GetKey(), -1);
    }

    // Enter with a page that does not exist writes the current page back.
    list.PageEdit()->setText("7");
    list.OnPageEntered();
    EXPECT_EQ(list.GetCurrentPage(), 2);
    EXPECT_EQ(list.PageEdit()->text(), "3");
    list.PageEdit()->setText("2");
    list.OnPageEntered();
    EXPECT_EQ(list.GetCurrentPage(), 1);
    EXPECT_EQ(list.Cells()[0]->GetKey(), 5);

    // Page 2 of 4 per page, resized to 2 per page: the first record shown stays on the page.
    list.resize(310, 30 + 40 + 2 * 182 + 10);
    EXPECT_EQ(list.GetItemsPerPage(), 2);
    EXPECT_EQ(list.GetCurrentPage(), 2);
    EXPECT_EQ(list.Cells()[0]->GetKey(), 5);
}

TEST(VerticalImageListTest, ReservesFollowTheButtonsAndKeysWrap)
{
    QWidget window;
    CVerticalImageList list;
    list.Create(&window);
    ASSERT_TRUE(list.CreateButton(CVerticalImageList::kPrevPage, 237, "Previous page", 7));
    ASSERT_TRUE(list.CreateButton(CVerticalImageList::kNextPage, 238, "", 7));
    ASSERT_TRUE(list.CreateButton(CVerticalImageList::kRefresh, 241, "", 7));
    EXPECT_FALSE(list.CreateButton(CVerticalImageList::kRefresh, 241, "", 7));
    EXPECT_FALSE(list.CreateButton(9, 241, "", 7));
    const int previous = list.Button(CVerticalImageList::kPrevPage)->GetImageSize().height();
    const int next = list.Button(CVerticalImageList::kNextPage)->GetImageSize().height();
    const int refresh = list.Button(CVerticalImageList::kRefresh)->GetImageSize().height();
    list.UpdateReservedHeights();
    if (previous > 0) {
        EXPECT_EQ(list.GetTopReserve(), previous + 1);
        EXPECT_EQ(list.GetBottomReserve(), next + refresh + 4);
    }

    list.SetKeyCounter(2147483646);
    EXPECT_EQ(list.NextItemKey(), 2147483647);
    EXPECT_EQ(list.NextItemKey(), 1);
}

TEST(VerticalImageListTest, ClicksOnCellsReachTheOwner)
{
    CImageListDataContainer container;
    container.PushFront(Record(11, Jpeg(Qt::red), "Door | Line crossing"));
    QWidget window;
    CVerticalImageList list;
    ShowList(window, list, container);
    list.Refresh();
    struct Topics {
        std::vector<std::string> seen;
        std::vector<uintptr_t> keys;
        static void OnMessage(const PublishedMessage& message)
        {
            static_cast<Topics*>(message.context)->seen.push_back(message.topic);
            static_cast<Topics*>(message.context)->keys.push_back(message.first);
        }
    } topics;
    list.Subscribe(&Topics::OnMessage, &topics, 0);
    CImageListItem* cell = list.Cells()[0];
    // A right release without a right press on the list publishes nothing.
    QTest::mouseRelease(cell, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseClick(cell, Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseClick(cell, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    QTest::mouseDClick(cell, Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(topics.seen, (std::vector<std::string>{"ITEM_RBUTTON_CLICKED", "ITEM_LBUTTON_CLICKED",
                                                     "ITEM_DBL_CLICKED"}));
    for (const uintptr_t key : topics.keys) {
        EXPECT_EQ(key, 11U);
    }
    EXPECT_EQ(cell->toolTip(), "Line crossing");
}

// Paging on before the workers came to a page's pictures: the pictures of the page left are never decoded, also
// in the cells the new page leaves empty; only the picture shown now is, and it shows.
TEST(VerticalImageListTest, ThePicturesOfAPageLeftAreNotDecoded)
{
    const QByteArray picture = PngWithBadTextChunk(Qt::green);
    CDecodeCounter decodes;
    ASSERT_FALSE(QImage::fromData(picture).isNull());
    ASSERT_EQ(decodes.Count(), 1) << "the decoder tells each decode of the picture once";
    ShownList strip(5, picture, "cam");
    CVerticalImageList& list = strip.list;
    ASSERT_EQ(list.GetItemsPerPage(), 4);
    {
        CPoolHold hold;
        ASSERT_TRUE(hold.AllHeld());
        list.Refresh();                                   // the first page: four pictures asked for
        list.OnCommand(CVerticalImageList::kNextPageId);  // the last: one record, three cells emptied
        ASSERT_EQ(list.GetCurrentPage(), 1);
        EXPECT_EQ(list.Cells()[0]->GetKey(), 1);
        EXPECT_EQ(list.Cells()[1]->GetKey(), -1);
    }
    CPoolHold done;  // behind every decode asked for
    ASSERT_TRUE(done.AllHeld());
    done.Release();
    ASSERT_TRUE(uitest::WaitFor([&] { return !list.Cells()[0]->IsPicturePending(); }));
    EXPECT_EQ(decodes.Count(), 2) << "the picture shown, and no picture of the page left";
    const QImage shown = list.Cells()[0]->Picture()->Picture();
    ASSERT_FALSE(shown.isNull());
    const QColor centre = shown.pixelColor(shown.width() / 2, shown.height() / 2);
    EXPECT_GT(centre.green(), 200);
    EXPECT_LT(centre.red(), 60);
    for (int i = 1; i < 4; ++i) {
        EXPECT_FALSE(list.Cells()[i]->Picture()->HasPicture()) << i;
    }
}

// A picture that does not decode shows the placeholder, never the picture of the record shown before.
TEST(ImageListItemTest, UndecodablePictureShowsThePlaceholder)
{
    QWidget window;
    CImageListItem item;
    item.SetPictureRatio(0.5625F);
    item.Create(&window, 2001);
    window.show();
    item.setGeometry(0, 0, 200, 130);
    item.SetImage(Jpeg(Qt::red), "Gate | Intrusion", false);
    ASSERT_TRUE(uitest::WaitFor([&] { return !item.IsPicturePending(); }));
    ASSERT_TRUE(item.Picture()->HasPicture());
    EXPECT_EQ(item.Picture()->Picture().pixelColor(5, 5).red() > 200, true);
    item.ClearContent();
    item.SetImage(QByteArray("not a picture"), "Gate | Loitering", true);
    ASSERT_TRUE(uitest::WaitFor([&] { return !item.IsPicturePending(); }));
    const QImage shown = item.Picture()->Picture();
    EXPECT_FALSE(shown.isNull());
    EXPECT_LT(shown.pixelColor(shown.width() / 2, shown.height() / 2).red() -
                  shown.pixelColor(shown.width() / 2, shown.height() / 2).green(),
              60);
    EXPECT_TRUE(item.IsMarked());
    item.ClearContent();
    EXPECT_FALSE(item.IsMarked());
    EXPECT_EQ(item.GetKey(), -1);
    EXPECT_EQ(CImageListItem::GetTopicName(5), nullptr);
    EXPECT_EQ(CImageListItem::GetTopicName(-1), nullptr);
    EXPECT_EQ(CImageListItem::ToolTipOf("no separator"), "");
}

// The cells' captions follow the language's user-interface font: its face and its size minus 1; the list allows
// the font's size for a caption line.
TEST(ImageListItemTest, CaptionsFollowTheLanguagesFont)
{
    const std::string language = CGlobalLocalInfo::GetInstance().Values()->Language;
    const struct {
        const char* language;
        const char* face;
        int size;
    } cases[] = {{"English", "Tahoma", 14}, {"Korean", "굴림", 12}};
    int cellHeight[2] = {};
    for (size_t i = 0; i < 2; ++i) {
        CGlobalLocalInfo::GetInstance().SetLanguage(cases[i].language);
        QWidget window;
        CImageListItem item;
        item.Create(&window, 2001);
        const QFont font = item.Caption()->font();
        EXPECT_EQ(font.families().value(0).toStdString(), cases[i].face) << cases[i].language;
        EXPECT_EQ(font.pixelSize(), cases[i].size - 1) << cases[i].language;
        CImageListDataContainer container;
        CVerticalImageList list;
        ShowList(window, list, container);
        cellHeight[i] = list.GetCellHeight();
    }
    EXPECT_EQ(cellHeight[0] - cellHeight[1], 14 - 12);
    CGlobalLocalInfo::GetInstance().SetLanguage(language);
}

TEST(ImageListItemTest, ResizeKeepsTheSourceRatio)
{
    struct Case {
        QSize source;
        QSize expected;
    };
    for (const Case& c : {Case{{1920, 1080}, {200, 112}}, Case{{1080, 1920}, {61, 109}}}) {
        QImage source(c.source, QImage::Format_RGB32);
        source.fill(Qt::blue);
        EXPECT_EQ(ResizeBitmap(source, 200, 109, true).size(), c.expected);
    }
}

// A producer pushes 10,000 JPEG records into a container of 100 while the user-interface thread refreshes and
// pages the list: nothing deadlocks, the order is newest first, duplicates are refused and the thread never
// stalls.
TEST(VerticalImageListTest, ProducerThreadWhileTheListPages)
{
    std::vector<QByteArray> jpegs;
    for (int i = 0; i < 16; ++i) {
        jpegs.push_back(imagelisttest::Jpeg(QColor::fromHsv(i * 22, 200, 220)));
    }
    CImageListDataContainer container;
    container.SetCapacity(100);
    QWidget window;
    CVerticalImageList list;
    ShowList(window, list, container);

    std::atomic<bool> done{false};
    std::atomic<int> refused{0};
    std::thread producer([&] {
        for (int key = 1; key <= 10000; ++key) {
            container.PushFront(Record(key, jpegs[key % jpegs.size()], "cam | " + std::to_string(key)));
            if (key % 100 == 0 && !container.PushFront(Record(key))) {
                ++refused;  // the same key again
            }
        }
        done = true;
    });
    uitest::CHeartbeat heartbeat;
    QElapsedTimer clock;
    clock.start();
    int turns = 0;
    while (!done || turns < 5) {
        list.Refresh();
        list.OnCommand(CVerticalImageList::kNextPageId);
        list.OnCommand(CVerticalImageList::kLastPageId);
        list.OnCommand(CVerticalImageList::kFirstPageId);
        QCoreApplication::processEvents();
        ++turns;
        ASSERT_LT(clock.elapsed(), 120000) << "the producer did not finish";
    }
    producer.join();
    EXPECT_EQ(refused, 100);
    const std::vector<int32_t> order = Order(container);
    ASSERT_EQ(order.size(), 100U);
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order[i], 10000 - static_cast<int32_t>(i));
    }
    list.Refresh();
    EXPECT_EQ(list.GetPageCount(), 25);
    EXPECT_EQ(list.Cells()[0]->GetKey(), 10000);
    EXPECT_FALSE(list.HasNewRecords());
    EXPECT_TRUE(uitest::WaitFor([&] {
        for (CImageListItem* cell : list.Cells()) {
            if (cell->IsPicturePending()) {
                return false;
            }
        }
        return true;
    }));
    // Refreshing and paging while records pour in never holds the thread up: the container's locks are short and
    // decoding stays off it (pictures large enough to show that are the next test's).
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
}

// Snapshots of 4K cameras, each taking tens of milliseconds to decode and scale: paging quickly through them
// (three pages shown before the thread handles its next event) leaves their decoding to the workers, and every
// cell ends with its picture.
TEST(VerticalImageListTest, LargePicturesDecodeBesideTheThread)
{
    // A busy scene (every pixel its own colour) compresses poorly: decoding it is the entropy decoder's full work.
    QImage scene(3840, 2160, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < scene.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(scene.scanLine(y));
        for (int x = 0; x < scene.width(); ++x) {
            line[x] = 0xFF000000U | random.generate();
        }
    }
    QByteArray snapshot;
    QBuffer buffer(&snapshot);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(scene.save(&buffer, "JPEG"));
    ShownList strip(8, snapshot, "4K camera");
    CVerticalImageList& list = strip.list;

    uitest::CHeartbeat heartbeat;
    list.Refresh();
    list.OnCommand(CVerticalImageList::kNextPageId);
    list.OnCommand(CVerticalImageList::kFirstPageId);
    const auto settled = [&] {
        for (CImageListItem* cell : list.Cells()) {
            if (cell->IsPicturePending()) {
                return false;
            }
        }
        return true;
    };
    // Each decode takes a few hundred milliseconds of a processor on a busy machine, and there are as many as
    // cells (the pages left behind are skipped): the bound leaves a machine shared with other work time for them.
    ASSERT_TRUE(uitest::WaitFor(settled, 30000));
    EXPECT_LT(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    // The snapshot itself, scaled: 16:9, not the placeholder.
    for (CImageListItem* cell : list.Cells()) {
        const QSize shown = cell->Picture()->Picture().size();
        EXPECT_TRUE(!shown.isEmpty() && std::abs(shown.width() * 9 - shown.height() * 16) <= 16)
            << cell->GetKey() << ": " << shown.width() << " x " << shown.height();
    }
}

namespace imagelisttest {

// A result cell narrower than its caption's first line shows the time and the camera each whole on its own line
// (not "… | Yard no" cut at the cell's edge); a cell wide enough keeps the line as given.
TEST(ImageListItemTest, ACaptionTooWideForItsCellShowsEachPartWhole)
{
    QWidget window;
    window.resize(600, 400);
    auto* item = new CImageListItem(&window);
    ASSERT_TRUE(item->Create(&window, 7));
    window.show();
    const QString time = "2026-12-19 13:29:55";
    const QFontMetrics metrics(item->Caption()->font());
    // Room for the time and a little more, not for "time | camera".
    const int captionWidth = metrics.horizontalAdvance(time) + 12;
    item->setGeometry(0, 0, captionWidth + 2 + 2 * 5, 200);
    item->SetText("2026-12-19 13:29:55 | Yard north\r\nPerson");
    ASSERT_EQ(item->Caption()->width(), captionWidth);
    EXPECT_EQ(item->Caption()->text(), time + "\nYard north\nPerson");
    // The whole caption stays its tool tip's source and comes back on one line when the cell is wide enough.
    item->setGeometry(0, 0, 560, 200);
    EXPECT_EQ(item->Caption()->text(), "2026-12-19 13:29:55 | Yard north\nPerson");
    // A part still too wide for the cell is shortened at its end, never cut mid-letter by the edge.
    item->setGeometry(0, 0, metrics.horizontalAdvance("Yard") + 2 + 2 * 5, 200);
    item->SetText("2026-12-19 13:29:55 | Yard north");
    for (const QString& line : item->Caption()->text().split('\n')) {
        EXPECT_LE(metrics.horizontalAdvance(line), item->Caption()->width()) << line.toStdString();
    }
}

}  // namespace imagelisttest
