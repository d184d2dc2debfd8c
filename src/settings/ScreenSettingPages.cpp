// The region-appearance page, the video and on-screen text page, and the aspect-ratio page.

#include "analytics/catalogues/QelUserSettings.h"
#include "app/ClientSkin.h"
#include "core/Log.h"
#include "core/WindowMessageHub.h"
#include "display/QSV.h"
#include "local/GlobalLocalInfo.h"
#include "management/GlobalDBInfo.h"
#include "settings/SettingPages.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/Skin.h"
#include "ui/windows/WMManager.h"

#include <QPainter>

#include <cstdio>

namespace screenpages {

constexpr uint32_t kRightLabel = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
constexpr uint32_t kCentredLabel = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
constexpr const char* kQsvCodec = "Intel QSV";

// "r,g,b" to a colour value with red in the low byte; missing parts read as 0.
uint32_t ColourOfTriple(const std::string& text)
{
    int r = 0, g = 0, b = 0;
    std::sscanf(text.c_str(), "%d,%d,%d", &r, &g, &b);
    return static_cast<uint32_t>(r & 0xFF) | (static_cast<uint32_t>(g & 0xFF) << 8) |
           (static_cast<uint32_t>(b & 0xFF) << 16);
}

std::string TripleOfColour(uint32_t colour)
{
    return std::to_string(colour & 0xFF) + "," + std::to_string((colour >> 8) & 0xFF) + "," +
           std::to_string((colour >> 16) & 0xFF);
}

void LogName(const char* name)
{
    WriteLog(ZEM_LOG_SITE(name), "%s\n", name);
}

}  // namespace screenpages

// Region appearance --------------------------------------------------------------------------------------------------

QLineEdit& CScreenAnalyticsSettingPage::Edit(int id)
{
    return id == kLineOpacity ? m_lineOpacity : id == kFillOpacity ? m_fillOpacity : m_lineWidth;
}

bool CScreenAnalyticsSettingPage::CreateControls()
{
    AddEdit(m_lineWidth, kLineWidth, InsetEditCell(Span(230, 40, 390, 64)), 1, true);
    AddColourSwatch(m_lineColour, kLineColour, Span(230, 84, 390, 108));
    AddEdit(m_lineOpacity, kLineOpacity, InsetEditCell(Span(230, 128, 390, 152)), 1, true);
    AddColourSwatch(m_fillColour, kFillColour, Span(230, 172, 390, 196));
    AddEdit(m_fillOpacity, kFillOpacity, InsetEditCell(Span(230, 216, 390, 240)), 1, true);
    return true;
}

void CScreenAnalyticsSettingPage::LayoutControls()
{
    m_lineWidth.setGeometry(InsetEditCell(Span(230, 40, 390, 64)));
    m_lineColour.setGeometry(Span(230, 84, 390, 108));
    m_lineOpacity.setGeometry(InsetEditCell(Span(230, 128, 390, 152)));
    m_fillColour.setGeometry(Span(230, 172, 390, 196));
    m_fillOpacity.setGeometry(InsetEditCell(Span(230, 216, 390, 240)));
}

void CScreenAnalyticsSettingPage::DrawContent(QPainter& painter)
{
    DrawGroupFrame(painter, Span(20, 20, width() - 20, 260), LangText(228));
    const int labels[] = {229, 230, 231, 232, 233};
    for (int i = 0; i < 5; ++i) {
        DrawLabel(painter, Span(90, 40 + 44 * i, 220, 64 + 44 * i), LangText(labels[i]), screenpages::kRightLabel);
    }
    for (const QLineEdit* edit : {&m_lineWidth, &m_lineOpacity, &m_fillOpacity}) {
        DrawEditFrame(painter, *edit);
    }
}

bool CScreenAnalyticsSettingPage::OnEnter()
{
    screenpages::LogName("CScreenAnalyticsSettingPage::OnEnter");
    const CQelUserSettings::CROIAppearance roi = CQelUserSettings::GetInstance().GetROIAppearance();
    m_lineWidth.setText(QString::number(roi.GetLineWidth()));
    m_lineColour.SetBkColor(roi.GetLineColorRef());
    m_lineOpacity.setText(QString::number(roi.GetLineOpacity()));
    m_fillColour.SetBkColor(roi.GetFillColorRef());
    m_fillOpacity.setText(QString::number(roi.GetFillOpacity()));
    update();
    return true;
}

bool CScreenAnalyticsSettingPage::OnLeave()
{
    screenpages::LogName("CScreenAnalyticsSettingPage::OnLeave");
    return true;
}

bool CScreenAnalyticsSettingPage::IsModified()
{
    const CQelUserSettings::CROIAppearance& roi = CQelUserSettings::GetInstance().GetROIAppearance();
    return ReadEditNumber(m_lineWidth) != roi.GetLineWidth() || m_lineColour.GetBkColor() != roi.GetLineColorRef() ||
           ReadEditNumber(m_lineOpacity) != roi.GetLineOpacity() || m_fillColour.GetBkColor() != roi.GetFillColorRef() ||
           ReadEditNumber(m_fillOpacity) != roi.GetFillOpacity();
}

bool CScreenAnalyticsSettingPage::Apply()
{
    // A new appearance with the edited fields: the inverted colours return to their defaults.
    CQelUserSettings::CROIAppearance roi;
    roi.SetLineWidth(ReadEditNumber(m_lineWidth));
    roi.SetLineOpacity(ReadEditNumber(m_lineOpacity));
    roi.SetFillOpacity(ReadEditNumber(m_fillOpacity));
    roi.SetLineColor(QelColorRefToText(m_lineColour.GetBkColor()));
    roi.SetFillColor(QelColorRefToText(m_fillColour.GetBkColor()));
    CQelUserSettings& settings = CQelUserSettings::GetInstance();
    settings.SetROIAppearance(roi);
    const bool saved = settings.Save();
    if (!saved) {
        WriteLogLevel(ZEM_LOG_SITE("CScreenAnalyticsSettingPage::Apply"), 1,
                      "ERROR - Failed to save the user settings : %s\n", settings.GetFilePath().c_str());
    }
    // The walls draw with the new appearance whether or not the file could be written.
    CWMManagerEx::GetInstance()->SendToAll(UM_ANALYTICS_DISPLAY_CHANGED, 0, 0);
    return saved;
}

void CScreenAnalyticsSettingPage::OnCommand(int id)
{
    if (id != kLineColour && id != kFillColour) {
        return;
    }
    uint32_t colour = 0;
    if (PickColour(colour)) {
        Swatch(id).SetBkColor(colour);
    }
}

// Video display and on-screen text -----------------------------------------------------------------------------------

DisplayCapabilities& DisplayCapabilities::Get()
{
    static DisplayCapabilities capabilities{
        // The primary display adapter (OpenGL) stands where Direct3D 11 would.
        [] { return true; },
        [] { return sizeof(void*) == 8 && CQSV::IsHardwareAvailable(); },
    };
    return capabilities;
}

CColorButton& CScreenOSDSettingPage::Box(int id)
{
    return id == kD3DSubversion ? m_d3d : id == kHardwareDecoding ? m_hw : m_sharp;
}

bool CScreenOSDSettingPage::CreateControls()
{
    AddCheckBox(m_sharp, kSharpVideo, Span(90, 40, 220, 64), 210);
    AddCheckBox(m_d3d, kD3DSubversion, Span(90, 64, 220, 88), 211);
    AddCheckBox(m_hw, kHardwareDecoding, Span(90, 88, 220, 112), 212);
    AddCombo(m_codec, Span(120, 112, 220, 232), {screenpages::kQsvCodec});
    AddEdit(m_textSize, kTextSize, InsetEditCell(Span(230, 196, 430, 220)), 1, true);
    AddColourSwatch(m_textColour, kTextColour, Span(230, 240, 430, 264));
    AddColourSwatch(m_bgColour, kBgColour, Span(230, 284, 430, 308));
    AddEdit(m_cellLine, kCellLineSize, InsetEditCell(Span(230, 328, 430, 352)), 1, true);
    return true;
}

void CScreenOSDSettingPage::LayoutControls()
{
    m_sharp.move(90, 40);
    m_d3d.move(90, 64);
    m_hw.move(90, 88);
}

void CScreenOSDSettingPage::DrawContent(QPainter& painter)
{
    using screenpages::kCentredLabel;
    const int w = width();
    DrawGroupFrame(painter, Span(20, 20, w - 20, 156), LangText(217));
    DrawGroupFrame(painter, Span(20, 176, w - 20, 365), LangText(195));
    DrawLabel(painter, Span(90, 196, 220, 220), LangText(213), screenpages::kRightLabel);
    DrawLabel(painter, Span(90, 240, 220, 264), LangText(214), kCentredLabel);
    DrawLabel(painter, Span(90, 284, 220, 308), LangText(215), kCentredLabel);
    DrawLabel(painter, Span(90, 328, 220, 352), LangText(216), kCentredLabel);
    DrawEditFrame(painter, m_textSize);
    DrawEditFrame(painter, m_cellLine);
}

bool CScreenOSDSettingPage::OnEnter()
{
    screenpages::LogName("CScreenOSDSettingPage::OnEnter");
    CGlobalSystemSettingInfo& system = CGlobalDBInfo::GetInstance().GetSystemSettingInfo();
    m_osd = system.GetScreenOSD();
    m_video = system.GetScreenVideo();
    m_osd.ClearModified();
    m_video.ClearModified();

    const DisplayCapabilities& caps = DisplayCapabilities::Get();
    const bool hardware = caps.hardwareDecoding && caps.hardwareDecoding();
    m_sharp.setChecked(m_video.GetUseSharpVideo() > 0);
    m_codec.setCurrentIndex(0);
    if (caps.direct3D11 && caps.direct3D11()) {
        m_d3d.setEnabled(true);
        m_d3d.setChecked(m_video.GetUseD3DSubversion() != 0);
        const std::string codec = m_video.GetHWCodec();
        if (hardware && !codec.empty() && codec != "None") {
            m_hw.setEnabled(true);
            m_hw.setChecked(true);
            m_codec.setEnabled(true);
            const int index = m_codec.findText(QString::fromStdString(codec));
            m_codec.setCurrentIndex(index >= 0 ? index : 0);
        } else {
            m_hw.setChecked(false);
            m_hw.setEnabled(hardware);
            m_codec.setEnabled(false);
        }
        if (m_d3d.isChecked()) {
            m_hw.setEnabled(false);
            m_codec.setEnabled(false);
        }
    } else {
        m_d3d.setChecked(true);
        m_d3d.setEnabled(false);
        m_hw.setChecked(false);
        m_hw.setEnabled(false);
        m_codec.setEnabled(false);
    }
    m_textSize.setText(QString::number(m_osd.GetTextSize()));
    m_textColour.SetBkColor(screenpages::ColourOfTriple(m_osd.GetTextColor()));
    m_bgColour.SetBkColor(screenpages::ColourOfTriple(m_osd.GetBgColor()));
    m_cellLine.setText(QString::number(m_osd.GetCellLineSize()));
    m_entryCodec = m_video.GetHWCodec();
    m_entryHardware = m_hw.isChecked();
    update();
    return true;
}

bool CScreenOSDSettingPage::OnLeave()
{
    screenpages::LogName("CScreenOSDSettingPage::OnLeave");
    return true;
}

bool CScreenOSDSettingPage::IsModified()
{
    m_video.SetUseSharpVideo(m_sharp.isChecked() ? 1 : 0);
    const DisplayCapabilities& caps = DisplayCapabilities::Get();
    if (caps.direct3D11 && caps.direct3D11()) {
        m_video.SetUseD3DSubversion(m_d3d.isChecked() ? 1 : 0);
        // Off as it was entered (no codec, "None", or no hardware for it): the stored codec stays, or every visit
        // of the page would count as a change and its apply would ask for a restart.
        if (m_hw.isChecked()) {
            m_video.SetHWCodec(m_codec.currentText().toStdString());
        } else if (m_entryHardware) {
            m_video.SetHWCodec(std::string());
        }
    }
    int32_t size = ReadEditNumber(m_textSize);
    if (size < 5 || size > 100) {
        size = std::clamp(size, 5, 100);
        m_textSize.setText(QString::number(size));
    }
    m_osd.SetTextSize(size);
    m_osd.SetTextColor(screenpages::TripleOfColour(m_textColour.GetBkColor()));
    m_osd.SetBgColor(screenpages::TripleOfColour(m_bgColour.GetBkColor()));
    m_osd.SetCellLineSize(std::clamp(ReadEditNumber(m_cellLine), 1, 5));
    return m_osd.IsModified() || m_video.IsModified();
}

bool CScreenOSDSettingPage::Apply()
{
    CGlobalSystemSettingInfo& system = CGlobalDBInfo::GetInstance().GetSystemSettingInfo();
    const bool osdSaved = system.SaveScreenOSD(&m_osd);
    const bool videoSaved = system.SaveScreenVideo(&m_video);
    if (!osdSaved || !videoSaved) {
        WriteLogLevel(ZEM_LOG_SITE("CScreenOSDSettingPage::Apply"), 1,
                      "ERROR - Failed to save the screen settings (osd %d, video %d)\n", osdSaved ? 1 : 0,
                      videoSaved ? 1 : 0);
    }
    CWMManagerEx::GetInstance()->SendToAll(UM_OSD_SETTINGS_CHANGED, 0, 0);

    bool restart = false;
    if (m_video.IsColumnModified("UseD3DSubversion")) {
        const bool before = std::atoi(m_video.GetOriginalValue("UseD3DSubversion").c_str()) != 0;
        restart = before != (m_video.GetUseD3DSubversion() != 0);
    }
    restart = restart || m_video.GetHWCodec() != m_entryCodec;
    m_osd.ClearModified();
    m_video.ClearModified();
    if (restart) {
        AskOperator(LangText(220), 0);
    }
    // From here on the codec in use for the restart question is the one applied.
    m_entryCodec = m_video.GetHWCodec();
    return osdSaved && videoSaved;
}

void CScreenOSDSettingPage::OnCommand(int id)
{
    switch (id) {
    case kD3DSubversion:
        if (m_d3d.isChecked()) {
            m_hw.setEnabled(false);
            m_codec.setEnabled(false);
        } else if (DisplayCapabilities::Get().hardwareDecoding && DisplayCapabilities::Get().hardwareDecoding()) {
            m_hw.setEnabled(true);
            m_codec.setEnabled(m_hw.isChecked());
        }
        break;
    case kHardwareDecoding:
        m_codec.setEnabled(m_hw.isChecked());
        break;
    case kTextColour:
    case kBgColour: {
        uint32_t colour = 0;
        if (PickColour(colour)) {
            Swatch(id).SetBkColor(colour);
        }
        break;
    }
    default:
        break;
    }
    update();
}

// Aspect ratio -------------------------------------------------------------------------------------------------------

bool CScreenETCSettingPage::CreateControls()
{
    AddCheckBox(m_aspect, kAspectRatio, Span(90, 40, 490, 64), 221);
    return true;
}

void CScreenETCSettingPage::DrawContent(QPainter& painter)
{
    DrawGroupFrame(painter, Span(20, 20, width() - 20, 84), LangText(217));
}

bool CScreenETCSettingPage::OnEnter()
{
    screenpages::LogName("CScreenETCSettingPage::OnEnter");
    m_aspect.setChecked(CurrentLocalValues()->AppSettings.EnableAspectRatio);
    return true;
}

bool CScreenETCSettingPage::OnLeave()
{
    screenpages::LogName("CScreenETCSettingPage::OnLeave");
    return true;
}

bool CScreenETCSettingPage::IsModified()
{
    return CurrentLocalValues()->AppSettings.EnableAspectRatio != m_aspect.isChecked();
}

bool CScreenETCSettingPage::Apply()
{
    const bool keep = m_aspect.isChecked();
    const bool saved = StoreAppSettings([keep](CAppSettings& s) { s.EnableAspectRatio = keep; });
    CWMManagerEx::GetInstance()->SendToAll(UM_SCREEN_OPTION_CHANGED, keep ? 1 : 0, 0);
    return saved;
}
