// What a cell draws over its video: the analytics device's regions (polygons, crowd-density areas with their
// labels, water-level gauges) and lines, and at the bottom the names of the events the cell stands for.

#include "eventmonitor/clientarea/EventMonitorClientArea.h"
#include "eventmonitor/clientarea/DeviceRuleOverlays.h"

#include "analytics/catalogues/QelUserSettings.h"
#include "core/Log.h"
#include "management/GlobalDBInfo.h"
#include "tables/analytics/TBLQelCrowdDensity.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelEventAreaColor.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/analytics/TBLQelLineCross.h"
#include "tables/analytics/TBLQelWaterLevel.h"
#include "tables/devices/TBLCamera.h"
#include "tables/devices/TBLTour.h"
#include "ui/controls/Skin.h"

#include <set>

namespace {

constexpr int kFirstLevelText = 451;
constexpr int kCrowdValueText = 456;
constexpr int kMainAreaLabelText = 479;
// The region polygon handed to the wall: at most 21 points and the closing one.
constexpr size_t kMaxRegionPoints = 21;
constexpr size_t kMaxGroupLines = 10;

uint8_t Opacity(int32_t value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

}  // namespace

std::string CEventMonitorClientAreaBase::GetLevelText(int eventType, int level)
{
    if ((eventType == 3 || eventType == 4) && level >= 0 && level <= 4) {
        return LangText(kFirstLevelText + level);
    }
    return std::string();
}

void CEventMonitorClientAreaBase::SetupRuleOverlays(int channel, const CTBLQelDevice& device, bool fromViewRoi)
{
    SetDeviceRuleOverlays(m_outputArea.GetDisplay(), channel, device, m_engine->Settings().m_nCrowdManagementType,
                          true, fromViewRoi ? RuleOverlayLog::kViewRoi : RuleOverlayLog::kConnectDevice);
}

void SetDeviceRuleOverlays(CD3Display& display, int channel, const CTBLQelDevice& device, int crowdType,
                           bool usePresets, RuleOverlayLog log)
{
    // The log lines name the path that draws: a cell taking its event, or the tool bar's region switch.
    const bool fromViewRoi = log == RuleOverlayLog::kViewRoi;
    const char* const site = fromViewRoi ? "CEventMonitorClientAreaBase::OnEventMonitorViewRoi"
                                         : "CEventMonitorClientAreaBase::ConnectDevice";
    const std::shared_ptr<CTBLCamera> camera = device.GetCamera();
    int homePreset = -1;
    if (camera) {
        for (const auto& [key, row] : camera->GetTours()) {
            auto tour = std::dynamic_pointer_cast<CTBLTour>(row);
            if (tour && tour->GetUseHomePreset() != 0) {
                homePreset = tour->GetHomePresetNo();
                break;
            }
        }
    }
    // The base style from the operator's region appearance, and the crowd-density style on it.
    const CQelUserSettings::CROIAppearance& look = CQelUserSettings::GetInstance().GetROIAppearance();
    ROIAppearance base;
    base.width = look.GetLineWidth();
    base.lineColour = look.GetLineColorRef();
    base.fillColour = look.GetFillColorRef();
    base.lineAlpha = Opacity(look.GetLineOpacity());
    base.fillAlpha = Opacity(look.GetFillOpacity());
    base.drawMode = 1;
    ROIAppearance crowd = base;
    crowd.lineColour = 0x42FFFF;
    crowd.drawMode = 0;
    for (int level = 0; level < 5; ++level) {
        const std::string name = LangText(kFirstLevelText + level);
        crowd.style.levelNames[static_cast<size_t>(level)] = crowdType == 0 ? "[ " + name + " ]" : name;
    }
    crowd.style.valueLineFormat = LangText(kCrowdValueText);

    const QelROIMap regions = device.GetROIsByNumber(false);
    std::set<int32_t> groups;
    for (const auto& [number, roi] : regions) {
        if (roi->GetEnable() == 0) {
            continue;
        }
        if (roi->GetGroupNumber() > 0 && !groups.insert(roi->GetGroupNumber()).second) {
            continue;  // a group is drawn once, by its first region
        }
        const int slot = roi->GetROINumber() - 1;
        std::vector<RegionPoint> polygon;
        roi->GetPolygonPoints(polygon);
        if (roi->GetType() == CTBLQelROI::kTypeWaterLevel) {
            const auto water = roi->GetWaterLevel();
            if (!water || polygon.size() != 4) {
                continue;
            }
            RegionOverlay area;
            area.enabled = 1;
            area.rect = RECT{polygon[0].x, polygon[0].y, polygon[2].x, polygon[2].y};
            area.skewX = water->GetSkewAngleX();
            area.skewY = water->GetSkewAngleY();
            area.thresholds = {water->GetWaterLevel1(), water->GetWaterLevel2(), water->GetWaterLevel3(),
                               water->GetWaterLevel4(), water->GetLowLevelMeter()};
            area.step = water->GetHighLevelMeter();
            area.baseWidth = roi->GetBaseWidth();
            area.baseHeight = roi->GetBaseHeight();
            display.SetRegion(channel, slot, area);
            continue;
        }
        ROIAppearance style = base;
        if (const auto rule = roi->GetQelIntelligentEvent()) {
            const auto colour = rule->GetEventAreaColor();
            if (colour && colour->GetAreaColorEnabled() != 0) {
                style.width = colour->GetLineWidth();
                style.lineColour = static_cast<uint32_t>(colour->GetLineColor());
                style.fillColour = static_cast<uint32_t>(colour->GetFillColor());
                style.lineAlpha = Opacity(colour->GetLineOpacity());
                style.fillAlpha = Opacity(colour->GetFillOpacity());
            }
        }
        if (roi->GetType() == CTBLQelROI::kTypeCrowdDensity) {
            const auto density = roi->GetCrowdDensity();
            if (!density) {
                continue;  // without its settings row a crowd area has no label to draw
            }
            style = crowd;
            style.style.labelFlag = 1;
            style.style.area = static_cast<float>(density->GetArea()) / 10.0f;
            if (crowdType == 1) {
                style.style.labelKind = 2;
                style.style.name = camera ? CGlobalDBInfo::GetInstance().GetCameraSiteInfo().GetCameraSite(camera->GetNo())
                                          : std::string();
                style.style.text2 = density->GetGuidanceText();
                style.style.thirdBoxText = LangText(kMainAreaLabelText);
                auto manager = CGlobalDBInfo::GetInstance().GetSystemSettingManager();
                const int field = manager ? manager->GetCameraUserFiledNumForMainArea() : -1;
                if (camera) {
                    // The main area is the user field the setting names, else the camera's name.
                    style.style.text4 =
                        field > 0 ? camera->GetUserField(field - 1)
                                  : CGlobalDBInfo::GetInstance().GetCameraSiteInfo().GetCameraName(camera->GetNo());
                }
            } else {
                style.style.labelKind = 1;
            }
        }
        const int preset = roi->GetAnalysisAtPTZPreset() == -1 && homePreset > 0 ? homePreset : roi->GetAnalysisAtPTZPreset();
        style.viewFilter = usePresets ? std::max(0, preset) : 0;
        WriteLog(ZEM_LOG_SITE(site), "QelDevice : %d, ROI id : %d\n",
                 device.GetQelDeviceID(), roi->GetQelROIID());
        const CTBLQelROI& drawn = roi->FindReplacingROI(regions);
        std::vector<RegionPoint> points;
        drawn.GetPolygonPoints(points);
        if (points.empty()) {
            continue;
        }
        if (points.size() > kMaxRegionPoints) {
            WriteLogLevel(ZEM_LOG_SITE(site), 1,
                          "ERROR - Region %d has %zu points; the first %zu are drawn.\r\n", drawn.GetQelROIID(),
                          points.size(), kMaxRegionPoints);
            points.resize(kMaxRegionPoints);
        }
        std::vector<POINT> closed;
        for (const RegionPoint& p : points) {
            closed.push_back(POINT{p.x, p.y});
        }
        closed.push_back(closed.front());
        display.SetROI(channel, slot, static_cast<int>(closed.size()), closed.data(),
                       SIZE{drawn.GetBaseWidth(), drawn.GetBaseHeight()}, &style);
    }

    for (const auto& [key, line] : device.GetEnabledLineCrosses()) {
        if (line->GetUseEvent() == 0 && line->GetIsLineGrouping() == 0) {
            continue;
        }
        WriteLog(ZEM_LOG_SITE(site), fromViewRoi ? "QelDevice : %d, LineCross id : %d\n" : "QelDevice : %d, LC id : %d\n",
                 device.GetQelDeviceID(), line->GetQelLineCrossID());
        const int slot = line->GetNumber() - 1;
        display.SetLineCross(channel, slot, POINT{line->GetStartX(), line->GetStartY()},
                             POINT{line->GetEndX(), line->GetEndY()}, SIZE{line->GetBaseWidth(), line->GetBaseHeight()});
        LineCrossAppearance style;
        display.GetLineCrossStyle(channel, slot, &style);
        if (line->GetIsLineGrouping() != 0) {
            style.groupMode = 1;
            style.forwardCount = -1;
            style.backwardCount = -1;
            // Both marks make the start line draw the group's links; the first alone marks a member.
            style.colourChoice1 = 1;
            style.colourChoice2 = line->GetIsStartLineInGroup() != 0 ? 1 : 0;
            style.links.fill(-1);
            if (line->GetIsStartLineInGroup() != 0) {
                std::vector<int32_t> members = line->GetGroupLineNumbers();
                if (members.size() > kMaxGroupLines) {
                    WriteLogLevel(ZEM_LOG_SITE(site), 1,
                                  "ERROR - Line group of line %d has %zu lines; the first %zu are drawn.\r\n",
                                  line->GetQelLineCrossID(), members.size(), kMaxGroupLines);
                    members.resize(kMaxGroupLines);
                }
                for (size_t i = 0; i < members.size(); ++i) {
                    style.links[i] = members[i] - 1;
                }
            }
        } else {
            style.groupMode = line->GetType() == 1 ? 3 : 2;
        }
        display.SetLineCrossStyle(channel, slot, style);
    }
}

void CEventMonitorClientAreaBase::DrawCellCaptions(IDirect3D& d3, int channel)
{
    const EventPtr event = m_engine->GetCellEventData(channel);
    if (!event || event->m_nChannel.load() < 0) {
        return;
    }
    const QRect cell = GetChannelCellRect(event->m_nChannel.load());
    if (cell.isEmpty()) {
        return;
    }
    RECT r{cell.left() + 7, cell.top() + 7, cell.right() + 1 - 7, cell.bottom() + 1 - 7};
    IDataStore* store = m_store;
    if (event->m_bAlarm) {
        for (const EventSummaryEntry& entry : m_engine->GetEventSummary(DeviceOf(event->m_key))) {
            const std::string name = m_engine->GetEventName(entry.m_nEventID);
            if (name.empty()) {
                continue;
            }
            int type = 1;
            if (entry.m_nEventID <= 100000) {
                auto rule = std::dynamic_pointer_cast<CTBLQelIntelligentEvent>(
                    store->GetEntity("TBL_QelIntelligentEvent", entry.m_nEventID));
                type = rule ? rule->GetEventType() : 1;
            }
            std::string text = name;
            const std::string level = GetLevelText(type, entry.m_nLevel);
            if (!level.empty()) {
                text += " - " + level;
            }
            if (entry.m_nCount > 1) {
                text += " (" + std::to_string(entry.m_nCount) + ")";
            }
            const int style = entry.m_nPriority >= 1 && entry.m_nPriority <= 3 ? entry.m_nPriority : 3;
            d3.DrawText(kCaptionStyleKey + style, &r, text.c_str(), kTextBottom, true, false);
            RECT measure{0, 0, 0, 0};
            d3.DrawText(kCaptionStyleKey + style, &measure, text.c_str(), kTextCalcRect, true, false);
            r.bottom -= std::abs(measure.bottom - measure.top) + 3;
        }
        return;
    }
    std::shared_ptr<CTBLQelIntelligentEvent> rule;
    if (event->m_nROIID >= 1) {
        if (auto roi = std::dynamic_pointer_cast<CTBLQelROI>(store->GetEntity("TBL_QelROI", event->m_nROIID))) {
            rule = roi->GetQelIntelligentEvent();
        }
    } else if (event->m_nLineCrossID >= 1) {
        if (auto line = std::dynamic_pointer_cast<CTBLQelLineCross>(store->GetEntity("TBL_QelLineCross", event->m_nLineCrossID))) {
            rule = line->GetQelIntelligentEvent();
        }
    }
    if (rule) {
        d3.DrawText(kCaptionStyleKey + 4, &r, rule->GetNameColumn().c_str(), kTextBottom, true, false);
    }
}
