// Synthetic picture sequences through the loaded library: each case gives the answer of every
// picture, once as YV12 frames (Kovra_Analyze) and once as PNG files (Kovra_Analyze2).

#include "KovraTestSupport.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using kovrasynth::MakeBackground;
using kovrasynth::WithRect;
using kovrasynth::Yv12Image;
using Points = std::vector<std::pair<int, int>>;

const Points kSquare{{100, 100}, {400, 100}, {400, 400}, {100, 400}};
const Points kTriangle{{100, 100}, {400, 100}, {100, 400}};
// A U open at the top: the notch x 200-300, y 100-300 lies inside the bounding rectangle but outside
// the region, and rows through it cross the outline four times (a convex fill gets it wrong).
const Points kYou{{100, 100}, {200, 100}, {200, 300}, {300, 300}, {300, 100}, {400, 100}, {400, 400}, {100, 400}};

Yv12Image SequenceBackground()
{
    return MakeBackground(640, 480);
}

Yv12Image SequenceObject(int x, int y, int w, int h)
{
    return WithRect(SequenceBackground(), x, y, w, h);
}

// Background twice, then the object for `objectFrames` pictures.
std::vector<Yv12Image> SequencePlaced(int x, int y, int w, int h, int objectFrames = 2)
{
    std::vector<Yv12Image> frames{SequenceBackground(), SequenceBackground()};
    for (int i = 0; i < objectFrames; ++i) {
        frames.push_back(SequenceObject(x, y, w, h));
    }
    return frames;
}

// 64 points around the square 100-300 (16 a side), then 36 that would widen the region to most of
// the frame if they were used.
Points SequenceHundredPoints()
{
    Points points;
    for (int i = 0; i < 16; ++i) points.emplace_back(100 + i * 200 / 16, 100);
    for (int i = 0; i < 16; ++i) points.emplace_back(300, 100 + i * 200 / 16);
    for (int i = 0; i < 16; ++i) points.emplace_back(300 - i * 200 / 16, 300);
    for (int i = 0; i < 16; ++i) points.emplace_back(100, 300 - i * 200 / 16);
    for (const auto& far : Points{{100, 460}, {620, 460}, {620, 100}}) {
        for (int i = 0; i < 12; ++i) points.push_back(far);
    }
    return points;
}

struct SequenceCase {
    std::string name;
    Points region;
    std::function<void(KovraParameters&)> tune;
    std::function<std::vector<Yv12Image>()> frames;
    std::vector<int> expected;
    std::vector<std::string> printed;     // texts the run must print
    std::vector<std::string> notPrinted;  // texts it must not print
};

std::vector<SequenceCase> SequenceCases()
{
    const auto none = [](KovraParameters&) {};
    std::vector<SequenceCase> cases;
    cases.push_back({"ObjectPlaced", kSquare, none,
                     [] {
                         auto f = SequencePlaced(200, 200, 60, 60, 3);
                         return f;
                     },
                     {0, 0, 0, 1, 0},
                     {"imageDiffCheck is 1. status is init to 0\r\n"},
                     {}});
    cases.push_back({"ObjectPassesThrough", kSquare, none,
                     [] {
                         return std::vector<Yv12Image>{SequenceBackground(), SequenceBackground(),
                                                       SequenceObject(200, 200, 60, 60), SequenceBackground(),
                                                       SequenceBackground()};
                     },
                     {0, 0, 0, 0, 0},
                     {"changed m_check_status =1\r\n", "imageDiffCheck is 0. status is init to 0\r\n"},
                     {"imageDiffCheck is 1"}});
    cases.push_back({"KeepsChanging", kSquare, none,
                     [] {
                         std::vector<Yv12Image> f{SequenceBackground(), SequenceBackground()};
                         for (int k = 0; k < 6; ++k) f.push_back(SequenceObject(120 + 20 * k, 200, 60, 60));
                         return f;
                     },
                     {0, 0, 0, 0, 0, 0, 0, 0},
                     {"changed m_check_status =1\r\n"},
                     {"changed m_check_status =2", "imageDiffCheck"}});
    cases.push_back({"UnchangeCutlineTwo", kSquare,
                     [](KovraParameters& p) { p.m_sequence_unchange_cutline = 2; },
                     [] {
                         std::vector<Yv12Image> f(4, SequenceBackground());
                         for (int k = 0; k < 4; ++k) f.push_back(SequenceObject(200, 200, 60, 60));
                         return f;
                     },
                     {0, 0, 0, 0, 0, 0, 0, 1},
                     {"increased m_sequence_unchange =3\r\n"},
                     {"increased m_sequence_unchange =4"}});
    // The blurred 3x3 blob still passes the threshold as a change, but the 5x5 opening removes it.
    cases.push_back({"TinyBlobIsFilteredOut", kSquare, none, [] { return SequencePlaced(250, 250, 3, 3); },
                     {0, 0, 0, 0},
                     {"changed m_check_status =1\r\n", "contours count : 0\n"},
                     {"imageDiffCheck is 1"}});
    cases.push_back({"BlobBelowMinimumArea", kSquare,
                     [](KovraParameters& p) { p.m_min_contour_area = 5000.0; },
                     [] { return SequencePlaced(200, 200, 30, 30); },
                     {0, 0, 0, 0},
                     {"contours count : 0\n", "imageDiffCheck is 0. status is init to 0\r\n"},
                     {}});
    cases.push_back({"BlobAboveMinimumArea", kSquare, none, [] { return SequencePlaced(200, 200, 30, 30); },
                     {0, 0, 0, 1},
                     {"contours count : 1\n"},
                     {}});
    cases.push_back({"OutsideTriangle", kTriangle, none, [] { return SequencePlaced(330, 330, 60, 60, 3); },
                     {0, 0, 0, 0, 0},
                     {},
                     {"increased m_sequence_change", "changed m_check_status =1"}});
    cases.push_back({"InsideTriangle", kTriangle, none, [] { return SequencePlaced(130, 130, 60, 60); },
                     {0, 0, 0, 1},
                     {},
                     {}});
    cases.push_back({"InConcaveNotch", kYou, none, [] { return SequencePlaced(220, 140, 60, 60, 3); },
                     {0, 0, 0, 0, 0},
                     {},
                     {"increased m_sequence_change"}});
    cases.push_back({"InConcaveLeftArm", kYou, none, [] { return SequencePlaced(120, 150, 50, 50); },
                     {0, 0, 0, 1},
                     {},
                     {}});
    cases.push_back({"InConcaveRightArm", kYou, none, [] { return SequencePlaced(320, 150, 50, 50); },
                     {0, 0, 0, 1},
                     {},
                     {}});
    cases.push_back({"NoiseOnly", kSquare, none,
                     [] {
                         std::vector<Yv12Image> f;
                         for (uint32_t i = 0; i < 12; ++i) {
                             f.push_back(SequenceBackground());
                             kovrasynth::AddNoise(f.back(), 5.0, 1000 + i);
                         }
                         return f;
                     },
                     std::vector<int>(12, 0),
                     {"changed m_check_status =0\r\n"},
                     {"changed m_check_status =1"}});
    cases.push_back({"LightingDrift", kSquare, none,
                     [] {
                         std::vector<Yv12Image> f;
                         for (int i = 0; i < 15; ++i) f.push_back(MakeBackground(640, 480, static_cast<uint8_t>(90 + 2 * i)));
                         return f;
                     },
                     std::vector<int>(15, 0),
                     {"changed m_check_status =0\r\n"},
                     {"changed m_check_status =1"}});
    cases.push_back({"RegionAtFrameEdge", {{560, 400}, {639, 400}, {639, 479}, {560, 479}}, none,
                     [] { return SequencePlaced(600, 440, 40, 40); },
                     {0, 0, 0, 1},
                     {},
                     {}});
    cases.push_back({"RegionPastFrameEdge", {{560, 400}, {900, 400}, {900, 700}, {560, 700}}, none,
                     [] { return SequencePlaced(600, 440, 40, 40); },
                     {0, 0, 0, 1},
                     {},
                     {}});
    // A triangle reaching past the top-left corner (inside: x + y < 100): the mask is cut at the picture and
    // must stay where the region is, not shift by the part cut off.
    cases.push_back({"TriangleCutAtTopLeftInside", {{-200, -200}, {300, -200}, {-200, 300}}, none,
                     [] { return SequencePlaced(10, 10, 30, 30); },
                     {0, 0, 0, 1},
                     {},
                     {}});
    cases.push_back({"TriangleCutAtTopLeftOutside", {{-200, -200}, {300, -200}, {-200, 300}}, none,
                     [] { return SequencePlaced(120, 120, 40, 40, 3); },
                     {0, 0, 0, 0, 0},
                     {},
                     {"increased m_sequence_change"}});
    cases.push_back({"RegionOutsideFrame", {{700, 500}, {800, 500}, {800, 600}}, none,
                     [] { return SequencePlaced(600, 440, 40, 40); },
                     {0, 0, 0, 0},
                     {},
                     {"increased"}});
    cases.push_back({"RegionOnOddCoordinates", {{101, 103}, {399, 103}, {399, 397}, {101, 397}}, none,
                     [] { return SequencePlaced(201, 203, 61, 59); },
                     {0, 0, 0, 1},
                     {},
                     {}});
    cases.push_back({"OnlyFirst64PointsUsed", SequenceHundredPoints(), none,
                     [] { return SequencePlaced(560, 420, 60, 40, 3); },
                     {0, 0, 0, 0, 0},
                     {" - nPointCount : 100\r\n", " - Point 99 : 620, 100\r\n"},
                     {"increased m_sequence_change"}});
    cases.push_back({"InsideFirst64Points", SequenceHundredPoints(), none,
                     [] { return SequencePlaced(150, 150, 60, 60); },
                     {0, 0, 0, 1},
                     {},
                     {}});
    return cases;
}

void PrintTo(const SequenceCase& c, std::ostream* os)
{
    *os << c.name;
}

enum class SequenceInput { Frames, Files };

void PrintTo(SequenceInput input, std::ostream* os)
{
    *os << (input == SequenceInput::Frames ? "frames" : "files");
}

class KovraSequence : public ::testing::TestWithParam<std::tuple<SequenceCase, SequenceInput>> {};

TEST_P(KovraSequence, AnswersEachPictureAsExpected)
{
    const auto& [c, input] = GetParam();
    ASSERT_NE(kovratest::Api().library, nullptr) << kovratest::LoadError();
    kovratest::Analyser analyser;
    ASSERT_NE(analyser.Handle(), nullptr);
    zemtest::TempDir dir;
    const std::vector<Yv12Image> frames = c.frames();
    ASSERT_EQ(frames.size(), c.expected.size());
    std::vector<std::string> files;
    if (input == SequenceInput::Files) {
        for (size_t i = 0; i < frames.size(); ++i) {
            files.push_back(dir.Path() + "/frame" + std::to_string(i) + ".png");
            kovratest::WritePng(frames[i], files.back());
        }
    }

    kovratest::StdoutCapture capture;
    KovraParameters parameters = kovrasynth::DefaultParameters();
    c.tune(parameters);
    ASSERT_EQ(analyser.SetParameters(parameters), 1);
    ASSERT_EQ(analyser.SetRoi(kovrasynth::MakeRoi(c.region)), 1);
    ASSERT_EQ(kovratest::Api().Open(analyser.Handle()), 1);
    std::vector<int> answers;
    for (size_t i = 0; i < frames.size(); ++i) {
        answers.push_back(input == SequenceInput::Frames ? analyser.Analyze(frames[i]) : analyser.Analyze2(files[i]));
    }
    const std::string printed = capture.Finish();

    EXPECT_EQ(answers, c.expected);
    for (const auto& text : c.printed) {
        EXPECT_NE(printed.find(text), std::string::npos) << "missing: " << text << "\nprinted:\n" << printed;
    }
    for (const auto& text : c.notPrinted) {
        EXPECT_EQ(printed.find(text), std::string::npos) << "unexpected: " << text << "\nprinted:\n" << printed;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KovraSequence,
                         ::testing::Combine(::testing::ValuesIn(SequenceCases()),
                                            ::testing::Values(SequenceInput::Frames, SequenceInput::Files)),
                         [](const auto& info) {
                             return std::get<0>(info.param).name +
                                    (std::get<1>(info.param) == SequenceInput::Frames ? "_Analyze" : "_Analyze2");
                         });

}  // namespace
