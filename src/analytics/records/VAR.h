#pragma once
// The analytics record: one frame or one event of analytics metadata about one camera channel, as the
// readers fill it from a server's JSON, the live channels and searches complete it, and players, event
// cells and panels share it through std::shared_ptr<CVAR>.
//
// A record is filled by one thread (its maker) and read by many once shared. The object, event, crowd,
// water-level and track-region lists and the line counts may still be replaced after sharing, under the
// record's own lock; copying a record takes the source's lock, so a copy never sees a list half replaced.
// Every other field is written only before the record is shared.

#include "analytics/records/VARList.h"
#include "core/Lock.h"
#include "core/Geometry.h"
#include "core/SystemTime.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The short lists of an object or event (classes, regions, colours, lines): a few values kept inside the
// element itself.
using VARIntList = VARList<int32_t, 4>;

// One candidate class of an object with the server's score.
struct VARClassScore {
    int32_t m_nClassID = 0;
    float m_fScore = 0;
    bool operator==(const VARClassScore&) const = default;
};

// One detected object. A new object is all zero: empty lists, zero box and IDs, no detail.
class VARObject {
public:
    static constexpr size_t kDetailSize = 708;        // the face or plate detail area
    static constexpr size_t kFaceFeatureSize = 700;   // the face feature text inside it
    static constexpr int32_t kNoDetail = 0;
    static constexpr int32_t kFaceDetail = 1;
    static constexpr int32_t kPlateDetail = 2;

    VARList<VARClassScore, 4> m_vecClasses;  // in the server's order; the first is the object's class
    VARIntList m_vecRegions;                 // regions (ROIs) the object is in
    RECT m_rcBox;                             // in the record's frame coordinates
    int32_t m_nTrackID = 0;
    int32_t m_nReID = 0;
    VARIntList m_vecColors;  // colour codes
    int32_t m_nLineState = 0;          // 0 none, 1 start, 2 ongoing, 3 end of a line crossing
    int32_t m_nLineDirection = 0;

    int32_t GetDetailKind() const { return m_nDetailKind; }
    // Changing the kind empties the detail area, so a plate never shows the bytes of a face.
    void SetDetailKind(int32_t kind);

    // Face detail.
    int32_t GetFaceNumber() const;
    void SetFaceNumber(int32_t number);
    float GetFaceScore() const;
    void SetFaceScore(float score);
    // The feature text up to its first zero byte (at most 700 bytes).
    std::string_view GetFaceFeature() const;
    // Keeps at most 700 bytes and zeroes the rest of the feature field.
    void SetFaceFeature(std::string_view feature);

    // Plate detail: the text up to its first zero byte (at most 707 bytes).
    std::string_view GetPlate() const;
    // Keeps at most 707 bytes, always zero-terminated, the rest zeroed.
    void SetPlate(std::string_view plate);

    bool operator==(const VARObject&) const = default;

private:
    int32_t m_nDetailKind = kNoDetail;
    // Face: number (4 bytes), score (4 bytes, float), feature text (700 bytes). Plate: 708 bytes of text.
    std::array<char, kDetailSize> m_detail{};
};

// A region or line event of a frame.
struct VAREvent {
    int32_t m_nClassID = 0;                 // -1 for crowd and water-level events
    VARIntList m_vecRegions;
    VARIntList m_vecRegionStages;  // parallel to m_vecRegions
    VARIntList m_vecLines;         // line indexes
    int32_t m_nTrackID = 0;
    int32_t m_nEventKind = 0;  // 0 unless the maker sets it (100009 intrusion, 100004 loitering, -1 other)
    bool operator==(const VAREvent&) const = default;
};

// The regions one track is in.
struct VARTrackRegions {
    int32_t m_nClassID = 0;
    int32_t m_nTrackID = 0;
    VARIntList m_vecRegions;
    bool operator==(const VARTrackRegions&) const = default;
};

// The crowd-density result of one region.
struct VARCrowdDensity {
    int32_t m_nRegion = 0;
    int32_t m_nStage = 0;
    float m_fDensity = 0;
    int32_t m_nCount = 0;
    int32_t m_nEvent = 0;  // non-zero when the region is in alarm
    VARList<RECT, 4> m_vecBoxes;
    bool operator==(const VARCrowdDensity&) const = default;
};

// The water-level result of one region.
struct VARWaterLevel {
    int32_t m_nRegion = 0;
    int32_t m_nStage = 0;
    float m_fLevel = 0;
    int32_t m_nEvent = 0;  // non-zero when in alarm
    bool operator==(const VARWaterLevel&) const = default;
};

struct VARLineCount {
    int32_t m_nForward = 0;
    int32_t m_nBackward = 0;
    bool operator==(const VARLineCount&) const = default;
};

// Counters per class of one line.
using VARClassLineCounts = std::map<int32_t, VARLineCount>;
// Counters per line index and class.
using VARLineCountMap = std::map<int32_t, VARClassLineCounts>;

class CVAR {
public:
    CVAR();
    // Copies every field but the lock and the line counts (a copy's are empty), taking the source's lock.
    CVAR(const CVAR& other);
    // The same; the target keeps its line counts. Assignment to itself does nothing.
    CVAR& operator=(const CVAR& other);
    virtual ~CVAR();

    // Type, size, times, the five IDs, time and image texts and the objects back to their new state, and
    // the flags, start, end, gap and event-kind code; the camera name, the event, crowd, water-level and
    // track-region lists and the line counts are left as they are.
    void Clear();

    // Lists, each under the record's lock.
    void GetObjects(std::vector<VARObject>& out) const;
    // Replaces the objects; with `buildIndex` the track-ID index is rebuilt (track 0 never indexed, a later
    // object of the same track replacing an earlier one), else it is not consulted.
    void SetObjects(const std::vector<VARObject>& objects, bool buildIndex);
    void SetObjects(std::vector<VARObject>&& objects, bool buildIndex);
    void GetEvents(std::vector<VAREvent>& out) const;
    void SetEvents(std::vector<VAREvent> events);
    void GetCrowds(std::vector<VARCrowdDensity>& out) const;
    void SetCrowds(std::vector<VARCrowdDensity> crowds);
    void GetWaterLevels(std::vector<VARWaterLevel>& out) const;
    void SetWaterLevels(std::vector<VARWaterLevel> levels);
    void GetTrackRegions(std::vector<VARTrackRegions>& out) const;
    void SetTrackRegions(std::vector<VARTrackRegions> regions);
    void GetLineCounts(VARLineCountMap& out) const;
    // Replaces the counters of one line.
    void SetLineCounts(int32_t line, VARClassLineCounts counts);
    bool IsIndexed() const { return m_bIndexed; }

    // For the record's maker before the record is shared: the lists themselves, without the lock.
    std::vector<VAREvent>& Events() { return m_vecEvents; }
    std::vector<VARCrowdDensity>& Crowds() { return m_vecCrowds; }
    std::vector<VARWaterLevel>& WaterLevels() { return m_vecWaterLevels; }
    // The object of a track (through the index when it is built, else the first in order), or none.
    VARObject* MutableObjectByTrackID(int32_t trackID);

    // Copies taken under the lock. By track: as MutableObjectByTrackID.
    std::optional<VARObject> FindObjectByTrackID(int32_t trackID) const;
    // Of the objects whose first class is remappable, the one whose box has the largest non-empty
    // intersection with `area` (the earlier one on a tie); none when no object qualifies.
    std::optional<VARObject> FindObjectAt(const RECT& area) const;

    // The time of the time text's first 17 characters (milliseconds only when there are exactly 17); all
    // zero for fewer than 14. The day of week is 0.
    SystemTime GetTime() const;
    // The number written from the time text's 19th character on; 0 when there is none.
    int32_t GetTimeSuffix() const;

    const std::string& GetType() const { return m_strType; }
    void SetType(std::string type) { m_strType = std::move(type); }
    int32_t GetWidth() const { return m_nWidth; }
    void SetWidth(int32_t width) { m_nWidth = width; }
    int32_t GetHeight() const { return m_nHeight; }
    void SetHeight(int32_t height) { m_nHeight = height; }
    int32_t GetChannel() const { return m_nChannel; }
    void SetChannel(int32_t channel) { m_nChannel = channel; }
    // 17 digits of local time, YYYYMMDDhhmmssmmm; the OGQ reader appends "_" and a number.
    const std::string& GetTimeText() const { return m_strTime; }
    void SetTime(std::string time) { m_strTime = std::move(time); }
    const std::string& GetStartTime() const { return m_strStartTime; }
    void SetStartTime(std::string time) { m_strStartTime = std::move(time); }
    const std::string& GetEndTime() const { return m_strEndTime; }
    void SetEndTime(std::string time) { m_strEndTime = std::move(time); }
    int32_t GetGap() const { return m_nGap; }
    void SetGap(int32_t gap) { m_nGap = gap; }
    const std::string& GetImage() const { return m_strImage; }
    void SetImage(std::string image) { m_strImage = std::move(image); }
    const std::string& GetCameraName() const { return m_strCameraName; }
    void SetCameraName(std::string name) { m_strCameraName = std::move(name); }

    // Identity, written by whoever makes the record before sharing it.
    SystemTime m_stTime;               // the frame's time
    int32_t m_nCameraID = -1;          // DeviceID of the analytics device row
    int32_t m_nQelDeviceID = -1;
    int32_t m_nQelID = -1;
    // Where the record came from, by its maker: the event search, the storage key of the analytics database it
    // was read from; the playback search, the identifier of that database's configuration store; the metadata
    // clients, their server entry's value; the live channels, 0.
    int64_t m_nSourceQelKey = -1;
    SystemTime m_stReceived;           // when the live channel made the record
    bool m_bChannelOption = false;     // the live channel's option, for the overlay drawing
    int32_t m_nEventKindCode = -1;     // OGQ event kind (100001-100008), -1 elsewhere
    int64_t m_nQelIntelligentEventID = 0;

private:
    template <class Record>
    static void TransferFields(CVAR& to, Record&& from);
    void RebuildIndex();

    std::string m_strType;
    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nChannel = -1;
    std::string m_strTime;
    std::string m_strImage;
    std::string m_strCameraName;
    std::vector<VARObject> m_vecObjects;
    std::vector<VAREvent> m_vecEvents;
    std::vector<VARCrowdDensity> m_vecCrowds;
    std::vector<VARWaterLevel> m_vecWaterLevels;
    std::vector<VARTrackRegions> m_vecTrackRegions;
    // (track ID, position in m_vecObjects), ascending by track, one entry per track.
    std::vector<std::pair<int32_t, int32_t>> m_objectIndex;
    VARLineCountMap m_mapLineCounts;
    mutable CLock m_lock;
    bool m_bIndexed = false;
    std::string m_strStartTime;
    std::string m_strEndTime;
    int32_t m_nGap = 0;
};

// The small-object class rule: while enabled, an object of a remappable class whose box covers at most
// `minSize` ten-thousandths of the frame takes `classID`. Off until the class catalogue sets it.
struct SmallObjectClassRule {
    bool enabled = false;
    int32_t classID = 0;
    int32_t minSize = 0;
};
// Enables the process-wide rule with that class and threshold.
void SetSmallObjectClass(int32_t classID, int32_t minSize);
// Replaces the whole process-wide rule (enabled or not).
void SetSmallObjectClassRule(const SmallObjectClassRule& rule);
SmallObjectClassRule GetSmallObjectClassRule();

// Classes 22-27 and 54-56: the kinds a small box may be taken for another.
bool IsRemappableClass(int32_t classID);
// Applies the process-wide rule to one object of the record; nothing without a record.
void RemapSmallObjectClass(const CVAR* record, VARObject& object);
// The same with a given rule (the readers read the process-wide rule once per record).
void RemapSmallObjectClass(const CVAR* record, VARObject& object, const SmallObjectClassRule& rule);
