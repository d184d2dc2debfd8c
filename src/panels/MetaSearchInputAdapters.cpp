#include "panels/MetaSearchInputAdapters.h"

CClassSelectInput::CClassSelectInput(std::unique_ptr<CClassSelectPanel> panel) : m_panel(std::move(panel)) {}

bool CClassSelectInput::FindCheckedLeaf()
{
    // In pre-order to the first checked class: every item with children on the way is opened and stays open (with
    // none checked, the whole tree).
    CTriStateTreeCtrl& tree = m_panel->Tree();
    for (TreeItem item = tree.GetRootItem(); item != kNoItem; item = tree.GetNextInSubtree(item, kNoItem)) {
        if (tree.ItemHasChildren(item)) {
            tree.Expand(item, TVE_EXPAND);
        } else if (tree.GetCheckState(item) == CTriStateTreeCtrl::kChecked) {
            return true;
        }
    }
    return false;
}

CFaceSearchInput::CFaceSearchInput(std::unique_ptr<CFRSelectPanel> panel) : m_panel(std::move(panel)) {}

void UseProgramSearchInputs(MetaSearchInputs& inputs)
{
    inputs.objectInput = [] { return std::make_unique<CClassSelectInput>(); };
    inputs.faceInput = [] { return std::make_unique<CFaceSearchInput>(); };
}
