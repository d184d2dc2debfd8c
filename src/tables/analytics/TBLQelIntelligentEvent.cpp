#include "tables/analytics/TBLQelIntelligentEvent.h"

#include "core/StrList.h"
#include "entity/ColumnValue.h"
#include "tables/TableEntity.h"
#include "tables/analytics/TBLQelEventAreaColor.h"

#include <algorithm>
#include <set>

namespace {

struct BuiltInEventKind {
    int32_t id;
    const char* name;
    // The server Types that offer it, and the object classes on each.
    bool onType2;
    bool onType3;
    ClassIdList type2Classes;
};

const ClassIdList kXunAIEventClasses = {2002, 2003, 2004};

const std::vector<BuiltInEventKind>& BuiltInEventKinds()
{
    static const std::vector<BuiltInEventKind> kinds = {
        {100001, "Leak", true, false, {2001}},
        {100002, "Fire", true, false, {42, 43}},
        {100003, "Invasion", true, false, {44}},
        {100004, "Loitering", true, true, {44}},
        {100005, "Fall down", true, false, {44}},
        {100006, "Hand action", true, false, {44}},
        {100007, "Electric shock", true, false, {44}},
        {100008, "No Helmet", true, false, {44}},
        {100009, "Intrusion", false, true, {}},
    };
    return kinds;
}

}  // namespace

void CTBLQelIntelligentEvent::GetClassIdList(ClassIdList& ids) const
{
    const std::string text = GetClassList();
    std::lock_guard<std::mutex> hold(m_cacheLock);
    ids = m_classes.Get(text);
}

void CTBLQelIntelligentEvent::GetConditionalList(bool applies, const std::string& text, CClassIdCache& cache,
                                                 ClassIdList& ids) const
{
    std::lock_guard<std::mutex> hold(m_cacheLock);
    if (!applies) {
        cache.Clear();
        ids.clear();
        return;
    }
    ids = cache.Get(text);
}

void CTBLQelIntelligentEvent::GetOverlapClassIdList(ClassIdList& ids) const
{
    const bool applies = GetType() == kTypeClassOverlap;
    GetConditionalList(applies, applies ? GetOverlapClassList() : std::string(), m_overlapClasses, ids);
}

void CTBLQelIntelligentEvent::GetOptionalClassIdList(ClassIdList& ids) const
{
    const bool applies = GetType() == kTypeClassOverlap && GetOptionalClassUseMethod() != 0;
    GetConditionalList(applies, applies ? GetOptionalClassList() : std::string(), m_optionalClasses, ids);
}

void CTBLQelIntelligentEvent::GetClassesToShowTogetherIdList(ClassIdList& ids) const
{
    const std::string text = GetClassesToShowTogether();
    std::lock_guard<std::mutex> hold(m_cacheLock);
    ids = m_showTogetherClasses.Get(text);
}

void CTBLQelIntelligentEvent::GetEventClassIdList(ClassIdList& ids) const
{
    GetClassIdList(ids);
    if (GetType() != kTypeClassOverlap) {
        return;
    }
    ClassIdList more;
    GetOverlapClassIdList(more);
    MergeClassIds(ids, std::move(more));
    if (GetOptionalClassUseMethod() == 1) {
        ClassIdList optional;
        GetOptionalClassIdList(optional);
        MergeClassIds(ids, std::move(optional));
    }
}

std::string CTBLQelIntelligentEvent::GetObjectCropCriteriaText() const
{
    static const char* const texts[] = {"Whole", "Top", "Bottom", "Left", "Right"};
    const int32_t criteria = GetObjectCropCriteria();
    return criteria >= 0 && criteria < 5 ? texts[criteria] : "";
}

int32_t CTBLQelIntelligentEvent::GetFirstFaceGroupId() const
{
    CStrList pieces;
    if (pieces.Split(GetFaceGroupList(), ",") == 0) {
        return 0;
    }
    return CColumnValue::ParseInt(pieces[0]);
}

std::shared_ptr<CTBLQelEventAreaColor> CTBLQelIntelligentEvent::GetEventAreaColor() const
{
    return FirstRowAs<CTBLQelEventAreaColor>(
        GetChildRows(*this, CTBLQelEventAreaColorBase::TableName(), "QelIntelligentEventID"));
}

bool CTBLQelIntelligentEvent::IsType8To10() const
{
    const int32_t type = GetType();
    return type >= 8 && type <= 10;
}

bool CTBLQelIntelligentEvent::UsesClassesToShowTogether() const
{
    const int32_t screens = GetScreensToShowTogether();
    return screens == 2 || screens == 3;
}

std::map<int32_t, std::string> CTBLQelIntelligentEvent::GetBuiltInEventNameMap()
{
    std::map<int32_t, std::string> names;
    for (const BuiltInEventKind& kind : BuiltInEventKinds()) {
        names.emplace(kind.id, kind.name);
    }
    return names;
}

std::vector<int32_t> CTBLQelIntelligentEvent::GetBuiltInEventKinds(int32_t serverType)
{
    std::vector<int32_t> ids;
    for (const BuiltInEventKind& kind : BuiltInEventKinds()) {
        if ((serverType == 2 && kind.onType2) || (serverType == 3 && kind.onType3)) {
            ids.push_back(kind.id);
        }
    }
    return ids;
}

std::map<int32_t, std::string> CTBLQelIntelligentEvent::GetBuiltInEventNameMapForTypes(
    const std::vector<int32_t>& serverTypes)
{
    std::set<int32_t> offered;
    for (int32_t type : serverTypes) {
        for (int32_t id : GetBuiltInEventKinds(type)) {
            offered.insert(id);
        }
    }
    std::map<int32_t, std::string> names = GetBuiltInEventNameMap();
    std::erase_if(names, [&](const auto& entry) { return offered.count(entry.first) == 0; });
    return names;
}

ClassIdList CTBLQelIntelligentEvent::GetBuiltInEventClassIdList(int32_t serverType, int32_t kind)
{
    for (const BuiltInEventKind& entry : BuiltInEventKinds()) {
        if (entry.id != kind) {
            continue;
        }
        if (serverType == 2 && entry.onType2) {
            return entry.type2Classes;
        }
        if (serverType == 3 && entry.onType3) {
            return kXunAIEventClasses;
        }
    }
    return {};
}

std::shared_ptr<CTBLQelIntelligentEvent> CastToIntelligentEvent(const EntityPtr& entity)
{
    return std::dynamic_pointer_cast<CTBLQelIntelligentEvent>(entity);
}

std::shared_ptr<CTBLQelIntelligentEvent> FindNamedIntelligentEvent(const CDBEntity& row, int32_t ruleKey)
{
    return GetOwnedRowAs<CTBLQelIntelligentEvent>(row, CTBLQelIntelligentEventBase::TableName(), ruleKey);
}

std::string GetIntelligentEventName(const std::shared_ptr<CTBLQelIntelligentEvent>& rule)
{
    return rule ? rule->GetNameColumn() : std::string();
}
