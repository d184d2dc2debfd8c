// The nine exports as an outside program sees them: what is exported, what is printed, and bad
// input of every kind answered with the failure result, never a crash.

#include "KovraTestSupport.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace {

using kovrasynth::MakeBackground;
using kovrasynth::WithRect;
using kovrasynth::Yv12Image;

const std::vector<std::pair<int, int>> kInterfaceSquare{{100, 100}, {400, 100}, {400, 400}, {100, 400}};

Yv12Image InterfaceBackground()
{
    return MakeBackground(640, 480);
}

Yv12Image InterfaceObject()
{
    return WithRect(InterfaceBackground(), 200, 200, 60, 60);
}

// Watches the square and lets the empty scene settle.
void InterfaceWatchSettledSquare(const kovratest::Analyser& analyser)
{
    ASSERT_EQ(analyser.SetRoi(kovrasynth::MakeRoi(kInterfaceSquare)), 1);
    EXPECT_EQ(analyser.Analyze(InterfaceBackground()), 0);
    EXPECT_EQ(analyser.Analyze(InterfaceBackground()), 0);
}

// An object put down in the square: a change, then its settling answers 1.
void InterfaceExpectObjectReported(const kovratest::Analyser& analyser)
{
    EXPECT_EQ(analyser.Analyze(InterfaceObject()), 0);
    EXPECT_EQ(analyser.Analyze(InterfaceObject()), 1);
}

// The call answers 0 and prints exactly `text`.
template <typename Call>
void InterfaceExpectRefused(Call call, const std::string& text, const char* what)
{
    kovratest::StdoutCapture capture;
    EXPECT_EQ(call(), 0) << what;
    EXPECT_EQ(capture.Finish(), text) << what;
}

#define REQUIRE_KOVRA() ASSERT_NE(kovratest::Api().library, nullptr) << kovratest::LoadError()

TEST(KovraExports, ExactlyTheNineFunctionsAreExported)
{
    const std::string command = std::string("nm -D --defined-only '") + kovratest::LibraryPath() + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> names;
    char line[1024];
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) {
            names.insert(name);
        } else if (!address.empty() && !type.empty()) {
            names.insert(type);  // an undefined-address line: "T name" without an address
        }
    }
    ASSERT_EQ(pclose(pipe), 0) << command;
    const std::set<std::string> expected{"Kovra_Analyze", "Kovra_Analyze2", "Kovra_Close",
                                         "Kovra_Create",  "Kovra_Delete",   "Kovra_Open",
                                         "Kovra_Reset",   "Kovra_SetParameters", "Kovra_SetROI"};
    EXPECT_EQ(names, expected);
}

TEST(KovraExports, LoadsAndResolvesAllNine)
{
    REQUIRE_KOVRA();
    KovraApi second{};
    char error[256] = {0};
    ASSERT_EQ(KovraApiLoad(kovratest::LibraryPath(), &second, error, sizeof(error)), 0) << error;
    EXPECT_EQ(second.Create, kovratest::Api().Create);
    KovraApiUnload(&second);
}

TEST(KovraInterface, TranscriptOfASettledChange)
{
    REQUIRE_KOVRA();
    kovratest::Analyser analyser;
    ASSERT_EQ(analyser.SetRoi(kovrasynth::MakeRoi(kInterfaceSquare)), 1);
    kovratest::StdoutCapture capture;
    EXPECT_EQ(analyser.Analyze(InterfaceBackground()), 0);
    EXPECT_EQ(analyser.Analyze(InterfaceBackground()), 0);
    EXPECT_EQ(analyser.Analyze(InterfaceObject()), 0);
    EXPECT_EQ(analyser.Analyze(InterfaceObject()), 1);
    EXPECT_EQ(analyser.Analyze(InterfaceObject()), 0);
    EXPECT_EQ(capture.Finish(),
              "increased m_sequence_unchange =1\r\n"
              "changed m_check_status =0\r\n"
              "increased m_sequence_change =1\r\n"
              "changed m_check_status =1\r\n"
              "increased m_sequence_unchange =1\r\n"
              "changed m_check_status =2\r\n"
              "contours count : 1\n"
              "imageDiffCheck is 1. status is init to 0\r\n");
}

TEST(KovraInterface, ParametersAreReported)
{
    REQUIRE_KOVRA();
    kovratest::Analyser analyser;
    KovraParameters p = kovrasynth::DefaultParameters();
    p.m_sequence_change_cutline = 3;
    p.m_sequence_unchange_cutline = 1;
    p.m_bin_thresh_hold = 40;
    p.m_min_contour_area = 75.5;
    p.m_kernel_open_size = 3;
    p.m_kernel_dilate_size = 9;
    kovratest::StdoutCapture capture;
    EXPECT_EQ(analyser.SetParameters(p), 1);
    EXPECT_EQ(capture.Finish(),
              "Parameters Information\r\n"
              " - m_sequence_change_cutline : 3\r\n"
              " - m_sequence_unchange_cutline : 1\r\n"
              " - m_bin_thresh_hold : 40\r\n"
              " - m_min_contour_area : 75.500000\r\n"
              " - m_max_contour_area : 10000.000000\r\n"
              " - m_kernel_open_size : 3\r\n"
              " - m_kernel_dilate_size : 9\r\n");
}

TEST(KovraInterface, RegionIsReportedOnlyWhenItChanges)
{
    REQUIRE_KOVRA();
    kovratest::Analyser analyser;
    const KovraRoi roi = kovrasynth::MakeRoi({{10, 20}, {30, 20}, {30, 40}});
    kovratest::StdoutCapture capture;
    EXPECT_EQ(analyser.SetRoi(roi), 1);
    EXPECT_EQ(analyser.SetRoi(roi), 1);
    EXPECT_EQ(capture.Finish(),
              "ROI Information\r\n"
              " - nImageWidth : 640\r\n"
              " - nImageHeight : 480\r\n"
              " - nPointCount : 3\r\n"
              " - Point 0 : 10, 20\r\n"
              " - Point 1 : 30, 20\r\n"
              " - Point 2 : 30, 40\r\n");
}

TEST(KovraInterface, OnlyKindOneIsCreated)
{
    REQUIRE_KOVRA();
    for (int32_t kind : {0, 2, -1, INT32_MAX}) {
        EXPECT_EQ(kovratest::Api().Create(kind), nullptr) << kind;
    }
    KovraHandle h = kovratest::Api().Create(KOVRA_KIND_ROI_DIFF);
    EXPECT_NE(h, nullptr);
    kovratest::Api().Delete(h);
}

TEST(KovraInterface, DeleteIgnoresNullForeignAndDeletedHandles)
{
    REQUIRE_KOVRA();
    const KovraApi& api = kovratest::Api();
    api.Delete(nullptr);
    int notAnAnalyser = 1;
    api.Delete(&notAnAnalyser);
    EXPECT_EQ(notAnAnalyser, 1);
    KovraHandle h = api.Create(KOVRA_KIND_ROI_DIFF);
    ASSERT_NE(h, nullptr);
    api.Delete(h);
    api.Delete(h);
}

TEST(KovraInterface, NullHandleGivesFailureResults)
{
    REQUIRE_KOVRA();
    const KovraApi& api = kovratest::Api();
    const Yv12Image image = InterfaceBackground();
    const KovraFrame frame = image.Frame();
    const KovraParameters p = kovrasynth::DefaultParameters();
    const KovraRoi roi = kovrasynth::MakeRoi(kInterfaceSquare);
    EXPECT_EQ(api.Open(nullptr), 0);
    api.Close(nullptr);
    api.Reset(nullptr);
    EXPECT_EQ(api.Analyze(nullptr, &frame), 0);
    EXPECT_EQ(api.Analyze2(nullptr, "/nonexistent.png"), 0);
    EXPECT_EQ(api.SetParameters(nullptr, &p), 0);
    EXPECT_EQ(api.SetROI(nullptr, &roi), 0);
}

TEST(KovraInterface, OpenAnswersOneAndCloseChangesNothing)
{
    REQUIRE_KOVRA();
    kovratest::Analyser analyser;
    EXPECT_EQ(kovratest::Api().Open(analyser.Handle()), 1);
    InterfaceWatchSettledSquare(analyser);
    kovratest::Api().Close(analyser.Handle());
    InterfaceExpectObjectReported(analyser);
}

TEST(KovraInterface, RefusedParametersKeepTheOldOnes)
{
    REQUIRE_KOVRA();
    kovratest::Analyser analyser;
    KovraParameters good = kovrasynth::DefaultParameters();
    good.m_sequence_unchange_cutline = 2;
    ASSERT_EQ(analyser.SetParameters(good), 1);
    ASSERT_EQ(analyser.SetRoi(kovrasynth::MakeRoi(kInterfaceSquare)), 1);

    struct Bad {
        const char* what;
        void (*spoil)(KovraParameters&);
    };
    const Bad bads[] = {
        {"size 40", [](KovraParameters& p) { p.nSize = 40; }},
        {"size 0", [](KovraParameters& p) { p.nSize = 0; }},
        {"open kernel 0", [](KovraParameters& p) { p.m_kernel_open_size = 0; }},
        {"open kernel -3", [](KovraParameters& p) { p.m_kernel_open_size = -3; }},
        {"dilate kernel 100000", [](KovraParameters& p) { p.m_kernel_dilate_size = 100000; }},
        {"dilate kernel INT_MIN", [](KovraParameters& p) { p.m_kernel_dilate_size = INT32_MIN; }},
    };
    const std::string error = "ERROR - Invalid Parameters.\r\n";
    for (const Bad& bad : bads) {
        KovraParameters p = kovrasynth::DefaultParameters();
        bad.spoil(p);
        InterfaceExpectRefused([&] { return analyser.SetParameters(p); }, error, bad.what);
    }
    InterfaceExpectRefused([&] { return kovratest::Api().SetParameters(analyser.Handle(), nullptr); }, error,
                           "null record");

    // The unchange cutline 2 still holds: the scene settles at the third unchanged picture.
    for (int i = 0; i < 4; ++i) {
        kovratest::StdoutCapture frameCapture;
        EXPECT_EQ(analyser.Analyze(InterfaceBackground()), 0);
        const bool settled = frameCapture.Finish().find("changed m_check_status =0") != std::string::npos;
        EXPECT_EQ(settled, i == 3) << "picture " << i;
    }
}

TEST(KovraInterface, RefusedRegionsKeepTheOldOne)
{
    REQUIRE_KOVRA();
    kovratest::Analyser analyser;
    InterfaceWatchSettledSquare(analyser);

    struct Bad {
        const char* what;
        int32_t count;
        int32_t x;
    };
    const Bad bads[] = {{"no points", 0, 10},         {"two points", 2, 10},   {"count -5", -5, 10},
                        {"count 1000", 1000, 10},     {"count 101", 101, 10},  {"x beyond 2^24", 4, 1 << 30},
                        {"x below -2^24", 4, INT32_MIN}};
    for (const Bad& bad : bads) {
        KovraRoi roi = kovrasynth::MakeRoi({{500, 10}, {600, 10}, {600, 50}, {500, 50}});
        roi.nPointCount = bad.count;
        roi.points[1].x = bad.x;
        InterfaceExpectRefused([&] { return analyser.SetRoi(roi); }, "ERROR - Invalid ROI.\r\n", bad.what);
    }
    EXPECT_EQ(kovratest::Api().SetROI(analyser.Handle(), nullptr), 0);

    // The square is still watched, and the watch went on undisturbed.
    InterfaceExpectObjectReported(analyser);
}

TEST(KovraInterface, BadFramesGiveZeroAndLeaveTheWatchAsItWas)
{
    REQUIRE_KOVRA();
    kovratest::Analyser analyser;
    InterfaceWatchSettledSquare(analyser);

    // A buffer far too small for any of these sizes: none of them may be read.
    const uint8_t tiny[16] = {0};
    struct Bad {
        const char* what;
        int32_t width;
        int32_t height;
        const uint8_t* pixels;
    };
    const Bad bads[] = {{"null pixels", 640, 480, nullptr}, {"zero width", 0, 480, tiny},
                        {"zero height", 640, 0, tiny},      {"odd height", 640, 481, tiny},
                        {"odd width", 641, 480, tiny},      {"negative width", -640, 480, tiny},
                        {"negative height", 640, -480, tiny}, {"too large", INT32_MAX - 1, INT32_MAX - 1, tiny},
                        {"overflowing rows", 2, INT32_MAX - 1, tiny}};
    for (const Bad& bad : bads) {
        KovraFrame frame{};
        frame.nWidth = bad.width;
        frame.nHeight = bad.height;
        frame.pPixels = bad.pixels;
        InterfaceExpectRefused([&] { return kovratest::Api().Analyze(analyser.Handle(), &frame); },
                               "ERROR - Invalid Frame.\r\n", bad.what);
    }
    EXPECT_EQ(kovratest::Api().Analyze(analyser.Handle(), nullptr), 0);

    InterfaceExpectObjectReported(analyser);
}

TEST(KovraInterface, NoRegionGivesZero)
{
    REQUIRE_KOVRA();
    kovratest::Analyser analyser;
    kovratest::StdoutCapture capture;
    for (const Yv12Image& image : {InterfaceBackground(), InterfaceBackground(), InterfaceObject(), InterfaceObject(),
                                   InterfaceObject()}) {
        EXPECT_EQ(analyser.Analyze(image), 0);
    }
    EXPECT_EQ(capture.Finish(), "");
}

TEST(KovraInterface, UnreadableFilesGiveZero)
{
    REQUIRE_KOVRA();
    zemtest::TempDir dir;
    const std::string text = dir.Path() + "/notes.png";
    std::ofstream(text) << "not a picture";
    kovratest::Analyser analyser;
    ASSERT_EQ(analyser.SetRoi(kovrasynth::MakeRoi(kInterfaceSquare)), 1);
    EXPECT_EQ(kovratest::Api().Analyze2(analyser.Handle(), nullptr), 0);
    for (const std::string& path : {std::string(), dir.Path() + "/missing.png", text, dir.Path()}) {
        EXPECT_EQ(analyser.Analyze2(path), 0) << path;
    }
}

TEST(KovraInterface, FirstPictureAfterResetGivesZero)
{
    REQUIRE_KOVRA();
    kovratest::Analyser analyser;
    InterfaceWatchSettledSquare(analyser);
    EXPECT_EQ(analyser.Analyze(InterfaceObject()), 0);
    kovratest::Api().Reset(analyser.Handle());
    // Without the reset this picture would settle the change and answer 1.
    EXPECT_EQ(analyser.Analyze(InterfaceObject()), 0);
    EXPECT_EQ(analyser.Analyze(InterfaceObject()), 0);
    // Taking the object away again is a lasting change too.
    EXPECT_EQ(analyser.Analyze(InterfaceBackground()), 0);
    EXPECT_EQ(analyser.Analyze(InterfaceBackground()), 1);
}

TEST(KovraInterface, NewRegionRestartsTheWatch)
{
    REQUIRE_KOVRA();
    kovratest::Analyser analyser;
    InterfaceWatchSettledSquare(analyser);
    EXPECT_EQ(analyser.Analyze(InterfaceObject()), 0);
    // A region of another size: the stored pictures cannot be compared with the new crop.
    ASSERT_EQ(analyser.SetRoi(kovrasynth::MakeRoi({{150, 150}, {350, 150}, {350, 300}, {150, 300}})), 1);
    EXPECT_EQ(analyser.Analyze(InterfaceObject()), 0);
    EXPECT_EQ(analyser.Analyze(InterfaceObject()), 0);
    EXPECT_EQ(analyser.Analyze(InterfaceBackground()), 0);
    EXPECT_EQ(analyser.Analyze(InterfaceBackground()), 1);
    // Another polygon in the same rectangle keeps the watch going.
    ASSERT_EQ(analyser.SetRoi(kovrasynth::MakeRoi({{250, 150}, {350, 225}, {250, 300}, {150, 225}})), 1);
    InterfaceExpectObjectReported(analyser);
}

TEST(KovraInterface, FramesOfAnotherSizeRestartTheWatch)
{
    REQUIRE_KOVRA();
    kovratest::Analyser analyser;
    // Reaches past a 640x480 frame but not past an 800x600 one, so the crop grows with the frames.
    ASSERT_EQ(analyser.SetRoi(kovrasynth::MakeRoi({{560, 400}, {760, 400}, {760, 560}, {560, 560}})), 1);
    const Yv12Image small = MakeBackground(640, 480);
    const Yv12Image smallObject = WithRect(small, 580, 420, 40, 40);
    const Yv12Image large = MakeBackground(800, 600);
    const Yv12Image largeObject = WithRect(large, 680, 500, 40, 40);
    EXPECT_EQ(analyser.Analyze(small), 0);
    EXPECT_EQ(analyser.Analyze(small), 0);
    EXPECT_EQ(analyser.Analyze(smallObject), 0);
    EXPECT_EQ(analyser.Analyze(large), 0);
    EXPECT_EQ(analyser.Analyze(large), 0);
    EXPECT_EQ(analyser.Analyze(largeObject), 0);
    EXPECT_EQ(analyser.Analyze(largeObject), 1);
    EXPECT_EQ(analyser.Analyze(smallObject), 0);
}

TEST(KovraInterface, HandlesAreIndependent)
{
    REQUIRE_KOVRA();
    kovratest::Analyser first;
    kovratest::Analyser second;
    ASSERT_EQ(first.SetRoi(kovrasynth::MakeRoi(kInterfaceSquare)), 1);
    ASSERT_EQ(second.SetRoi(kovrasynth::MakeRoi(kInterfaceSquare)), 1);
    const Yv12Image firstFrames[] = {InterfaceBackground(), InterfaceBackground(), InterfaceObject(), InterfaceObject()};
    std::vector<int> firstAnswers, secondAnswers;
    for (const Yv12Image& image : firstFrames) {
        firstAnswers.push_back(first.Analyze(image));
        secondAnswers.push_back(second.Analyze(InterfaceBackground()));
    }
    EXPECT_EQ(firstAnswers, (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(secondAnswers, (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace

namespace {

// Handles made, used and destroyed by several threads at once, each thread with its own: the handle
// table is shared. Run under ThreadSanitizer.
TEST(KovraInterface, HandlesOfSeveralThreads)
{
    REQUIRE_KOVRA();
    const Yv12Image frames[] = {InterfaceBackground(), InterfaceBackground(), InterfaceObject(), InterfaceObject()};
    std::vector<std::thread> threads;
    std::atomic<int> reported{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 3; ++round) {
                kovratest::Analyser analyser;
                if (analyser.SetRoi(kovrasynth::MakeRoi(kInterfaceSquare)) != 1) {
                    return;
                }
                int last = 0;
                for (const Yv12Image& image : frames) {
                    last = analyser.Analyze(image);
                }
                reported += last;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    EXPECT_EQ(reported.load(), 12);
}

}  // namespace
