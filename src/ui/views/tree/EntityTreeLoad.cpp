#include "ui/views/tree/EntityTreeLoad.h"

#include "core/Lock.h"
#include "core/Log.h"
#include "core/TextUtil.h"
#include "data/DataService.h"
#include "entity/EntityTreeNode.h"
#include "local/DeviceModelManager.h"
#include "tables/accounts/TBLPwdDevice.h"
#include "tables/devices/TBLCamera.h"
#include "tables/devices/TBLCameraGroup.h"
#include "tables/events/TBLWorkSchedule.h"
#include "tables/events/TBLWorkScheduleTemplate.h"
#include "tables/maps/TBLMap.h"
#include "tables/maps/TBLMarker.h"
#include "ui/views/tree/EntityNode.h"

#include <memory>
#include <tuple>
#include <optional>
#include <set>

namespace {

bool IsFilterSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

IEntityTreeNode* TreeNodeOf(const EntityPtr& entity)
{
    return entity ? GetEntityInterface<IEntityTreeNode>(*entity) : nullptr;
}

std::string NodeTextOf(const EntityPtr& entity)
{
    IEntityTreeNode* node = TreeNodeOf(entity);
    return node != nullptr ? node->GetNodeText() : std::string();
}

// Builds one plan: the plan's own lookup of the first item of each identity stands in for the tree's while
// the items do not exist yet.
class CPlanBuilder {
public:
    CPlanBuilder(TreeLoadPlan& plan, const TreeFilter& filter, const TreeLoadOptions& options,
                 const std::atomic<bool>& cancel)
        : m_plan(plan), m_filter(filter), m_options(options), m_cancel(cancel),
          m_terms(ParseFilterExpression(filter.lower))
    {
    }

    bool Cancelled() const { return m_cancel.load(std::memory_order_relaxed); }
    bool Filtering() const { return !m_filter.text.empty(); }

    bool Matches(const EntityPtr& entity) const
    {
        if (m_filter.text.empty()) {
            return true;
        }
        IEntityTreeNode* node = TreeNodeOf(entity);
        return node != nullptr && MatchesExpression(*node, m_filter.scope, m_terms);
    }

    int32_t Insert(const EntityPtr& entity, const std::string& text, int32_t parent)
    {
        const auto index = static_cast<int32_t>(m_plan.nodes.size());
        IEntityTreeNode* node = TreeNodeOf(entity);
        // The state is read here, where reading the store may wait.
        TreeLoadNode& added = m_plan.nodes.emplace_back();
        added.entity = entity;
        added.text = text;
        added.parent = parent;
        added.status = node != nullptr ? node->GetNodeState() : 0;
        added.node = node;
        added.first = m_first.emplace(IdentityKey(*entity), index).first->second;
        return index;
    }

    TreeLoadNode& Node(int32_t index) { return m_plan.nodes[static_cast<size_t>(index)]; }

    // The item labels itself with its count in that style (under a filter too).
    void SetCountStyle(int32_t index, TreeCountStyle style)
    {
        TreeLoadNode& node = Node(index);
        node.countStyle = style;
        node.plainText = node.text;
    }

    std::optional<int32_t> Find(const CDBEntity& entity) const
    {
        const auto found = m_first.find(IdentityKey(entity));
        if (found == m_first.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    // The items of the chain from the outermost, made where missing; the last, or -1 for an empty chain.
    int32_t EnsureAncestors(const std::vector<EntityPtr>& chain)
    {
        int32_t parent = -1;
        for (const EntityPtr& entity : chain) {
            std::optional<int32_t> item = Find(*entity);
            parent = item ? *item : Insert(entity, NodeTextOf(entity), parent);
        }
        return parent;
    }

    void LabelCount(int32_t item, const std::string& suffix)
    {
        TreeLoadNode& node = m_plan.nodes[static_cast<size_t>(item)];
        node.text = NodeTextOf(node.entity) + " " + suffix;
        node.countSuffix = suffix;
    }

    TreeLoadPlan& m_plan;
    const TreeFilter& m_filter;
    const TreeLoadOptions& m_options;
    const std::atomic<bool>& m_cancel;
    std::vector<FilterTerm> m_terms;

private:
    static std::tuple<std::string, int32_t, int32_t> IdentityKey(const CDBEntity& entity)
    {
        return {entity.GetTableName(), entity.GetStoreNumber(), entity.GetKey()};
    }
    std::map<std::tuple<std::string, int32_t, int32_t>, int32_t> m_first;
};

bool PassesCameraRule(int32_t kind, CTBLCamera& camera, const std::set<int32_t>* pwdDevices)
{
    switch (kind) {
    case kTreeGisCameras:
        return !camera.GetGisLatitude().empty() && !camera.GetGisLongitude().empty();
    case kTreePasswordDevices:
        return pwdDevices != nullptr && pwdDevices->count(camera.GetKey()) != 0;
    case kTreeCameraGroups:
    case kTreeCameraGroupsEx:
        return camera.GetXunNo() > 0 && camera.GetXunChannel() > 0;
    case kTreeOtherDevices: {
        const int32_t nodeKind = camera.GetNodeKind();
        return (nodeKind < kNodeBoxCamera || nodeKind > kNodeVideoServer) && camera.GetXunNo() < 1;
    }
    case kTreeModelCameras:
        return (camera.GetXunNo() > 0 && camera.GetXunChannel() > 0) ||
               CDeviceModelManager::GetInstance().GetModelFlag(camera.GetVendor(), camera.GetModelName()) != 0;
    case kTreeFlaggedModels:
        return CDeviceModelManager::GetInstance().GetModelFlag(camera.GetVendor(), camera.GetModelName()) != 0;
    default:
        return true;
    }
}

bool GroupHasCameras(CTBLCameraGroup& group)
{
    CScopedLock lock(group.GetSetLock());
    group.RefreshCameraList(true);
    return !group.GetCameras(true).empty();
}

void InsertGroupRecursive(CPlanBuilder& builder, int32_t kind, int32_t parent,
                          const std::shared_ptr<CTBLCameraGroup>& group, std::vector<EntityPtr>& chain,
                          bool withCameras, const std::set<int32_t>* pwdDevices, int32_t* countOut)
{
    if (builder.Cancelled()) {
        return;
    }
    int32_t groupItem = parent;
    bool ownItem = false;
    if (builder.Matches(group)) {
        const int32_t under = builder.Filtering() ? builder.EnsureAncestors(chain) : parent;
        groupItem = builder.Insert(group, group->GetNodeText(), under);
        ownItem = true;
        if (withCameras && builder.m_options.groupCounts) {
            builder.SetCountStyle(groupItem, kCountGroup);
        }
    }
    chain.push_back(group);
    int32_t descendants = 0;
    for (const auto& [key, child] : group->GetChildGroups()) {
        auto childGroup = std::dynamic_pointer_cast<CTBLCameraGroup>(child);
        if (!childGroup || (!builder.m_options.showEmptyGroups && !GroupHasCameras(*childGroup))) {
            continue;
        }
        InsertGroupRecursive(builder, kind, groupItem, childGroup, chain, withCameras, pwdDevices,
                             withCameras ? &descendants : nullptr);
    }
    if (withCameras) {
        EntityMap cameras;
        {
            CScopedLock lock(group->GetSetLock());
            group->RefreshCameraList(false);
            cameras = group->GetCameras(false);
        }
        int32_t count = 0;
        std::optional<int32_t> cameraParent;
        for (const auto& [key, entity] : cameras) {
            auto camera = std::dynamic_pointer_cast<CTBLCamera>(entity);
            if (!camera || !PassesCameraRule(kind, *camera, pwdDevices) || !builder.Matches(camera)) {
                continue;
            }
            if (!cameraParent) {
                cameraParent = builder.Filtering() ? builder.EnsureAncestors(chain) : groupItem;
            }
            builder.Node(builder.Insert(camera, camera->GetNameColumn(), *cameraParent)).counted = true;
            ++count;
        }
        if (builder.m_options.groupCounts) {
            if (countOut != nullptr) {
                *countOut += count + descendants;
            }
            std::optional<int32_t> labelled;
            if (!builder.Filtering()) {
                labelled = ownItem ? std::optional<int32_t>(groupItem) : std::nullopt;
            } else {
                labelled = cameraParent;
                if (!labelled && descendants > 0) {
                    labelled = builder.Find(*group);
                }
            }
            const std::optional<int32_t> own = builder.Find(*group);
            if (labelled && own && *labelled == *own) {
                builder.LabelCount(*labelled,
                                   "(" + std::to_string(count) + "/" + std::to_string(count + descendants) + ")");
            }
        }
    }
    chain.pop_back();
}

void LoadGroupTree(CPlanBuilder& builder, int32_t kind, int32_t storeNumber, IDataStore& store)
{
    int32_t parent = -1;
    std::vector<EntityPtr> chain;
    if (builder.m_options.showStoreNodes) {
        std::string name = store.GetLabel();
        if (name.empty()) {
            name = store.GetDisplayName();
        }
        auto storeNode = std::make_shared<CEntityNode>(storeNumber, kNodeStore, name);
        if (builder.Matches(storeNode)) {
            parent = builder.Insert(storeNode, storeNode->GetNodeText(), -1);
        }
        chain.push_back(storeNode);
    }
    std::set<int32_t> pwdDevices;
    if (kind == kTreePasswordDevices) {
        for (const auto& [key, entity] : store.GetEntityList("TBL_PwdDevice")) {
            if (auto device = std::dynamic_pointer_cast<CTBLPwdDevice>(entity)) {
                pwdDevices.insert(device->GetDeviceNo());
            }
        }
    }
    const bool withCameras = kind != kTreeGroupsOnly;
    const bool skipEmptyTop = kind == kTreeCameraGroups || (kind >= kTreeAllCameras && kind <= kTreeGisCameras);
    for (const auto& [key, entity] : store.GetEntityList("TBL_Camera_Group")) {
        if (builder.Cancelled()) {
            return;
        }
        auto group = std::dynamic_pointer_cast<CTBLCameraGroup>(entity);
        if (!group || group->GetParentNo() >= 1) {
            continue;
        }
        if (skipEmptyTop && !builder.m_options.showEmptyGroups && !GroupHasCameras(*group)) {
            continue;
        }
        InsertGroupRecursive(builder, kind, parent, group, chain, withCameras,
                             kind == kTreePasswordDevices ? &pwdDevices : nullptr, nullptr);
    }
    if (kind != kTreeCameraGroupsEx) {
        return;
    }
    std::optional<int32_t> unassigned;
    for (const auto& [key, entity] : store.GetEntityList("TBL_Camera")) {
        if (builder.Cancelled()) {
            return;
        }
        auto camera = std::dynamic_pointer_cast<CTBLCamera>(entity);
        if (!camera || !store.GetRelatedEntities("TBL_Camera", key, "TBL_Camera_Group_Camera_List", "camera_no")
                            .empty()) {
            continue;
        }
        if (camera->GetXunNo() == 0 || camera->GetXunChannel() == 0 || !builder.Matches(camera)) {
            continue;
        }
        if (!unassigned) {
            auto node = std::make_shared<CEntityNode>(0, kNodeUnassigned, builder.m_options.unassignedText);
            node->SetStoreNumber(storeNumber);
            unassigned = builder.Insert(node, node->GetNodeText(), -1);
            builder.Node(*unassigned).matchable = false;
        }
        builder.Insert(camera, camera->GetNameColumn(), *unassigned);
    }
}

void LoadServerCameras(CPlanBuilder& builder, IDataStore& store)
{
    const EntityMap cameras = store.GetEntityList("TBL_Camera");
    for (const auto& [key, recorder] : store.GetEntityList("TBL_Xun")) {
        if (builder.Cancelled()) {
            return;
        }
        std::optional<int32_t> item;
        const auto insertRecorder = [&builder, &recorder = recorder] {
            const int32_t index = builder.Insert(recorder, NodeTextOf(recorder), -1);
            if (builder.m_options.recorderCounts) {
                builder.SetCountStyle(index, kCountSuffix);
            }
            return index;
        };
        if (builder.Matches(recorder)) {
            item = insertRecorder();
        }
        int32_t count = 0;
        for (const auto& [cameraKey, entity] : store.GetRelatedEntities("TBL_Xun", key, "TBL_Camera", "xun_no")) {
            auto camera = std::dynamic_pointer_cast<CTBLCamera>(entity);
            if (!camera || !builder.Matches(camera)) {
                continue;
            }
            if (!item) {
                item = insertRecorder();
            }
            builder.Node(builder.Insert(camera, camera->GetNameColumn(), *item)).counted = true;
            ++count;
        }
        if (builder.m_options.recorderCounts && item && count > 0) {
            builder.LabelCount(*item, "(" + std::to_string(count) + ")");
        }
    }
}

void LoadMaps(CPlanBuilder& builder, IDataStore& store)
{
    for (const auto& [key, entity] : store.GetEntityList("TBL_Maps")) {
        if (builder.Cancelled()) {
            return;
        }
        auto map = std::dynamic_pointer_cast<CTBLMap>(entity);
        if (!map || map->GetKind() != 0) {
            continue;
        }
        const int32_t mapItem = builder.Matches(map) ? builder.Insert(map, map->GetNameColumn(), -1) : -1;
        for (const auto& [markerKey, markerEntity] : store.GetRelatedEntities("TBL_Maps", key, "TBL_Markers", "MapID")) {
            auto marker = std::dynamic_pointer_cast<CTBLMarker>(markerEntity);
            if (!marker) {
                continue;
            }
            const bool leads = marker->GetTargetMapID() >= 1 ? marker->GetTargetMap() != nullptr
                                                             : marker->GetCamera() != nullptr;
            if (!leads || !builder.Matches(marker)) {
                continue;
            }
            builder.Node(builder.Insert(marker, marker->GetNodeText(), mapItem)).pullsParent = false;
        }
    }
}

void LoadFacilityGroups(CPlanBuilder& builder, IDataStore& store)
{
    for (const auto& [key, group] : store.GetEntityList("TBL_Facility_Group")) {
        if (builder.Cancelled()) {
            return;
        }
        const bool own = builder.Matches(group);
        const int32_t groupItem = own ? builder.Insert(group, NodeTextOf(group), -1) : -1;
        if (own && builder.m_options.groupCounts) {
            builder.SetCountStyle(groupItem, kCountSuffix);
        }
        // Members of a group without an item go to the top level.
        const auto insertMember = [&builder, groupItem](const EntityPtr& member) {
            TreeLoadNode& node = builder.Node(builder.Insert(member, NodeTextOf(member), groupItem));
            node.pullsParent = false;
            node.counted = true;
        };
        int32_t count = 0;
        for (const auto& [cameraKey, entity] :
             store.GetRelatedEntities("TBL_Facility_Group", key, "TBL_Camera", "gis_facility_group")) {
            auto camera = std::dynamic_pointer_cast<CTBLCamera>(entity);
            if (!camera || camera->GetGisLatitude().empty() || camera->GetGisLongitude().empty() ||
                !builder.Matches(camera)) {
                continue;
            }
            insertMember(camera);
            ++count;
        }
        for (const auto& [markerKey, entity] :
             store.GetRelatedEntities("TBL_Facility_Group", key, "TBL_Markers", "FacilityGroupID")) {
            auto marker = std::dynamic_pointer_cast<CTBLMarker>(entity);
            if (!marker) {
                continue;
            }
            std::shared_ptr<CTBLMap> map = marker->GetMap();
            if (!map || map->GetKind() == 0 || !builder.Matches(marker)) {
                continue;
            }
            insertMember(marker);
            ++count;
        }
        if (builder.m_options.groupCounts && own && count > 0) {
            builder.LabelCount(groupItem, "(" + std::to_string(count) + ")");
        }
    }
}

void LoadScheduleTemplates(CPlanBuilder& builder, IDataStore& store)
{
    for (const auto& [key, entity] : store.GetEntityList("TBL_WorkScheduleTemplates")) {
        if (builder.Cancelled()) {
            return;
        }
        auto templ = std::dynamic_pointer_cast<CTBLWorkScheduleTemplate>(entity);
        if (!templ) {
            continue;
        }
        const bool own = builder.Matches(templ);
        const int32_t item = own ? builder.Insert(templ, templ->GetNodeText(), -1) : -1;
        if (own && builder.m_options.groupCounts) {
            builder.SetCountStyle(item, kCountText);
        }
        int32_t count = 0;
        // In date order: the tree's default order keeps what the load inserted.
        for (const std::shared_ptr<CTBLWorkSchedule>& schedule : templ->GetSortedWorkSchedules()) {
            if (builder.Matches(schedule)) {
                TreeLoadNode& node = builder.Node(builder.Insert(schedule, NodeTextOf(schedule), item));
                node.pullsParent = false;
                node.counted = true;
                ++count;
            }
        }
        if (builder.m_options.groupCounts && own && count > 0) {
            // The template's count is part of its text only; no count suffix is kept.
            builder.m_plan.nodes[static_cast<size_t>(item)].text =
                templ->GetNodeText() + " (" + std::to_string(count) + ")";
        }
    }
}

void LoadRootRows(CPlanBuilder& builder, IDataStore& store, const char* table)
{
    for (const auto& [key, entity] : store.GetEntityList(table)) {
        if (builder.Cancelled()) {
            return;
        }
        if (builder.Matches(entity)) {
            builder.Insert(entity, NodeTextOf(entity), -1);
        }
    }
}

}  // namespace

const char* LoaderLogName(int32_t kind)
{
    switch (kind) {
    case kTreeCameraGroupsEx:
        return "Load CameraGroupsEx";
    case kTreePasswordDevices:
        return "Load LoadPwdDevices";
    case kTreeServers:
    case kTreeServersAndQel:
        return "Load Servers";
    case kTreeServerCameras:
        return "Load ServerCameras";
    case kTreeMaps:
        return "Load Maps";
    case kTreeUsers:
    case kTreeFacilityGroups:
    case kTreeScheduleTemplates:
        return nullptr;
    default:
        return "Load CameraGroups";
    }
}

std::string TrimFilterText(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsFilterSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && IsFilterSpace(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

std::vector<FilterTerm> ParseFilterExpression(const std::string& text)
{
    std::vector<FilterTerm> terms;
    FilterTerm current;
    for (char c : text) {
        if (c == '&' || c == '|') {
            current.term = TrimFilterText(current.term);
            if (!current.term.empty()) {
                terms.push_back(current);
            }
            current = FilterTerm{c == '&' ? 0 : 1, {}};
        } else {
            current.term.push_back(c);
        }
    }
    current.term = TrimFilterText(current.term);
    if (!current.term.empty()) {
        terms.push_back(current);
    }
    return terms;
}

bool MatchesExpression(IEntityTreeNode& node, int32_t scope, const std::vector<FilterTerm>& terms)
{
    bool result = false;
    for (size_t i = 0; i < terms.size(); ++i) {
        if (i > 0 && ((terms[i].op == 0 && !result) || (terms[i].op == 1 && result))) {
            break;
        }
        result = node.IsNodeMatched(scope, terms[i].term);
    }
    return result;
}

EntityIdentity IdentityOf(const CDBEntity& entity)
{
    return EntityIdentity{entity.GetTableName(), entity.GetStoreNumber(), entity.GetKey()};
}

bool BuildTreePlan(int32_t treeKind, const std::map<int32_t, IDataStore*>& stores, const TreeFilter& filter,
                   const TreeLoadOptions& options, const std::atomic<bool>& cancel, TreeLoadPlan& plan)
{
    plan.treeKind = treeKind;
    plan.nodes.clear();
    if (treeKind < kTreeCameraGroups || treeKind >= kTreeCustom) {
        return true;
    }
    CPlanBuilder builder(plan, filter, options, cancel);
    for (const auto& [number, store] : stores) {
        if (builder.Cancelled()) {
            return false;
        }
        switch (treeKind) {
        case kTreeUsers:
            LoadRootRows(builder, *store, "TBL_User");
            break;
        case kTreeServers:
        case kTreeServersAndQel:
            LoadRootRows(builder, *store, "TBL_Xun");
            LoadRootRows(builder, *store, "TBL_Qel");
            break;
        case kTreeServerCameras:
            LoadServerCameras(builder, *store);
            break;
        case kTreeMaps:
            LoadMaps(builder, *store);
            break;
        case kTreeFacilityGroups:
            LoadFacilityGroups(builder, *store);
            break;
        case kTreeScheduleTemplates:
            LoadScheduleTemplates(builder, *store);
            break;
        default:
            LoadGroupTree(builder, treeKind, number, *store);
            break;
        }
    }
    return !builder.Cancelled();
}

const TreePlanView::Label* TreePlanView::LabelOf(const TreeLoadPlan& plan, int32_t index) const
{
    if (plan.nodes[static_cast<size_t>(index)].countStyle == kCountNone) {
        return nullptr;
    }
    const auto found = labels.find(index);
    return found != labels.end() ? &found->second : nullptr;
}

const std::string& TreePlanView::TextOf(const TreeLoadPlan& plan, int32_t index) const
{
    const Label* label = LabelOf(plan, index);
    return label != nullptr ? label->text : plan.nodes[static_cast<size_t>(index)].text;
}

const std::string& TreePlanView::CountSuffixOf(const TreeLoadPlan& plan, int32_t index) const
{
    const Label* label = LabelOf(plan, index);
    return label != nullptr ? label->countSuffix : plan.nodes[static_cast<size_t>(index)].countSuffix;
}

TreePlanView FilterTreePlan(const TreeLoadPlan& plan, const TreeFilter& filter)
{
    const size_t size = plan.nodes.size();
    TreePlanView view;
    view.parent.assign(size, TreePlanView::kHidden);
    const bool filtering = !filter.text.empty();
    const std::vector<FilterTerm> terms = ParseFilterExpression(filter.lower);
    // Children come after their parents: one pass from the end finds what is shown (a match, or a parent a
    // shown child brings along) and counts the shown children.
    std::vector<char> shown(size, 0);
    std::vector<int32_t> own(size, 0);
    std::vector<int32_t> subtree(size, 0);
    for (size_t i = size; i-- > 0;) {
        const TreeLoadNode& node = plan.nodes[i];
        if (!shown[i] && node.matchable) {
            shown[i] = !filtering || (node.node != nullptr && MatchesExpression(*node.node, filter.scope, terms));
        }
        if (!shown[i]) {
            continue;
        }
        subtree[i] += own[i];
        if (node.parent < 0) {
            continue;
        }
        const auto parent = static_cast<size_t>(node.parent);
        if (node.pullsParent) {
            shown[parent] = 1;
        }
        if (node.counted) {
            ++own[parent];
        }
        if (node.countStyle == kCountGroup && plan.nodes[parent].countStyle == kCountGroup) {
            subtree[parent] += subtree[i];
        }
    }
    for (size_t i = 0; i < size; ++i) {
        if (!shown[i]) {
            continue;
        }
        const TreeLoadNode& node = plan.nodes[i];
        // A child whose parent is not shown goes to the top level.
        view.parent[i] = node.parent >= 0 && shown[static_cast<size_t>(node.parent)] ? node.parent : -1;
        const auto index = static_cast<int32_t>(i);
        switch (node.countStyle) {
        case kCountGroup: {
            const int32_t total = subtree[i];
            if (!filtering || total > 0) {
                std::string suffix = "(" + std::to_string(own[i]) + "/" + std::to_string(total) + ")";
                view.labels[index] = {node.plainText + " " + suffix, suffix};
            } else {
                view.labels[index] = {node.plainText, {}};
            }
            break;
        }
        case kCountSuffix:
        case kCountText:
            if (own[i] > 0) {
                std::string suffix = "(" + std::to_string(own[i]) + ")";
                view.labels[index] = {node.plainText + " " + suffix,
                                      node.countStyle == kCountSuffix ? suffix : std::string()};
            } else {
                view.labels[index] = {node.plainText, {}};
            }
            break;
        default:
            break;
        }
    }
    return view;
}
