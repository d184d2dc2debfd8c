#pragma once
// The seven pages of the settings dialog. Application settings are read from and written to the local
// settings' AppSettings (saved to AppSettings.xml); the region appearance to the per-user analytics display
// settings; the video and on-screen text settings to screen_video.xml and screen_osd.xml.

#include "local/LocalScreen.h"
#include "settings/SettingPageBase.h"
#include "ui/controls/ImageButton.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CAppSettings;
struct LocalInfoValues;

// System: the login dialogs at start and exit, automatic log-off; the login ID is shown only.
class CSystemAccountSettingPage : public CSettingPageBase {
public:
    static constexpr int kLoginStart = 22401;
    static constexpr int kLoginEnd = 22402;
    static constexpr int kAutoLogoff = 22403;
    static constexpr int kAutoLogoffSeconds = 22404;

    bool OnEnter() override;
    bool OnLeave() override;
    bool IsModified() override;
    bool Apply() override;

    CColorButton& LoginStartBox() { return m_loginStart; }
    CColorButton& LoginEndBox() { return m_loginEnd; }
    CColorButton& AutoLogoffBox() { return m_autoLogoff; }
    QLineEdit& TimeoutEdit() { return m_timeout; }

protected:
    bool CreateControls() override;
    void DrawContent(QPainter& painter) override;
    void LayoutControls() override;

private:
    CColorButton m_loginStart, m_loginEnd, m_autoLogoff;
    QLineEdit m_timeout;
};

// System: this client's address (shown) and the port of its interop server (used from the next start).
class CSystemNetworkSettingPage : public CSettingPageBase {
public:
    static constexpr int kInteropPort = 22501;

    bool OnEnter() override;
    bool OnLeave() override;
    bool IsModified() override;
    bool Apply() override;

    QLineEdit& PortEdit() { return m_port; }

protected:
    bool CreateControls() override;
    void DrawContent(QPainter& painter) override;
    void LayoutControls() override {}

private:
    QLineEdit m_port;
};

// Function: the alarm sound and its file, new-event highlight, batch processing and finishing of events,
// how long finished events stay, where event playback starts.
class CFunctionEventSettingPage : public CSettingPageBase {
public:
    static constexpr int kAudioAlarm = 22601;
    static constexpr int kSoundFile = 22602;
    static constexpr int kHighlightTime = 22603;
    static constexpr int kBatchProcess = 22605;
    static constexpr int kFinishSame = 22606;
    static constexpr int kDisconnectFinished = 22607;
    static constexpr int kFinishedDuration = 22608;
    static constexpr int kPlayFromEvent = 22609;
    static constexpr int kSecondsBefore = 22610;
    static constexpr int kSecondsAfter = 22611;

    // The record sent with hub 1035 (by address, for the duration of the send).
    struct SettingsChanged {
        int32_t finishedEventDuration = 0;
        uint8_t batchProcess = 0;
        uint8_t disconnectFinishedEvent = 0;
    };

    bool OnEnter() override;
    bool OnLeave() override { return true; }
    bool IsModified() override;
    bool Apply() override;

    CColorButton& Box(int id);
    QLineEdit& Edit(int id);
    CIButton& SoundButton() { return m_soundButton; }
    // Copies the chosen file over the alarm sound (through a temporary file, so that a failed copy leaves the
    // old sound); false when it could not be copied.
    static bool ReplaceAlarmSound(const std::string& chosen);

protected:
    bool CreateControls() override;
    void DrawContent(QPainter& painter) override;
    void LayoutControls() override {}
    void OnCommand(int id) override;

private:
    CColorButton m_audioAlarm, m_batch, m_finishSame, m_disconnect, m_playFrom;
    CIButton m_soundButton;
    QLineEdit m_highlight, m_finishedDuration, m_before, m_after;
};

// Function: the external map program, the alarm-kind text and the capture folder.
class CFunctionETCSettingPage : public CSettingPageBase {
public:
    static constexpr int kGISInterlock = 1;
    static constexpr int kGISPath = 2;
    static constexpr int kBrowseGIS = 3;
    static constexpr int kTextSize = 4;
    static constexpr int kTextColour = 5;
    static constexpr int kCapturePath = 6;
    static constexpr int kBrowseCapture = 7;
    static constexpr int kEventFolder = 8;

    bool OnEnter() override;
    bool OnLeave() override { return true; }
    bool IsModified() override;
    bool Apply() override;

    CColorButton& InterlockBox() { return m_interlock; }
    QLineEdit& GISPathEdit() { return m_gisPath; }
    CIButton& GISBrowse() { return m_browseGIS; }
    QLineEdit& TextSizeEdit() { return m_textSize; }
    CColorStatic& ColourSwatch() { return m_colour; }
    QLineEdit& CapturePathEdit() { return m_capturePath; }
    CColorButton& EventFolderBox() { return m_eventFolder; }

protected:
    bool CreateControls() override;
    void DrawContent(QPainter& painter) override;
    void LayoutControls() override;
    void OnCommand(int id) override;

private:
    struct Values {
        int32_t size = 0;
        uint32_t colour = 0;
        std::string captureFolder;
    };
    Values ReadControls();
    static std::string DefaultCaptureFolder();

    CColorButton m_interlock, m_eventFolder;
    QLineEdit m_gisPath, m_textSize, m_capturePath;
    CIButton m_browseGIS, m_browseCapture;
    CColorStatic m_colour;
    std::string m_entryPath;
};

// Screen: how regions of interest are drawn (the per-user analytics display settings).
class CScreenAnalyticsSettingPage : public CSettingPageBase {
public:
    static constexpr int kLineWidth = 23101;
    static constexpr int kLineColour = 23102;
    static constexpr int kLineOpacity = 23103;
    static constexpr int kFillColour = 23104;
    static constexpr int kFillOpacity = 23105;

    bool OnEnter() override;
    bool OnLeave() override;
    bool IsModified() override;
    bool Apply() override;

    QLineEdit& Edit(int id);
    CColorStatic& Swatch(int id) { return id == kLineColour ? m_lineColour : m_fillColour; }

protected:
    bool CreateControls() override;
    void DrawContent(QPainter& painter) override;
    void LayoutControls() override;
    void OnCommand(int id) override;

private:
    QLineEdit m_lineWidth, m_lineOpacity, m_fillOpacity;
    CColorStatic m_lineColour, m_fillColour;
};

// What the display can do, which locks the video options: Direct3D 11 support (here: the primary display
// adapter) and hardware decoding.
struct DisplayCapabilities {
    std::function<bool()> direct3D11;
    std::function<bool()> hardwareDecoding;
    static DisplayCapabilities& Get();
};

// Screen: video decoding and display, and the on-screen text over video tiles.
class CScreenOSDSettingPage : public CSettingPageBase {
public:
    static constexpr int kSharpVideo = 22701;
    static constexpr int kD3DSubversion = 22702;
    static constexpr int kHardwareDecoding = 22703;
    static constexpr int kTextSize = 22705;
    static constexpr int kTextColour = 22706;
    static constexpr int kBgColour = 22707;
    static constexpr int kCellLineSize = 22708;

    bool OnEnter() override;
    bool OnLeave() override;
    bool IsModified() override;
    bool Apply() override;

    CColorButton& Box(int id);
    QComboBox& Codec() { return m_codec; }
    QLineEdit& TextSizeEdit() { return m_textSize; }
    QLineEdit& CellLineEdit() { return m_cellLine; }
    CColorStatic& Swatch(int id) { return id == kTextColour ? m_textColour : m_bgColour; }
    const CLocalScreenOSD& WorkingOSD() const { return m_osd; }
    const CLocalScreenVideo& WorkingVideo() const { return m_video; }

protected:
    bool CreateControls() override;
    void DrawContent(QPainter& painter) override;
    void LayoutControls() override;
    void OnCommand(int id) override;

private:
    CColorButton m_sharp, m_d3d, m_hw;
    QComboBox m_codec;
    QLineEdit m_textSize, m_cellLine;
    CColorStatic m_textColour, m_bgColour;
    CLocalScreenOSD m_osd;
    CLocalScreenVideo m_video;
    std::string m_entryCodec;
    // Hardware decoding was shown on when the page was entered.
    bool m_entryHardware = false;
};

// Screen: whether video keeps its aspect ratio.
class CScreenETCSettingPage : public CSettingPageBase {
public:
    static constexpr int kAspectRatio = 22801;

    bool OnEnter() override;
    bool OnLeave() override;
    bool IsModified() override;
    bool Apply() override;

    CColorButton& AspectBox() { return m_aspect; }

protected:
    bool CreateControls() override;
    void DrawContent(QPainter& painter) override;
    void LayoutControls() override {}

private:
    CColorButton m_aspect;
};

// Applies the change to the application settings at once and has AppSettings.xml written beside the
// user-interface thread (a write that fails is logged there, and the exit writes the file again); false when the
// write could not be asked for.
bool StoreAppSettings(const std::function<void(CAppSettings&)>& change);
// The local settings as they are now.
std::shared_ptr<const LocalInfoValues> CurrentLocalValues();
