#pragma once
// The search settings page's view of the metadata search settings panel: the panel sits in a plain holder
// window, which the page takes as its child and sizes; the holder keeps the panel filling it.

#include "panels/MetaSearchSetting.h"
#include "workareas/SearchSettingsPage.h"

#include <memory>

class CMetaSearchSettingSource : public ISearchSettingSource {
public:
    // The panel's inputs: the pages' class and face inputs, the letter-matching flag, the store.
    explicit CMetaSearchSettingSource(MetaSearchInputs inputs);
    ~CMetaSearchSettingSource() override;

    QWidget* Widget() override;
    const META_SEARCH_PARM* GetSearchParm() override;
    // False when the panel could not be made (logged); the page then shows nothing and refuses to go on.
    bool IsCreated() const { return m_created; }
    CQelMetaSearchSettingPanel& Panel() { return *m_panel; }

private:
    class CHolder;
    std::unique_ptr<CHolder> m_holder;
    std::unique_ptr<CQelMetaSearchSettingPanel> m_panel;  // child of the holder, destroyed before it
    bool m_created = false;
};

// Whether the analytics databases offer the letter-matching function (the program's metadata storage found
// it when it connected); false without a storage.
bool ProgramOffersLetterMatch();

// The settings panel of the running program.
std::unique_ptr<ISearchSettingSource> MakeProgramSearchSettingSource();
