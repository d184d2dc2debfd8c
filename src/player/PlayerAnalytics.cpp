// The analytics overlay of a player: which objects of a released analytics record are shown, in which
// colour and with which label, handed to the channel's overlays as one CQelMeta.

#include "analytics/QelClassesManager.h"
#include "analytics/QelColorManager.h"
#include "analytics/VAR.h"
#include "core/DateTime.h"
#include "data/DataService.h"
#include "display/QelMeta.h"
#include "player/AnalyticsStore.h"
#include "player/SyncPlayer.h"
#include "tables/accounts/TBLFRPerson.h"
#include "tables/analytics/TBLQelDevice.h"

#include <algorithm>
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
            // The line shows every crossing of it, both ways.
            m_display_area->SetLineCrossCount(channel, line, forward + backward);
        }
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
        ShowRule rule = restricted ? ShowRule{true, true} : LiveRule(*device, object, classId, time);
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
