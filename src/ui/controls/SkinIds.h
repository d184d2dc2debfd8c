#pragma once
// Numbers of the skin images in the program's resource file.

namespace skin {

// caption bar of dialogs and message boxes
constexpr int kCaptionMiddle = 145;
constexpr int kCaptionLeft = 146;
constexpr int kCaptionRight = 147;
constexpr int kCaptionClose = 148;   // four states
constexpr int kCaptionIcon = 128;
// the group box frame: corners, then the horizontal (1 x 2) and vertical (2 x 1) edges
constexpr int kBoxTopLeft = 215;
constexpr int kBoxBottomLeft = 216;
constexpr int kBoxTopRight = 217;
constexpr int kBoxBottomRight = 218;
constexpr int kBoxEdgeH = 219;
constexpr int kBoxEdgeV = 220;
// column header of report lists: a 1 x 20 background slice and a 2 x 20 divider
constexpr int kListHeaderBackground = 222;
constexpr int kListHeaderDivider = 223;
// buttons of the message box (four states)
constexpr int kMessageBoxButton = 227;
// waiting popup: face and its 12 animation frames
constexpr int kWaitingFace = 279;
constexpr int kWaitingFrames = 288;
// caption buttons (four states each)
constexpr int kCaptionMinimize = 9001;
constexpr int kCaptionMaximize = 9002;
constexpr int kCaptionRestore = 9003;
// tab pages: body (selected, normal, hovered), separators, strip ends (three states), background, close
constexpr int kTabBody = 9010;
constexpr int kTabSeparator = 9011;
constexpr int kTabSeparatorLeftOfSelected = 9012;
constexpr int kTabSeparatorRightOfSelected = 9013;
constexpr int kTabFirstLeft = 9014;
constexpr int kTabLastRight = 9015;
constexpr int kTabBackground = 9016;
constexpr int kTabClose = 9017;   // three states
// check boxes of trees: the combo tree's four 13-pixel images (none, unchecked, checked, partly checked),
// and a strip of three 16-pixel marks (unchecked, checked, partly checked) for tri-state trees
constexpr int kComboTreeChecks = 9050;
constexpr int kTriStateChecks = 9051;

// calendar: background, next and previous month buttons (four states each), the selected day's marker
constexpr int kCalendarBackground = 210;
constexpr int kCalendarNext = 211;
constexpr int kCalendarPrev = 212;
constexpr int kCalendarMarker = 213;
// slider: start cap (empty, filled side by side), end cap, track (empty and filled columns), thumb (three
// states); splitter bar
constexpr int kSliderStartCap = 9060;
constexpr int kSliderEndCap = 9061;
constexpr int kSliderTrack = 9062;
constexpr int kSliderThumb = 9063;
constexpr int kSplitterBar = 9064;

// fold and unfold chevrons of side-bar groups (three states each)
constexpr int kGroupFold = 9070;
constexpr int kGroupUnfold = 9071;
// the picture box's placeholder: a crossed-out camera above "NO IMAGE", 275 by 150
constexpr int kNoImage = 335;

}  // namespace skin

// time line: hour header strip (24 cells of 40 x 30, hour text in the top 14 rows), minute labels (13 cells of 20 x 14: 0, 5 ... 60), and
// the first of 24 hour buttons (three states of 36 x 12, one resource per hour)
namespace skin {
constexpr int kTimeLineHourHeader = 9200;
constexpr int kTimeLineMinuteLabels = 9201;
constexpr int kTimeLineFirstHourButton = 9210;
}  // namespace skin

// wizard: action button (four states of 96 x 28) and step button (four states of 140 x 34)
namespace skin {
constexpr int kWizardActionButton = 9240;
constexpr int kWizardStepButton = 9241;
}  // namespace skin

// system usage graph: background (200 x 66), track middle (1 x 10), track left and right ends (3 x 10), bar and
// warning bar (1 x 10)
namespace skin {
constexpr int kUsageBackground = 9250;
constexpr int kUsageTrack = 9251;
constexpr int kUsageTrackLeft = 9252;
constexpr int kUsageTrackRight = 9253;
constexpr int kUsageBar = 9254;
constexpr int kUsageWarningBar = 9255;
}  // namespace skin
