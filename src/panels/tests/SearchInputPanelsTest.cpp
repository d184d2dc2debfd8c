// The object-class and face search inputs: arrangements of the class catalogue with their own checks and
// colours, the confidence, and the face feature of a loaded picture with and without the face library.

#include "FacePanelWait.h"
#include "Heartbeat.h"
#include "PanelScreenshot.h"
#include "QtTestEnvironment.h"
#include "../../analytics/tests/WalkerFaces.h"

#include "analytics/catalogues/QelClassesManager.h"
#include "analytics/catalogues/QelColorManager.h"
#include "analytics/search/InsightFace.h"
#include "app/ClientSkin.h"
#include "app/DlgBaseForZem.h"
#include "core/Base64.h"
#include "core/GenericLogger.h"
#include "core/Log.h"
#include "core/MultiLang.h"
#include "core/PathEnvironments.h"
#include "panels/ClassSelectPanel.h"
#include "panels/MetaSearchInputAdapters.h"
#include "panels/FRSelectPanel.h"
#include "ui/controls/Skin.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <unistd.h>

namespace searchinputtest {

// The program's English texts are loaded once for the whole test program (DevInfoTest.cpp).

// A class file of the given (id, category) pairs, each at its own display order.
void WriteClasses(const std::string& folder, const std::vector<std::pair<int, int>>& classes)
{
    std::ofstream file(folder + "/QELClasses.xml");
    file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QelClasses><Classes>\n";
    int order = 1;
    for (const auto& [id, category] : classes) {
        file << "<ClassItem><ID>" << id << "</ID><Enable>1</Enable><Category>" << category
             << "</Category><CategoryStringID>1</CategoryStringID><DisplayOrderInCategory>" << order++
             << "</DisplayOrderInCategory><Name>Class " << id << "</Name></ClassItem>\n";
    }
    file << "</Classes></QelClasses>\n";
}

struct Catalogues {
    QTemporaryDir folder;
    CQelClassesManager classes;
    CQelColorManager colours;

    explicit Catalogues(bool withCategory20)
    {
        std::vector<std::pair<int, int>> list = {{1, 1}, {20, 1}, {2, 10}, {3, 10}, {16, 50}, {17, 50}, {12, 30}};
        if (withCategory20) {
            list.push_back({2001, 20});
        }
        const std::string path = folder.path().toStdString();
        WriteClasses(path, list);
        std::ofstream(path + "/ColorDef.xml")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ColorDef><Lists>"
               "<Color><ID>1</ID><Name>Red</Name><R>255</R><G>0</G><B>0</B></Color>"
               "<Color><ID>2</ID><Name>Blue</Name><R>0</R><G>0</G><B>255</B></Color>"
               "<Color><ID>5</ID><Name>Green</Name><R>0</R><G>160</G><B>0</B></Color></Lists></ColorDef>\n";
        classes.Init(path, ZEM_QEL_TEST_LANGUAGE_DIR, "English");
        colours.LoadSettings(path);
    }
};

std::vector<int32_t> Sorted(std::vector<int32_t> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The first leaf item of the tree.
TreeItem FirstLeaf(const CTriStateTreeCtrl& tree)
{
    for (TreeItem item = tree.GetRootItem(); item != kNoItem; item = tree.GetNextInSubtree(item, kNoItem)) {
        if (!tree.ItemHasChildren(item)) {
            return item;
        }
    }
    return kNoItem;
}


TEST(ClassSelectPanelTest, AModeWhoseCategoryIsMissingHidesItsButtonAndTheOthersCloseUp)
{
    for (bool withCategory20 : {true, false}) {
        Catalogues catalogues(withCategory20);
        QWidget host;
        CClassSelectPanel panel(catalogues.classes, catalogues.colours, {});
        ASSERT_TRUE(panel.Create(&host, 33010));
        host.show();
        panel.setGeometry(0, 0, 520, 760);
        EXPECT_EQ(panel.IsModeAvailable(3), withCategory20);
        const int column = (520 - 20) / 5;
        const int width = panel.ModeButton(4).width();
        // Mode 4's button takes the fourth column when mode 3 has none, else the fifth.
        EXPECT_EQ(panel.ModeButton(4).x(), 10 + (withCategory20 ? 4 : 3) * column + (column - width) / 2);
        EXPECT_EQ(panel.ModeButton(3).isVisibleTo(&panel), withCategory20);
    }
}

TEST(ClassSelectPanelTest, TreeHeightFollowsTheClientHeight)
{
    Catalogues catalogues(true);
    QWidget host;
    CClassSelectPanel panel(catalogues.classes, catalogues.colours, {});
    ASSERT_TRUE(panel.Create(&host, 33010));
    host.show();
    for (const auto& [height, tree] : std::vector<std::pair<int, int>>{{600, 270}, {689, 359}, {700, 360}, {900, 360}}) {
        panel.setGeometry(0, 0, 520, height);
        EXPECT_EQ(panel.Tree().height(), tree) << height;
        EXPECT_EQ(panel.Tree().y(), 115);
    }
}

TEST(ClassSelectPanelTest, EachModeKeepsItsChecksAndColours)
{
    Catalogues catalogues(true);
    QWidget host;
    CClassSelectPanel panel(catalogues.classes, catalogues.colours, {true, true});
    ASSERT_TRUE(panel.Create(&host, 33010));
    panel.setGeometry(0, 0, 520, 760);
    // Mode 0 starts with every class of the catalogue (those its groups show are checked).
    EXPECT_TRUE(panel.IsAnyClassChecked());
    EXPECT_EQ(panel.ColourBox(0).count(), 4);  // "any colour" and the three of the file
    panel.ColourBox(0).setCurrentIndex(2);
    panel.ColourBox(1).setCurrentIndex(1);
    EXPECT_EQ(panel.GetColorIDs(), (std::vector<int32_t>{2, 1}));
    const TreeItem leaf = FirstLeaf(panel.Tree());
    ASSERT_NE(leaf, kNoItem);
    panel.Tree().ToggleCheckState(leaf);
    const std::vector<int32_t> modeZero = Sorted(panel.GetCheckedClassIDs());

    panel.OnModeButton(1);
    EXPECT_EQ(panel.GetMode(), 1);
    EXPECT_TRUE(panel.ModeButton(1).GetCheck());
    EXPECT_FALSE(panel.ModeButton(0).GetCheck());
    EXPECT_TRUE(panel.ColourBox(0).isVisibleTo(&panel));
    EXPECT_FALSE(panel.ColourBox(1).isVisibleTo(&panel));
    panel.ColourBox(0).setCurrentIndex(3);
    EXPECT_EQ(panel.GetColorIDs(), (std::vector<int32_t>{5}));

    panel.OnModeButton(2);  // the people arrangement starts with nothing checked
    EXPECT_FALSE(panel.IsAnyClassChecked());
    EXPECT_TRUE(panel.GetColorIDs().empty());
    EXPECT_FALSE(panel.ColourBox(0).isVisibleTo(&panel));

    panel.OnModeButton(0);
    EXPECT_EQ(Sorted(panel.GetCheckedClassIDs()), modeZero);
    EXPECT_EQ(panel.ColourBox(0).currentIndex(), 2);
    EXPECT_EQ(panel.ColourBox(1).currentIndex(), 1);
    panel.OnModeButton(1);
    EXPECT_EQ(panel.ColourBox(0).currentIndex(), 3);
}

TEST(ClassSelectPanelTest, AClickOnAModeButtonSwitchesTheTree)
{
    Catalogues catalogues(true);
    QWidget host;
    CClassSelectPanel panel(catalogues.classes, catalogues.colours, {});
    ASSERT_TRUE(panel.Create(&host, 33010));
    host.resize(520, 760);
    host.show();
    panel.setGeometry(0, 0, 520, 760);
    QTest::mouseClick(&panel.ModeButton(3), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(panel.GetMode(), 3, 5000);
    EXPECT_EQ(panel.Tree().GetItemText(panel.Tree().GetRootItem()), LangText(410));
    EXPECT_TRUE(panel.IsAnyClassChecked());  // the attribute arrangement starts with every class
}

TEST(ClassSelectPanelTest, ConfidenceOnlyWhenEnabledAndTicked)
{
    Catalogues catalogues(true);
    struct Case {
        bool enabled;
        bool ticked;
        int expected;
    };
    for (const Case& c : {Case{false, true, 0}, Case{true, false, 0}, Case{true, true, 80}}) {
        QWidget host;
        CClassSelectPanel panel(catalogues.classes, catalogues.colours, {c.enabled, false});
        ASSERT_TRUE(panel.Create(&host, 33010));
        panel.setGeometry(0, 0, 520, 760);
        EXPECT_EQ(panel.ConfidenceSlider().GetMinimum(), 20);
        EXPECT_EQ(panel.ConfidenceSlider().GetMaximum(), 90);
        EXPECT_EQ(panel.ConfidenceBox().isVisibleTo(&panel), c.enabled);
        EXPECT_FALSE(panel.ColourBox(0).isVisibleTo(&panel));  // colour search off
        panel.ConfidenceBox().setChecked(c.ticked);
        EXPECT_EQ(panel.GetConfidence(), c.expected);
    }
}

TEST(ClassSelectPanelTest, AnyColourAndTheSearchKind)
{
    Catalogues catalogues(true);
    QWidget host;
    CClassSelectPanel panel(catalogues.classes, catalogues.colours, {});
    ASSERT_TRUE(panel.Create(&host, 33010));
    EXPECT_EQ(panel.ColourBox(0).itemText(0).toStdString(), LangText(417));
    EXPECT_EQ(panel.GetColorID(0), 0);
    EXPECT_EQ(panel.SearchKindBox().count(), 2);
    EXPECT_EQ(panel.GetSearchKind(), 0);
    panel.CollapseAll();
    EXPECT_FALSE(panel.Tree().IsExpanded(panel.Tree().GetRootItem()));
    panel.ExpandAll();
    EXPECT_TRUE(panel.Tree().IsExpanded(panel.Tree().GetRootItem()));
}

// The object page's walk to the first checked class opens every group on its way and no further; with nothing
// checked it finds none and leaves the whole tree open.
TEST(ClassSelectPanelTest, TheWalkToTheFirstCheckedClassOpensTheGroupsOnItsWay)
{
    Catalogues catalogues(true);
    for (int mode : {0, 2}) {  // mode 0 starts with its classes checked, mode 2 with none
        SCOPED_TRACE(mode);
        QWidget host;
        CClassSelectInput input(std::make_unique<CClassSelectPanel>(catalogues.classes, catalogues.colours,
                                                                    CClassSelectPanel::Options{}));
        CClassSelectPanel& panel = input.ClassPanel();
        ASSERT_TRUE(panel.Create(&host, 33010));
        panel.OnModeButton(mode);
        panel.CollapseAll();
        CTriStateTreeCtrl& tree = panel.Tree();
        std::vector<TreeItem> groups;
        for (TreeItem item = tree.GetRootItem(); item != kNoItem; item = tree.GetNextInSubtree(item, kNoItem)) {
            if (tree.ItemHasChildren(item)) {
                groups.push_back(item);
            }
        }
        ASSERT_GE(groups.size(), mode == 0 ? 2u : 1u);  // mode 0: a group after the first checked class
        const TreeItem leaf = FirstLeaf(tree);
        const bool found = input.FindCheckedLeaf();
        EXPECT_EQ(found, mode == 0);
        for (size_t g = 0; g < groups.size(); ++g) {
            // Before the first leaf in pre-order: on the walk's way.
            bool before = false;
            for (TreeItem item = tree.GetRootItem(); item != kNoItem && item != leaf;
                 item = tree.GetNextInSubtree(item, kNoItem)) {
                before = before || item == groups[g];
            }
            EXPECT_EQ(tree.IsExpanded(groups[g]), !found || before) << g;
        }
    }
}

TEST(ScreenshotPanelsTest, ClassSelectPanel)
{
    // The sample catalogue of the analytics tests, for a tree with names in every group.
    CQelClassesManager classes;
    CQelColorManager colours;
    ASSERT_TRUE(classes.Init(ZEM_QEL_TEST_SETTING_DIR, ZEM_QEL_TEST_LANGUAGE_DIR, "English"));
    ASSERT_TRUE(colours.LoadSettings(ZEM_QEL_TEST_SETTING_DIR));
    QWidget host;
    host.resize(520, 760);
    CClassSelectPanel panel(classes, colours, {true, true});
    ASSERT_TRUE(panel.Create(&host, 33010));
    panel.setGeometry(0, 0, 520, 760);
    panel.ConfidenceBox().setChecked(true);
    panel.OnModeButton(1);
    host.show();
    SavePanelShot(panel, "class_select_panel");
}

// The demo installation's catalogue (tools/demo/Setting and Language, as scripts/run.sh lays them down) in the
// object search's panel: every tree item has its name, every class of the catalogue is a named leaf of some tree,
// and the person is the first class of the People tree.
TEST(ClassSelectPanelTest, EveryClassOfTheDemoCatalogueHasItsNameInTheTrees)
{
    CQelClassesManager classes;
    CQelColorManager colours;
    ASSERT_TRUE(classes.Init(ZEM_DEMO_SETTING_DIR, ZEM_DEMO_LANGUAGE_DIR, "English"));
    ASSERT_TRUE(colours.LoadSettings(ZEM_DEMO_SETTING_DIR));
    QWidget host;
    CClassSelectPanel panel(classes, colours, {true, true});
    ASSERT_TRUE(panel.Create(&host, 33010));
    panel.setGeometry(0, 0, 520, 760);
    std::map<int32_t, std::string> leaves;  // class id -> the name its leaf shows
    for (int mode = 0; mode < CClassSelectPanel::kModes; ++mode) {
        ASSERT_TRUE(panel.IsModeAvailable(mode)) << mode;
        panel.OnModeButton(mode);
        const CTriStateTreeCtrl& tree = panel.Tree();
        for (TreeItem item = tree.GetRootItem(); item != kNoItem; item = tree.GetNextInSubtree(item, kNoItem)) {
            const std::string text = tree.GetItemText(item);
            EXPECT_FALSE(text.empty()) << "mode " << mode << ", item of class " << tree.GetItemData(item);
            if (!tree.ItemHasChildren(item)) {
                leaves[static_cast<int32_t>(tree.GetItemData(item))] = text;
            }
        }
    }
    for (int32_t id : classes.GetClassIDs()) {
        ASSERT_TRUE(leaves.count(id)) << "class " << id << " is in no tree";
        EXPECT_EQ(leaves[id], classes.GetClassName(id));
    }
    panel.OnModeButton(2);
    const TreeItem person = FirstLeaf(panel.Tree());
    EXPECT_EQ(panel.Tree().GetItemData(person), 1u);
    EXPECT_EQ(panel.Tree().GetItemText(person), "Person");
    for (const CQelColorManager::CQelColorInfo& colour : colours.GetAllColors()) {
        EXPECT_FALSE(colour.Name.empty()) << colour.ID;
    }
}

TEST(ScreenshotPanelsTest, DemoClassSelectPanel)
{
    CQelClassesManager classes;
    CQelColorManager colours;
    ASSERT_TRUE(classes.Init(ZEM_DEMO_SETTING_DIR, ZEM_DEMO_LANGUAGE_DIR, "English"));
    ASSERT_TRUE(colours.LoadSettings(ZEM_DEMO_SETTING_DIR));
    QWidget host;
    host.resize(520, 760);
    CClassSelectPanel panel(classes, colours, {false, true});
    ASSERT_TRUE(panel.Create(&host, 33010));
    panel.setGeometry(0, 0, 520, 760);
    host.show();
    SavePanelShot(panel, "demo_class_select_groups");
    panel.OnModeButton(2);
    SavePanelShot(panel, "demo_class_select_people");
    panel.OnModeButton(1);
    SavePanelShot(panel, "demo_class_select_all");
}

// Face panel ---------------------------------------------------------------------------------------------------------

std::string WritePicture(const QTemporaryDir& dir, const char* name, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(0xC0, 0x90, 0x70));
    const std::string path = dir.filePath(name).toStdString();
    image.save(QString::fromStdString(path));
    return path;
}

// The feature text of a face picture, as the fixture stores it, in the library's terms.
FaceFeature FeatureOf(const std::string& text)
{
    FaceFeature feature{};
    CInsightFace::StrToFeatureMap(text, feature);
    return feature;
}

// A panel in a process whose program folder has no face library (its face object made there, once): a loaded picture
// is shown and its feature is 512 zero bytes, without a message; the log says once that the library is not there.
// 0 when so.
int LoadWithoutTheFaceLibrary()
{
    const std::string log = GetDefaultLogger()->GetFilePath();
    const std::string installation = "/nonexistent/zem-face-panel-" + std::to_string(getpid());
    CPathEnvironments::GetInstance().Init(installation + "/zem");
    QTemporaryDir dir;
    const std::string path = WritePicture(dir, "face.png", QSize(64, 48));
    QWidget host;
    CFRSelectPanel panel;
    if (!panel.Create(&host, 33011)) {
        return 2;
    }
    panel.setGeometry(0, 0, 520, 700);
    std::vector<std::string> messages;
    panel.m_showMessage = [&](const std::string& text) { messages.push_back(text); };
    const bool empty = panel.GetFeatureText().empty() && panel.GetChoice() == 1;
    const bool loaded = panel.LoadPicture(path) && facepaneltest::WaitForFeature(panel) && panel.LoadPicture(path) &&
                        facepaneltest::WaitForFeature(panel);
    const bool zero = panel.GetFeatureText() == Base64Encode(std::string(512, '\0'));
    // Stretched to the 180 x 240 box whatever the picture's proportions.
    const bool shown = panel.Picture().Picture().size() == QSize(180, 240);
    const size_t said = zemtest::LinesWith(log, installation + "/").size();
    std::fprintf(stderr, "empty %d, loaded %d, zero feature %d, shown %d, messages %zu, library lines %zu\n", empty,
                 loaded, zero, shown, messages.size(), said);
    return empty && loaded && zero && shown && messages.empty() && said == 1 ? 0 : 1;
}

TEST(FRSelectPanelDeathTest, WithoutTheFaceLibraryTheFeatureIsZeroBytes)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Ended at once: the process's widgets and application are not taken down in the exit's order.
    EXPECT_EXIT(
        {
            const int result = LoadWithoutTheFaceLibrary();
            std::fflush(stderr);
            std::_Exit(result);
        },
        ::testing::ExitedWithCode(0), "");
}

// A panel in a process whose face library (the stand-in of the program's folder) takes a while to start (in its load
// check and again here) and to answer for each picture: picking a picture never holds the user-interface thread. The
// panel waits with a waiting cursor and no feature, then takes the library's feature; a pick the library does not
// answer within the panel's time limit is refused with a message and a log line, and the library's late answer
// changes nothing. "" when so, else what went wrong.
std::string PickWithASlowFaceLibrary()
{
    const std::string slow = std::to_string(uitest::kGuardedWaitMs);
    ::setenv("ZEM_FAKE_FACE_LIBRARY", ("sleep-init=" + slow + ",sleep-extract=" + slow).c_str(), 1);
    QTemporaryDir dir;
    const std::string faces = dir.path().toStdString();
    if (!facetest::WriteWalkerFaces(faces)) {
        return "no walkers' faces";
    }
    QWidget host;
    CFRSelectPanel panel;
    if (!panel.Create(&host, 33011)) {
        return "no panel";
    }
    panel.setGeometry(0, 0, 520, 700);
    host.show();
    std::vector<std::string> messages;
    panel.m_showMessage = [&](const std::string& text) { messages.push_back(text); };
    std::string failures;
    const auto check = [&failures](bool ok, const std::string& what) {
        if (!ok) {
            failures += what + "; ";
        }
    };
    const auto isWalker = [&](int person) {
        return panel.GetFeatureText().size() == 684u &&
               CInsightFace::GetInstance().Identity(FeatureOf(panel.GetFeatureText()),
                                                    FeatureOf(facetest::WalkerFaceFeature(faces, person))) < 1e-4f;
    };
    uitest::CHeartbeat heartbeat;

    // The first pick starts the library.
    check(panel.LoadPicture(facetest::WalkerFacePicture(faces, 0)), "the first picture is not shown");
    check(panel.IsTakingFeature() && panel.cursor().shape() == Qt::WaitCursor && panel.GetFeatureText().empty(),
          "no waiting with a waiting cursor");
    check(facepaneltest::WaitForFeature(panel), "the first feature never came");
    check(isWalker(0), "the first feature is not the walker's");
    check(panel.cursor().shape() == Qt::ArrowCursor, "the waiting cursor stays");

    // The library answers later than the panel waits.
    panel.m_featureTimeLimitMs = 100;
    const std::string refused = facetest::WalkerFacePicture(faces, 1);
    check(panel.LoadPicture(refused), "the second picture is not shown");
    check(facepaneltest::WaitForFeature(panel), "the second pick is not ended at its time limit");
    check(panel.GetFeatureText().empty(), "a refused pick keeps a feature");
    check(panel.cursor().shape() == Qt::ArrowCursor, "the waiting cursor stays after the refusal");
    check(messages == std::vector<std::string>{LangText(CFRSelectPanel::kNoAnswerText)}, "no message of the refusal");
    check(zemtest::LinesWith(GetDefaultLogger()->GetFilePath(),
                             "ERROR - The face library gave no feature of [" + refused + "] within 100 ms")
                  .size() == 1,
          "no log line of the refusal");

    // The next pick is answered after the refused one's late answer, which is dropped.
    panel.m_featureTimeLimitMs = CFRSelectPanel::kFeatureTimeLimitMs;
    check(panel.LoadPicture(facetest::WalkerFacePicture(faces, 2)), "the third picture is not shown");
    check(facepaneltest::WaitForFeature(panel), "the third feature never came");
    check(isWalker(2), "the third feature is not the walker's");
    check(messages.size() == 1, "more messages");

    const qint64 stall = heartbeat.LongestStallMs();
    check(stall < uitest::kStallBoundMs, "the user-interface thread stalled " + std::to_string(stall) + " ms");
    return failures;
}

TEST(FRSelectPanelDeathTest, ASlowFaceLibraryNeverStallsTheUserInterfaceThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string failures = PickWithASlowFaceLibrary();
            std::fprintf(stderr, "%s\n", failures.empty() ? "sound" : failures.c_str());
            std::fflush(stderr);
            std::_Exit(failures.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "sound");
}

// Three face panels in a process whose face library (the stand-in of the program's folder) keeps each picture inside
// it until let go: while the first panel's picture is inside, the second and third panels' pictures do not enter;
// the earlier of the two gives up its place to the later one unasked, and its panel refuses it at once with the
// no-answer message. Once the library lets go, the first and the latest are answered with their walkers' features,
// and no other picture entered the library. "" when so, else what went wrong.
std::string PicksOfThreePanelsWhileTheFaceLibraryHoldsOne()
{
    QTemporaryDir dir;
    const std::string faces = dir.path().toStdString();
    if (!facetest::WriteWalkerFaces(faces)) {
        return "no walkers' faces";
    }
    const std::string log = faces + "/entered";
    const std::string hold = faces + "/hold";
    ::setenv("ZEM_FAKE_FACE_LIBRARY", ("log-extract=" + log + ",hold-extract=" + hold).c_str(), 1);
    if (!CInsightFace::GetInstance().IsReady()) {
        return "no face library";
    }
    QWidget host;
    CFRSelectPanel panels[3];
    std::vector<std::string> messages[3];
    for (int i = 0; i < 3; ++i) {
        if (!panels[i].Create(&host, 33011 + i)) {
            return "no panel";
        }
        panels[i].setGeometry(0, 0, 520, 700);
        panels[i].m_showMessage = [&messages, i](const std::string& text) { messages[i].push_back(text); };
    }
    const auto entered = [&log] {
        std::vector<std::string> lines;
        std::ifstream file(log);
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    };
    const auto waitFor = [](const std::function<bool()>& condition) {
        QDeadlineTimer deadline(30000);
        while (!condition() && !deadline.hasExpired()) {
            QTest::qWait(5);
        }
        return condition();
    };
    const auto isWalker = [&](int panel, int person) {
        return panels[panel].GetFeatureText().size() == 684u &&
               CInsightFace::GetInstance().Identity(FeatureOf(panels[panel].GetFeatureText()),
                                                    FeatureOf(facetest::WalkerFaceFeature(faces, person))) < 1e-4f;
    };
    std::string failures;
    const auto check = [&failures](bool ok, const std::string& what) {
        if (!ok) {
            failures += what + "; ";
        }
    };

    std::ofstream(log).close();
    std::ofstream(hold).close();
    check(panels[0].LoadPicture(facetest::WalkerFacePicture(faces, 0)), "the first picture is not shown");
    check(waitFor([&] { return entered().size() == 1; }), "the first picture never entered the library");
    check(panels[1].LoadPicture(facetest::WalkerFacePicture(faces, 1)), "the second picture is not shown");
    check(panels[2].LoadPicture(facetest::WalkerFacePicture(faces, 2)), "the third picture is not shown");
    check(waitFor([&] { return !panels[1].IsTakingFeature() || !panels[2].IsTakingFeature(); }),
          "neither later pick gave up its place");
    const int refused = panels[1].IsTakingFeature() ? 2 : 1;
    const int waiting = 3 - refused;
    check(panels[0].IsTakingFeature() && panels[waiting].IsTakingFeature(), "the first or the latest pick ended");
    check(messages[refused] == std::vector<std::string>{LangText(CFRSelectPanel::kNoAnswerText)},
          "the pick that gave up its place is not refused with the no-answer message");
    check(panels[refused].GetFeatureText().empty(), "the refused pick has a feature");
    check(entered().size() == 1, "another picture entered the library while the first was inside");

    std::filesystem::remove(hold);
    check(waitFor([&] { return !panels[0].IsTakingFeature() && !panels[waiting].IsTakingFeature(); }),
          "the first and the latest picks were not answered");
    check(isWalker(0, 0) && isWalker(waiting, waiting), "the answered features are not the walkers'");
    check(messages[0].empty() && messages[waiting].empty(), "messages for the answered picks");
    check(entered() == std::vector<std::string>{facetest::WalkerFacePicture(faces, 0),
                                                facetest::WalkerFacePicture(faces, waiting)},
          "other pictures entered the library");
    return failures;
}

TEST(FRSelectPanelDeathTest, WhileOnePictureIsInsideTheFaceLibraryOnlyTheLatestPickWaits)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string failures = PicksOfThreePanelsWhileTheFaceLibraryHoldsOne();
            std::fprintf(stderr, "%s\n", failures.empty() ? "sound" : failures.c_str());
            std::fflush(stderr);
            std::_Exit(failures.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "sound");
}

// With the face library of the program's folder: a walker's face picture gives the feature the analytics-server
// fixture stores with that face; a picture the library finds no face in (an even one, a JPEG it cannot read) empties
// the feature and says so, the picture staying shown.
TEST(FRSelectPanelTest, AFailedExtractionEmptiesTheFeatureAndSaysSo)
{
    QTemporaryDir dir;
    const std::string faces = dir.path().toStdString();
    ASSERT_TRUE(facetest::WriteWalkerFaces(faces));
    const std::string known = facetest::WalkerFacePicture(faces, 0);
    const std::string even = WritePicture(dir, "even.png", QSize(300, 100));
    const std::string stranger = WritePicture(dir, "stranger.jpg", QSize(90, 120));
    CInsightFace& library = CInsightFace::GetInstance();
    ASSERT_TRUE(library.IsReady()) << CInsightFace::GetLibraryPath();

    QWidget host;
    CFRSelectPanel panel;
    ASSERT_TRUE(panel.Create(&host, 33011));
    panel.setGeometry(0, 0, 520, 700);
    std::vector<std::string> messages;
    panel.m_showMessage = [&](const std::string& text) { messages.push_back(text); };
    for (const std::string& failing : {even, stranger}) {
        ASSERT_TRUE(panel.LoadPicture(known));
        ASSERT_TRUE(facepaneltest::WaitForFeature(panel));
        EXPECT_EQ(panel.GetFeatureText().size(), 684u);
        EXPECT_LT(library.Identity(FeatureOf(panel.GetFeatureText()), FeatureOf(facetest::WalkerFaceFeature(faces, 0))),
                  1e-4f);
        ASSERT_TRUE(panel.LoadPicture(failing));
        ASSERT_TRUE(facepaneltest::WaitForFeature(panel));
        EXPECT_TRUE(panel.GetFeatureText().empty()) << failing;
        EXPECT_EQ(panel.Picture().Picture().size(), QSize(180, 240));  // the picture stays shown
    }
    EXPECT_EQ(messages, std::vector<std::string>(2, LangText(CFRSelectPanel::kExtractFailedText)));
}

// The same face at another size (as a camera or a scanner gives it) still matches that walker's stored face at the
// strictest level, and no other walker's at the loosest.
TEST(FRSelectPanelTest, TheSameFaceAtAnotherSizeMatchesOnlyThatWalker)
{
    QTemporaryDir dir;
    const std::string faces = dir.path().toStdString();
    ASSERT_TRUE(facetest::WriteWalkerFaces(faces));
    const QImage original(QString::fromStdString(facetest::WalkerFacePicture(faces, 2)));
    const QString larger = dir.filePath("larger.png");
    ASSERT_TRUE(original.scaled(original.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(larger));
    CInsightFace& library = CInsightFace::GetInstance();
    ASSERT_TRUE(library.IsReady()) << CInsightFace::GetLibraryPath();

    QWidget host;
    CFRSelectPanel panel;
    ASSERT_TRUE(panel.Create(&host, 33011));
    ASSERT_TRUE(panel.LoadPicture(larger.toStdString()));
    ASSERT_TRUE(facepaneltest::WaitForFeature(panel));
    const FaceFeature made = FeatureOf(panel.GetFeatureText());
    for (int person = 0; person < 3; ++person) {
        const float distance = library.Identity(made, FeatureOf(facetest::WalkerFaceFeature(faces, person)));
        if (person == 2) {
            EXPECT_LT(distance, 1.0f);
        } else {
            EXPECT_GT(distance, 1.1f) << "walker " << person;
        }
    }
}

TEST(FRSelectPanelTest, AFileThatIsNoPictureChangesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(facetest::WriteWalkerFaces(dir.path().toStdString()));
    const std::string good = facetest::WalkerFacePicture(dir.path().toStdString(), 2);
    const std::string bad = dir.filePath("bad.png").toStdString();
    std::ofstream(bad) << "not a picture";
    QWidget host;
    CFRSelectPanel panel;
    ASSERT_TRUE(panel.Create(&host, 33011));
    ASSERT_TRUE(panel.LoadPicture(good));
    ASSERT_TRUE(facepaneltest::WaitForFeature(panel));
    const std::string before = panel.GetFeatureText();
    EXPECT_EQ(before.size(), 684u);
    const QImage picture = panel.Picture().Picture();
    EXPECT_FALSE(panel.LoadPicture(bad));
    EXPECT_EQ(panel.GetFeatureText(), before);
    EXPECT_EQ(panel.Picture().Picture(), picture);
}

TEST(FRSelectPanelTest, LayoutFollowsTheHalfWidth)
{
    QWidget host;
    CFRSelectPanel panel;
    ASSERT_TRUE(panel.Create(&host, 33011));
    host.show();
    panel.setGeometry(0, 0, 600, 1000);
    EXPECT_EQ(panel.Picture().geometry(), QRect(300 - 90, 50, 180, 240));
    EXPECT_EQ(panel.ChoiceBox().geometry().topLeft(), QPoint(210, 500));  // M = max(400, H/2)
    EXPECT_EQ(panel.GetLabelRect(), QRect(QPoint(10, 494), QPoint(199, 529)));
    EXPECT_EQ(panel.LoadButton().y(), 300);
}

TEST(ScreenshotPanelsTest, FRSelectPanel)
{
    QWidget host;
    host.resize(520, 700);
    CFRSelectPanel panel;
    ASSERT_TRUE(panel.Create(&host, 33011));
    panel.setGeometry(0, 0, 520, 700);
    host.show();
    SavePanelShot(panel, "face_select_panel");

    // The message of a pick the face library did not answer in time, as the panel shows it.
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (box != nullptr && box->isVisible()) {
            poll.stop();
            shown = true;
            SavePanelShot(*box, "face_no_answer_message");
            box->reject();
        }
    });
    poll.start(20);
    ShowClientMessageBox(GetProductName(), LangText(CFRSelectPanel::kNoAnswerText), 0, &panel);
    EXPECT_TRUE(shown);
}

}  // namespace searchinputtest
