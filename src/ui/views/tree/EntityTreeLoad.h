#pragma once
// The entity tree's arrangements, built away from the user-interface thread: a loader reads the data stores
// and produces a plan (every item in insertion order with its parent, text and entity), which the tree then
// inserts. The search filter is applied here: only matching entities get items, and in group arrangements a
// match brings its ancestor groups (and its store item) along.

#include "entity/DBEntity.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class IDataStore;
class IEntityTreeNode;

// The arrangements.
enum EntityTreeKind : int32_t {
    kTreeCameraGroups = 1,      // groups; cameras with a recorder channel
    kTreeCameraGroupsEx = 2,    // as 1, plus "Unassigned" with the cameras of no group
    kTreeAllCameras = 3,        // groups; every camera
    kTreeOtherDevices = 4,      // groups; devices that are not cameras and have no recorder
    kTreeModelCameras = 5,      // groups; cameras with a channel or a flagged model
    kTreeFlaggedModels = 6,     // groups; cameras with a flagged model
    kTreeGisCameras = 7,        // groups; cameras with a position
    kTreePasswordDevices = 8,   // groups; the password devices
    kTreeGroupsOnly = 9,
    kTreeUsers = 10,
    kTreeServers = 11,
    kTreeServersAndQel = 12,
    kTreeServerCameras = 13,
    kTreeMaps = 14,
    kTreeFacilityGroups = 15,
    kTreeScheduleTemplates = 16,
    kTreeCustom = 17,
};

// A filter expression: terms joined left to right by AND (0) or OR (1), no precedence.
struct FilterTerm {
    int32_t op = 0;
    std::string term;
};
std::vector<FilterTerm> ParseFilterExpression(const std::string& text);
// Trims white space at both ends.
std::string TrimFilterText(const std::string& text);
// Left to right with short circuits; an expression without terms matches nothing.
bool MatchesExpression(IEntityTreeNode& node, int32_t scope, const std::vector<FilterTerm>& terms);

struct TreeFilter {
    std::string text;   // as typed, trimmed
    std::string lower;  // lower-cased
    int32_t scope = 3;
};

// The settings a load reads.
struct TreeLoadOptions {
    bool showStoreNodes = false;
    bool groupCounts = false;
    bool recorderCounts = false;
    bool showEmptyGroups = true;
    std::string unassignedText = "Unassigned";
    bool operator==(const TreeLoadOptions& other) const = default;
};

// How an item labels itself with the count of its shown children.
enum TreeCountStyle : int8_t {
    kCountNone = 0,
    kCountGroup = 1,   // "(%d/%d)": its own cameras, the cameras of its subtree; with a filter only when above 0
    kCountSuffix = 2,  // "(%d)" as the count suffix, when above 0
    kCountText = 3,    // " (%d)" in the text only, when above 0
};

// One item of a plan. `parent` is the index of an earlier item, -1 for the top level.
struct TreeLoadNode {
    EntityPtr entity;
    std::string text;
    int32_t parent = -1;
    std::string countSuffix;  // "(%d/%d)" or "(%d)" when the text carries a count
    int32_t status = 0;       // the node's state, read while loading
    // How the item behaves when a filter is applied to the plan of an unfiltered load (FilterTreePlan).
    IEntityTreeNode* node = nullptr;  // the entity's tree-node interface; lives as long as `entity`
    int32_t first = -1;               // the plan's first item of the same entity
    bool matchable = true;            // false: shown only for the sake of its children ("Unassigned")
    bool pullsParent = true;          // shown, it brings its parent along; else without it, it goes to the top
    bool counted = false;             // counts towards its parent's label
    TreeCountStyle countStyle = kCountNone;
    std::string plainText;            // the text without the count, for a count style
};

struct TreeLoadPlan {
    int32_t treeKind = 0;
    std::vector<TreeLoadNode> nodes;
};

// (table, store number, key) from the top level down to an item: how expansion and the caret survive a
// reload whose item ids differ.
struct EntityIdentity {
    std::string table;
    int32_t store = 0;
    int32_t key = 0;
    bool operator==(const EntityIdentity& other) const
    {
        return key == other.key && store == other.store && table == other.table;
    }
};
using EntityPath = std::vector<EntityIdentity>;
EntityIdentity IdentityOf(const CDBEntity& entity);

// The name the load of the kind is timed under ("Load CameraGroups" ...); none for the kinds not timed.
const char* LoaderLogName(int32_t kind);

// Builds the plan of the kind over the stores (in store-number order). Stops early, returning false, when
// `cancel` is set. Runs on any thread: it only reads the stores.
bool BuildTreePlan(int32_t treeKind, const std::map<int32_t, IDataStore*>& stores, const TreeFilter& filter,
                   const TreeLoadOptions& options, const std::atomic<bool>& cancel, TreeLoadPlan& plan);

// What a filter leaves of the plan of an unfiltered load: the tree BuildTreePlan gives with that filter,
// addressed by the indexes of the unfiltered plan (siblings keep the plan's order).
struct TreePlanView {
    static constexpr int32_t kHidden = -2;
    std::vector<int32_t> parent;  // per plan item: its shown parent, -1 the top level, kHidden when not shown
    struct Label {
        std::string text;
        std::string countSuffix;
    };
    std::map<int32_t, Label> labels;  // items with a count style: their text and count suffix under the filter
    bool Shown(size_t index) const { return parent[index] != kHidden; }
    const std::string& TextOf(const TreeLoadPlan& plan, int32_t index) const;
    const std::string& CountSuffixOf(const TreeLoadPlan& plan, int32_t index) const;
    const Label* LabelOf(const TreeLoadPlan& plan, int32_t index) const;
};
TreePlanView FilterTreePlan(const TreeLoadPlan& plan, const TreeFilter& filter);
