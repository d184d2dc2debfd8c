#include "app/ClientSkin.h"

#include "core/MultiLang.h"
#include "core/TextUtil.h"
#include "local/GlobalLocalInfo.h"
#include "ui/controls/Skin.h"
#include "ui/controls/SkinIds.h"
#include "ui/windows/MenuEx.h"

#include <QPainter>

#include <mutex>

static void InitClientResources()
{
    // The resource file is compiled into this static library: register it before the first lookup.
    Q_INIT_RESOURCE(zem_app);
}

void InitClientSkin()
{
    static std::once_flag once;
    std::call_once(once, InitClientResources);
}

void FillClientTitleBar(TITLEBAR_INFO& bar, bool minimize, bool maximize, bool restore, bool close)
{
    bar.useFiles = false;
    bar.leftId = skin::kCaptionLeft;
    bar.middleId = skin::kCaptionMiddle;
    bar.rightId = skin::kCaptionRight;
    bar.iconId = skin::kCaptionIcon;
    bar.iconCount = 1;
    bar.caption = "title";
    bar.captionFont = GetClientFont(ClientFont::Title);
    bar.style = 0;
    bar.minimizeId = minimize ? skin::kCaptionMinimize : 0;
    bar.maximizeId = maximize ? skin::kCaptionMaximize : 0;
    bar.restoreId = restore ? skin::kCaptionRestore : 0;
    bar.closeId = close ? skin::kCaptionClose : 0;
    bar.buttonFlags = (minimize ? CTitleBar::kFlagMinimize : 0) | (maximize || restore ? CTitleBar::kFlagMaximize : 0) |
                      (close ? CTitleBar::kFlagClose : 0);
    bar.inset = 0;
}

void DrawMonitorFrame(QPainter& painter, const QRect& rect)
{
    InitClientSkin();
    using namespace clientskin;
    const int w = rect.width();
    const int h = rect.height();
    const int x = rect.left();
    const int y = rect.top();
    ui_util::CBitmapDC(kFrameLeft).Stretch(painter, QRect(x, y, kFrameWidth, h));
    ui_util::CBitmapDC(kFrameTop).Stretch(painter, QRect(x, y, w, kFrameWidth));
    ui_util::CBitmapDC(kFrameRight).Stretch(painter, QRect(x + w - kFrameWidth, y, kFrameWidth, h));
    ui_util::CBitmapDC(kFrameBottom).Stretch(painter, QRect(x, y + h - kFrameWidth, w, kFrameWidth));
    ui_util::CBitmapDC(kFrameTopLeft).Draw(painter, x, y);
    ui_util::CBitmapDC(kFrameBottomLeft).Draw(painter, x, y + h - kFrameWidth);
    ui_util::CBitmapDC(kFrameTopRight).Draw(painter, x + w - kFrameWidth, y);
    ui_util::CBitmapDC(kFrameBottomRight).Draw(painter, x + w - kFrameWidth, y + h - kFrameWidth);
}

namespace {

// The local settings' values, with the fonts of a language: until the start-up has chosen the language of
// the settings, those of the language the texts were loaded in.
std::shared_ptr<const LocalInfoValues> ValuesWithFonts()
{
    auto values = CGlobalLocalInfo::GetInstance().Values();
    if (values->FontBaseSize > 0) {
        return values;
    }
    CGlobalLocalInfo scratch;
    const bool korean = CMultiLang::GetInstance().GetLanguage() == CMultiLang::kLanguageKorean;
    scratch.SetLanguage(korean ? "Korean" : "English");
    return scratch.Values();
}

}  // namespace

CFontSpec GetClientFont(ClientFont font)
{
    const auto values = ValuesWithFonts();
    const CLocalFontSpec* specs[] = {&values->Font1, &values->Font2, &values->Font3, &values->Font4,
                                     &values->Font5, &values->Font6, &values->Font7, &values->Font8};
    const CLocalFontSpec& local = *specs[static_cast<int>(font)];
    CFontSpec spec;
    spec.Set(local.Style, local.Height, static_cast<uint32_t>(local.Weight), local.Color, local.FaceName,
             local.Format);
    return spec;
}

std::string GetClientFontFace()
{
    return ValuesWithFonts()->FontFaceName;
}

int GetClientFontBaseSize()
{
    return ValuesWithFonts()->FontBaseSize;
}

std::string FormatLanguageText(const std::string& pattern, const std::vector<std::string>& values)
{
    return FillTextPlaceholders(pattern, values);
}

std::string GetProductName()
{
    return CGlobalLocalInfo::GetInstance().Values()->ProductName;
}

int TrackClientMenu(QMenu& menu, const QPoint& at)
{
    CMenuEx skin;
    skin.Attach(&menu);
    skin.Font() = GetClientFont(ClientFont::Text);
    skin.Rebuild();
    return skin.Track(at);
}
