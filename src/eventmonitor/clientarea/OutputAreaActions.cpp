// The output area's actions on the picture and on the camera behind a cell: snapshots with their shutter flash,
// the risk report to the incident platform, the automatic-broadcast request and the pop-up live video.
//
// The risk report and the broadcast talk to outside peers for up to a few seconds; they run on a worker while
// the waiting pop-up turns, so the wall keeps drawing. The shutter flash fades on its own and never holds the
// user-interface thread.

#include "eventmonitor/clientarea/LayoutOutputArea.h"
#include "ui/controls/AnimateWindow.h"

#include "app/DlgBaseForZem.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "core/PathEnvironments.h"
#include "core/ReplacingFile.h"
#include "core/TextUtil.h"
#include "ui/views/GifWriter.h"
#include "eventmonitor/clientarea/LiveVideoPopup.h"
#include "eventmonitor/services/AutoBroadcastManager.h"
#include "eventmonitor/services/IntegratedPlatformEventSender.h"
#include "local/GlobalLocalInfo.h"
#include "management/GlobalDBInfo.h"
#include "tables/analytics/TBLQelDevice.h"
#include "ui/controls/MessageBox.h"
#include "ui/controls/SaveFileDialog.h"
#include "ui/controls/Skin.h"
#include "ui/controls/Waiting.h"
#include "ui/windows/SplashScreenEx.h"
#include "ui/windows/UiThreadRunner.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPointer>

#include <cstring>
#include <filesystem>
#include <mutex>

namespace output_actions_detail {

std::mutex g_hookLock;
CLayoutOutputArea::MessageBoxHook g_messageBox;

int AskOperator(const std::string& text, int style, QWidget* parent, const std::string& caption = std::string())
{
    const std::string title = caption.empty() ? CGlobalLocalInfo::GetInstance().Values()->ProductName : caption;
    CLayoutOutputArea::MessageBoxHook hook;
    {
        std::lock_guard guard(g_hookLock);
        hook = g_messageBox;
    }
    if (hook) {
        return hook(title, text, style);
    }
    return ShowClientMessageBox(title, text, style, parent);
}

// A text with "%s" in it, filled with an outside text (never used as a format itself).
std::string FillText(const std::string& pattern, const std::string& value)
{
    const size_t at = pattern.find("%s");
    return at == std::string::npos ? pattern + " " + value : pattern.substr(0, at) + value + pattern.substr(at + 2);
}

// Text 218 as a pop-up message over the area (over the screen under the mouse once the area is gone).
void TellSaveFailed(QWidget* area)
{
    CAnimateWindow::ShowMessage(LangText(218), 0, area);
}

const char* EncoderFormat(const std::string& path)
{
    const std::string extension = LowerText(std::filesystem::path(path).extension().string());
    if (extension == ".bmp") {
        return "bmp";
    }
    if (extension == ".gif") {
        return "gif";
    }
    if (extension == ".tiff") {
        return "tiff";
    }
    if (extension == ".jpg" || extension == ".jpeg") {
        return "jpeg";
    }
    if (extension == ".png") {
        return "png";
    }
    return nullptr;
}

// The camera of an analytics device; none when either is missing.
std::shared_ptr<CTBLCamera> CameraOfDevice(int32_t qelDeviceID)
{
    CGlobalDBInfo& info = CGlobalDBInfo::GetInstance();
    if (!info.GetQelInfo().GetQelDevice(qelDeviceID)) {
        return nullptr;
    }
    return info.GetCameraInfo().GetCamera(info.GetQelInfo().GetCameraIdOfQelDevice(qelDeviceID));
}

}  // namespace output_actions_detail

void CLayoutOutputArea::SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard guard(output_actions_detail::g_hookLock);
    output_actions_detail::g_messageBox = std::move(hook);
}

bool CLayoutOutputArea::CaptureDisplayImage(std::vector<uint8_t>& image, std::string& source, std::string& timeText,
                                            int)
{
    if (!m_display || !m_display->IsCreated()) {
        return false;
    }
    std::string frameTime;
    image.clear();
    if (m_display->SnapshotFirstChannel(&image, 0, &source, &frameTime) == 0 || image.empty()) {
        return false;
    }
    SystemTime time{};
    const size_t blank = frameTime.find(' ');
    if (frameTime.empty() ||
        !ParseDateTime(time, std::string_view(frameTime).substr(0, blank),
                       blank == std::string::npos ? std::optional<std::string_view>()
                                                  : std::string_view(frameTime).substr(blank + 1),
                       kDateOrderSystem) ||
        time.wYear == 0) {
        time = GetLocalSystemTime();
    }
    timeText = FormatText("%04d%02d%02d%02d%02d%02d", time.wYear, time.wMonth, time.wDay, time.wHour, time.wMinute,
                          time.wSecond);
    // The shutter effect: the picture itself, in the middle of this monitor's work area for a moment.
    CSplashScreenEx::Flash(this, QImage::fromData(image.data(), static_cast<int>(image.size()), "BMP"));
    return true;
}

std::string CLayoutOutputArea::SnapshotFolder(const std::string& base, const std::string& timeText,
                                              const std::string& suffix, bool eventFolders)
{
    // The suffix is a device name from the configuration: it names one folder, never a way out of the folder.
    std::string cleanSuffix = RemoveInvalidFileNameChars(suffix);
    if (cleanSuffix == "." || cleanSuffix == "..") {
        cleanSuffix.clear();
    }
    std::filesystem::path folder = std::filesystem::path(base) / timeText.substr(0, 8);
    if (eventFolders && !cleanSuffix.empty()) {
        folder /= cleanSuffix;
    }
    return folder.string();
}

std::string CLayoutOutputArea::SnapshotFileName(const std::string& timeText, const std::string& source,
                                                const std::string& suffix, const std::string& extension)
{
    const std::string cleanSource = RemoveInvalidFileNameChars(source);
    std::string name = timeText;
    if (!cleanSource.empty()) {
        name += "_" + cleanSource + "_" + RemoveInvalidFileNameChars(suffix);
    }
    return name + extension;
}

bool CLayoutOutputArea::SavePicture(const std::vector<uint8_t>& image, const std::string& path)
{
    const auto refuse = [&path](const std::string& why) {
        WriteLogLevel(ZEM_LOG_SITE("CLayoutOutputArea::SavePicture"), 1, "ERROR - Cannot save '%s': %s\r\n",
                      path.c_str(), why.c_str());
        return false;
    };
    const char* format = output_actions_detail::EncoderFormat(path);
    if (format == nullptr) {
        const std::string extension = std::filesystem::path(path).extension().string();
        return refuse((extension.empty() ? std::string("the name has no extension")
                                         : "no picture format has the extension '" + extension + "'") +
                      " (.bmp, .gif, .tiff, .jpg, .jpeg or .png)");
    }
    const QImage picture = QImage::fromData(image.data(), static_cast<int>(image.size()), "BMP");
    if (picture.isNull()) {
        return refuse("the picture cannot be read");
    }
    // Encoded whole before a file is made, which then takes its place only when written in full: a failed save
    // leaves no part of a picture behind, and a file that was there stays as it was.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (std::string_view(format) == "gif") {
        // Qt has no GIF writer.
        std::string error;
        if (!WriteGifFile(picture, buffer, error)) {
            return refuse(error);
        }
    } else {
        QImageWriter writer(&buffer, format);
        writer.setQuality(100);
        if (!writer.write(picture)) {
            return refuse(writer.errorString().toStdString());
        }
    }
    // Written and flushed beside the user-interface thread: a busy disk may take seconds to flush.
    int error = 0;
    const bool stored = RunOffUiThreadFor<bool>([&path, &bytes, &error] {
        return CReplacingFile::Replace(path, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
                                       CReplacingFile::Access::Kept, &error);
    });
    if (!stored) {
        return refuse(std::strerror(error));
    }
    return true;
}

bool CLayoutOutputArea::SaveDisplaySnapshot(const std::string& suffix, int)
{
    std::vector<uint8_t> image;
    std::string source;
    std::string timeText;
    if (!CaptureDisplayImage(image, source, timeText)) {
        return false;
    }
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    const std::string base = values->AppSettings.VideoCapturePath.empty()
                                 ? CPathEnvironments::GetInstance().GetCapturedImageFolder()
                                 : values->AppSettings.VideoCapturePath;
    const std::string folder =
        SnapshotFolder(base, timeText, suffix, values->AppSettings.VideoCaptureEventFolderCreation);
    // Made beside the user-interface thread, as the file is: the capture folder may lie on a network mount
    // that is slow to answer.
    RunOffUiThread([&folder] {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
    });
    const std::string path =
        (std::filesystem::path(folder) / SnapshotFileName(timeText, source, suffix, ".jpeg")).string();
    // The area may go while the file is written (the events go on meanwhile).
    const QPointer<CLayoutOutputArea> self(this);
    if (!SavePicture(image, path)) {
        output_actions_detail::TellSaveFailed(self.data());
        return false;
    }
    return true;
}

bool CLayoutOutputArea::SaveDisplaySnapshotAs(int)
{
    std::vector<uint8_t> image;
    std::string source;
    std::string timeText;
    if (!CaptureDisplayImage(image, source, timeText)) {
        return false;
    }
    std::string initial = timeText;
    const std::string cleanSource = RemoveInvalidFileNameChars(source);
    if (!cleanSource.empty()) {
        initial += "_" + cleanSource;
    }
    initial += ".bmp";
    const std::string path =
        ChooseSaveFile(this, "SaveSnapshotDialog",
                       {"BITMAP Files (*.bmp)", "TIFF Files (*.tiff)", "PNG Files (*.png)", "JPEG Files (*.jpeg)",
                        "GIF Files (*.gif)"},
                       initial);
    if (path.empty()) {
        return false;
    }
    // The area may go while the file is written (the events go on meanwhile).
    const QPointer<CLayoutOutputArea> self(this);
    if (!SavePicture(image, path)) {
        output_actions_detail::TellSaveFailed(self.data());
        return false;
    }
    return true;
}

bool CLayoutOutputArea::ReportRiskSituation(int32_t qelDeviceID)
{
    const std::shared_ptr<CTBLCamera> camera = output_actions_detail::CameraOfDevice(qelDeviceID);
    if (!camera) {
        return false;
    }
    if (CGlobalLocalInfo::GetInstance().Values()->IntegratedPlatformMode == 0) {
        output_actions_detail::AskOperator(LangText(334), 0, nullptr);
        return false;
    }
    const int32_t id = GetIntegrationDeviceID(*camera);
    bool sent = false;
    CWaiting::RunWithWaiting(QApplication::activeWindow(),
                             [&] { sent = CIntegratedPlatformEventSender::SendRiskSituation(id); });
    if (sent) {
        output_actions_detail::AskOperator(LangText(337), 0, nullptr);
        return true;
    }
    output_actions_detail::AskOperator(
        output_actions_detail::FillText(LangText(338), CIntegratedPlatformEventSender::GetLastResult()), 0, nullptr);
    return false;
}

bool CLayoutOutputArea::RequestAutoBroadcast(int32_t qelDeviceID, int32_t eventID, int)
{
    CGlobalDBInfo& info = CGlobalDBInfo::GetInstance();
    const std::shared_ptr<CTBLCamera> camera = output_actions_detail::CameraOfDevice(qelDeviceID);
    if (!camera) {
        return false;
    }
    const int32_t clip =
        info.GetQelInfo().GetIntelligentEvent(eventID) ? info.GetQelInfo().GetAutoBroadcastNumber(eventID) : 0;
    if (clip <= 0) {
        output_actions_detail::AskOperator(LangText(339), 0, nullptr);
        return false;
    }
    if (output_actions_detail::AskOperator(LangText(480), 4, this, LangText(259)) != CDlgMessageBox::kIdYes) {
        return false;
    }
    std::shared_ptr<CTBLCamera> target;
    const std::string site = info.GetCameraSiteInfo().GetCameraSite(camera->GetNo());
    if (!site.empty()) {
        target = info.GetCameraInfo().GetCamera(info.GetCameraSiteInfo().GetSiteCamera(site));
    }
    if (!target) {
        target = camera;
    }
    bool done = false;
    CWaiting::RunWithWaiting(this, [&] { done = CAutoBroadcastManager::GetInstance().RequestBroadcast(target, clip); });
    if (done) {
        output_actions_detail::AskOperator(LangText(335), 0, nullptr);
    } else {
        output_actions_detail::AskOperator(
            output_actions_detail::FillText(LangText(336), CAutoBroadcastManager::GetInstance().GetLastMessage()), 0,
            nullptr);
    }
    return done;
}

void CLayoutOutputArea::ShowEventLiveVideo(int32_t eventID, const _EVENT_KEY& key, ILiveVideoPopup& dialog)
{
    dialog.SetTitle(LangText(240));
    dialog.SetIntelligentEventKey(eventID);
    dialog.SetEventKey(key);
    dialog.SetLayoutName("#Fixed#_5x3-1+6");
    dialog.RunModal();
}
