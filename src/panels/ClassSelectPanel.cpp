#include "panels/ClassSelectPanel.h"

#include "analytics/catalogues/QelClassesManager.h"
#include "analytics/catalogues/QelColorManager.h"
#include "local/GlobalLocalInfo.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/Skin.h"
#include "ui/controls/TreeCtrlBase.h"

#include <QPainter>

#include <map>

namespace classselect {

// Root texts and the catalogue category each arrangement needs (0: none).
constexpr int kRootTexts[CClassSelectPanel::kModes] = {407, 408, 409, 410, 94};
constexpr int kNeededCategory[CClassSelectPanel::kModes] = {0, 0, 1, 20, 0};

CClassSelectPanel::Options OptionsOfTheInstallation()
{
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    return CClassSelectPanel::Options{values->ObjectSearchConfidenceEnable, values->QelColorSearchEnable};
}

// "%d" of a text replaced by the number, "%%" by "%".
std::string FormatNumber(std::string text, int value)
{
    const size_t at = text.find("%d");
    if (at != std::string::npos) {
        text.replace(at, 2, std::to_string(value));
    }
    for (size_t percent = text.find("%%"); percent != std::string::npos; percent = text.find("%%", percent + 1)) {
        text.erase(percent, 1);
    }
    return text;
}

}  // namespace classselect

CClassSelectPanel::CClassSelectPanel()
    : CClassSelectPanel(CQelClassesManager::GetInstance(), CQelColorManager::GetInstance(),
                        classselect::OptionsOfTheInstallation())
{
}

CClassSelectPanel::CClassSelectPanel(const CQelClassesManager& classes, const CQelColorManager& colours,
                                     const Options& options)
    : m_classes(classes), m_colours(colours), m_options(options)
{
    m_model.SetCheckStates(true);
}

CClassSelectPanel::~CClassSelectPanel() = default;

bool CClassSelectPanel::Create(QWidget* parent, int controlId)
{
    if (!CPanelBase::Create(parent, controlId)) {
        return false;
    }
    m_mode = 0;
    m_modeZeroColours[0] = m_modeZeroColours[1] = 0;
    m_modeOneColour = 0;
    m_selections[0] = m_classes.GetClassIDs();
    m_selections[1] = m_selections[0];
    m_selections[3] = m_selections[0];
    if (!CreateModeButtons()) {
        return false;
    }

    m_tree.setParent(this);
    m_tree.setProperty("controlId", kTreeId);
    m_tree.SetImageStrip(337, 16, 1);
    QPalette palette = m_tree.palette();
    palette.setColor(QPalette::Base, Qt::white);
    m_tree.setPalette(palette);
    m_tree.show();

    m_confidenceBox.setParent(this);
    m_confidenceBox.setProperty("controlId", kConfidenceBoxId);
    m_confidenceBox.SetColor(m_background);
    m_confidenceBox.SetTextColor(LabelFont().colour);
    m_confidenceBox.setFont(TextFont().GetFont());
    m_confidenceBox.setChecked(false);
    FitButtonWidthToText(&m_confidenceBox);
    m_confidenceBox.show();

    if (!m_slider.Create(0x424242, 340, 341, 338, 339, this, kSliderId)) {
        return false;
    }
    m_slider.SetRange(20, 90);
    m_slider.SetPosition(55);
    m_slider.SetPosition(80);
    QObject::connect(&m_slider, &CSlider::sliderChanging, this, [this](int, int) { update(); });
    QObject::connect(&m_slider, &CSlider::sliderPressed, this, [this](int, int) { update(); });

    for (CColorPickerComboBox* box : {&m_firstColour, &m_secondColour}) {
        box->setParent(this);
        box->setProperty("controlId", box == &m_firstColour ? kFirstColourId : kSecondColourId);
        box->setFont(TextFont().GetFont());
        box->SetKeepSelection();
        FillColorCombo(*box);
        box->show();
        m_tabOrder.Add(box, false);
    }

    m_searchKind.setParent(this);
    m_searchKind.setProperty("controlId", kSearchKindId);
    m_searchKind.setFont(TextFont().GetFont());
    m_searchKind.insertItem(0, QString::fromStdString(LangText(422)));
    m_searchKind.insertItem(1, QString::fromStdString(LangText(423)));
    m_searchKind.setCurrentIndex(0);
    m_searchKind.show();
    m_tabOrder.Add(&m_searchKind, false);

    if (!m_options.colourSearch) {
        m_firstColour.hide();
        m_secondColour.hide();
    }
    if (!m_options.confidenceSearch) {
        m_confidenceBox.hide();
        m_slider.hide();
    }
    FillTree();
    ShowColorCombos();
    OnLayoutControls();
    return true;
}

bool CClassSelectPanel::CreateModeButtons()
{
    std::map<int32_t, std::map<int32_t, int32_t>> categories;
    m_classes.GetClassesByCategory(categories);
    const int group = CGButton::NewGroupId();
    for (int i = 0; i < kModes; ++i) {
        CGButton& button = m_modeButtons[i];
        if (!button.Create(this, kFirstModeId + i) || !button.SetGroup(group)) {
            return false;
        }
        button.SetBitmap(kFirstModeBitmap + i, 15);
        button.SizeToImage();
        button.SetToolTip(LangText(407 + i));
        button.SetDrawFocus(false);
        button.EnableButton(true);
        m_available[i] = true;
        const int needed = classselect::kNeededCategory[i];
        if (needed != 0 && categories.count(needed) == 0) {
            button.hide();
            m_available[i] = false;
        }
        QObject::connect(&button, &CIButton::command, this, [this, i](int, int checked) {
            if (checked != 0) {
                OnModeButton(i);
            }
        });
    }
    m_modeButtons[m_mode].SetCheck(true);
    m_modeButtons[m_mode].UncheckOthers();

    const CFontSpec font = ButtonFont();
    const ColorRef colour = font.colour;
    for (auto [button, id, text] : {std::tuple{&m_expand, kExpandId, 376}, std::tuple{&m_collapse, kCollapseId, 375}}) {
        if (!button->Create(this, id)) {
            return false;
        }
        button->SetBitmap(247, 15);
        button->SizeToImage();
        button->SetCaptionWithFont(font, LangText(text), QRect(), DT_CENTER | DT_VCENTER | DT_SINGLELINE, colour,
                                   0xFFFFFF, colour, colour);
        m_tabOrder.Add(button, false);
    }
    QObject::connect(&m_expand, &CIButton::command, this, [this](int, int code) {
        if (code == CIButton::kCodeReleased) {
            ExpandAll();
        }
    });
    QObject::connect(&m_collapse, &CIButton::command, this, [this](int, int code) {
        if (code == CIButton::kCodeReleased) {
            CollapseAll();
        }
    });
    return true;
}

void CClassSelectPanel::FillColorCombo(CColorPickerComboBox& box)
{
    box.clear();
    const std::string any = LangText(kAnyColourText);
    box.AddColor(any, 0);
    box.AddTextOnlyName(any);
    for (const CQelColorManager::CQelColorInfo& colour : m_colours.GetAllColors()) {
        box.AddColor(colour.Name, colour.GetRGB());
    }
    box.setCurrentIndex(0);
}

void CClassSelectPanel::FillTree()
{
    const std::vector<int32_t>& checked = m_selections[m_mode];
    const std::string root = LangText(classselect::kRootTexts[m_mode]);
    switch (m_mode) {
    case 0:
        m_classes.FillGroupedClassTree(&m_model, checked, root, {LangText(418), LangText(419), LangText(420)});
        break;
    case 1:
        m_classes.FillClassTree(&m_model, checked, root);
        break;
    case 2:
        m_classes.FillCategoryTree1(&m_model, checked, root);
        break;
    case 3:
        m_classes.FillCategoryTree20(&m_model, checked, root);
        break;
    default:
        m_classes.FillCategoryTree10(&m_model, checked, root);
        break;
    }
    m_tree.LoadModel(m_model);
}

void CClassSelectPanel::ShowColorCombos()
{
    if (!m_options.colourSearch) {
        return;
    }
    m_firstColour.setVisible(m_mode == 0 || m_mode == 1);
    m_secondColour.setVisible(m_mode == 0);
}

void CClassSelectPanel::StoreChecks()
{
    m_tree.StoreChecks(m_model);
}

std::vector<int32_t> CClassSelectPanel::GetCheckedClassIDs()
{
    StoreChecks();
    return m_classes.GetCheckedClassIDs(&m_model);
}

bool CClassSelectPanel::IsAnyClassChecked() const
{
    for (TreeItem item = m_tree.GetRootItem(); item != kNoItem; item = m_tree.GetNextInSubtree(item, kNoItem)) {
        if (!m_tree.ItemHasChildren(item) && m_tree.GetCheckState(item) == CTriStateTreeCtrl::kChecked) {
            return true;
        }
    }
    return false;
}

void CClassSelectPanel::OnModeButton(int mode)
{
    if (mode < 0 || mode >= kModes) {
        return;
    }
    m_selections[m_mode] = GetCheckedClassIDs();
    if (m_mode == 0) {
        m_modeZeroColours[0] = m_firstColour.currentIndex();
        m_modeZeroColours[1] = m_secondColour.currentIndex();
    } else if (m_mode == 1) {
        m_modeOneColour = m_firstColour.currentIndex();
    }
    m_mode = mode;
    if (mode == 0) {
        m_firstColour.setCurrentIndex(m_modeZeroColours[0]);
        m_secondColour.setCurrentIndex(m_modeZeroColours[1]);
    } else if (mode == 1) {
        m_firstColour.setCurrentIndex(m_modeOneColour);
    }
    if (!m_modeButtons[mode].GetCheck()) {
        m_modeButtons[mode].SetCheck(true);
        m_modeButtons[mode].UncheckOthers();
    }
    FillTree();
    ShowColorCombos();
    update();
}

void CClassSelectPanel::ForEachParent(bool expand)
{
    for (TreeItem item = m_tree.GetRootItem(); item != kNoItem; item = m_tree.GetNextInSubtree(item, kNoItem)) {
        if (m_tree.ItemHasChildren(item)) {
            m_tree.Expand(item, expand ? TVE_EXPAND : TVE_COLLAPSE);
        }
    }
}

void CClassSelectPanel::ExpandAll()
{
    ForEachParent(true);
    m_tree.EnsureVisible(m_tree.GetRootItem());
}

void CClassSelectPanel::CollapseAll()
{
    ForEachParent(false);
}

int32_t CClassSelectPanel::GetColorID(int box) const
{
    const CColorPickerComboBox& combo = box == 0 ? m_firstColour : m_secondColour;
    if (combo.currentIndex() <= 0) {
        return 0;
    }
    return m_colours.GetColorID(combo.currentText().toStdString());
}

std::vector<int32_t> CClassSelectPanel::GetColorIDs() const
{
    if (m_mode == 0) {
        return {GetColorID(0), GetColorID(1)};
    }
    if (m_mode == 1) {
        return {GetColorID(0)};
    }
    return {};
}

int CClassSelectPanel::GetConfidence() const
{
    return m_options.confidenceSearch && m_confidenceBox.isChecked() ? m_slider.GetPosition() : 0;
}

void CClassSelectPanel::OnLayoutControls()
{
    const int w = width() - m_barRoom;
    // Too short a panel (a short screen) gives the tree a few rows all the same; the content then scrolls.
    constexpr int kLeastTreeHeight = 100;
    const int h = std::max(height(), kLeastTreeHeight + 330);
    m_contentHeight = h;
    m_modeBand = QRect(QPoint(10, 30), QPoint(w - 10 - 1, 110 - 1));
    const int column = (w - 20) / kModes;
    int slot = 0;
    for (int i = 0; i < kModes; ++i) {
        if (!m_available[i]) {
            continue;
        }
        const QSize size = m_modeButtons[i].GetImageSize();
        m_modeButtons[i].MoveTo(10 + slot * column + (column - size.width()) / 2, (80 - size.height()) / 2 + 30);
        ++slot;
    }
    const int treeHeight = h >= 690 ? 360 : h - 330;
    m_tree.setGeometry(10, 115, w - 20, std::max(0, treeHeight));
    const QSize button = m_expand.GetImageSize();
    m_expand.MoveTo(w / 2 - button.width() - 10, treeHeight + 123);
    m_collapse.MoveTo(w / 2 + 10, treeHeight + 123);
    m_lowerBand = QRect(QPoint(10, treeHeight + button.height() + 133), QPoint(w - 10 - 1, h - 25 - 1));
    int y = treeHeight + button.height() + 173;
    if (m_options.confidenceSearch) {
        m_confidenceBox.setGeometry(200, y, 20, 20);
        m_slider.setGeometry(220, y, 180, 20);
        y += 30;
    }
    const int boxHeight = m_searchKind.sizeHint().height();
    m_searchKind.setGeometry(200, y, 200, boxHeight);
    m_firstColour.setGeometry(200, y + 30, 200, boxHeight);
    m_secondColour.setGeometry(200, y + 60, 200, boxHeight);
    // The content keeps clear of the scroll bar when there is one.
    const int barRoom = h > height() ? CContentScroller::kBarWidth : 0;
    if (barRoom != m_barRoom) {
        m_barRoom = barRoom;
        OnLayoutControls();
        return;
    }
    m_scroller.Apply(25);
}

void CClassSelectPanel::OnDrawContents(QPainter& painter)
{
    // The content as the layout placed it, moved up as far as it is scrolled.
    painter.save();
    painter.translate(0, -m_scroller.Offset());
    QRect client(0, 0, width(), std::max(height(), m_contentHeight));
    DrawBox(painter, client, TextId{37}, m_boxColour, true, 5, 0);
    QRect lower = m_lowerBand;
    DrawBox(painter, lower, TextId{152}, m_background, true, 5, 0);

    std::vector<int> lines;
    if (m_options.confidenceSearch) {
        lines.push_back(412);
    }
    lines.push_back(421);
    if (m_options.colourSearch) {
        if (m_mode == 0) {
            lines.push_back(414);
            lines.push_back(415);
        } else if (m_mode == 1) {
            lines.push_back(413);
        }
    }
    CFontSpec font = ButtonFont();
    int top = m_lowerBand.top() + 44;
    for (int text : lines) {
        DrawTextWithFont(painter, QRect(QPoint(m_lowerBand.left(), top), QPoint(180 - 1, top + 24 - 1)), font,
                         LangText(text), DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
        top += 32;
    }
    if (m_options.confidenceSearch) {
        const int bandTop = m_lowerBand.top();
        DrawTextWithFont(painter, QRect(QPoint(410, bandTop + 44), QPoint(500 - 1, bandTop + 74 - 1)), font,
                         classselect::FormatNumber(LangText(416), m_slider.GetPosition()),
                         DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    painter.restore();
}
