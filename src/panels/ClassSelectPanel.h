#pragma once
// The object search input: the classes to search for, in one of five arrangements of the class catalogue
// (each arrangement keeps its own checks), and, where the installation enables them, a minimum confidence and
// one or two object colours; plus whether any or all of the classes must be found.

#include "analytics/catalogues/TriStateTreeModel.h"
#include "panels/PanelBase.h"
#include "ui/controls/ColorControls.h"
#include "ui/controls/ContentScroller.h"
#include "ui/controls/ColorPickerCombo.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Slider.h"
#include "ui/controls/TriStateTreeCtrl.h"

#include <QComboBox>

#include <array>
#include <cstdint>
#include <vector>

class CQelClassesManager;
class CQelColorManager;

class CClassSelectPanel : public CPanelBase {
public:
    static constexpr int kModes = 5;
    static constexpr int kTreeId = 32548;
    static constexpr int kFirstModeId = 32549;
    static constexpr int kExpandId = 32554;
    static constexpr int kCollapseId = 32555;
    static constexpr int kConfidenceBoxId = 32556;
    static constexpr int kSliderId = 32557;
    static constexpr int kFirstColourId = 32558;
    static constexpr int kSecondColourId = 32559;
    static constexpr int kSearchKindId = 32560;
    static constexpr int kFirstModeBitmap = 342;
    static constexpr int kAnyColourText = 417;

    // Options of the installation that shape the panel.
    struct Options {
        bool confidenceSearch = false;
        bool colourSearch = true;
    };

    // The catalogues of the process and the options of the local settings unless given (tests give their own).
    CClassSelectPanel();
    CClassSelectPanel(const CQelClassesManager& classes, const CQelColorManager& colours, const Options& options);
    ~CClassSelectPanel() override;
    bool Create(QWidget* parent, int controlId) override;

    int GetMode() const { return m_mode; }
    bool IsModeAvailable(int mode) const { return m_available[mode]; }
    // Switches to the mode as its button does (the checks of the mode left are kept for it).
    void OnModeButton(int mode);
    void ExpandAll();
    void CollapseAll();

    // The checked classes of the tree (a checked category gives all its classes).
    std::vector<int32_t> GetCheckedClassIDs();
    // Whether a class is checked: the first checked leaf in tree order.
    bool IsAnyClassChecked() const;
    // The colour catalogue's id of the colour shown in a box (0 = first, 1 = second); 0 for "any colour".
    int32_t GetColorID(int box) const;
    // The colour ids the mode uses: both boxes in mode 0, the first in mode 1, none otherwise.
    std::vector<int32_t> GetColorIDs() const;
    // The minimum confidence, 0 when not asked for.
    int GetConfidence() const;
    int GetSearchKind() const { return m_searchKind.currentIndex(); }

    CTriStateTreeCtrl& Tree() { return m_tree; }
    CGButton& ModeButton(int mode) { return m_modeButtons[mode]; }
    CColorButton& ConfidenceBox() { return m_confidenceBox; }
    CSlider& ConfidenceSlider() { return m_slider; }
    CColorPickerComboBox& ColourBox(int box) { return box == 0 ? m_firstColour : m_secondColour; }
    QComboBox& SearchKindBox() { return m_searchKind; }
    CIButton& ExpandButton() { return m_expand; }
    CIButton& CollapseButton() { return m_collapse; }

protected:
    void OnDrawContents(QPainter& painter) override;
    void OnLayoutControls() override;

private:
    bool CreateModeButtons();
    void FillColorCombo(CColorPickerComboBox& box);
    void FillTree();
    void ShowColorCombos();
    void StoreChecks();
    void ForEachParent(bool expand);

    const CQelClassesManager& m_classes;
    const CQelColorManager& m_colours;
    Options m_options;
    int m_mode = 0;
    std::array<bool, kModes> m_available{};
    std::array<std::vector<int32_t>, kModes> m_selections;
    int m_modeZeroColours[2] = {0, 0};
    int m_modeOneColour = 0;

    std::array<CGButton, kModes> m_modeButtons;
    CIButton m_expand;
    CIButton m_collapse;
    CTriStateTreeModel m_model;
    CTriStateTreeCtrl m_tree;
    CColorButton m_confidenceBox;
    CSlider m_slider;
    CColorPickerComboBox m_firstColour;
    CColorPickerComboBox m_secondColour;
    QComboBox m_searchKind;
    QRect m_modeBand;
    QRect m_lowerBand;
    // The height the layout needs; in a shorter panel (a short screen) the content scrolls.
    int m_contentHeight = 0;
    int m_barRoom = 0;  // the scroll bar's width when there is one
    CContentScroller m_scroller{*this};
};
