// The texts the windows show, by number, each in the program's English language file: no window shows an empty
// caption, tool tip or message box.
#include "core/MultiLang.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct WindowTexts {
    const char* window;
    std::vector<int> ids;
};

// What each window shows: its captions, labels, tool tips, menu items and messages.
const WindowTexts kWindows[] = {
    {"event monitor tool bar: tool tips",
     {127, 128, 129, 274, 316, 224, 228, 484, 485, 340, 341, 17, 526, 130, 181}},
    {"event monitor tool bar: today's events and the menus", {523, 524, 525, 316, 516, 517, 527}},
    {"event monitor: messages", {443, 317, 331, 137, 446}},
    {"cell menu", {343, 344, 345, 356, 237, 240, 259, 241, 444, 445, 281, 282}},
    {"cell menu: stopping the analysis", {372, 361, 362, 363, 364, 365, 366, 367}},
    {"thumbnail strip", {122, 123, 124, 125, 126, 314}},
    {"event and monitoring-group filters", {187, 340, 486, 222, 314}},
    {"cell overlays", {451, 452, 453, 454, 455, 456, 479}},
    {"paused devices", {467, 529, 401, 174, 118, 519, 530, 531, 315, 281, 282, 527, 528, 532, 533, 534, 474}},
    {"intelligent-event and monitoring-group pickers", {517, 516, 519, 518, 274, 187}},
    {"column chooser", {271, 43, 55, 269, 270, 329, 330}},
    {"text input", {43, 44}},
    {"about box", {131, 132}},
    {"detail monitor tool bar", {234, 235, 236}},
    {"message box buttons", {56, 57, 43, 55, 59, 58, 60, 62}},
    {"live events", {275, 82, 21, 174, 258, 271}},
    {"measure search results", {18, 82, 83, 21, 174, 258, 360, 266, 482, 315, 260, 261, 262, 263, 265, 346, 350, 459,
                                460, 267, 461, 252, 253}},
    {"corrective-measure conditions", {258, 274, 406, 257, 266, 449, 267, 481, 94, 97, 80, 351, 152, 450, 349}},
    {"alarm information", {256, 21, 82, 258, 257, 266, 449, 267, 481, 482, 483, 259, 268, 264, 262, 265, 462, 522, 65,
                           405, 140, 165}},
    {"alarm information: editing the action items", {365}},
    {"pop-up videos", {7, 240, 254}},
    {"intelligent search settings", {236, 249, 15, 390, 391, 35, 38, 39, 109, 110, 392, 393, 431}},
    {"settings dialog", {181, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 222}},
    {"settings: on-screen text", {210, 211, 212, 213, 214, 215, 216, 217, 220, 221}},
    {"settings: map program, alarm text and capture", {385, 288, 386, 387, 388, 389, 213, 214, 515, 219, 521, 520}},
};

TEST(LanguageTextsTest, EveryTextAWindowShowsIsInTheEnglishFile)
{
    CMultiLang texts;
    ASSERT_EQ(texts.LoadTextFile(ZEM_LANGUAGE_DIR, "ZEM", CMultiLang::kMainTable, CMultiLang::kLanguageEnglish),
              CMultiLang::kLanguageEnglish);
    for (const WindowTexts& window : kWindows) {
        for (const int id : window.ids) {
            EXPECT_FALSE(texts.GetText(id).empty()) << window.window << ": text " << id << " is empty";
        }
    }
}

// Text 365 refuses the action items as well as the export: it names neither (the alarm panel's refusal once read
// "You have no permission to export video.").
TEST(LanguageTextsTest, TheRefusalTheActionItemsShowIsNotTheExportSentence)
{
    CMultiLang texts;
    ASSERT_EQ(texts.LoadTextFile(ZEM_LANGUAGE_DIR, "ZEM", CMultiLang::kMainTable, CMultiLang::kLanguageEnglish),
              CMultiLang::kLanguageEnglish);
    const std::string refusal = texts.GetText(365);
    ASSERT_FALSE(refusal.empty());
    EXPECT_EQ(refusal.find("export"), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find("video"), std::string::npos) << refusal;
}

}  // namespace
