// The analytics overlay of a player: which objects of a released analytics record are shown, in which
// colour and with which label, handed to the channel's overlays as one CQelMeta.

#include "analytics/catalogues/QelClassesManager.h"
#include "analytics/catalogues/QelColorManager.h"
#include "analytics/records/VAR.h"
#include "core/DateTime.h"
#include "data/DataService.h"
#include "display/QelMeta.h"
#include "player/AnalyticsStore.h"
#include "player/SyncPlayer.h"
#include "tables/accounts/TBLFRPerson.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/analytics/TBLQelLineCross.h"
#include "tables/analytics/TBLQelROI.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

struct ShowRule {
    bool shown = false;
    bool highlight = false;
};

// The live rules: the device's regions, then its lines, then its class group and rule classes decide.
ShowRule LiveRule(const CTBLQelDevice& device, const VARObject& object, int32_t classId, const SystemTime& time)
{
    bool regionRuleApplies = false;
    if (device.GetTypeOneROICount() > 0) {
        const std::vector<int32_t> regions(object.m_vecRegions.begin(), object.m_vecRegions.end());
        bool inside = false;
        regionRuleApplies = device.IsClassInActiveROIs(regions, classId, time, inside);
        if (regionRuleApplies && inside) {
            return {true, true};
        }
    }
    if (device.GetEnabledLineCrossCount() > 0 && device.HasLineCrossClass(classId)) {
        return {true, object.m_nLineState == 1 || object.m_nLineState == 2};
    }
    if (regionRuleApplies) {
        return {true, false};
    }
    ClassIdList ruleClasses;
    device.GetAllClassIds(ruleClasses);
    if (device.HasClassId(classId) ||
        std::find(ruleClasses.begin(), ruleClasses.end(), classId) != ruleClasses.end()) {
        return {true, false};
    }
    return {};
}

bool NamesClass(const std::shared_ptr<CTBLQelIntelligentEvent>& rule, int32_t classId)
{
    if (!rule) {
        return false;
    }
    ClassIdList ids;
    rule->GetEventClassIdList(ids);
    return std::find(ids.begin(), ids.end(), classId) != ids.end();
}

// Whether a corner of the object's box lies in the region's polygon, the box brought into the region's
// reference size.
bool BoxTouchesRegion(const CTBLQelROI& region, const RECT& box, int frameWidth, int frameHeight)
{
    std::vector<RegionPoint> points;
    region.GetPolygonPoints(points);  // none below three points, which enclose nothing
    if (points.empty()) {
        return false;
    }
    std::vector<POINT> polygon;
    for (const RegionPoint& point : points) {
        polygon.push_back(POINT{point.x, point.y});
    }
    polygon.push_back(polygon.front());  // closed by repeating the first point
    const int baseWidth = region.GetBaseWidth();
    const int baseHeight = region.GetBaseHeight();
    RECT scaled = box;
    // A record without a frame size cannot be scaled: its box is taken as it is.
    if ((baseWidth != frameWidth || baseHeight != frameHeight) && frameWidth > 0 && frameHeight > 0) {
        auto scale = [](int32_t value, int base, int frame) {
            return static_cast<int32_t>(std::floor(static_cast<double>(base) * value / frame + 0.5));
        };
        scaled.left = scale(box.left, baseWidth, frameWidth);
        scaled.right = scale(box.right, baseWidth, frameWidth);
        scaled.top = scale(box.top, baseHeight, frameHeight);
        scaled.bottom = scale(box.bottom, baseHeight, frameHeight);
    }
    const POINT corners[4] = {{scaled.left, scaled.top}, {scaled.right, scaled.top}, {scaled.left, scaled.bottom},
                              {scaled.right, scaled.bottom}};
    return std::any_of(std::begin(corners), std::end(corners),
                       [&](const POINT& corner) { return PolygonContains(polygon, corner); });
}

// An event under review: only objects that concern one of the device's rules are shown, all highlighted.
ShowRule ReviewRule(const CTBLQelDevice& device, const VARObject& object, int32_t classId, int frameWidth,
                    int frameHeight)
{
    std::vector<std::shared_ptr<CTBLQelROI>> regions;
    for (const auto& [key, region] : device.GetTypeOneROIs()) {
        regions.push_back(region);
    }
    std::stable_sort(regions.begin(), regions.end(),
                     [](const auto& a, const auto& b) { return a->GetROINumber() < b->GetROINumber(); });
    for (const auto& region : regions) {
        // A built-in event kind concerns every object.
        if (region->GetQelIntelligentEventID() > 100000) {
            return {true, true};
        }
        if (!NamesClass(region->GetQelIntelligentEvent(), classId)) {
            continue;
        }
        if ((!object.m_vecRegions.empty() && object.m_vecRegions.front() == region->GetROINumber()) ||
            BoxTouchesRegion(*region, object.m_rcBox, frameWidth, frameHeight)) {
            return {true, true};
        }
    }
    for (const auto& [key, line] : device.GetEventLineCrosses()) {
        if (NamesClass(line->GetQelIntelligentEvent(), classId)) {
            return {true, true};
        }
    }
    return {};
}

}  // namespace

bool CSyncPlayer::DrawAnalytics(VDL_STREAM_DATA* record)
{
    if (record == nullptr || record->kind != VDL_KIND_PLAYER || m_display_area == nullptr) {
        return false;
    }
    const CVAR& var = static_cast<CVARRecord*>(record)->GetVAR();
    std::vector<VARCrowdDensity> crowds;
    var.GetCrowds(crowds);
    VARLineCountMap lineCounts;
    var.GetLineCounts(lineCounts);
    const OverlayWindow window = GetOverlayWindow();
    const SystemTime time = var.GetTime();
    if (window.active && crowds.empty() && lineCounts.empty()) {
        const int64_t at = SystemTimeToTime(time);
        if (at < SystemTimeToTime(window.start) || at >= SystemTimeToTime(window.end)) {
            return false;
        }
    }
    std::shared_ptr<CTBLQelDevice> device = GetQelDevice(var.m_nQelDeviceID);
    if (!device) {
        return false;
    }
    const int channel = static_cast<int>(record->channel);
    auto meta = std::make_shared<CQelMeta>();
    meta->channel = var.GetChannel();
    meta->source = var.m_nQelID;
    meta->device = var.m_nQelDeviceID;
    meta->time = time;
    meta->frameWidth = var.GetWidth();
    meta->frameHeight = var.GetHeight();

    if (!crowds.empty()) {
        for (const VARCrowdDensity& crowd : crowds) {
            QelMetaCount& count = meta->counts[crowd.m_nRegion];
            count.level = crowd.m_nStage;
            count.count = crowd.m_nCount;
            count.value = crowd.m_fDensity;
            // Each counted object as the centre of its box.
            count.points.clear();
            for (const RECT& box : crowd.m_vecBoxes) {
                count.points.push_back(POINT{box.left + (box.right - box.left) / 2, box.top + (box.bottom - box.top) / 2});
            }
        }
        return channel <= kMaxOverlayChannel && m_display_area->SetCountMeta(channel, std::move(meta)) != 0;
    }
    if (!lineCounts.empty()) {
        if (channel > kMaxOverlayChannel) {
            return false;
        }
        for (const auto& [line, classes] : lineCounts) {
            int32_t forward = 0;
            int32_t backward = 0;
            for (const auto& entry : classes) {
                forward += entry.second.m_nForward;
                backward += entry.second.m_nBackward;
            }
            // The first value counts the crossings in the line's direction, the second (the count the line
            // shows) every crossing of it, both ways.
            meta->lineCounts[line] = {forward, forward + backward};
        }
        m_display_area->SetLineCrossCount(channel, *meta);
        return true;
    }

    std::vector<VARObject> objects;
    var.GetObjects(objects);
    if (objects.empty()) {
        return m_display_area->SetObjectMeta(channel, std::move(meta)) != 0;
    }
    const CQelClassesManager& classes = CQelClassesManager::GetInstance();
    const bool restricted = var.m_bChannelOption;
    bool hasFaces = false;
    for (const VARObject& object : objects) {
        if (object.m_vecClasses.empty()) {
            continue;
        }
        const int32_t classId = object.m_vecClasses[0].m_nClassID;
        const float score = object.m_vecClasses[0].m_fScore;
        ShowRule rule;
        if (restricted) {
            rule = {true, true};
        } else if (m_kind != kPlayback) {
            rule = LiveRule(*device, object, classId, time);
        } else if (window.active) {
            rule = ReviewRule(*device, object, classId, meta->frameWidth, meta->frameHeight);
        } else {
            rule = {true, IsClassSelected(classId)};
        }
        if (!rule.shown) {
            continue;
        }
        QelMetaObject item;
        item.classId = classId;
        item.categoryId = classes.GetClassCategory(classId);
        item.confidence = static_cast<int32_t>(score * 100);
        item.highlight = rule.highlight ? 1 : 0;
        item.colour = classes.GetDefaultColor(rule.highlight);
        item.box = object.m_rcBox;
        item.text = classes.GetClassName(classId);
        item.text2 = classes.GetCategoryName(item.categoryId);
        if (item.text.empty()) {
            continue;
        }
        bool recognised = false;
        if (object.GetDetailKind() == VARObject::kFaceDetail && m_frDataStore != nullptr && object.GetFaceNumber() > 0) {
            auto person =
                std::dynamic_pointer_cast<CTBLFRPerson>(m_frDataStore->GetEntity("TBL_FRPerson", object.GetFaceNumber()));
            if (person) {
                item.text = person->GetName();
                recognised = true;
                hasFaces = true;
            }
        }
        std::string detail;
        char part[64];
        if (GetShowConfidence()) {
            std::snprintf(part, sizeof(part), "c:%d, ", item.confidence);
            detail += part;
        }
        if (GetShowTrackID() && object.m_nTrackID != 0) {
            std::snprintf(part, sizeof(part), "t:%d, ", object.m_nTrackID);
            detail += part;
        }
        if (GetDisplayVAObjectColor() && !object.m_vecColors.empty()) {
            item.colourIds.assign(object.m_vecColors.begin(), object.m_vecColors.end());
            item.colourValues = CQelColorManager::GetInstance().GetColors(item.colourIds);
            const std::string names = CQelColorManager::GetInstance().GetColorNames(item.colourIds);
            if (!names.empty()) {
                detail += names + ", ";
            }
        }
        if (detail.size() > 2) {
            detail.resize(detail.size() - 2);
            item.text += "(" + detail + ")";
        }
        if (restricted && !recognised) {
            continue;
        }
        meta->items.push_back(std::move(item));
    }
    if (hasFaces) {
        return m_display_area->SetFaceMeta(channel, std::move(meta)) != 0;
    }
    return m_display_area->SetObjectMeta(channel, std::move(meta)) != 0;
}
