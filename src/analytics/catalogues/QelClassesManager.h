#pragma once
// The catalogue of the object classes analytics servers report: name, category and order in the category
// of every class ID, the categories' names, the installation's class bindings (several server classes
// shown as one), the class trees of the search and settings windows, the two overlay colours of objects,
// and the small-object class rule the record readers apply.
//
// Loaded once at start-up from the Setting folder ("QELClasses.xml", "UserQELClasses.xml",
// "QELClassesEx.xml") and the Language folder (text tables "QEL" and "QELCategory"), on the
// user-interface thread; only read afterwards, so it keeps no lock.

#include "analytics/catalogues/TriStateTreeModel.h"
#include "core/MultiLang.h"
#include "core/XmlCfg.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CQelClassesManager {
public:
    // One class.
    struct CQelClassInfo {
        int32_t ID = 0;
        bool Enable = true;
        std::string Name;
        std::string OriginalName;  // the name before a binding replaced it; empty for unbound classes
        int32_t Category = 0;
        int32_t CategoryStringID = 0;
        int32_t DisplayOrderInCategory = 0;
        bool IsUserClass = false;
        int32_t MinSize = 0;  // read for user class 1001 only
    };

    // One binding of the extension file: classes shown as one class of the installation's naming.
    struct BindingItem {
        int32_t Index = 0;  // position in the file from 1
        int32_t CatID = 0;
        int32_t CatStringID = 0;
        std::string RenameCat;
        std::string RenameClass;
        int32_t RepresentedClassID = 0;
        std::vector<int32_t> Classes;
    };

    // The colour values of the overlay defaults (0x00BBGGRR).
    static constexpr uint32_t kDefaultNormalColor = 0x00FF00;      // green
    static constexpr uint32_t kDefaultEmphasizingColor = 0x0000FF;  // red

    // The process-wide catalogue, created empty on first use.
    static CQelClassesManager& GetInstance();

    CQelClassesManager();
    CQelClassesManager(const CQelClassesManager&) = delete;
    CQelClassesManager& operator=(const CQelClassesManager&) = delete;

    // Keeps the folders, loads both text tables in the language ("English", "Chinese" and "Japanese" read
    // English, "Korean" Korean, anything else or none the system's language), then LoadClasses.
    bool Init(const std::string& settingFolder, const std::string& languageFolder, const std::string& language);
    // Reloads both text tables without touching the class data.
    void LoadLanguage(const std::string& languageFolder, const std::string& language);
    // Loads the extension file, then the class file and the user class file. True when the class file was
    // read. Nothing is emptied first: classes of the same ID are replaced, category names kept.
    bool LoadClasses();
    // Loads the disabled classes and the bindings; true when the file was read.
    bool LoadClassesEx();

    bool IsClassID(int32_t classID) const;
    // Every loaded class ID, ascending; the second form appends them to the list.
    std::vector<int32_t> GetClassIDs() const;
    void GetClassIDList(std::vector<int32_t>& list) const;
    std::string GetClassName(int32_t classID) const;   // "" when unknown
    int32_t GetClassCategory(int32_t classID) const;   // 0 when unknown
    std::string GetCategoryName(int32_t category) const;  // "Unknown" when the category has no name
    // Category to (display order to class ID); of two classes at the same order the higher ID remains.
    void GetClassesByCategory(std::map<int32_t, std::map<int32_t, int32_t>>& out) const;
    // The loaded class, or none.
    std::shared_ptr<const CQelClassInfo> GetClassInfo(int32_t classID) const;

    uint32_t GetDefaultColor(bool emphasis) const { return emphasis ? m_emphasizingColor : m_normalColor; }
    void SetNormalColor(uint32_t color) { m_normalColor = color; }
    void SetEmphasizingColor(uint32_t color) { m_emphasizingColor = color; }

    bool IsBoundClass(int32_t classID) const;
    bool IsRepresentedClass(int32_t classID) const;
    int32_t GetRepresentedClassID(int32_t classID) const;  // -1 when not bound
    std::vector<int32_t> GetBoundClassIDs(int32_t classID) const;
    static bool IsExtendedClassID(int32_t classID) { return classID > 2000; }
    // The "QEL" text the naming rule gives the ID, before any fallback to the file's name.
    std::string GetClassLanguageText(int32_t classID) const;
    // The largest class ID below 1000 of the class file; -1 when none.
    int32_t GetMaxBuiltInClassID() const { return m_maxBuiltInClassID; }
    const std::vector<int32_t>& GetDisabledClassIDs() const { return m_disabledClassIDs; }

    // Class trees. Each empties the tree, puts a root item with the root text at the top, the classes
    // under it (checked when listed in `checked`), expands every item that has children, shows the root
    // and clears the selection. A class item carries its class ID as item data.
    // Categories in ascending order, each with its classes by display order; of a binding only the
    // represented class.
    void FillClassTree(CTriStateTreeModel* tree, const std::vector<int32_t>& checked,
                            const std::string& rootText) const;
    // Up to three fixed groups of classes under the given group texts. When class 16 is bound, only its
    // binding's represented class, checked, and the tree disabled.
    void FillGroupedClassTree(CTriStateTreeModel* tree, const std::vector<int32_t>& checked,
                              const std::string& rootText, const std::vector<std::string>& groupTexts) const;
    // The classes of category 10 (without 38 to 41), 1 and 20 directly under the root.
    void FillCategoryTree10(CTriStateTreeModel* tree, const std::vector<int32_t>& checked,
                            const std::string& rootText) const;
    void FillCategoryTree1(CTriStateTreeModel* tree, const std::vector<int32_t>& checked,
                            const std::string& rootText) const;
    void FillCategoryTree20(CTriStateTreeModel* tree, const std::vector<int32_t>& checked,
                            const std::string& rootText) const;
    // The class IDs of the checked leaf items in tree order, a bound class giving its binding's classes.
    std::vector<int32_t> GetCheckedClassIDs(const CTriStateTreeModel* tree) const;

private:
    static int LanguageCode(const std::string& language);
    const BindingItem* FindBinding(int32_t classID) const;
    // The name of an item by the naming rule, its file name when the rule gives no text.
    std::string NameClass(int32_t classID, const std::string& fileName) const;
    // Loads the enabled, not disabled items of one class document.
    void LoadClassItems(const CXmlCfg& document, bool userClasses);
    // Common start of a fill: an empty tree with the root item.
    static CTriStateTreeModel::Item BeginTree(CTriStateTreeModel& tree, const std::string& rootText);
    static void EndTree(CTriStateTreeModel& tree, CTriStateTreeModel::Item root);
    // Inserts one class item, checked when listed.
    CTriStateTreeModel::Item InsertClass(CTriStateTreeModel& tree, CTriStateTreeModel::Item parent, int32_t classID,
                                         const std::vector<int32_t>& checked) const;
    void FillCategoryTree(CTriStateTreeModel* tree, const std::vector<int32_t>& checked, const std::string& rootText,
                          int32_t category, const std::vector<int32_t>& leftOut) const;

    std::string m_settingFolder;
    std::string m_languageFolder;
    CMultiLang m_classTexts;     // "QEL"
    CMultiLang m_categoryTexts;  // "QELCategory"
    CXmlCfg m_classDocument;
    std::map<int32_t, std::shared_ptr<CQelClassInfo>> m_classes;
    std::map<int32_t, std::shared_ptr<CQelClassInfo>> m_userClasses;
    std::map<int32_t, std::string> m_categoryNames;
    int32_t m_maxBuiltInClassID = -1;
    CXmlCfg m_extensionDocument;
    std::vector<int32_t> m_disabledClassIDs;
    std::map<int32_t, BindingItem> m_bindings;           // by Index
    std::map<int32_t, int32_t> m_classBinding;            // class ID to binding Index
    uint32_t m_normalColor = kDefaultNormalColor;
    uint32_t m_emphasizingColor = kDefaultEmphasizingColor;
    bool m_present[100] = {};
};
