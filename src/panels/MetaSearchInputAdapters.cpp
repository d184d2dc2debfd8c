#include "panels/MetaSearchInputAdapters.h"

CClassSelectInput::CClassSelectInput(std::unique_ptr<CClassSelectPanel> panel) : m_panel(std::move(panel)) {}

bool CClassSelectInput::FindCheckedLeaf()
{
    // The checked leaf is shown: the tree opens to it.
    if (!m_panel->IsAnyClassChecked()) {
        return false;
    }
    m_panel->ExpandAll();
    return true;
}

CFaceSearchInput::CFaceSearchInput(std::unique_ptr<CFRSelectPanel> panel) : m_panel(std::move(panel)) {}

void UseProgramSearchInputs(MetaSearchInputs& inputs)
{
    inputs.objectInput = [] { return std::make_unique<CClassSelectInput>(); };
    inputs.faceInput = [] { return std::make_unique<CFaceSearchInput>(); };
}
