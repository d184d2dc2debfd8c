#include "tables/analytics/TBLQelROI.h"

#include "core/StrList.h"
#include "entity/ColumnValue.h"
#include "tables/TableEntity.h"
#include "tables/analytics/TBLQelCrowdDensity.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/analytics/TBLQelROIPoints.h"
#include "tables/analytics/TBLQelWaterLevel.h"

#include <algorithm>
#include <map>

namespace {

// The comma-separated values of the item of a Detail1 text ("&" between items) whose key is `key`: in an item
// the key is the first run of text between "=" signs and the value the second ("" when there is none); the
// last item of a key counts.
CStrList RegionDetailItems(const std::string& detail, const std::string& key)
{
    CStrList items;
    items.Split(detail, "&");
    std::string value;
    for (const std::string& item : items) {
        CStrList runs;
        runs.Split(item, "=");
        if (runs[0] == key) {
            value = runs[1];
        }
    }
    CStrList values;
    values.Split(value, ",");
    return values;
}

}  // namespace

std::shared_ptr<CTBLQelIntelligentEvent> CTBLQelROI::GetQelIntelligentEvent() const
{
    return FindNamedIntelligentEvent(*this, GetQelIntelligentEventID());
}

std::string CTBLQelROI::GetQelIntelligentEventName() const
{
    return GetIntelligentEventName(GetQelIntelligentEvent());
}

bool CTBLQelROI::HasEventType8To10() const
{
    std::shared_ptr<CTBLQelIntelligentEvent> rule = GetQelIntelligentEvent();
    return rule && rule->IsType8To10();
}

std::shared_ptr<CTBLQelCrowdDensity> CTBLQelROI::GetCrowdDensity() const
{
    return FirstRowAs<CTBLQelCrowdDensity>(GetChildRows(*this, CTBLQelCrowdDensityBase::TableName(), "QelROIID"));
}

std::shared_ptr<CTBLQelWaterLevel> CTBLQelROI::GetWaterLevel() const
{
    return FirstRowAs<CTBLQelWaterLevel>(GetChildRows(*this, CTBLQelWaterLevelBase::TableName(), "QelROIID"));
}

int32_t CTBLQelROI::GetPoints(std::span<RegionPoint> points) const
{
    std::map<int32_t, RegionPoint> ordered;
    for (const auto& [key, row] : GetChildRows(*this, CTBLQelROIPointsBase::TableName(), "QelROIID")) {
        if (auto point = std::dynamic_pointer_cast<CTBLQelROIPoints>(row)) {
            ordered[point->GetPointOrder()] = {point->GetROIPointX(), point->GetROIPointY()};
        }
    }
    size_t written = 0;
    for (auto it = ordered.begin(); it != ordered.end() && written < points.size(); ++it) {
        points[written++] = it->second;
    }
    return static_cast<int32_t>(ordered.size());
}

void CTBLQelROI::GetPolygonPoints(std::vector<RegionPoint>& polygon) const
{
    std::vector<RegionPoint> points(static_cast<size_t>(std::max(GetPoints(), 0)));
    if (points.size() < 3) {
        return;
    }
    // The rows may change between the two calls: only what the second one wrote is taken.
    const size_t count = std::min(points.size(), static_cast<size_t>(GetPoints(points)));
    polygon.insert(polygon.end(), points.begin(), points.begin() + static_cast<std::ptrdiff_t>(count));
}

const CTBLQelROI& CTBLQelROI::FindReplacingROI(const QelROIMap& regions) const
{
    const int32_t number = GetROINumber();
    for (const auto& [key, region] : regions) {
        if (region && region->GetROINumber() != number && region->GetDisplayInsteadOf() == number) {
            return *region;
        }
    }
    return *this;
}

std::vector<int32_t> CTBLQelROI::GetEventList() const
{
    std::vector<int32_t> events;
    for (const std::string& item : RegionDetailItems(GetDetail1(), "Events")) {
        events.push_back(CColumnValue::ParseInt(item) + CTBLQelIntelligentEvent::kFirstBuiltInEvent);
    }
    return events;
}

std::vector<std::string> CTBLQelROI::GetClassList() const
{
    const CStrList items = RegionDetailItems(GetDetail1(), "Classes");
    return std::vector<std::string>(items.begin(), items.end());
}
