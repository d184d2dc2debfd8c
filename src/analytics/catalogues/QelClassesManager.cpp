#include "analytics/catalogues/QelClassesManager.h"

#include "analytics/records/VAR.h"
#include "core/Log.h"
#include "core/TextUtil.h"
#include "entity/ColumnValue.h"
#include "tables/analytics/ClassIdList.h"

#include <algorithm>
#include <filesystem>

namespace {

std::string QelClassesPath(const std::string& folder, const char* name)
{
    return (std::filesystem::path(folder) / name).string();
}

bool QelClassesListed(const std::vector<int32_t>& ids, int32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The rows of the grouped class tree.
const std::vector<int32_t> kQelClassGroups[3] = {
    {16, 17, 48, 18, 49, 19, 50},
    {12, 13, 45, 14, 46, 15, 47},
    {20, 44, 2002},
};

}  // namespace

CQelClassesManager& CQelClassesManager::GetInstance()
{
    static CQelClassesManager instance;
    return instance;
}

CQelClassesManager::CQelClassesManager() = default;

int CQelClassesManager::LanguageCode(const std::string& language)
{
    if (EqualsNoCase(language, "English") || EqualsNoCase(language, "Chinese") || EqualsNoCase(language, "Japanese")) {
        return CMultiLang::kLanguageEnglish;
    }
    if (EqualsNoCase(language, "Korean")) {
        return CMultiLang::kLanguageKorean;
    }
    return CMultiLang::kLanguageAuto;
}

bool CQelClassesManager::Init(const std::string& settingFolder, const std::string& languageFolder,
                              const std::string& language)
{
    m_settingFolder = settingFolder;
    LoadLanguage(languageFolder, language);
    return LoadClasses();
}

void CQelClassesManager::LoadLanguage(const std::string& languageFolder, const std::string& language)
{
    m_languageFolder = languageFolder;
    const int code = LanguageCode(language);
    const std::pair<CMultiLang*, const char*> tables[] = {{&m_classTexts, "QEL"}, {&m_categoryTexts, "QELCategory"}};
    for (const auto& [texts, name] : tables) {
        texts->RemoveAll();
        // Texts missing from another language come from English.
        if (texts->LoadTextFile(languageFolder, name, CMultiLang::kMainTable, code) != CMultiLang::kLanguageEnglish) {
            texts->LoadTextFile(languageFolder, name, CMultiLang::kFallbackTable, CMultiLang::kLanguageEnglish);
        }
    }
}

bool CQelClassesManager::LoadClassesEx()
{
    static constexpr char kPrefix[] = "$QelClassesEx$$BindingItems$$BindingItem";
    const std::string path = QelClassesPath(m_settingFolder, "QELClassesEx.xml");
    if (!m_extensionDocument.ToCfgCore(path, {"BindingItem"})) {
        WriteLogLevel(ZEM_LOG_SITE("CQelClassesManager::LoadClassesEx"), 1,
                      "ERROR - m_cfgClassesEx.ToCfg2(%s) failed..\r\n", path.c_str());
        return false;
    }
    for (int32_t id : ParseClassIdList(m_extensionDocument.GetValue("$QelClassesEx$$ClassesDisabled$"))) {
        m_disabledClassIDs.push_back(id);
    }
    const int count = m_extensionDocument.GetItemCount(std::string(kPrefix) + "$");
    for (int n = 1; n <= count; ++n) {
        const auto value = [&](const char* key) -> const std::string& {
            return m_extensionDocument.GetValue(FormatText("%s%%%d$$%s$", kPrefix, n, key));
        };
        BindingItem item;
        item.Index = n;
        item.CatID = CColumnValue::ParseInt(value("CatID"));
        item.CatStringID = CColumnValue::ParseInt(value("CatStringID"));
        item.RenameCat = value("RenameCat");
        item.RenameClass = value("RenameClass");
        item.RepresentedClassID = CColumnValue::ParseInt(value("RepresentedClassID"));
        item.Classes = ParseClassIdList(value("Classes"));
        // A class listed by two bindings belongs to the later one.
        for (int32_t id : item.Classes) {
            m_classBinding[id] = n;
        }
        m_bindings[n] = std::move(item);
    }
    return true;
}

bool CQelClassesManager::LoadClasses()
{
    static constexpr char kCount[] = "$QelClasses$$Classes$$ClassItem$";
    LoadClassesEx();
    const std::string path = QelClassesPath(m_settingFolder, "QELClasses.xml");
    if (!m_classDocument.ToCfgCore(path, {"ClassItem"})) {
        WriteLogLevel(ZEM_LOG_SITE("CQelClassesManager::LoadClasses"), 1,
                      "ERROR - m_cfgClasses.ToCfg2(%s) failed..\r\n", path.c_str());
        return false;
    }
    // Disabled items count too: the naming offset must not move when a class is switched off.
    m_maxBuiltInClassID = -1;
    const int count = m_classDocument.GetItemCount(kCount);
    for (int n = 1; n <= count; ++n) {
        const int32_t id = CColumnValue::ParseInt(
            m_classDocument.GetValue(FormatText("$QelClasses$$Classes$$ClassItem%%%d$$ID$", n)));
        if (id < 1000 && id > m_maxBuiltInClassID) {
            m_maxBuiltInClassID = id;
        }
    }
    LoadClassItems(m_classDocument, false);
    // The user file is optional; the XML reader logs when it cannot be read.
    CXmlCfg userDocument;
    if (userDocument.ToCfgCore(QelClassesPath(m_settingFolder, "UserQELClasses.xml"), {"ClassItem"}, nullptr,
                               FileNeed::Optional)) {
        LoadClassItems(userDocument, true);
    }
    for (const auto& [index, binding] : m_bindings) {
        auto it = m_categoryNames.find(binding.CatID);
        if (!binding.RenameCat.empty() && it != m_categoryNames.end()) {
            it->second = binding.RenameCat;
        }
    }
    std::fill(std::begin(m_present), std::end(m_present), false);
    for (const auto& [id, info] : m_classes) {
        if (id >= 0 && id < 100) {
            m_present[id] = true;
        }
    }
    return true;
}

void CQelClassesManager::LoadClassItems(const CXmlCfg& document, bool userClasses)
{
    const int count = document.GetItemCount("$QelClasses$$Classes$$ClassItem$");
    for (int n = 1; n <= count; ++n) {
        const auto value = [&](const char* key) -> const std::string& {
            return document.GetValue(FormatText("$QelClasses$$Classes$$ClassItem%%%d$$%s$", n, key));
        };
        const int32_t id = CColumnValue::ParseInt(value("ID"));
        if (CColumnValue::ParseInt(value("Enable")) == 0 || QelClassesListed(m_disabledClassIDs, id)) {
            continue;
        }
        auto info = std::make_shared<CQelClassInfo>();
        info->ID = id;
        info->Category = CColumnValue::ParseInt(value("Category"));
        info->CategoryStringID = CColumnValue::ParseInt(value("CategoryStringID"));
        info->DisplayOrderInCategory = CColumnValue::ParseInt(value("DisplayOrderInCategory"));
        info->Name = NameClass(id, value("Name"));
        if (const BindingItem* binding = FindBinding(id)) {
            info->OriginalName = std::move(info->Name);
            info->Name = binding->RenameClass;
            info->Category = binding->CatID;
            info->CategoryStringID = binding->CatStringID;
        }
        if (userClasses) {
            info->IsUserClass = true;
            if (id == 1001) {
                info->MinSize = CColumnValue::ParseInt(value("MinSize"));
                ::SetSmallObjectClass(1001, info->MinSize);
            }
            m_userClasses[id] = info;
        }
        // The first class of a category names it.
        if (m_categoryNames.count(info->Category) == 0) {
            m_categoryNames[info->Category] = m_categoryTexts.GetText(info->CategoryStringID);
        }
        m_classes[id] = std::move(info);
    }
}

std::string CQelClassesManager::GetClassLanguageText(int32_t classID) const
{
    if (classID <= m_maxBuiltInClassID) {
        return m_classTexts.GetText(classID);
    }
    // Extended classes follow the built-in ones in the text table.
    if (classID >= 2001) {
        return m_classTexts.GetText(classID - 2000 + m_maxBuiltInClassID);
    }
    return std::string();
}

std::string CQelClassesManager::NameClass(int32_t classID, const std::string& fileName) const
{
    std::string text = GetClassLanguageText(classID);
    return text.empty() ? fileName : text;
}

const CQelClassesManager::BindingItem* CQelClassesManager::FindBinding(int32_t classID) const
{
    auto it = m_classBinding.find(classID);
    if (it == m_classBinding.end()) {
        return nullptr;
    }
    auto binding = m_bindings.find(it->second);
    return binding == m_bindings.end() ? nullptr : &binding->second;
}

bool CQelClassesManager::IsClassID(int32_t classID) const
{
    if (classID < 0) {
        return false;
    }
    return classID < 100 ? m_present[classID] : m_classes.count(classID) != 0;
}

std::vector<int32_t> CQelClassesManager::GetClassIDs() const
{
    std::vector<int32_t> ids;
    GetClassIDList(ids);
    return ids;
}

void CQelClassesManager::GetClassIDList(std::vector<int32_t>& list) const
{
    list.reserve(list.size() + m_classes.size());
    for (const auto& [id, info] : m_classes) {
        list.push_back(id);
    }
}

std::shared_ptr<const CQelClassesManager::CQelClassInfo> CQelClassesManager::GetClassInfo(int32_t classID) const
{
    auto it = m_classes.find(classID);
    return it == m_classes.end() ? nullptr : it->second;
}

std::string CQelClassesManager::GetClassName(int32_t classID) const
{
    auto it = m_classes.find(classID);
    return it == m_classes.end() ? std::string() : it->second->Name;
}

int32_t CQelClassesManager::GetClassCategory(int32_t classID) const
{
    auto it = m_classes.find(classID);
    return it == m_classes.end() ? 0 : it->second->Category;
}

std::string CQelClassesManager::GetCategoryName(int32_t category) const
{
    auto it = m_categoryNames.find(category);
    return it == m_categoryNames.end() ? std::string("Unknown") : it->second;
}

void CQelClassesManager::GetClassesByCategory(std::map<int32_t, std::map<int32_t, int32_t>>& out) const
{
    out.clear();
    for (const auto& [id, info] : m_classes) {
        out[info->Category][info->DisplayOrderInCategory] = id;
    }
}

bool CQelClassesManager::IsBoundClass(int32_t classID) const
{
    return FindBinding(classID) != nullptr;
}

bool CQelClassesManager::IsRepresentedClass(int32_t classID) const
{
    const BindingItem* binding = FindBinding(classID);
    return binding != nullptr && binding->RepresentedClassID == classID;
}

int32_t CQelClassesManager::GetRepresentedClassID(int32_t classID) const
{
    const BindingItem* binding = FindBinding(classID);
    return binding != nullptr ? binding->RepresentedClassID : -1;
}

std::vector<int32_t> CQelClassesManager::GetBoundClassIDs(int32_t classID) const
{
    const BindingItem* binding = FindBinding(classID);
    return binding != nullptr ? binding->Classes : std::vector<int32_t>();
}

CTriStateTreeModel::Item CQelClassesManager::BeginTree(CTriStateTreeModel& tree, const std::string& rootText)
{
    tree.DeleteAllItems();
    return tree.InsertItem(rootText, CTriStateTreeModel::kNone, 0);
}

void CQelClassesManager::EndTree(CTriStateTreeModel& tree, CTriStateTreeModel::Item root)
{
    for (auto item = tree.GetNextInSubtree(CTriStateTreeModel::kNone); item != CTriStateTreeModel::kNone;
         item = tree.GetNextInSubtree(item)) {
        if (tree.ItemHasChildren(item)) {
            tree.Expand(item);
        }
    }
    tree.EnsureVisible(root);
    tree.ClearSelection();
}

CTriStateTreeModel::Item CQelClassesManager::InsertClass(CTriStateTreeModel& tree, CTriStateTreeModel::Item parent,
                                                         int32_t classID, const std::vector<int32_t>& checked) const
{
    const auto item = tree.InsertItem(GetClassName(classID), parent, classID);
    if (QelClassesListed(checked, classID)) {
        tree.SetCheckState(item, CTriStateTreeModel::kChecked);
    }
    return item;
}

void CQelClassesManager::FillClassTree(CTriStateTreeModel* tree, const std::vector<int32_t>& checked,
                                       const std::string& rootText) const
{
    if (tree == nullptr) {
        return;
    }
    const auto root = BeginTree(*tree, rootText);
    std::map<int32_t, std::map<int32_t, int32_t>> byCategory;
    GetClassesByCategory(byCategory);
    for (const auto& [category, classes] : byCategory) {
        const auto categoryItem = tree->InsertItem(GetCategoryName(category), root, category);
        auto last = CTriStateTreeModel::kNone;
        for (const auto& [order, id] : classes) {
            // A binding shows as its represented class alone.
            if (IsBoundClass(id) && !IsRepresentedClass(id)) {
                continue;
            }
            last = InsertClass(*tree, categoryItem, id, checked);
        }
        if (last != CTriStateTreeModel::kNone) {
            tree->UpdateAncestorsCheckState(tree->GetParentItem(last));
        }
    }
    EndTree(*tree, root);
    tree->EnableWindow(true);
}

void CQelClassesManager::FillGroupedClassTree(CTriStateTreeModel* tree, const std::vector<int32_t>& checked,
                                              const std::string& rootText,
                                              const std::vector<std::string>& groupTexts) const
{
    if (tree == nullptr) {
        return;
    }
    if (IsBoundClass(16)) {
        // The installation shows these groups as one bound class: only that class, fixed on.
        const int32_t represented = GetRepresentedClassID(16);
        tree->DeleteAllItems();
        if (represented < 0) {
            return;
        }
        const auto root = tree->InsertItem(GetCategoryName(GetClassCategory(represented)));
        const auto item = tree->InsertItem(GetClassName(represented), root, represented);
        tree->SetCheckState(root, CTriStateTreeModel::kChecked);
        tree->SetCheckState(item, CTriStateTreeModel::kChecked);
        EndTree(*tree, root);
        tree->EnableWindow(false);
        return;
    }
    const auto root = BeginTree(*tree, rootText);
    const size_t groups = std::min<size_t>(groupTexts.size(), std::size(kQelClassGroups));
    for (size_t g = 0; g < groups; ++g) {
        const auto groupItem = tree->InsertItem(groupTexts[g], root, 0);
        auto last = CTriStateTreeModel::kNone;
        for (int32_t id : kQelClassGroups[g]) {
            last = InsertClass(*tree, groupItem, id, checked);
        }
        if (last != CTriStateTreeModel::kNone) {
            tree->UpdateAncestorsCheckState(tree->GetParentItem(last));
        }
    }
    EndTree(*tree, root);
}

void CQelClassesManager::FillCategoryTree(CTriStateTreeModel* tree, const std::vector<int32_t>& checked,
                                          const std::string& rootText, int32_t category,
                                          const std::vector<int32_t>& leftOut) const
{
    if (tree == nullptr) {
        return;
    }
    const auto root = BeginTree(*tree, rootText);
    std::map<int32_t, std::map<int32_t, int32_t>> byCategory;
    GetClassesByCategory(byCategory);
    auto last = CTriStateTreeModel::kNone;
    for (const auto& [order, id] : byCategory[category]) {
        if (!QelClassesListed(leftOut, id)) {
            last = InsertClass(*tree, root, id, checked);
        }
    }
    if (last != CTriStateTreeModel::kNone) {
        tree->UpdateAncestorsCheckState(root);
    }
    EndTree(*tree, root);
    tree->EnableWindow(true);
}

void CQelClassesManager::FillCategoryTree10(CTriStateTreeModel* tree, const std::vector<int32_t>& checked,
                                            const std::string& rootText) const
{
    FillCategoryTree(tree, checked, rootText, 10, {38, 39, 40, 41});
}

void CQelClassesManager::FillCategoryTree1(CTriStateTreeModel* tree, const std::vector<int32_t>& checked,
                                           const std::string& rootText) const
{
    FillCategoryTree(tree, checked, rootText, 1, {});
}

void CQelClassesManager::FillCategoryTree20(CTriStateTreeModel* tree, const std::vector<int32_t>& checked,
                                            const std::string& rootText) const
{
    FillCategoryTree(tree, checked, rootText, 20, {});
}

std::vector<int32_t> CQelClassesManager::GetCheckedClassIDs(const CTriStateTreeModel* tree) const
{
    std::vector<int32_t> ids;
    if (tree == nullptr || !tree->HasCheckStates()) {
        return ids;
    }
    for (auto item = tree->GetNextInSubtree(CTriStateTreeModel::kNone); item != CTriStateTreeModel::kNone;
         item = tree->GetNextInSubtree(item)) {
        if (tree->ItemHasChildren(item) || tree->GetCheckState(item) != CTriStateTreeModel::kChecked) {
            continue;
        }
        const auto id = static_cast<int32_t>(tree->GetItemData(item));
        if (const BindingItem* binding = FindBinding(id)) {
            ids.insert(ids.end(), binding->Classes.begin(), binding->Classes.end());
        } else {
            ids.push_back(id);
        }
    }
    return ids;
}
