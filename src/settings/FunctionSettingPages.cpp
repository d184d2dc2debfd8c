// The events-and-alarm-sound page and the map-program, alarm-text and capture page.

#include "app/ClientSkin.h"
#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "core/WindowMessageHub.h"
#include "local/GlobalLocalInfo.h"
#include "local/LocalFile.h"
#include "panels/EventListPanels.h"
#include "settings/SettingPages.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/Skin.h"
#include "ui/windows/WMManager.h"

#include <QFontMetrics>
#include <QPainter>

#include <filesystem>

namespace functionpages {

constexpr uint32_t kRightLabel = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
constexpr uint32_t kCentredLabel = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

bool IsFolder(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

bool Exists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::exists(path, error);
}

}  // namespace functionpages

// Events and alarm sound ---------------------------------------------------------------------------------------------

CColorButton& CFunctionEventSettingPage::Box(int id)
{
    switch (id) {
    case kBatchProcess: return m_batch;
    case kFinishSame: return m_finishSame;
    case kDisconnectFinished: return m_disconnect;
    case kPlayFromEvent: return m_playFrom;
    default: return m_audioAlarm;
    }
}

QLineEdit& CFunctionEventSettingPage::Edit(int id)
{
    switch (id) {
    case kFinishedDuration: return m_finishedDuration;
    case kSecondsBefore: return m_before;
    case kSecondsAfter: return m_after;
    default: return m_highlight;
    }
}

bool CFunctionEventSettingPage::CreateControls()
{
    AddCheckBox(m_audioAlarm, kAudioAlarm, Span(90, 40, 170, 64), 368);
    if (AddPushButton(m_soundButton, kSoundFile, 15)) {
        SetButtonCaption(m_soundButton, LangText(369));
        // Beside the box, whatever the width of its caption: the button's image is drawn at its own size, so a
        // caption wider than the usual image takes the wide one rather than running over its edge.
        const int captionWidth = QFontMetrics(m_captionFont.GetFont()).horizontalAdvance(QString::fromStdString(LangText(369)));
        if (captionWidth + 16 > m_soundButton.GetImageSize().width()) {
            UseWideButtonImage(m_soundButton);
        }
        m_soundButton.setGeometry(std::max(170, m_audioAlarm.geometry().right() + 10), 40,
                                  m_soundButton.GetImageSize().width(), m_soundButton.GetImageSize().height());
    }
    AddEdit(m_highlight, kHighlightTime, InsetEditCell(Span(230, 82, 430, 106)), 1, true);
    AddCheckBox(m_batch, kBatchProcess, Span(90, 160, 220, 184), 457);
    AddCheckBox(m_finishSame, kFinishSame, Span(90, 188, 220, 212), 478);
    AddCheckBox(m_disconnect, kDisconnectFinished, Span(90, 268, 220, 292), 208);
    AddEdit(m_finishedDuration, kFinishedDuration, InsetEditCell(Span(230, 310, 436, 334)), 1, true);
    AddCheckBox(m_playFrom, kPlayFromEvent, Span(90, 388, 220, 412), 355);
    AddEdit(m_before, kSecondsBefore, InsetEditCell(Span(230, 430, 436, 454)), 1, true);
    AddEdit(m_after, kSecondsAfter, InsetEditCell(Span(230, 458, 436, 482)), 1, true);
    return true;
}

void CFunctionEventSettingPage::DrawContent(QPainter& painter)
{
    using functionpages::kRightLabel;
    const int w = width();
    DrawGroupFrame(painter, Span(20, 20, w - 20, 124), LangText(204));
    DrawLabel(painter, Span(90, 82, 220, 106), LangText(206), kRightLabel);
    DrawGroupFrame(painter, Span(20, 142, w - 20, 232), LangText(458));
    DrawGroupFrame(painter, Span(20, 250, w - 20, 352), LangText(207));
    DrawLabel(painter, Span(90, 310, 220, 334), LangText(209), kRightLabel);
    DrawGroupFrame(painter, Span(20, 370, w - 20, 493), LangText(352));
    DrawLabel(painter, Span(90, 430, 220, 454), LangText(353), kRightLabel);
    DrawLabel(painter, Span(90, 458, 220, 482), LangText(354), kRightLabel);
    for (const QLineEdit* edit : {&m_highlight, &m_finishedDuration, &m_before, &m_after}) {
        DrawEditFrame(painter, *edit);
    }
}

bool CFunctionEventSettingPage::OnEnter()
{
    const auto values = CurrentLocalValues();
    const CAppSettings& s = values->AppSettings;
    m_audioAlarm.setChecked(s.EnableAudioAlarm);
    m_highlight.setText(QString::number(s.NewEventHighlightTime));
    m_batch.setChecked(s.UseAlarmEventBatchProcess);
    m_finishSame.setChecked(s.FinishSameEventByOtherUsers);
    m_disconnect.setChecked(s.DisconnectFinishedEvent);
    m_finishedDuration.setText(QString::number(s.FinishedEventDuration));
    m_playFrom.setChecked(s.PlayFromEventOccurs);
    m_before.setText(QString::number(s.PlaySecondsBeforeEventOccurrence));
    m_after.setText(QString::number(s.PlaySecondsAfterEventOccurrence));
    update();
    return true;
}

bool CFunctionEventSettingPage::IsModified()
{
    const auto values = CurrentLocalValues();
    const CAppSettings& s = values->AppSettings;
    return m_audioAlarm.isChecked() != s.EnableAudioAlarm || ReadEditNumber(m_highlight) != s.NewEventHighlightTime ||
           m_batch.isChecked() != s.UseAlarmEventBatchProcess ||
           m_finishSame.isChecked() != s.FinishSameEventByOtherUsers ||
           m_disconnect.isChecked() != s.DisconnectFinishedEvent ||
           ReadEditNumber(m_finishedDuration) != s.FinishedEventDuration ||
           m_playFrom.isChecked() != s.PlayFromEventOccurs ||
           ReadEditNumber(m_before) != s.PlaySecondsBeforeEventOccurrence ||
           ReadEditNumber(m_after) != s.PlaySecondsAfterEventOccurrence;
}

bool CFunctionEventSettingPage::Apply()
{
    const int32_t highlight = ReadEditNumber(m_highlight);
    const bool alarm = m_audioAlarm.isChecked();
    const bool batch = m_batch.isChecked();
    const bool finishSame = m_finishSame.isChecked();
    const bool disconnect = m_disconnect.isChecked();
    const int32_t duration = ReadEditNumber(m_finishedDuration);
    CGlobalLocalInfo::GetInstance().Update([&](LocalInfoValues& v) {
        v.AppSettings.NewEventHighlightTime = highlight;
        v.AppSettings.EnableAudioAlarm = alarm;
        v.AppSettings.UseAlarmEventBatchProcess = batch;
        v.AppSettings.FinishSameEventByOtherUsers = finishSame;
        v.AppSettings.DisconnectFinishedEvent = disconnect;
        v.AppSettings.FinishedEventDuration = duration;
    });
    // The event monitor takes the three values over at once, before the file is written.
    SettingsChanged changed;
    changed.finishedEventDuration = duration;
    changed.batchProcess = batch ? 1 : 0;
    changed.disconnectFinishedEvent = disconnect ? 1 : 0;
    CWMManagerEx::GetInstance()->SendToAll(UM_EVENT_SETTINGS_CHANGED, reinterpret_cast<uintptr_t>(&changed), 0);

    const bool playFrom = m_playFrom.isChecked();
    const int32_t before = ReadEditNumber(m_before);
    const int32_t after = ReadEditNumber(m_after);
    return StoreAppSettings([&](CAppSettings& s) {
        s.PlayFromEventOccurs = playFrom;
        s.PlaySecondsBeforeEventOccurrence = before;
        s.PlaySecondsAfterEventOccurrence = after;
    });
}

bool CFunctionEventSettingPage::ReplaceAlarmSound(const std::string& chosen)
{
    std::string bytes;
    if (!ReadFileData(chosen, bytes)) {
        WriteLogLevel(ZEM_LOG_SITE("CFunctionEventSettingPage::ReplaceAlarmSound"), 1,
                      "ERROR - Failed to read the sound file : %s\n", chosen.c_str());
        return false;
    }
    return WriteLocalFile(CPathEnvironments::GetInstance().GetAlarmSoundPath(), bytes);
}

void CFunctionEventSettingPage::OnCommand(int id)
{
    if (id == kAudioAlarm) {
        m_soundButton.EnableButton(m_audioAlarm.isChecked());
        return;
    }
    if (id != kSoundFile) {
        return;
    }
    const std::string folder = CPathEnvironments::GetInstance().GetAudioFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::string chosen;
    const auto& pick = SettingDialogs::Get().pickFile;
    if (!pick || !pick(this, false, folder, "WAV Files (*.wav)", chosen)) {
        return;
    }
    // The sound is replaced at once; a failure is told, never taken for success.
    if (!ReplaceAlarmSound(chosen)) {
        AskOperator(LangText(369) + ": " + chosen, 0);
    }
}

// Map program, alarm text, capture -----------------------------------------------------------------------------------

std::string CFunctionETCSettingPage::DefaultCaptureFolder()
{
    return CPathEnvironments::GetInstance().GetCapturedImageFolder();
}

bool CFunctionETCSettingPage::CreateControls()
{
    AddCheckBox(m_interlock, kGISInterlock, Span(90, 40, 220, 70), 385);
    AddEdit(m_gisPath, kGISPath, InsetEditCell(Span(230, 90, 630, 114)), 0, false);
    if (AddPushButton(m_browseGIS, kBrowseGIS, 15)) {
        SetButtonCaption(m_browseGIS, LangText(386));
    }
    AddEdit(m_textSize, kTextSize, InsetEditCell(Span(230, 160, 430, 184)), 1, true);
    AddColourSwatch(m_colour, kTextColour, Span(230, 204, 430, 228));
    AddEdit(m_capturePath, kCapturePath, InsetEditCell(Span(230, 280, 490, 304)), 0, false);
    if (AddPushButton(m_browseCapture, kBrowseCapture, 15)) {
        SetButtonCaption(m_browseCapture, LangText(386));
    }
    AddCheckBox(m_eventFolder, kEventFolder, Span(230, 324, 400, 348), 520);
    LayoutControls();
    return true;
}

void CFunctionETCSettingPage::LayoutControls()
{
    m_interlock.move(90, 40);
    m_gisPath.setGeometry(InsetEditCell(Span(230, 90, 630, 114)));
    m_browseGIS.setGeometry(Span(640, 90, 720, 115));
    m_textSize.setGeometry(InsetEditCell(Span(230, 160, 430, 184)));
    m_colour.setGeometry(Span(230, 204, 430, 228));
    m_capturePath.setGeometry(InsetEditCell(Span(230, 280, 490, 304)));
    m_browseCapture.setGeometry(Span(500, 280, 580, 305));
    m_eventFolder.move(230, 324);
}

void CFunctionETCSettingPage::DrawContent(QPainter& painter)
{
    using functionpages::kCentredLabel;
    using functionpages::kRightLabel;
    const int w = width();
    DrawGroupFrame(painter, Span(20, 20, w - 20, 120), LangText(385));
    DrawLabel(painter, Span(90, 90, 220, 114), LangText(288), kRightLabel);
    DrawGroupFrame(painter, Span(20, 140, w - 20, 240), LangText(515));
    DrawLabel(painter, Span(90, 160, 220, 184), LangText(213), kRightLabel);
    DrawLabel(painter, Span(90, 204, 220, 228), LangText(214), kCentredLabel);
    DrawGroupFrame(painter, Span(20, 260, w - 20, 360), LangText(219));
    DrawLabel(painter, Span(90, 280, 220, 304), LangText(521), kCentredLabel);
    for (const QLineEdit* edit : {&m_gisPath, &m_textSize, &m_capturePath}) {
        DrawEditFrame(painter, *edit);
    }
}

bool CFunctionETCSettingPage::OnEnter()
{
    const auto values = CurrentLocalValues();
    const CAppSettings& s = values->AppSettings;
    m_interlock.setChecked(s.GISInterlock);
    m_gisPath.setText(QString::fromStdString(s.GISPath));
    m_gisPath.setEnabled(s.GISInterlock);
    m_browseGIS.EnableButton(s.GISInterlock);
    m_textSize.setText(QString::number(s.AlarmKindTextSize));
    m_colour.SetBkColor(s.GetAlarmKindTextColor());
    m_entryPath = s.VideoCapturePath.empty() ? DefaultCaptureFolder() : s.VideoCapturePath;
    m_capturePath.setText(QString::fromStdString(m_entryPath));
    m_eventFolder.setChecked(s.VideoCaptureEventFolderCreation);
    update();
    return true;
}

CFunctionETCSettingPage::Values CFunctionETCSettingPage::ReadControls()
{
    Values v;
    v.size = std::clamp(ReadEditNumber(m_textSize), 5, 100);
    v.colour = m_colour.GetBkColor();
    v.captureFolder = m_capturePath.text().toStdString();
    if (!functionpages::IsFolder(v.captureFolder)) {
        v.captureFolder = m_entryPath;
        m_capturePath.setText(QString::fromStdString(m_entryPath));
    }
    return v;
}

bool CFunctionETCSettingPage::IsModified()
{
    const Values v = ReadControls();
    const auto values = CurrentLocalValues();
    const CAppSettings& s = values->AppSettings;
    const std::string folder = v.captureFolder == DefaultCaptureFolder() ? std::string() : v.captureFolder;
    return m_interlock.isChecked() != s.GISInterlock || m_gisPath.text().toStdString() != s.GISPath ||
           v.size != s.AlarmKindTextSize || v.colour != s.GetAlarmKindTextColor() ||
           folder != s.VideoCapturePath || m_eventFolder.isChecked() != s.VideoCaptureEventFolderCreation;
}

bool CFunctionETCSettingPage::Apply()
{
    const Values v = ReadControls();
    const bool interlock = m_interlock.isChecked();
    const std::string gisPath = m_gisPath.text().toStdString();
    if (interlock && !functionpages::Exists(gisPath)) {
        const std::string question =
            FormatLanguageText(LangText(388), {"GIS"}) + ", " + LangText(389);
        if (AskOperator(question, 4) != 6 /* Yes */) {
            return false;
        }
    }
    const std::string folder = v.captureFolder == DefaultCaptureFolder() ? std::string() : v.captureFolder;
    const auto before = CurrentLocalValues();
    const bool fontChanged = v.size != before->AppSettings.AlarmKindTextSize ||
                             v.colour != before->AppSettings.GetAlarmKindTextColor();
    CGlobalLocalInfo& info = CGlobalLocalInfo::GetInstance();
    if (fontChanged) {
        info.SetAlarmKindFont(v.size, v.colour);
    }
    const bool saved = StoreAppSettings([&](CAppSettings& s) {
        s.GISInterlock = interlock;
        s.GISPath = gisPath;
        s.VideoCaptureEventFolderCreation = m_eventFolder.isChecked();
        s.VideoCapturePath = folder;
        if (fontChanged) {
            s.AlarmKindTextSize = v.size;
            s.AlarmKindTextColor = FormatColorHex(v.colour);
        }
    });
    if (fontChanged) {
        CWMManagerEx::GetInstance()->SendToAll(UM_FUNCTION_SETTINGS_CHANGED, 0, 0);
    }
    return saved;
}

void CFunctionETCSettingPage::OnCommand(int id)
{
    const SettingDialogs& dialogs = SettingDialogs::Get();
    std::string chosen;
    switch (id) {
    case kGISInterlock:
        m_gisPath.setEnabled(m_interlock.isChecked());
        m_browseGIS.EnableButton(m_interlock.isChecked());
        update();
        break;
    case kBrowseGIS:
        // Programs here carry no ".exe": the picker lists every file.
        if (dialogs.pickFile &&
            dialogs.pickFile(this, true, m_gisPath.text().toStdString(), LangText(387) + " (*)", chosen)) {
            m_gisPath.setText(QString::fromStdString(chosen));
        }
        break;
    case kTextColour: {
        uint32_t colour = 0;
        if (PickColour(colour)) {
            m_colour.SetBkColor(colour);
        }
        break;
    }
    case kBrowseCapture:
        if (dialogs.pickFolder && dialogs.pickFolder(this, m_capturePath.text().toStdString(), chosen)) {
            m_capturePath.setText(QString::fromStdString(chosen));
        }
        break;
    default:
        break;
    }
}
