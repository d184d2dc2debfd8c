#pragma once
#include "tables/analytics/ClassIdList.h"
#include "tables/analytics/TBLQelIntelligentEventBase.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CTBLQelEventAreaColor;

// A detection rule ("TBL_QelIntelligentEvent"). Event ids share one number space: 1-100000 are keys of these
// rows, 100001-100009 the built-in event kinds of two analytics-server types, which have no row.
//
// The four class-id lists are parsed from their text columns and kept per row, each parsed again only when its
// text changed; the row's cache lock guards them, so several threads may ask at once. A copy starts with empty
// caches.
class CTBLQelIntelligentEvent : public CTBLQelIntelligentEventBase {
public:
    // Rule types with a rule of their own.
    static constexpr int32_t kTypeIllegalDumping = 2;
    static constexpr int32_t kTypeClassOverlap = 6;
    static constexpr int32_t kTypeCluster = 7;
    // The first built-in event kind and the last.
    static constexpr int32_t kFirstBuiltInEvent = 100001;
    static constexpr int32_t kLastBuiltInEvent = 100009;

    CTBLQelIntelligentEvent() = default;
    CTBLQelIntelligentEvent(const CTBLQelIntelligentEvent& other) : CTBLQelIntelligentEventBase(other) {}
    CTBLQelIntelligentEvent& operator=(const CTBLQelIntelligentEvent& other)
    {
        CTBLQelIntelligentEventBase::operator=(other);
        return *this;
    }

    // Each replaces `ids` (it does not append).
    // ClassList, in text order.
    void GetClassIdList(ClassIdList& ids) const;
    // OverlapClassList for a Type 6 rule; for other types empty (and the cache is dropped).
    void GetOverlapClassIdList(ClassIdList& ids) const;
    // OptionalClassList for a Type 6 rule whose OptionalClassUseMethod is not 0; else empty (cache dropped).
    void GetOptionalClassIdList(ClassIdList& ids) const;
    // ClassesToShowTogether, for any type.
    void GetClassesToShowTogetherIdList(ClassIdList& ids) const;
    // The classes the rule reacts to: ClassList in text order; for Type 6 ClassList and OverlapClassList (and
    // with OptionalClassUseMethod 1 also OptionalClassList) merged ascending, duplicates kept.
    void GetEventClassIdList(ClassIdList& ids) const;

    // "Whole", "Top", "Bottom", "Left", "Right" for ObjectCropCriteria 0-4; "" for any other value.
    std::string GetObjectCropCriteriaText() const;
    // The first id of FaceGroupList; 0 when it has none.
    int32_t GetFirstFaceGroupId() const;
    // The rule's area-colour row (the lowest key of its related rows); none without an owning store.
    std::shared_ptr<CTBLQelEventAreaColor> GetEventAreaColor() const;
    bool IsType8To10() const;
    // ScreensToShowTogether is 2 or 3.
    bool UsesClassesToShowTogether() const;

    // ---- The built-in event kinds
    // The nine kinds by id: 100001 "Leak" ... 100009 "Intrusion".
    static std::map<int32_t, std::string> GetBuiltInEventNameMap();
    // The kinds an analytics server of the Type offers: Type 2 100001-100008, Type 3 100004 and 100009.
    static std::vector<int32_t> GetBuiltInEventKinds(int32_t serverType);
    // GetBuiltInEventNameMap without the kinds none of the server Types offers.
    static std::map<int32_t, std::string> GetBuiltInEventNameMapForTypes(const std::vector<int32_t>& serverTypes);
    // The object classes of a built-in kind on a server of the Type; empty for a pair that has none.
    static ClassIdList GetBuiltInEventClassIdList(int32_t serverType, int32_t kind);

private:
    // A list that applies only under a condition of the rule type: parsed from `text` when it applies, else
    // empty with its cache dropped.
    void GetConditionalList(bool applies, const std::string& text, CClassIdCache& cache, ClassIdList& ids) const;

    mutable std::mutex m_cacheLock;
    mutable CClassIdCache m_classes;
    mutable CClassIdCache m_overlapClasses;
    mutable CClassIdCache m_optionalClasses;
    mutable CClassIdCache m_showTogetherClasses;
};

// The row as a rule (sharing ownership); none for a row of another class.
std::shared_ptr<CTBLQelIntelligentEvent> CastToIntelligentEvent(const EntityPtr& entity);
// The rule a row (a region or a line) names, through the row's owning store; none for 0 (or a built-in kind), a
// missing rule or without a store.
std::shared_ptr<CTBLQelIntelligentEvent> FindNamedIntelligentEvent(const CDBEntity& row, int32_t ruleKey);
// The rule's Name; "" for none.
std::string GetIntelligentEventName(const std::shared_ptr<CTBLQelIntelligentEvent>& rule);
