// Screenshots of the skinned windows compared with committed pictures (see GoldenImage.h).
#include "ui/controls/DlgBase.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/MessageBox.h"
#include "ui/controls/SkinIds.h"
#include "ui/controls/TabPage.h"

#include "GoldenImage.h"
#include "QtTestEnvironment.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <memory>
#include <string>

namespace {

// A dialog as the application builds them: caption bar with buttons, panels and two buttons.
class CSampleDialog : public CDlgBase {
public:
    CSampleDialog()
    {
        TITLEBAR_INFO& bar = TitleBarInfo();
        bar.leftId = skin::kCaptionLeft;
        bar.middleId = skin::kCaptionMiddle;
        bar.rightId = skin::kCaptionRight;
        bar.iconId = skin::kCaptionIcon;
        bar.iconCount = 1;
        bar.caption = "Camera settings";
        bar.captionFont.Set(0, 13, 700, 0xFFFFFF, "DejaVu Sans", DT_CENTER);
        bar.minimizeId = skin::kCaptionMinimize;
        bar.maximizeId = skin::kCaptionMaximize;
        bar.restoreId = skin::kCaptionRestore;
        bar.closeId = skin::kCaptionClose;
        bar.barId = 100;
        for (CFontSpec* font : {&m_labelFont, &m_textFont}) {
            font->face = "DejaVu Sans";
            *font = CFontSpec(*font);
        }
        resize(420, 250);
    }

    bool OnInitDialog() override
    {
        const bool made = CDlgBase::OnInitDialog();
        const char* captions[] = {"Apply", "Cancel"};
        for (int i = 0; i < 2; ++i) {
            m_buttons[i] = std::make_unique<CIButton>();
            m_buttons[i]->Create(this, 1000 + i);
            m_buttons[i]->SetBitmap(skin::kMessageBoxButton, 15);
            m_buttons[i]->SizeToImage();
            CFontSpec font;
            font.Set(0, 12, 400, 0xCCCCCC, "DejaVu Sans", DT_CENTER);
            m_buttons[i]->SetCaptionWithFont(font, captions[i], 0xCCCCCC, 0xFFFFFF, 0xFFFFFF, 0x808080);
            m_buttons[i]->setFocusPolicy(Qt::NoFocus);
            m_buttons[i]->move(width() - 3 - 10 - (2 - i) * 93 + 5, height() - 3 - 10 - 28);
        }
        return made;
    }

    void DrawContent(QPainter& painter) override
    {
        QRect panel(16, 46, 190, 140);
        DrawTitledPanel(painter, panel, "Stream", 0x262626);
        QRect label(222, 52, 180, 40);
        DrawGroupLabel(painter, label, "Recording");
        QRect band(216, 100, 190, 40);
        DrawBand(painter, band, "Motion: on", 0x3A3A3A);
    }

private:
    std::unique_ptr<CIButton> m_buttons[2];
};

void CompareWithGolden(QWidget& window, const std::string& name)
{
    uitest::CompareWithGolden(window, name, QString(ZEM_UI_TEST_DIR) + "/golden");
}

TEST(ScreenshotTest, DialogWithTitleBarAndButtons)
{
    CSampleDialog dialog;
    dialog.move(100, 100);
    dialog.show();
    uitest::Flush();
    CompareWithGolden(dialog, "dialog");
}

TEST(ScreenshotTest, MessageBox)
{
    CDlgMessageBox box("Delete layout", "Delete the layout \"Lobby 4x4\"?\nIts cameras stay as they are.", 3,
                       nullptr);
    MessageBoxFonts fonts = DefaultMessageBoxFonts();
    for (CFontSpec* font : {&fonts.caption, &fonts.whiteNormal, &fonts.greyNormal, &fonts.greyLarge}) {
        font->Set(font->style, font->height, font->weight, font->colour, "DejaVu Sans", font->format);
    }
    ApplyMessageBoxSkin(box, fonts);
    box.SetButtonText(CDlgMessageBox::kYes, "Yes");
    box.SetButtonText(CDlgMessageBox::kNo, "No");
    box.SetButtonText(CDlgMessageBox::kCancel, "Cancel");
    box.show();
    uitest::Flush();
    CompareWithGolden(box, "messagebox");
}

TEST(ScreenshotTest, TabPage)
{
    QWidget window;
    window.resize(560, 200);
    window.setStyleSheet("background: #2F2F2F;");
    CTopTabPage page(&window);
    page.setGeometry(0, 0, 560, 200);
    for (CFontSpec* font : {&page.SelectedFont(), &page.NormalFont()}) {
        font->Set(font->style, font->height, font->weight, font->colour, "DejaVu Sans", font->format);
    }
    page.SetFixedTextWidth(0);
    const char* titles[] = {"Lobby", "Parking B2", "Loading dock"};
    for (int i = 0; i < 3; ++i) {
        auto* content = new QWidget;
        content->setAutoFillBackground(true);
        content->setStyleSheet("background: #262626;");
        page.AddTab(i + 1, titles[i], content);
    }
    page.SelectTab(2, false);
    window.show();
    uitest::Flush();
    CompareWithGolden(window, "tabpage");
}

}  // namespace
