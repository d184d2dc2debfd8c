// The intelligent-search wizard against a real MariaDB analytics database and configuration tables: the result
// page's search, paging, filter and keys with the user-interface thread's heartbeat, the wizard from the
// settings to the playback of a result, the search reason and evaluation rows, the plate route sent to the map
// program's stand-in (tools/suiteprogram), the program's own search area playing a found sighting from the recorder
// fixture with its stored box, and what the pages look like.

#include "FileDialogAnswer.h"
#include "Heartbeat.h"
#include "QelMetaSearchSeed.h"
#include "QtTestEnvironment.h"

#include "ScopedEnv.h"
#include "app/AppExecuterRegistry.h"
#include "core/DateTime.h"
#include "core/FileUtil.h"
#include "core/MultiLang.h"
#include "core/StringCipher.h"
#include "data/tests/TableHold.h"
#include "entity/TracePoints.h"
#include "entity/XmlSerializer.h"
#include "eventmonitor/clientarea/LayoutOutputArea.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "management/TovarinAppExecuter.h"
#include "management/TovarinDataAdapter.h"
#include "management/tests/MapProgramFixture.h"
#include "panels/PBVideoPanel.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/devices/TBLCamera.h"
#include "ui/controls/Skin.h"
#include "ui/views/ImageListItem.h"
#include "ui/windows/SplashScreenEx.h"
#include "ui/windows/LabelEx.h"
#include "ui/windows/WMManager.h"
#include "workareas/DlgEvaluateResult.h"
#include "workareas/IntelligentSearchArea.h"
#include "workareas/PlaybackPage.h"
#include "workareas/SearchReasonPage.h"
#include "workareas/SearchResultPage.h"
#include "workareas/SearchSettingSource.h"
#include "workareas/SearchSettingsPage.h"
#include "settings/ShortcutList.h"
#include "settings/ShortcutManager.h"
#include "app/DetailMonitor.h"
#include "ProgramInstallation.h"
#include "SearchParts.h"
#include "analytics/catalogues/QelClassesManager.h"
#include "TestServices.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace qelsearchtest;

namespace intelsearchtest {

SystemTime At(int hour, int minute, int second)
{
    return tablestest::MakeTime(2020, 10, 8, hour, minute, second);
}

void Save(QWidget& widget, const QString& name)
{
    const QString dir = qEnvironmentVariable("ZEM_UI_SCREENSHOT_DIR");
    QCoreApplication::processEvents();
    const QImage image = widget.grab().toImage();
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        image.save(dir + QString("/%1_dpr%2.png").arg(name).arg(image.devicePixelRatio()));
    }
}

// Runs the event loop until the condition holds (generous: the machine may be loaded).
template <class Condition>
bool WaitFor(Condition condition, int seconds = 20)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > seconds * 1000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QTest::qWait(5);
    }
    return true;
}

// The request the settings panel would give: plates on the seeded day, cameras 11 and 13.
class CFixedSettings : public ISearchSettingSource {
public:
    explicit CFixedSettings(META_SEARCH_PARM request) : m_request(std::move(request)) {}
    QWidget* Widget() override { return &m_widget; }
    const META_SEARCH_PARM* GetSearchParm() override { return refuse ? nullptr : &m_request; }
    bool refuse = false;

private:
    QWidget m_widget;
    META_SEARCH_PARM m_request;
};

// Records what the playback panel asks of its player.
class CRecordingPlayer : public IPBPanelPlayer {
public:
    bool Open(IPlayerDisplay*, IDataStore*) override { return open = true; }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    bool ConnectDevice(const SyncDeviceKey&, int) override { return true; }
    bool DisconnectDevice(const SyncDeviceKey&, int) override { return true; }
    void SetRequest(const PB_PLAY_PARM&, bool) override {}
    bool Play(const SystemTime&, int, int, bool) override
    {
        state = 1;
        return true;
    }
    bool Preview(const SystemTime&) override { return true; }
    void StepOrPause(int, const SystemTime&) override {}
    void ClearBuffers() override {}
    void SetPlayState(int value) override { state = value; }
    int GetPlayState() const override { return state; }
    void SetDirection(int) override {}
    int GetDirection() const override { return 1; }
    void SetSpeed(int) override {}
    void SetFrameCallback(FrameTimeFn, void*) override {}

    bool open = false;
    int state = 3;
};

// A player that shows a picture: from a play on, it draws a frame of each second of the recording into the
// panel's cell (a colour picture, its frame time the frame's) every 20 ms while it plays, up to four, each
// reported to the panel as the synchronised player does.
class CPicturePlayer : public CRecordingPlayer {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    CPicturePlayer()
    {
        m_frames.setInterval(20);
        QObject::connect(&m_frames, &QTimer::timeout, [this] { NextFrame(); });
    }
    bool Open(IPlayerDisplay* display, IDataStore* store) override
    {
        m_area = dynamic_cast<CLayoutOutputArea*>(display);
        m_store = store;
        return CRecordingPlayer::Open(display, store);
    }
    // The frames carry the name of their source, the analytics device's camera.
    bool ConnectDevice(const SyncDeviceKey& key, int channel) override
    {
        m_channel = channel;
        const auto device = m_store != nullptr ? std::dynamic_pointer_cast<CTBLQelDevice>(
                                                     m_store->GetEntity("TBL_QelDevice", key.second))
                                               : nullptr;
        m_name = device && device->GetCamera() ? device->GetCamera()->GetNameColumn() : std::string();
        return true;
    }
    void SetFrameCallback(FrameTimeFn callback, void* context) override
    {
        m_onFrame = callback;
        m_context = context;
    }
    bool Play(const SystemTime& time, int direction, int speed, bool restart) override
    {
        CRecordingPlayer::Play(time, direction, speed, restart);
        m_next = time;
        m_left = 4;
        m_frames.start();
        return true;
    }

    // YV12: a brightness ramp over colour quarters.
    static const std::vector<uint8_t>& Picture()
    {
        static const std::vector<uint8_t> picture = [] {
            std::vector<uint8_t> yv12(size_t(kWidth) * kHeight * 3 / 2);
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) {
                    yv12[size_t(y) * kWidth + x] = uint8_t(40 + (x + y) * 160 / (kWidth + kHeight));
                }
            }
            uint8_t* v = yv12.data() + size_t(kWidth) * kHeight;
            uint8_t* u = v + size_t(kWidth / 2) * (kHeight / 2);
            for (int y = 0; y < kHeight / 2; ++y) {
                for (int x = 0; x < kWidth / 2; ++x) {
                    const bool right = x >= kWidth / 4;
                    const bool low = y >= kHeight / 4;
                    v[size_t(y) * (kWidth / 2) + x] = right ? 200 : 80;
                    u[size_t(y) * (kWidth / 2) + x] = low ? 190 : 70;
                }
            }
            return yv12;
        }();
        return picture;
    }

    int drawn = 0;

private:
    void NextFrame()
    {
        if (state != 1 || m_left <= 0 || m_area == nullptr) {
            m_frames.stop();
            return;
        }
        DisplayFrameInfo frame;
        frame.width = kWidth;
        frame.height = kHeight;
        frame.frameRate = 1;
        frame.captureTimeText = FormatSystemTimeText(m_next, false);
        if (m_area->GetDisplay().DrawFrame(m_channel, false, Picture().data(), m_name, frame, "", 0) == 0) {
            return;  // the wall was busy: the same frame on the next tick
        }
        ++drawn;
        --m_left;
        // Each frame the last of its second (the highest sync point): a stop at a moment of that second is met on it.
        if (m_onFrame != nullptr) {
            m_onFrame(m_next, 0xFFFF, m_context);
        }
        m_next = AddSecondsToSystemTime(m_next, 1);
    }

    CLayoutOutputArea* m_area = nullptr;
    IDataStore* m_store = nullptr;
    std::string m_name;
    int m_channel = 0;
    FrameTimeFn m_onFrame = nullptr;
    void* m_context = nullptr;
    QTimer m_frames;
    SystemTime m_next{};
    int m_left = 0;
};

// How far a picture read back lies from the cell's: the mean difference per colour channel (255 for another size).
double MeanDistance(const QImage& cell, const QImage& readBack)
{
    const QImage a = cell.convertToFormat(QImage::Format_RGB32);
    const QImage b = readBack.convertToFormat(QImage::Format_RGB32);
    if (a.size() != b.size() || a.isNull()) {
        return 255;
    }
    double total = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return total / (3.0 * a.width() * a.height());
}

// The area made and shown filling a window of the detail monitor's size.
bool ShowArea(QWidget& window, CIntelligentSearchArea& area)
{
    window.resize(1920, 1040);
    if (!area.Create(&window, CIntelligentSearchArea::kAreaId)) {
        return false;
    }
    area.setGeometry(0, 0, 1920, 1040);
    window.show();
    return true;
}

// The flash window of a snapshot, while it shows.
CSplashScreenEx* ShownFlash()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == "SplashScreenExClass" && w->isVisible()) {
            return dynamic_cast<CSplashScreenEx*>(w);
        }
    }
    return nullptr;
}

// Records the hub messages it is registered for.
class CHubRecorder : public QObject {
public:
    explicit CHubRecorder(uint32_t message) { CWMManagerEx::GetInstance()->Register(this, message); }
    ~CHubRecorder() override { CWMManagerEx::GetInstance()->Unregister(this); }
    std::vector<std::pair<uintptr_t, intptr_t>> received;

protected:
    bool event(QEvent* event) override
    {
        if (CHubEvent* hub = CHubEvent::From(event)) {
            received.emplace_back(hub->WParam(), hub->LParam());
            return true;
        }
        return QObject::event(event);
    }
};

// The seeded analytics database and the configuration tables beside it, shared by the tests.
class IntelligentSearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        CMultiLang::GetInstance().LoadTextFile(ZEM_LANGUAGE_DIR, "ZEM", CMultiLang::kMainTable,
                                               CMultiLang::kLanguageEnglish);
        CWMManagerEx::GetInstance();
    }
    static void TearDownTestSuite()
    {
        store.reset();
        seed.reset();
    }

    void SetUp() override
    {
        ZEM_REQUIRE_MARIADB(maria);
        const zemtest::MariaDbService* found = &maria;
        if (!seed) {
            std::string error;
            seed = MetaSearchSeed::Create(*found, error);
            ASSERT_TRUE(seed) << error;
            Seed(*seed);
            ASSERT_FALSE(HasFatalFailure());
            const std::string name = seed->Db().QueryText("SELECT DATABASE()");
            CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
                v.MainDBConnection = {found->address.host, static_cast<uint32_t>(found->address.port), "MARIADB", name,
                                      found->user, found->password};
            });
            store = std::make_unique<CDBStore>();
            ASSERT_TRUE(store->Open(found->user, found->password, found->address.host, found->address.port, "MARIADB",
                                    name));
            ASSERT_TRUE(Search().Load(&store->GetClientDataStore()));
        }
        intelsearch::SetNoticeHook([this](const std::string&, const std::string& text) { notices.push_back(text); });
        Options(false, false, false);
    }
    void TearDown() override { intelsearch::SetNoticeHook(nullptr); }

    static CGlobalIntelligentSearchInfo& Search() { return CGlobalDBInfo::GetInstance().GetIntelligentSearchInfo(); }

    static void Options(bool reasonAndEvaluation, bool eventPause, bool autoCapture)
    {
        CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
            v.BuyerFlagA = v.BuyerFlagB = v.BuyerFlagC = reasonAndEvaluation;
            v.EventPause = eventPause;
            v.AutoCaptureIntelligentSearchResult = autoCapture;
            v.AppSettings.GISInterlock = false;
        });
    }

    // 36 sightings of one plate, a second apart from 10:00:00: camera 13 (device 103) saw the third, camera 11
    // (device 101) all others; a sighting of another plate at 11:00.
    static void Seed(MetaSearchSeed& s)
    {
        ASSERT_TRUE(s.MakeCopies({"TBL_QelMeta", "TBL_QelMetaObject", "TBL_QelMetaColor", "TBL_QelMetaAdditional",
                                  "TBL_QelThumbnail", "TBL_QelMetaObjectEvent"},
                                 "20201008"));
        s.SetDays(0, {{20201008, 0}});
        // The server's snapshot of each sighting: a car in front of a grey wall, a little further right each time.
        auto snapshot = [](int i) {
            QImage picture(160, 90, QImage::Format_RGB32);
            picture.fill(QColor(0x70, 0x70, 0x78));
            for (int y = 50; y < 80; ++y) {
                for (int x = 10 + i * 2; x < 70 + i * 2; ++x) {
                    picture.setPixelColor(x, y, QColor(0x20, 0x50, 0xC0));
                }
            }
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
            return png.toBase64().toStdString();
        };
        for (int i = 0; i < 36; ++i) {
            char time[32];
            std::snprintf(time, sizeof time, "2020-10-08 10:00:%02d", i);
            ASSERT_TRUE(s.Insert("TBL_QelThumbnail_20201008",
                                 {{"QelThumbnailID", std::to_string(i + 1)}, {"DateTimeDetected", time},
                                  {"Data", snapshot(i)}}));
            ASSERT_TRUE(s.Insert("TBL_QelMetaAdditional_20201008",
                                 {{"QelDeviceID", i == 2 ? "103" : "101"}, {"DateTimeDetected", time},
                                  {"QelThumbnailID", std::to_string(i + 1)},
                                  {"AdditionalType", "2"}, {"AdditionalString", "12AB3456"}, {"AdditionalInteger", "0"},
                                  {"AdditionalDetail1", "BBOX=1|2|3|4|1920|1080,CONFIDENCE=0.75"},
                                  {"AdditionalDetail2", "OBJINF=3|0|0|100|80|9|1"}}));
        }
        ASSERT_TRUE(s.Insert("TBL_QelMetaAdditional_20201008",
                             {{"QelDeviceID", "101"}, {"DateTimeDetected", "2020-10-08 11:00:00"}, {"AdditionalType", "2"},
                              {"AdditionalString", "99ZZ9999"}, {"AdditionalInteger", "0"},
                              {"AdditionalDetail1", "BBOX=1|2|3|4|1920|1080,CONFIDENCE=0.75"},
                              {"AdditionalDetail2", "OBJINF=3|0|0|100|80|9|1"}}));
    }

    // The plate request over cameras 11 and 13, 09:00 to 11:00 (the 11:00 sighting is another plate).
    static META_SEARCH_PARM PlateRequest()
    {
        META_SEARCH_PARM request;
        request.m_nSearchKind = 4;
        request.m_nPlateMatch = 0;
        request.m_strText = "AB34";
        request.m_stStart = At(9, 0, 0);
        request.m_stEnd = At(11, 0, 0);
        request.m_vecDevices = {seed->Camera(11), seed->Camera(13)};
        return request;
    }

    // Devices 101 and 103 are the map's cameras 4 and 7.
    static int32_t MapCamera(int32_t device) { return device == 101 ? 4 : device == 103 ? 7 : -1; }

    // The result page of a wizard: the seeded storage, no map program.
    static std::unique_ptr<CSearchResultPage> WizardResultPage()
    {
        auto page = std::make_unique<CSearchResultPage>(seed.get(), &MapCamera);
        page->SetMapProgramAvailable(false);
        return page;
    }

    std::unique_ptr<CSearchResultPage> MakeResultPage(QWidget& host, bool map)
    {
        auto page = std::make_unique<CSearchResultPage>(seed.get(), &MapCamera);
        page->SetMapProgramAvailable(map);
        EXPECT_TRUE(page->CreatePage(&host, CSearchResultPage::kPageId));
        page->setGeometry(0, 0, 1100, 700);
        page->SetActive(true);
        return page;
    }

    // Another client holds the tables for a while: the work that reads or writes them waits that long, which on
    // the user-interface thread would stand far past the heartbeat's bound.
    static std::unique_ptr<datatest::TableHold> Hold(const std::vector<std::string>& tables,
                                                     qint64 ms = uitest::kGuardedWaitMs)
    {
        auto hold =
            std::make_unique<datatest::TableHold>(seed->Db().OpenAnother(), tables, std::chrono::milliseconds(ms));
        EXPECT_TRUE(hold->Held());
        return hold;
    }
    // The sightings table the plate searches read, held a collect tick longer: the result page first looks at
    // its search then.
    static std::unique_ptr<datatest::TableHold> HoldSightings()
    {
        return Hold({"TBL_QelMetaAdditional_20201008"}, uitest::kGuardedWaitMs + CSearchResultPage::kCollectMs);
    }

    static inline std::unique_ptr<MetaSearchSeed> seed;
    static inline std::unique_ptr<CDBStore> store;
    std::vector<std::string> notices;
};

TEST_F(IntelligentSearchTest, ResultsArriveInPagesWithoutStallingTheUserInterface)
{
    QWidget host;
    host.resize(1100, 700);
    host.show();
    auto page = MakeResultPage(host, false);
    META_SEARCH_PARM request = PlateRequest();
    // The page's first drawing (fonts, cell frames) is done before the watch: it is the search that must not
    // stall the thread.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    page->update();
    QTest::qWait(50);

    const auto hold = HoldSightings();
    uitest::CHeartbeat heartbeat;
    page->EnterPage(reinterpret_cast<uintptr_t>(&request));
    EXPECT_TRUE(page->IsSearching());
    ASSERT_TRUE(WaitFor([&] { return !page->IsSearching(); }));
    EXPECT_LE(heartbeat.LongestStallMs(), uitest::kStallBoundMs)
        << "ending at " << heartbeat.LongestStallEndMs() << " ms";

    EXPECT_EQ(page->FullList().GetCount(), 36u);
    EXPECT_EQ(page->PageCountLabel().text().toStdString(), "/ 2");
    EXPECT_EQ(page->PageEdit().text().toStdString(), "1");
    ASSERT_EQ(notices.size(), 1u);  // the end of the search, told once
    for (int i = 0; i < CSearchResultPage::kCells; ++i) {
        EXPECT_EQ(page->Cell(i).GetKey(), i);
    }
    EXPECT_NE(page->FullList().Find(0)->caption.find("2020-10-08 10:00:00 | Gate\r\n12AB3456"), std::string::npos);

    // Paging: the next page holds one result; neither the wheel nor Page Down goes past it.
    page->NextPage();
    EXPECT_EQ(page->GetPageNumber(), 1);
    EXPECT_EQ(page->Cell(0).GetKey(), 35);
    EXPECT_EQ(page->Cell(1).GetKey(), -1);
    QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(page.get(), &down);
    EXPECT_EQ(page->GetPageNumber(), 1);
    page->OnShortcut(34, true);
    EXPECT_EQ(page->GetPageNumber(), 1);
    QWheelEvent up(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(page.get(), &up);
    EXPECT_EQ(page->GetPageNumber(), 0);

    // Keys: Right on the last cell of a page goes to the next page and selects its first result.
    page->SelectResult(34);
    page->OnShortcut(39, true);
    EXPECT_EQ(page->GetPageNumber(), 1);
    EXPECT_EQ(page->GetSelectedResult(), 35);
    EXPECT_TRUE(page->Cell(0).IsMarked());
    page->OnShortcut(33, true);  // Page Up
    EXPECT_EQ(page->GetPageNumber(), 0);
    page->OnShortcut(40, false);  // no monitor window active: ignored
    EXPECT_EQ(page->GetSelectedResult(), 0);
    // Down with nothing selected selects the cell below the one before the first (cell 6) and stays on the page.
    page->SelectResult(-1);
    page->OnShortcut(40, true);
    EXPECT_EQ(page->GetPageNumber(), 0);
    EXPECT_EQ(page->GetSelectedResult(), 6);

    // The filter matches in any case and runs in the reverse order; clearing it shows the full list again.
    page->ApplyFilter("GATE");
    EXPECT_EQ(page->DisplayedList().GetCount(), 35u);
    EXPECT_EQ(page->Cell(0).GetKey(), 35);
    EXPECT_EQ(page->PageCountLabel().text().toStdString(), "/ 1");
    page->ApplyFilter("lobby");
    EXPECT_EQ(page->DisplayedList().GetCount(), 1u);
    page->ApplyFilter("");
    EXPECT_EQ(page->DisplayedList().GetCount(), 36u);
    EXPECT_EQ(page->PageCountLabel().text().toStdString(), "/ 2");

    // The finished text tells what the searcher found, not what the page's lists hold: emptied by a reset, they
    // leave its count as it was.
    page->ResetSearch();
    EXPECT_EQ(page->FullList().GetCount(), 0u);
    EXPECT_EQ(page->ShowProgress(), intelsearch::TextWith(253, {"36"}));
}

TEST_F(IntelligentSearchTest, ANewSearchNeverMixesInRecordsOfTheOneItReplaced)
{
    QWidget host;
    auto page = MakeResultPage(host, false);
    META_SEARCH_PARM first = PlateRequest();
    META_SEARCH_PARM second = PlateRequest();
    second.m_strText = "99ZZ";
    second.m_stEnd = At(12, 0, 0);
    page->EnterPage(reinterpret_cast<uintptr_t>(&first));
    page->EnterPage(reinterpret_cast<uintptr_t>(&second));
    ASSERT_TRUE(WaitFor([&] { return !page->IsSearching(); }));
    ASSERT_EQ(page->FullList().GetCount(), 1u);
    EXPECT_NE(page->FullList().Find(0)->caption.find("99ZZ9999"), std::string::npos);
}

TEST_F(IntelligentSearchTest, AutomaticCaptureOpensEveryResultOnceInCellOrderAndStopsAfterTheLast)
{
    Options(false, false, true);
    QWidget host;
    host.resize(1600, 900);
    host.show();
    auto page = MakeResultPage(host, false);
    page->SetAutoCaptureInterval(20);
    META_SEARCH_PARM request = PlateRequest();
    page->EnterPage(reinterpret_cast<uintptr_t>(&request));
    EXPECT_TRUE(page->IsAutoCapture());
    ASSERT_TRUE(WaitFor([&] { return !page->IsSearching(); }));
    // The end of the search opened the first result; each return from the playback page opens the next one.
    std::vector<int> opened = {page->GetSelectedResult()};
    while (page->IsAutoCapture() && opened.size() < 40) {
        const int before = page->GetSelectedResult();
        page->EnterPage(0);
        ASSERT_TRUE(WaitFor([&] { return page->GetSelectedResult() != before || !page->IsAutoCapture(); }));
        if (page->IsAutoCapture()) {
            opened.push_back(page->GetSelectedResult());
        }
    }
    std::vector<int> expected(36);
    for (int i = 0; i < 36; ++i) {
        expected[static_cast<size_t>(i)] = i;
    }
    EXPECT_EQ(opened, expected);
    EXPECT_FALSE(page->IsAutoCapture());
    EXPECT_EQ(page->GetPageNumber(), 1);
}

TEST_F(IntelligentSearchTest, AResetOfTheIntelligentSearchEmptiesTheResults)
{
    QWidget host;
    auto page = MakeResultPage(host, false);
    META_SEARCH_PARM request = PlateRequest();
    page->EnterPage(reinterpret_cast<uintptr_t>(&request));
    ASSERT_TRUE(WaitFor([&] { return !page->IsSearching(); }));
    ASSERT_EQ(page->FullList().GetCount(), 36u);
    CWMManagerEx::GetInstance()->PostToAll(1251, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return page->FullList().GetCount() == 0; }));
    EXPECT_EQ(page->DisplayedList().GetCount(), 0u);
}

TEST_F(IntelligentSearchTest, APlateRouteReachesTheMapProgramInResultOrderWithRepeatsCollapsed)
{
    ZEM_REQUIRE_PROGRAM(openssl, "openssl");
    zemtest::TempDir dir;  // goes after the map program has stopped
    // It takes a while to answer a route, as a busy map program may: the request waits for it beside the
    // user-interface thread.
    mgmttest::MapProgram map(dir.Path(), uitest::kGuardedWaitMs / 1000.0);
    ASSERT_TRUE(map.Start());
    ASSERT_NE(map.Port(), 0);
    CreateAppExecuterRegistry();
    RegisterAppExecuter("GIS", map.Executer());
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
        v.AppSettings.GISAddress = "";
        v.AppSettings.GISPort = map.Port();
    });

    QWidget host;
    host.resize(1600, 800);
    host.show();
    auto page = std::make_unique<CSearchResultPage>(seed.get(), &MapCamera);
    ASSERT_TRUE(page->CreatePage(&host, CSearchResultPage::kPageId));  // the map program is registered
    page->setGeometry(0, 0, 1600, 800);
    page->SetActive(true);
    META_SEARCH_PARM request = PlateRequest();
    page->EnterPage(reinterpret_cast<uintptr_t>(&request));
    EXPECT_TRUE(page->ShowRouteButton().isVisible());
    EXPECT_FALSE(page->ShowRouteButton().IsButtonEnabled());
    ASSERT_TRUE(WaitFor([&] { return !page->IsSearching(); }));
    page->SelectResult(3);
    ASSERT_TRUE(page->ShowRouteButton().IsButtonEnabled());
    ASSERT_EQ(page->PlateList().count(), 1);
    EXPECT_EQ(page->PlateList().currentText().toStdString(), "12AB3456");
    Save(host, "IntelligentSearchResultsScreenshot");

    CTracePoints points;
    ASSERT_TRUE(page->CollectTrace(points));
    std::vector<int> cameras;
    for (const CTracePoint& point : points.GetPoints()) {
        cameras.push_back(point.GetRelatedEntityID());
    }
    EXPECT_EQ(cameras, (std::vector<int>{4, 7, 4}));
    EXPECT_EQ(points.GetPoints()[0].GetDateTime(), "2020-10-08 10:00:00");
    EXPECT_EQ(points.GetPoints()[1].GetDateTime(), "2020-10-08 10:00:02");

    uitest::CHeartbeat heartbeat;
    int answered = 0;
    QObject::connect(page.get(), &CSearchResultPage::routeAnswered, [&](int id) { answered = id; });
    page->ShowRoutePath();
    ASSERT_TRUE(WaitFor([&] { return answered != 0; }));
    EXPECT_LE(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    EXPECT_EQ(answered, 41);
    EXPECT_EQ(page->GetRoutePathId(), 41);
    const std::string log = map.ReadLog();
    EXPECT_NE(log.find("/map/showroutepath.cgi"), std::string::npos);
    const size_t first = log.find("RelatedEntityID");
    ASSERT_NE(first, std::string::npos);
    // The body carries the three points in order.
    std::vector<int> sent;
    const std::string tag = "%3cRelatedEntityID%3e";  // the body as it travelled, percent-encoded
    for (size_t at = log.find(tag); at != std::string::npos; at = log.find(tag, at + 1)) {
        sent.push_back(std::atoi(log.c_str() + at + tag.size()));
    }
    EXPECT_EQ(sent, (std::vector<int>{4, 7, 4}));

    answered = 0;
    page->AddRoutePath();
    ASSERT_TRUE(WaitFor([&] { return answered != 0; }));
    EXPECT_NE(map.ReadLog().find("routepathid"), std::string::npos);
    StopAppExecuters();
}

TEST_F(IntelligentSearchTest, TheWizardGoesFromTheReasonToThePlaybackOfAResult)
{
    Options(true, false, false);
    CFixedSettings* settings = nullptr;
    CPicturePlayer* player = nullptr;
    CIntelligentSearchArea::PageFactory factory;
    factory.settings = [&] {
        auto source = std::make_unique<CFixedSettings>(PlateRequest());
        settings = source.get();
        return std::make_unique<CSearchSettingsPage>(std::move(source), [] { return true; });
    };
    factory.results = &WizardResultPage;
    factory.playback = [&] {
        auto made = std::make_unique<CPicturePlayer>();
        player = made.get();
        return std::make_unique<CPlaybackPage>(std::move(made), &seed->Db().Store());
    };
    QWidget window;
    CIntelligentSearchArea area(factory);
    ASSERT_TRUE(ShowArea(window, area));
    CWizardEx& wizard = area.Wizard();
    ASSERT_EQ(wizard.GetPageCount(), 4);
    CSearchReasonPage& reason = *area.ReasonPage();
    ASSERT_TRUE(WaitFor([&] { return reason.Institutions().count() >= 1; }));
    Save(window, "IntelligentSearchReasonScreenshot");

    // An incomplete reason keeps the page. The heartbeat is read while the database work runs, before the
    // page changes: drawing a new page (and the screenshots) is not what it watches.
    auto heartbeat = std::make_unique<uitest::CHeartbeat>();
    auto shoot = [&](const QString& name) {
        Save(window, name);
        heartbeat = std::make_unique<uitest::CHeartbeat>();
    };
    reason.CustomButtonClicked(0);
    EXPECT_EQ(wizard.GetCurrentPage(), 1);
    ASSERT_EQ(notices.size(), 1u);
    reason.DocFirst().setText("ABC");
    reason.DocSecond().setText("123");
    reason.Searcher().setText("Kim");
    reason.EventType().setText("Theft");
    int stored = 0;
    qint64 stallWhileStoring = -1;
    QObject::connect(&reason, &CSearchReasonPage::reasonSaved, [&](int key) {
        stored = key;
        stallWhileStoring = heartbeat->LongestStallMs();
    });
    auto hold = Hold({"TBL_IntelligentSearchReason"});
    heartbeat = std::make_unique<uitest::CHeartbeat>();
    reason.CustomButtonClicked(0);
    EXPECT_EQ(wizard.GetCurrentPage(), 1);  // the row is being stored
    ASSERT_TRUE(WaitFor([&] { return wizard.GetCurrentPage() == 2; }));
    EXPECT_LE(stallWhileStoring, uitest::kStallBoundMs);
    ASSERT_GT(stored, 0);
    EXPECT_EQ(seed->Db().QueryText("SELECT OfficialDocNum FROM TBL_IntelligentSearchReason WHERE IntelligentSearchID = " +
                                   std::to_string(stored)),
              "ABC-123");
    EXPECT_EQ(Search().GetCurrentReason().GetKey(), stored);
    shoot("IntelligentSearchSettingsScreenshot");

    // The settings page shows its back button (it is not the first page), refuses a refused request, and hands
    // the request on, recording the range and cameras.
    EXPECT_TRUE(wizard.ActionButton(1)->isVisible());
    settings->refuse = true;
    area.SettingsPage()->CustomButtonClicked(0);
    EXPECT_EQ(wizard.GetCurrentPage(), 2);
    settings->refuse = false;
    hold = HoldSightings();
    area.SettingsPage()->CustomButtonClicked(0);
    ASSERT_EQ(wizard.GetCurrentPage(), 3);
    ASSERT_TRUE(WaitFor([&] {
        return seed->Db().QueryText("SELECT CameraList FROM TBL_IntelligentSearchReason WHERE IntelligentSearchID = " +
                                    std::to_string(stored)) == "11,13,";
    }));
    EXPECT_EQ(seed->Db().QueryText("SELECT SearchStartTime FROM TBL_IntelligentSearchReason WHERE IntelligentSearchID = " +
                                   std::to_string(stored)),
              "2020-10-08 09:00:00");

    CSearchResultPage& results = *area.ResultPage();
    QCoreApplication::processEvents();  // the new page drawn
    heartbeat = std::make_unique<uitest::CHeartbeat>();
    ASSERT_TRUE(WaitFor([&] { return !results.IsSearching(); }));
    EXPECT_LE(heartbeat->LongestStallMs(), uitest::kStallBoundMs) << "while searching";
    // With the map interlock on, the played result's device goes to the map; the back button hands it back.
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.AppSettings.GISInterlock = true; });
    CHubRecorder map(CPlaybackPage::kMapMessage);
    shoot("IntelligentSearchResultsPageScreenshot");
    // A double-click opens the result's playback: range - 2 s to range + 2 s, at detection - 2 s.
    QTest::mouseDClick(&results.Cell(5), Qt::LeftButton);
    ASSERT_EQ(wizard.GetCurrentPage(), 4);
    EXPECT_EQ(results.GetSelectedResult(), 5);
    const PB_PLAY_PARM& played = area.PlaybackPageOf()->Panel().GetCurrentRequest();
    EXPECT_EQ(FormatSystemTimeText(played.start, false), "2020-10-08 08:59:58");
    EXPECT_EQ(FormatSystemTimeText(played.end, false), "2020-10-08 11:00:02");
    EXPECT_EQ(FormatSystemTimeText(played.eventTime, false), "2020-10-08 10:00:03");
    EXPECT_EQ(played.key.second, 101);
    ASSERT_EQ(played.search.m_vecDevices.size(), 1u);
    EXPECT_EQ(played.search.m_vecDevices[0].m_nKey, 4u);
    EXPECT_TRUE(player->open);
    ASSERT_EQ(map.received.size(), 1u);
    EXPECT_EQ(map.received[0], (std::pair<uintptr_t, intptr_t>(1, 101)));
    // Hiding the work area pauses the playback (once it plays, after the result's stored record was looked up);
    // showing it again resumes it.
    ASSERT_TRUE(WaitFor([&] { return area.PlaybackPageOf()->Panel().GetPlayState() == CPBVideoPanel::kStatePlaying; }));
    area.Deactivate();
    EXPECT_EQ(area.PlaybackPageOf()->Panel().GetPlayState(), CPBVideoPanel::kStatePaused);
    area.Activate();
    EXPECT_EQ(area.PlaybackPageOf()->Panel().GetPlayState(), CPBVideoPanel::kStatePlaying);
    shoot("IntelligentSearchPlaybackScreenshot");

    // Capture with the evaluation: the reason is marked captured once, each capture writes a row, and the picture
    // of the panel's cell goes where the operator says in the save dialog: a GIF file (the fifth format), then a
    // BMP file (the default), each read back as the cell's picture. The capture flashes the picture.
    CPlaybackPage& playback = *area.PlaybackPageOf();
    playback.SetEvaluator([](QWidget*) { return std::optional<EvaluationAnswer>(EvaluationAnswer{true, true}); });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    uitest::CFileDialogAnswer answer;
    answer.Queue(dir.path() + "/shot", 4);
    answer.Queue(dir.path() + "/shot");
    // The flash is up as the dialog opens.
    QImage flashed;
    answer.OnDialog([&](QFileDialog&) {
        if (CSplashScreenEx* flash = ShownFlash()) {
            flashed = flash->Picture();
        }
    });
    int evaluations = 0;
    QObject::connect(&playback, &CPlaybackPage::evaluationStored, [&](int key) { evaluations += key > 0 ? 1 : 0; });
    // The rows are written beside the capture, while another client holds their tables.
    hold = Hold({"TBL_IntelligentSearchReason", "TBL_IntelligentSearchResultEvaluation"});
    ASSERT_TRUE(WaitFor([&] { return player->drawn > 0; })) << "a picture in the panel's cell";
    heartbeat = std::make_unique<uitest::CHeartbeat>();
    ASSERT_TRUE(playback.OnVideoCaptured());
    EXPECT_EQ(area.PlaybackPageOf()->Panel().GetPlayState(), CPBVideoPanel::kStatePaused);
    ASSERT_EQ(answer.Count(), 1);
    EXPECT_EQ(answer.Seen()[0].objectName, "SaveSnapshotDialog");
    EXPECT_EQ(answer.Seen()[0].defaultSuffix, "bmp");
    std::vector<uint8_t> image;
    std::string source;
    std::string timeText;
    ASSERT_TRUE(playback.Panel().Area()->CaptureDisplayImage(image, source, timeText));
    const QImage cell = QImage::fromData(image.data(), static_cast<int>(image.size()), "BMP");
    EXPECT_EQ(cell.size(), QSize(CPicturePlayer::kWidth, CPicturePlayer::kHeight));
    EXPECT_EQ(flashed.convertToFormat(QImage::Format_RGB32), cell.convertToFormat(QImage::Format_RGB32))
        << "the capture flashes the cell's picture";
    QImageReader gif(dir.path() + "/shot.gif");
    EXPECT_EQ(gif.format().toStdString(), "gif");
    EXPECT_LE(MeanDistance(cell, gif.read()), 3.0);
    ASSERT_TRUE(WaitFor([&] { return evaluations == 1; }));
    EXPECT_LE(heartbeat->LongestStallMs(), uitest::kStallBoundMs) << "while the first evaluation was stored";
    ASSERT_TRUE(playback.OnVideoCaptured());
    ASSERT_EQ(answer.Count(), 2);
    EXPECT_EQ(QImage(dir.path() + "/shot.bmp").convertToFormat(QImage::Format_RGB32),
              cell.convertToFormat(QImage::Format_RGB32));
    heartbeat = std::make_unique<uitest::CHeartbeat>();
    ASSERT_TRUE(WaitFor([&] { return evaluations == 2; }));
    const std::string where = "IntelligentSearchID = " + std::to_string(stored);
    EXPECT_EQ(seed->Db().Count("TBL_IntelligentSearchResultEvaluation", where + " AND Utilization = 1 AND Destruction = 1"),
              2);
    EXPECT_EQ(seed->Db().QueryText("SELECT Captured FROM TBL_IntelligentSearchReason WHERE " + where), "1");
    // The scope written before stays: marking the capture does not wipe it.
    EXPECT_EQ(seed->Db().QueryText("SELECT CameraList FROM TBL_IntelligentSearchReason WHERE " + where), "11,13,");
    EXPECT_LE(heartbeat->LongestStallMs(), uitest::kStallBoundMs) << "while evaluations were stored";
    // A cancelled evaluation saves nothing and asks for no file.
    playback.SetEvaluator([](QWidget*) { return std::optional<EvaluationAnswer>(); });
    EXPECT_FALSE(playback.OnVideoCaptured());
    EXPECT_EQ(answer.Count(), 2);

    // Back keeps the result list and the selection.
    playback.CustomButtonClicked(0);
    ASSERT_EQ(wizard.GetCurrentPage(), 3);
    ASSERT_EQ(map.received.size(), 2u);
    EXPECT_EQ(map.received[1], (std::pair<uintptr_t, intptr_t>(0, 0)));
    EXPECT_EQ(results.GetSelectedResult(), 5);
    EXPECT_EQ(results.FullList().GetCount(), 36u);
}

// Automatic capture: the result page opens each result in turn; the playback page pauses at the result's frame,
// saves its picture into the capture folder without asking (under the frame's date, in the event's folder when
// "VideoCaptureEventFolderCreation" says so), flashes it and goes back for the next result.
TEST_F(IntelligentSearchTest, AutomaticCaptureSavesEachResultsPictureIntoTheCaptureFolder)
{
    Options(false, false, true);
    QTemporaryDir capture;
    ASSERT_TRUE(capture.isValid());
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
        v.AppSettings.VideoCapturePath = capture.path().toStdString();
        v.AppSettings.VideoCaptureEventFolderCreation = true;
    });
    CIntelligentSearchArea::PageFactory factory;
    factory.settings = [] {
        return std::make_unique<CSearchSettingsPage>(std::make_unique<CFixedSettings>(PlateRequest()), [] { return true; });
    };
    factory.results = &WizardResultPage;
    factory.playback = [] { return std::make_unique<CPlaybackPage>(std::make_unique<CPicturePlayer>(), &seed->Db().Store()); };
    QWidget window;
    CIntelligentSearchArea area(factory);
    ASSERT_TRUE(ShowArea(window, area));
    CWizardEx& wizard = area.Wizard();
    CSearchResultPage& results = *area.ResultPage();
    results.SetAutoCaptureInterval(300);
    area.SettingsPage()->CustomButtonClicked(0);
    ASSERT_EQ(wizard.GetPage(wizard.GetCurrentPage()), &results);
    EXPECT_TRUE(results.IsAutoCapture());

    // The first result (detected at 10:00:00): its picture in the event's folder, then back.
    const QString eventName = QString::fromStdString(LangText(314));
    const QDir eventFolder(capture.path() + "/20201008/" + eventName);
    const auto files = [](const QDir& folder) { return folder.entryList({"*.jpeg"}, QDir::Files, QDir::Name); };
    ASSERT_TRUE(WaitFor([&] { return !files(eventFolder).isEmpty(); })) << eventFolder.path().toStdString();
    ASSERT_EQ(files(eventFolder).size(), 1);
    const QString first = files(eventFolder)[0];
    EXPECT_TRUE(first.startsWith("20201008100000_")) << first.toStdString();
    EXPECT_TRUE(first.endsWith("_" + eventName + ".jpeg")) << first.toStdString();
    EXPECT_EQ(wizard.GetPage(wizard.GetCurrentPage()), &results) << "back for the next result";
    CSplashScreenEx* flash = ShownFlash();
    ASSERT_NE(flash, nullptr) << "the capture flashes";
    const QImage saved(eventFolder.filePath(first));
    EXPECT_EQ(saved.size(), QSize(CPicturePlayer::kWidth, CPicturePlayer::kHeight));
    EXPECT_LE(MeanDistance(flash->Picture(), saved), 3.0) << "the flash shows the picture saved";

    // Without event folders the others go under the date alone: each result once, in cell order.
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.AppSettings.VideoCaptureEventFolderCreation = false; });
    results.SetAutoCaptureInterval(20);
    const QDir dateFolder(capture.path() + "/20201008");
    ASSERT_TRUE(WaitFor([&] { return !results.IsAutoCapture(); }, 60));
    const QStringList others = files(dateFolder);
    ASSERT_EQ(others.size(), 35) << others.join(" ").toStdString();
    EXPECT_TRUE(others.front().startsWith("20201008100001_")) << others.front().toStdString();
    EXPECT_TRUE(others.back().startsWith("20201008100035_")) << others.back().toStdString();
    EXPECT_EQ(files(eventFolder).size(), 1);
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.AppSettings.VideoCapturePath.clear(); });
}

TEST_F(IntelligentSearchTest, TheSettingsPageWaitsForTheAnalyticsDatabasesInBothDirections)
{
    Options(false, false, false);
    bool ready = false;
    CIntelligentSearchArea::PageFactory factory;
    factory.settings = [&] {
        return std::make_unique<CSearchSettingsPage>(std::make_unique<CFixedSettings>(PlateRequest()),
                                                     [&] { return ready; });
    };
    factory.results = &WizardResultPage;
    factory.playback = [] { return std::make_unique<CPlaybackPage>(std::make_unique<CRecordingPlayer>()); };
    QWidget window;
    CIntelligentSearchArea area(factory);
    ASSERT_TRUE(area.Create(&window, CIntelligentSearchArea::kAreaId));
    CWizardEx& wizard = area.Wizard();
    ASSERT_EQ(wizard.GetPageCount(), 3);
    EXPECT_FALSE(wizard.ActionButton(1)->isVisible());  // the first page has no back button
    area.SettingsPage()->CustomButtonClicked(0);
    EXPECT_EQ(wizard.GetCurrentPage(), 1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], intelsearch::Text(443));
    ready = true;
    area.SettingsPage()->CustomButtonClicked(0);
    EXPECT_EQ(wizard.GetCurrentPage(), 2);
    // Back from the results stops the search.
    area.ResultPage()->CustomButtonClicked(0);
    EXPECT_EQ(wizard.GetCurrentPage(), 1);
    EXPECT_TRUE(WaitFor([&] { return area.ResultPage()->Searcher().IsIdle(); }));
}

// A reason the database does not take is told (text 311) and the wizard goes on, the reason as entered being the
// current one: the settings page then completes it and writes over no stored row of an earlier search.
TEST_F(IntelligentSearchTest, AReasonTheDatabaseDoesNotTakeIsToldAndTheWizardGoesOn)
{
    Options(true, false, false);
    CTBLIntelligentSearchReason earlier;
    earlier.SetOfficialDocNum("OLD-1");
    ASSERT_GT(Search().AddSearchReason(earlier), 0);
    CIntelligentSearchArea::PageFactory factory;
    factory.settings = [&] {
        return std::make_unique<CSearchSettingsPage>(std::make_unique<CFixedSettings>(PlateRequest()),
                                                     [] { return true; });
    };
    factory.results = &WizardResultPage;
    QWidget window;
    CIntelligentSearchArea area(factory);
    ASSERT_TRUE(ShowArea(window, area));
    CSearchReasonPage& reason = *area.ReasonPage();
    reason.DocFirst().setText("ABC");
    reason.DocSecond().setText("123");
    reason.Searcher().setText("Kim");
    reason.EventType().setText("Theft");
    int stored = 0;
    QObject::connect(&reason, &CSearchReasonPage::reasonSaved, [&](int key) { stored = key; });
    const LocalDBConnection reachable = CGlobalLocalInfo::GetInstance().Values()->MainDBConnection;
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.MainDBConnection.Port = 1; });
    reason.CustomButtonClicked(0);
    const bool movedOn = WaitFor([&] { return area.Wizard().GetCurrentPage() == 2; });
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) { v.MainDBConnection = reachable; });
    ASSERT_TRUE(movedOn);
    EXPECT_EQ(stored, -1);
    EXPECT_EQ(notices, std::vector<std::string>{intelsearch::Text(311)});
    EXPECT_EQ(Search().GetCurrentReason().GetOfficialDocNum(), "ABC-123");
    EXPECT_EQ(Search().GetCurrentReason().GetSearcherName(), "Kim");
    area.SettingsPage()->CustomButtonClicked(0);
    ASSERT_EQ(area.Wizard().GetCurrentPage(), 3);
    EXPECT_FALSE(WaitFor(
        [&] {
            return seed->Db().QueryText("SELECT CameraList FROM TBL_IntelligentSearchReason WHERE IntelligentSearchID = " +
                                        std::to_string(earlier.GetKey())) == "11,13,";
        },
        2))
        << "the earlier search's row is left as it was";
}

TEST_F(IntelligentSearchTest, ANameAddedToACodeListIsStoredOnceAndAnExistingOneIsChosen)
{
    ASSERT_TRUE(Search().AddDepartment("Traffic"));
    QWidget host;
    CSearchReasonPage page;
    std::string answer;
    page.SetNameAsker([&](const std::string&, std::string& name) {
        name = answer;
        return !answer.empty();
    });
    ASSERT_TRUE(page.CreatePage(&host, CSearchReasonPage::kPageId));
    QComboBox& list = page.Departments();
    ASSERT_TRUE(WaitFor([&] { return list.findText("Traffic") >= 0; }));
    host.resize(1200, 500);
    host.show();
    for (QComboBox* codes : {&page.Institutions(), &list, &page.Statutes()}) {
        codes->view()->ensurePolished();
        EXPECT_EQ(codes->view()->sizeHintForRow(0), CSearchReasonPage::kListItemHeight);
    }
    list.showPopup();
    Save(*list.view()->window(), "IntelligentSearchReasonListScreenshot");
    list.hidePopup();
    const int addNew = list.count() - 1;
    EXPECT_EQ(list.itemText(addNew).toStdString(), intelsearch::Text(196));
    const auto choose = [&](const std::string& name) {
        answer = name;
        list.setCurrentIndex(list.count() - 1);
        emit list.activated(list.count() - 1);
    };
    uitest::CHeartbeat heartbeat;
    choose("TRAFFIC");  // already listed: chosen, nothing stored
    EXPECT_EQ(list.currentText().toStdString(), "Traffic");
    EXPECT_EQ(list.count(), addNew + 1);
    choose("");  // cancelled: item 0
    EXPECT_EQ(list.currentIndex(), 0);
    const auto hold = Hold({"TBL_Department"});
    choose("Fire");  // new: before the add-new item, chosen, stored once
    EXPECT_EQ(list.currentText().toStdString(), "Fire");
    EXPECT_EQ(list.currentIndex(), list.count() - 2);
    ASSERT_TRUE(WaitFor([&] { return hold->Released(); }));  // the test's own read would wait for it too
    ASSERT_TRUE(WaitFor([&] { return seed->Db().Count("TBL_Department", "Name = 'Fire'") == 1; }));
    EXPECT_EQ(seed->Db().Count("TBL_Department", "Name = 'Traffic'"), 1);
    EXPECT_LE(heartbeat.LongestStallMs(), uitest::kStallBoundMs);
    // The second part of the document number takes digits only.
    QTest::keyClicks(&page.DocSecond(), "12a3");
    EXPECT_EQ(page.DocSecond().text().toStdString(), "123");
}

TEST_F(IntelligentSearchTest, TheEvaluationDialogsButtonsActWhenClicked)
{
    // OK and Cancel are toggles, which report a click as "on" or "off".
    CDlgEvaluateResult dialog;
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    dialog.UsedNo().setChecked(true);
    QTest::mouseClick(&dialog.OkButton(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(WaitFor([&dialog] { return !dialog.isVisible(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.IsUsed());

    CDlgEvaluateResult cancelled;
    ASSERT_TRUE(cancelled.OnInitDialog());
    cancelled.show();
    CIButton* cancel = nullptr;
    for (CIButton* button : cancelled.findChildren<CIButton*>()) {
        if (button->GetControlId() == CDlgEvaluateResult::kCancelId) {
            cancel = button;
        }
    }
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(WaitFor([&cancelled] { return !cancelled.isVisible(); }));
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

TEST_F(IntelligentSearchTest, TheEvaluationDialogSwitchesItsRowsAndKeepsTheRecordOnACancelledName)
{
    CTBLIntelligentSearchEventResult found;
    found.SetNameColumn("Found");
    ASSERT_GT(Search().AddEventResult(found), 0);
    CDlgEvaluateResult dialog;
    dialog.SetNameAsker([](const std::string&, std::string&) { return false; });
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    EXPECT_TRUE(dialog.DestroyedYes().isVisible());
    EXPECT_FALSE(dialog.UnuseList().isVisible());
    // A radio button is a quarter of the dialog buttons' strip wide; OK sits at 510 less half the strip.
    const int quarter = ui_util::CBitmapDC(247).Width() / 4;
    ASSERT_GT(quarter, 0);
    EXPECT_EQ(dialog.UsedYes().geometry(), QRect(130, 80, quarter, 25));
    EXPECT_EQ(dialog.UsedNo().geometry(), QRect(160 + quarter, 80, quarter, 25));
    EXPECT_EQ(dialog.OkButton().geometry().topLeft(), QPoint(510 - 2 * quarter, 225 - dialog.OkButton().height()));
    Save(dialog, "EvaluateResultScreenshot");
    dialog.UsedNo().setChecked(true);
    EXPECT_FALSE(dialog.IsUsed());
    EXPECT_FALSE(dialog.DestroyedYes().isVisible());
    EXPECT_TRUE(dialog.UnuseList().isVisible());
    EXPECT_NE(dialog.windowTitle().toStdString().find(intelsearch::Text(327)), std::string::npos);
    Save(dialog, "EvaluateResultNotUsedScreenshot");
    // The add-new item with a cancelled name goes back to item 0.
    dialog.ResultList().setCurrentIndex(dialog.ResultList().count() - 1);
    emit dialog.ResultList().activated(dialog.ResultList().count() - 1);
    EXPECT_EQ(dialog.ResultList().currentIndex(), 0);
    dialog.close();
}

// A name the database does not take keeps its place in the list with no key, and the current records hold the
// values that were not stored: the evaluation written next names neither the earlier result nor the earlier
// reason for not using one.
TEST_F(IntelligentSearchTest, ANameTheDatabaseDoesNotTakeStaysListedAndBecomesTheCurrentRecord)
{
    CTBLIntelligentSearchEventResult found;
    found.SetNameColumn("Found");
    ASSERT_GT(Search().AddEventResult(found), 0);
    CTBLIntelligentSearchUnuseReason blurred;
    blurred.SetUnuseReason("Blurred");
    ASSERT_GT(Search().AddUnuseReason(blurred), 0);
    CDlgEvaluateResult dialog;
    std::string answer;
    dialog.SetNameAsker([&](const std::string&, std::string& name) {
        name = answer;
        return true;
    });
    ASSERT_TRUE(dialog.OnInitDialog());
    dialog.show();
    dialog.UsedNo().setChecked(true);
    const LocalDBConnection reachable = CGlobalLocalInfo::GetInstance().Values()->MainDBConnection;
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) { v.MainDBConnection.Port = 1; });
    for (QComboBox* list : {&dialog.ResultList(), &dialog.UnuseList()}) {
        answer = list == &dialog.ResultList() ? "Unclear" : "Too dark";
        SCOPED_TRACE(answer);
        const int addNew = list->count() - 1;
        list->setCurrentIndex(addNew);
        emit list->activated(addNew);
        EXPECT_EQ(list->count(), addNew + 2);
        EXPECT_EQ(list->currentIndex(), addNew);
        EXPECT_EQ(list->currentText().toStdString(), answer);
        EXPECT_EQ(list->currentData().toLongLong(), 0) << "no key for a name that was not stored";
    }
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) { v.MainDBConnection = reachable; });
    EXPECT_EQ(Search().GetCurrentEventResult().GetNameColumn(), "Unclear");
    EXPECT_EQ(Search().GetCurrentUnuseReason().GetUnuseReason(), "Too dark");
    // OK finds no row for the unstored names and leaves the records as they are.
    dialog.OnOK();
    EXPECT_EQ(Search().GetCurrentEventResult().GetNameColumn(), "Unclear");
    EXPECT_NE(Search().GetCurrentEventResult().GetKey(), found.GetKey());
    EXPECT_EQ(Search().GetCurrentUnuseReason().GetUnuseReason(), "Too dark");
    EXPECT_NE(Search().GetCurrentUnuseReason().GetKey(), blurred.GetKey());
}

}  // namespace intelsearchtest

namespace intelsearchtest {

// Answers a hub message sent to all (wParam handed to the answer).
class CHubAnswer : public QObject {
public:
    CHubAnswer(uint32_t message, std::function<void(uintptr_t)> answer) : m_answer(std::move(answer))
    {
        CWMManagerEx::GetInstance()->Register(this, message);
    }
    ~CHubAnswer() override { CWMManagerEx::GetInstance()->Unregister(this); }

protected:
    bool event(QEvent* event) override
    {
        if (CHubEvent* hub = CHubEvent::From(event)) {
            m_answer(hub->WParam());
            return true;
        }
        return QObject::event(event);
    }

private:
    std::function<void(uintptr_t)> m_answer;
};

// The program's search area in the Detail Monitor, with the real metadata search settings panel over the seeded
// installation: the plate page's request goes to the results, a key bound in the shortcut list reaches the
// result page through the shortcut manager, and a double-click plays the result.
TEST_F(IntelligentSearchTest, TheDetailMonitorSearchesWithTheSettingsPanelAndPlaysAResult)
{
    Options(false, false, false);
    CMetaSearchSettingSource* source = nullptr;
    CIntelligentSearchArea* area = nullptr;
    CDetailMonitorBase::SetAreaFactory([&](int index) -> std::unique_ptr<CDetailMonitorClientAreaBase> {
        if (index != 2) {
            return std::make_unique<CEmptyWorkArea>();
        }
        CIntelligentSearchArea::PageFactory factory;
        factory.settings = [&] {
            MetaSearchInputs inputs;
            inputs.store = &seed->Db().Store();
            inputs.letterMatch = true;
            inputs.showMessage = [this](QWidget*, int text) { notices.push_back(intelsearch::Text(text)); };
            auto made = std::make_unique<CMetaSearchSettingSource>(std::move(inputs));
            source = made.get();
            return std::make_unique<CSearchSettingsPage>(std::move(made), [] { return true; });
        };
        factory.results = &WizardResultPage;
        factory.playback = [] {
            return std::make_unique<CPlaybackPage>(std::make_unique<CRecordingPlayer>(), &seed->Db().Store());
        };
        auto made = std::make_unique<CIntelligentSearchArea>(factory);
        area = made.get();
        return made;
    });
    // Page Down bound to the result page in the list (as read at start-up).
    const std::string listPath = std::filesystem::temp_directory_path() / "zem-i59-shortcuts.xml";
    {
        std::ofstream list(listPath);
        list << "<ShortcutList><ShortcutInfo><ReceiverName>csearchresultpage</ReceiverName><Key>PAGEDOWN</Key>"
                "</ShortcutInfo></ShortcutList>";
    }
    CShortcutListNode::GetInstance().ReadFile(listPath);
    std::filesystem::remove(listPath);

    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
        v.MonitorRectInfo.SetFilePath("");
        v.MonitorRectInfo.DetailMonitor = MonitorRect{0, 0, 1600, 900, false};
    });
    CDetailMonitor monitor;
    ASSERT_TRUE(monitor.Create());
    ASSERT_NE(area, nullptr);
    ASSERT_NE(source, nullptr);
    monitor.show();
    QTest::mouseClick(monitor.ToolBar().Button(CDetailMonitorToolBar::kIntelligentSearchButton), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return monitor.GetCurrentArea() == 2 && area->isVisible(); }));
    CWizardEx& wizard = area->Wizard();
    ASSERT_EQ(wizard.GetPage(wizard.GetCurrentPage()), area->SettingsPage());

    // The page shows the real panel, filling the page below its title; the installation reads plates.
    CQelMetaSearchSettingPanel& panel = source->Panel();
    ASSERT_TRUE(WaitFor([&] { return panel.isVisible() && panel.width() > 0; }));
    EXPECT_EQ(panel.window(), &monitor);
    QTreeWidget& menu = panel.Left().Tree();
    ASSERT_GE(menu.topLevelItemCount(), 2);  // objects first, plates last
    menu.setCurrentItem(menu.topLevelItem(menu.topLevelItemCount() - 1));
    auto* plate = dynamic_cast<CQelMetaSearchSettingPageLPR*>(panel.Right().GetCurrentPage());
    ASSERT_NE(plate, nullptr);
    EXPECT_TRUE(plate->Input().LetterCountEdit().isVisibleTo(plate));  // letter matching offered
    plate->Input().PlateEdit().setText("AB34");
    plate->Input().IntervalEdit().setText("0");  // every sighting, not one per 5 seconds
    plate->DevicePanel().SetSelectedDevices(CameraSelection{{2147483647, {11, 13}}});
    const auto at = [](int hour) { return QDateTime(QDate(2020, 10, 8), QTime(hour, 0, 0)); };
    plate->TimePanel().StartControl().setDateTime(at(9));
    plate->TimePanel().EndControl().setDateTime(at(11));
    Save(monitor, "DetailMonitorSearchSettingsScreenshot");

    // Without cameras the panel refuses and the page stays; with them the request goes on to the results.
    plate->DevicePanel().ClearSelection();
    area->SettingsPage()->CustomButtonClicked(0);
    EXPECT_EQ(wizard.GetPage(wizard.GetCurrentPage()), area->SettingsPage());
    EXPECT_EQ(notices, (std::vector<std::string>{intelsearch::Text(109)}));
    plate->DevicePanel().SetSelectedDevices(CameraSelection{{2147483647, {11, 13}}});
    const auto hold = HoldSightings();
    area->SettingsPage()->CustomButtonClicked(0);
    CSearchResultPage& results = *area->ResultPage();
    ASSERT_EQ(wizard.GetPage(wizard.GetCurrentPage()), &results);
    uitest::CHeartbeat heartbeat;
    ASSERT_TRUE(WaitFor([&] { return !results.IsSearching(); }));
    EXPECT_LE(heartbeat.LongestStallMs(), uitest::kStallBoundMs) << "while searching";
    EXPECT_EQ(results.FullList().GetCount(), 36u);
    EXPECT_EQ(results.PageCountLabel().text().toStdString(), "/ 2");

    // Page Down pressed anywhere: the manager posts the shortcut message to the page, which turns the page
    // (the monitor controller, not made here, would tell it that a monitor window is the active one).
    CHubAnswer activeMonitor(1040, [](uintptr_t flag) { *reinterpret_cast<bool*>(flag) = true; });
    HookKeyboardRecord pageDown{};
    pageDown.vkCode = 34;
    CShortcutManager::GetInstance().ProcessKey(kHookKeyDown, pageDown);
    ASSERT_TRUE(WaitFor([&] { return results.GetPageNumber() == 1; }, 10));
    EXPECT_EQ(results.Cell(0).GetKey(), 35);

    // A double-click plays the result.
    QTest::mouseDClick(&results.Cell(0), Qt::LeftButton);
    ASSERT_EQ(wizard.GetPage(wizard.GetCurrentPage()), area->PlaybackPageOf());
    EXPECT_EQ(FormatSystemTimeText(area->PlaybackPageOf()->Panel().GetCurrentRequest().eventTime, false),
              "2020-10-08 10:00:33");
    CDetailMonitorBase::SetAreaFactory(nullptr);
}

}  // namespace intelsearchtest

namespace intelsearchtest {

// A player that records the device disconnections it is asked for, in a count that outlives it.
class CDisconnectCountingPlayer : public CRecordingPlayer {
public:
    explicit CDisconnectCountingPlayer(std::shared_ptr<int> disconnects) : m_disconnects(std::move(disconnects)) {}
    bool DisconnectDevice(const SyncDeviceKey&, int) override
    {
        ++*m_disconnects;
        return true;
    }

private:
    std::shared_ptr<int> m_disconnects;
};

// A page that goes while it plays a result closes the playback: the recorder's device is let go.
TEST_F(IntelligentSearchTest, APageThatGoesWhilePlayingClosesThePlayback)
{
    auto disconnects = std::make_shared<int>(0);
    QWidget host;
    auto page = std::make_unique<CPlaybackPage>(std::make_unique<CDisconnectCountingPlayer>(disconnects),
                                                &seed->Db().Store());
    ASSERT_TRUE(page->CreatePage(&host, CPlaybackPage::kPageId));
    auto request = std::make_unique<PlaybackRequest>();
    request->key = _EVENT_KEY(seed->Db().Store().GetStoreID(), 101, At(10, 0, 5), 0);
    request->search = PlateRequest();
    page->EnterPage(reinterpret_cast<uintptr_t>(request.release()));
    ASSERT_TRUE(page->Panel().GetCurrentRequest().IsValid());
    ASSERT_TRUE(WaitFor([&] { return page->Panel().GetPlayState() == CPBVideoPanel::kStatePlaying; }));
    page.reset();
    EXPECT_EQ(*disconnects, 1);
}

// Another client's write lock on a table, taken at once and let go when asked (or at the end).
class HeldTable {
public:
    HeldTable(DataAdapterPtr connection, const std::string& table) : m_connection(std::move(connection))
    {
        m_held = m_connection && m_connection->Execute("LOCK TABLES `" + table + "` WRITE");
    }
    ~HeldTable() { Release(); }
    bool Held() const { return m_held; }
    void Release()
    {
        if (m_held) {
            m_connection->Execute("UNLOCK TABLES");
            m_held = false;
        }
    }

private:
    DataAdapterPtr m_connection;
    bool m_held = false;
};

// The intelligent search of the running program on the detail monitor (its work area as apps/zem installs it),
// over the recorder fixture's day: a plate sighting of camera 11 found by the settings panel's plate search plays
// from the recorder only after the sighting's stored record was looked up in the analytics database (held by
// another client meanwhile: the lookup waits there, and no picture comes); its stored plate box then shows over
// the picture. Space pauses and resumes through the panel, hiding and showing the area switches the player's
// active flag, and the back button ends the playback.
TEST_F(IntelligentSearchTest, TheProgramsPlaybackLooksTheFoundRecordUpBeforeItPlaysAndShowsItsStoredBox)
{
    ZEM_REQUIRE_RECORDER(recorder);
    Options(false, false, false);
    // The recorder fixture's day: the sighting at 00:01:05 with its stored record (a plate box), camera 11 on the
    // recorder, device 101's region of a plate rule over the whole picture, the database as the analytics database.
    ASSERT_TRUE(seed->MakeCopies({"TBL_QelMeta", "TBL_QelMetaObject", "TBL_QelMetaColor", "TBL_QelMetaAdditional",
                                  "TBL_QelThumbnail", "TBL_QelMetaObjectEvent"},
                                 "20240131"));
    ASSERT_TRUE(seed->Insert("TBL_QelMetaAdditional_20240131",
                             {{"QelDeviceID", "101"}, {"DateTimeDetected", "2024-01-31 00:01:05"},
                              {"AdditionalType", "2"}, {"AdditionalString", "12AB3456"}, {"AdditionalInteger", "0"},
                              {"AdditionalDetail1", "BBOX=40|30|120|90|160|120,CONFIDENCE=0.75"},
                              {"AdditionalDetail2", "OBJINF=3|0|0|100|80|9|1"}}));
    ZEM_REQUIRE_MARIADB(maria);
    ASSERT_TRUE(programroad::SeedStoredPlateSighting(*seed, recorder, maria));
    // The class catalogue of the installation names the plate the overlay draws.
    CQelClassesManager::GetInstance().Init(std::string(ZEM_DEMO_DIR) + "/Setting", std::string(ZEM_DEMO_DIR) + "/Language",
                                           "English");
    const std::string login = "isearch";
    // The store numbered apart from its key in the storage: the found result's key names it by its identifier.
    programroad::ProgramInstallation program(*seed, login, recorder.password, 5);
    ASSERT_TRUE(program.Loaded());
    ASSERT_TRUE(WaitFor([&] { return program.Storage().IsDateInfoLoaded(); }));

    InstallSearchParts();
    CGlobalLocalInfo::GetInstance().Update([](LocalInfoValues& v) {
        v.MonitorRectInfo.SetFilePath("");
        v.MonitorRectInfo.DetailMonitor = MonitorRect{0, 0, 1600, 900, false};
    });
    CDetailMonitor monitor;
    ASSERT_TRUE(monitor.Create());
    auto* area = dynamic_cast<CIntelligentSearchArea*>(monitor.Area(2));
    ASSERT_NE(area, nullptr) << "the program's intelligent-search area";
    monitor.show();
    QTest::mouseClick(monitor.ToolBar().Button(CDetailMonitorToolBar::kIntelligentSearchButton), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return monitor.GetCurrentArea() == 2 && area->isVisible(); }));
    CWizardEx& wizard = area->Wizard();

    // The plate page of the program's settings panel: the plate, camera 11, 00:01 to 00:03.
    auto* source = dynamic_cast<CMetaSearchSettingSource*>(area->SettingsPage()->Panel());
    ASSERT_NE(source, nullptr);
    CQelMetaSearchSettingPanel& panel = source->Panel();
    QTreeWidget& menu = panel.Left().Tree();
    ASSERT_GE(menu.topLevelItemCount(), 2);
    menu.setCurrentItem(menu.topLevelItem(menu.topLevelItemCount() - 1));
    auto* plate = dynamic_cast<CQelMetaSearchSettingPageLPR*>(panel.Right().GetCurrentPage());
    ASSERT_NE(plate, nullptr);
    plate->Input().PlateEdit().setText("AB34");
    plate->Input().IntervalEdit().setText("0");
    plate->DevicePanel().SetSelectedDevices(CameraSelection{{2147483647, {11}}});
    plate->TimePanel().StartControl().setDateTime(QDateTime(QDate(2024, 1, 31), QTime(0, 1, 0)));
    plate->TimePanel().EndControl().setDateTime(QDateTime(QDate(2024, 1, 31), QTime(0, 3, 0)));
    area->SettingsPage()->CustomButtonClicked(0);
    CSearchResultPage& results = *area->ResultPage();
    ASSERT_EQ(wizard.GetPage(wizard.GetCurrentPage()), &results);
    ASSERT_TRUE(WaitFor([&] { return !results.IsSearching(); }));
    ASSERT_EQ(results.FullList().GetCount(), 1u);

    // Another client holds the day's metadata table; a double-click plays the sighting.
    HeldTable held(seed->Db().OpenAnother(), "TBL_QelMeta_20240131");
    ASSERT_TRUE(held.Held());
    const size_t wireBefore = zemtest::ReadLog(recorder.wireLog).size();  // the run's log, shared by the tests
    QTest::mouseDClick(&results.Cell(0), Qt::LeftButton);
    CPlaybackPage& page = *area->PlaybackPageOf();
    ASSERT_EQ(wizard.GetPage(wizard.GetCurrentPage()), &page);
    CPBVideoPanel& playback = page.Panel();
    EXPECT_TRUE(playback.Player().IsActive()) << "entering the page makes its player the active one";
    const DataAdapterPtr probe = seed->Db().OpenAnother();
    ASSERT_TRUE(probe);
    const auto lookupWaits = [&] {
        const std::string lookup = "SELECT * FROM TBL_QelMeta_20240131 WHERE QelDeviceID = 101 AND DateTimeDetected = "
                                   "''2024-01-31 00:01:05'' LIMIT 1";
        return tablestest::QueryFirstText(
                   *probe, "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO = '" + lookup + "'") == "1";
    };
    const auto played = [&] {
        return playback.Area()->GetDrawnFrames(0) > 0 ||
               zemtest::ReadLog(recorder.wireLog).find(login + " answer forward", wireBefore) != std::string::npos;
    };
    ASSERT_TRUE(WaitFor([&] { return lookupWaits() || played(); }));
    EXPECT_TRUE(lookupWaits()) << "the sighting's stored record is looked up in the analytics database";
    EXPECT_FALSE(played()) << "no picture before the lookup has its answer";
    EXPECT_TRUE(playback.IsWaitingForEventMeta());
    held.Release();

    // Then the recording plays, with the stored plate box of the sighting over its picture.
    ASSERT_TRUE(WaitFor(
        [&] { return programroad::ShowsStoredPlateBox(playback) && playback.Area()->GetDrawnFrames(0) > 0; }, 30));
    QTest::qWait(150);  // a render tick draws it
    Save(monitor, "IntelligentSearchPlaybackStoredBoxScreenshot");

    // Space pauses through the panel (the player inactive, the playing state remembered) and resumes.
    page.OnShortcut(32, true);
    EXPECT_FALSE(playback.Player().IsActive());
    EXPECT_EQ(playback.GetPlayState(), CPBVideoPanel::kStatePaused);
    EXPECT_EQ(playback.GetRememberedPlayState(), CPBVideoPanel::kStatePlaying);
    ASSERT_TRUE(WaitFor([&] { return !playback.IsPlaying(); }));
    page.OnShortcut(32, true);
    EXPECT_TRUE(playback.Player().IsActive());
    EXPECT_EQ(playback.GetPlayState(), CPBVideoPanel::kStatePlaying);
    const uint64_t drawn = playback.Area()->GetDrawnFrames(0);
    EXPECT_TRUE(WaitFor([&] { return playback.Area()->GetDrawnFrames(0) > drawn; })) << "playing again";

    // Hiding the work area makes the player inactive and pauses it; showing it resumes.
    area->Deactivate();
    EXPECT_FALSE(playback.Player().IsActive());
    EXPECT_EQ(playback.GetPlayState(), CPBVideoPanel::kStatePaused);
    area->Activate();
    EXPECT_TRUE(playback.Player().IsActive());
    EXPECT_EQ(playback.GetPlayState(), CPBVideoPanel::kStatePlaying);

    // Back ends the playback.
    page.CustomButtonClicked(0);
    EXPECT_EQ(wizard.GetPage(wizard.GetCurrentPage()), &results);
    EXPECT_FALSE(playback.GetCurrentRequest().IsValid());
}

}  // namespace intelsearchtest
