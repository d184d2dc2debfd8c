#pragma once
// How this computer shows video: the on-screen display options ("screen_osd.xml", root Screen_Etc) and the
// video options ("screen_video.xml", root Screen_Video). Each object stands alone in its file: load it with
// an empty group path and index 0. The columns sit directly under the root, and a column "A|B|C" is the
// element C inside B inside A ("OSD|LIVE|DisplayCodec" is Screen_Etc/OSD/LIVE/DisplayCodec).
//
// On loading, a present but empty element gives the column's reader default (which for several switches
// differs from the initial value); a missing element keeps the current value.

#include "local/FileEntity.h"

#include <cstdint>
#include <string>
#include <vector>

class CLocalScreenOSD : public CFileEntity {
public:
    CLocalScreenOSD() = default;
    CLocalScreenOSD(const CLocalScreenOSD& other) = default;
    // Copies every member.
    CLocalScreenOSD& operator=(const CLocalScreenOSD& other) = default;
    ~CLocalScreenOSD() override = default;

    const std::string& GetTableName() const override;
    std::string GetName() const override { return std::string(); }
    std::string GetDocumentName() const override { return GetTableName(); }
    // Every integer "%d" (kind 1), the two colours as text (kind 2); LiveVLossPeriod last.
    std::vector<CColumnValue> GetColumnValues() const override;
    void SetColumnValues(const CKeyValueData& record) override;
    bool CopyColumnValues(CDBEntity& target) const override;

    // Setters mark the column (its name as in the file, "OSD|TextSize") as changed and notify listeners.
    int32_t GetDwellSecond() const { return m_dwellSecond; }
    void SetDwellSecond(int32_t v) { SetProperty("Sequence|DwellSecond", m_dwellSecond, v); }
    int32_t GetTextSize() const { return m_textSize; }
    void SetTextSize(int32_t v) { SetProperty("OSD|TextSize", m_textSize, v); }
    // Colours are "r,g,b" in decimal.
    std::string GetTextColor() const { return m_textColor; }
    void SetTextColor(const std::string& v) { SetPropertyString("OSD|TextColor", m_textColor, v); }
    std::string GetBgColor() const { return m_bgColor; }
    void SetBgColor(const std::string& v) { SetPropertyString("OSD|BgColor", m_bgColor, v); }
    int32_t GetCellLineSize() const { return m_cellLineSize; }
    void SetCellLineSize(int32_t v) { SetProperty("OSD|CellLineSize", m_cellLineSize, v); }
    int32_t GetShowClockInFullScreen() const { return m_showClockInFullScreen; }
    void SetShowClockInFullScreen(int32_t v) { SetProperty("OSD|ShowClockInFullScreen", m_showClockInFullScreen, v); }
    int32_t GetLiveVLossPeriod() const { return m_liveVLossPeriod; }
    void SetLiveVLossPeriod(int32_t v) { SetProperty("LiveVLossPeriod", m_liveVLossPeriod, v); }

    // Switches 0/1 of what is drawn over live video.
    int32_t GetLiveDateTime() const { return m_liveDateTime; }
    void SetLiveDateTime(int32_t v) { SetProperty("OSD|LIVE|DisplayDateTime", m_liveDateTime, v); }
    int32_t GetLiveCameraName() const { return m_liveCameraName; }
    void SetLiveCameraName(int32_t v) { SetProperty("OSD|LIVE|DisplayCameraName", m_liveCameraName, v); }
    int32_t GetLiveCameraNameExtras() const { return m_liveCameraNameExtras; }
    void SetLiveCameraNameExtras(int32_t v)
    {
        SetProperty("OSD|LIVE|DisplayCameraNameExtras", m_liveCameraNameExtras, v);
    }
    int32_t GetLiveResolution() const { return m_liveResolution; }
    void SetLiveResolution(int32_t v) { SetProperty("OSD|LIVE|DisplayResolution", m_liveResolution, v); }
    int32_t GetLiveCodec() const { return m_liveCodec; }
    void SetLiveCodec(int32_t v) { SetProperty("OSD|LIVE|DisplayCodec", m_liveCodec, v); }
    int32_t GetLiveBPS() const { return m_liveBPS; }
    void SetLiveBPS(int32_t v) { SetProperty("OSD|LIVE|DisplayBPS", m_liveBPS, v); }
    int32_t GetLiveFPS() const { return m_liveFPS; }
    void SetLiveFPS(int32_t v) { SetProperty("OSD|LIVE|DisplayFPS", m_liveFPS, v); }
    int32_t GetLiveRecord() const { return m_liveRecord; }
    void SetLiveRecord(int32_t v) { SetProperty("OSD|LIVE|DisplayRecord", m_liveRecord, v); }
    int32_t GetLivePTZ() const { return m_livePTZ; }
    void SetLivePTZ(int32_t v) { SetProperty("OSD|LIVE|DisplayPTZ", m_livePTZ, v); }
    int32_t GetLiveVA() const { return m_liveVA; }
    void SetLiveVA(int32_t v) { SetProperty("OSD|LIVE|DisplayVA", m_liveVA, v); }
    int32_t GetLiveCameraVAStatus() const { return m_liveCameraVAStatus; }
    void SetLiveCameraVAStatus(int32_t v)
    {
        SetProperty("OSD|LIVE|DisplayCameraVAStatus", m_liveCameraVAStatus, v);
    }
    int32_t GetLiveThermalTempInfo() const { return m_liveThermalTempInfo; }
    void SetLiveThermalTempInfo(int32_t v)
    {
        SetProperty("OSD|LIVE|DisplayThermalTempInfo", m_liveThermalTempInfo, v);
    }
    int32_t GetLivePresetTour() const { return m_livePresetTour; }
    void SetLivePresetTour(int32_t v) { SetProperty("OSD|LIVE|DisplayPresetTour", m_livePresetTour, v); }

    // Switches 0/1 of what is drawn over recorded video.
    int32_t GetPlaybackDateTime() const { return m_playbackDateTime; }
    void SetPlaybackDateTime(int32_t v) { SetProperty("OSD|PLAYBACK|DisplayDateTime", m_playbackDateTime, v); }
    int32_t GetPlaybackCameraName() const { return m_playbackCameraName; }
    void SetPlaybackCameraName(int32_t v)
    {
        SetProperty("OSD|PLAYBACK|DisplayCameraName", m_playbackCameraName, v);
    }
    int32_t GetPlaybackCameraNameExtras() const { return m_playbackCameraNameExtras; }
    void SetPlaybackCameraNameExtras(int32_t v)
    {
        SetProperty("OSD|PLAYBACK|DisplayCameraNameExtras", m_playbackCameraNameExtras, v);
    }
    int32_t GetPlaybackResolution() const { return m_playbackResolution; }
    void SetPlaybackResolution(int32_t v)
    {
        SetProperty("OSD|PLAYBACK|DisplayResolution", m_playbackResolution, v);
    }
    int32_t GetPlaybackCodec() const { return m_playbackCodec; }
    void SetPlaybackCodec(int32_t v) { SetProperty("OSD|PLAYBACK|DisplayCodec", m_playbackCodec, v); }
    int32_t GetPlaybackFPS() const { return m_playbackFPS; }
    void SetPlaybackFPS(int32_t v) { SetProperty("OSD|PLAYBACK|DisplayFPS", m_playbackFPS, v); }
    int32_t GetPlaybackThermalTempInfo() const { return m_playbackThermalTempInfo; }
    void SetPlaybackThermalTempInfo(int32_t v)
    {
        SetProperty("OSD|PLAYBACK|DisplayThermalTempInfo", m_playbackThermalTempInfo, v);
    }

private:
    friend struct ScreenColumns;

    int32_t m_dwellSecond = 10;
    int32_t m_textSize = 16;
    std::string m_textColor = "255,255,255";
    std::string m_bgColor = "0,0,0";
    int32_t m_cellLineSize = 1;
    int32_t m_showClockInFullScreen = 0;
    int32_t m_liveVLossPeriod = 10;
    int32_t m_liveCameraName = 1;
    int32_t m_liveCameraNameExtras = 1;
    int32_t m_liveResolution = 0;
    int32_t m_liveCodec = 0;
    int32_t m_liveBPS = 0;
    int32_t m_liveFPS = 0;
    int32_t m_liveRecord = 1;
    int32_t m_livePTZ = 1;
    // The clock is shown over live video until the operator turns it off.
    int32_t m_liveDateTime = 1;
    int32_t m_liveVA = 0;
    int32_t m_liveCameraVAStatus = 0;
    int32_t m_liveThermalTempInfo = 1;
    int32_t m_livePresetTour = 1;
    int32_t m_playbackDateTime = 0;
    int32_t m_playbackCameraName = 1;
    int32_t m_playbackCameraNameExtras = 1;
    int32_t m_playbackResolution = 0;
    int32_t m_playbackCodec = 0;
    int32_t m_playbackFPS = 0;
    int32_t m_playbackThermalTempInfo = 1;
};

class CLocalScreenVideo : public CFileEntity {
public:
    CLocalScreenVideo() = default;
    CLocalScreenVideo(const CLocalScreenVideo& other) = default;
    // Copies every member.
    CLocalScreenVideo& operator=(const CLocalScreenVideo& other) = default;
    ~CLocalScreenVideo() override = default;

    const std::string& GetTableName() const override;
    std::string GetName() const override { return std::string(); }
    std::string GetDocumentName() const override { return GetTableName(); }
    std::vector<CColumnValue> GetColumnValues() const override;
    void SetColumnValues(const CKeyValueData& record) override;
    bool CopyColumnValues(CDBEntity& target) const override;

    int32_t GetUseFastDualStream() const { return m_useFastDualStream; }
    void SetUseFastDualStream(int32_t v) { SetProperty("UseFastDualStream", m_useFastDualStream, v); }
    int32_t GetUseSharpVideo() const { return m_useSharpVideo; }
    void SetUseSharpVideo(int32_t v) { SetProperty("UseSharpVideo", m_useSharpVideo, v); }
    int32_t GetKeepLastImage() const { return m_keepLastImage; }
    void SetKeepLastImage(int32_t v) { SetProperty("KeepLastImage", m_keepLastImage, v); }
    int32_t GetUseD3DSubversion() const { return m_useD3DSubversion; }
    void SetUseD3DSubversion(int32_t v) { SetProperty("UseD3DSubversion", m_useD3DSubversion, v); }
    // The hardware decoder chosen on the settings page.
    std::string GetHWCodec() const { return m_hwCodec; }
    void SetHWCodec(const std::string& v) { SetPropertyString("HWCodec", m_hwCodec, v); }
    // A mode number of the live players.
    int32_t GetLiveBufferingType() const { return m_liveBufferingType; }
    void SetLiveBufferingType(int32_t v) { SetProperty("LiveBufferingType", m_liveBufferingType, v); }

private:
    friend struct ScreenColumns;

    int32_t m_useFastDualStream = 0;
    int32_t m_useSharpVideo = 0;
    int32_t m_keepLastImage = 0;
    int32_t m_useD3DSubversion = 0;
    std::string m_hwCodec = "Intel QSV";
    int32_t m_liveBufferingType = 3;
};

// A colour text "r,g,b" (each the leading decimal number of its piece, 0 when missing, low 8 bits kept) as
// 0xAARRGGBB with alpha 255.
uint32_t ParseColorArgb(const std::string& text);
// The same as a colour value with red in the low byte (0x00BBGGRR).
uint32_t ParseColorRef(const std::string& text);
