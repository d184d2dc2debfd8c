#pragma once
#include "tables/analytics/TBLQelROIBase.h"

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CTBLQelCrowdDensity;
class CTBLQelIntelligentEvent;
class CTBLQelWaterLevel;

// A point of a region, in the region's BaseWidth x BaseHeight picture.
struct RegionPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const RegionPoint&) const = default;
};

class CTBLQelROI;
using QelROIMap = std::map<int32_t, std::shared_ptr<CTBLQelROI>>;

// A numbered region of interest of an analytics device ("TBL_QelROI"). Its related rows (rule, points, crowd
// density, water level) come from the owning store; without one every lookup is empty.
class CTBLQelROI : public CTBLQelROIBase {
public:
    // Type values.
    static constexpr int32_t kTypePolygon = 1;
    static constexpr int32_t kTypeWholePicture = 2;
    static constexpr int32_t kTypeCrowdDensity = 3;
    static constexpr int32_t kTypeWaterLevel = 4;

    // The region's rule; none for 0 (or a built-in kind above 100000), a missing rule or without a store.
    std::shared_ptr<CTBLQelIntelligentEvent> GetQelIntelligentEvent() const;
    // The rule's Name; "" without a rule.
    std::string GetQelIntelligentEventName() const;
    // The rule exists and its Type is 8, 9 or 10.
    bool HasEventType8To10() const;
    // The first (lowest key) related row of each settings table.
    std::shared_ptr<CTBLQelCrowdDensity> GetCrowdDensity() const;
    std::shared_ptr<CTBLQelWaterLevel> GetWaterLevel() const;

    // The number of distinct points (of point rows with one PointOrder the highest key counts), and the first
    // of them in ascending PointOrder written into `points` as far as it reaches. Call it without a buffer for
    // the count, then with one.
    int32_t GetPoints(std::span<RegionPoint> points = {}) const;
    // Appends the points to `polygon` when there are three or more; else leaves it as it was.
    void GetPolygonPoints(std::vector<RegionPoint>& polygon) const;
    // The region drawn in this region's place: the first region of the map (a device's regions, in key order)
    // whose DisplayInsteadOf names this region's ROINumber and whose own number differs; this region when none
    // does. The result belongs to the map or to this region.
    const CTBLQelROI& FindReplacingROI(const QelROIMap& regions) const;

    // The built-in event kinds of Detail1's "Events" item (kind numbers n, each given as 100001 + n).
    std::vector<int32_t> GetEventList() const;
    // The class texts of Detail1's "Classes" item.
    std::vector<std::string> GetClassList() const;
};
