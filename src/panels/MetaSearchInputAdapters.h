#pragma once
// The search settings pages read their input panels through small interfaces; these adapters put the class
// selection panel and the face selection panel behind them.

#include "panels/ClassSelectPanel.h"
#include "panels/FRSelectPanel.h"
#include "panels/MetaSearchSetting.h"

#include <memory>

class CClassSelectInput : public IObjectClassInput {
public:
    explicit CClassSelectInput(std::unique_ptr<CClassSelectPanel> panel = std::make_unique<CClassSelectPanel>());
    CPanelBase& Panel() override { return *m_panel; }
    bool FindCheckedLeaf() override;
    std::vector<int32_t> GetCheckedClassIds() override { return m_panel->GetCheckedClassIDs(); }
    bool IsConfidenceChecked() const override { return m_panel->GetConfidence() > 0; }
    int GetConfidence() const override { return m_panel->GetConfidence(); }
    int GetCategory() const override { return m_panel->GetMode(); }
    int GetColourId(int list) const override { return m_panel->GetColorID(list); }
    int GetSearchKindIndex() const override { return m_panel->GetSearchKind(); }
    CClassSelectPanel& ClassPanel() { return *m_panel; }

private:
    std::unique_ptr<CClassSelectPanel> m_panel;
};

class CFaceSearchInput : public IFaceSearchInput {
public:
    explicit CFaceSearchInput(std::unique_ptr<CFRSelectPanel> panel = std::make_unique<CFRSelectPanel>());
    CPanelBase& Panel() override { return *m_panel; }
    int GetSimilarityIndex() const override { return m_panel->GetChoice(); }
    std::string GetFeatureText() override { return m_panel->GetFeatureText(); }
    CFRSelectPanel& FacePanel() { return *m_panel; }

private:
    std::unique_ptr<CFRSelectPanel> m_panel;
};

// The program's two input factories in the inputs of the search settings pages.
void UseProgramSearchInputs(MetaSearchInputs& inputs);
