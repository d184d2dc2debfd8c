#include "panels/MetaSearchSetting.h"

#include "core/Log.h"
#include "data/DataStore.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/client/ClientDataStore.h"
#include "tables/devices/TBLCamera.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/MessageBox.h"
#include "ui/controls/Skin.h"

#include <QHeaderView>
#include <QPainter>

namespace metasearchsetting {

constexpr int kNoCameras = 109;
constexpr int kNoClass = 110;
constexpr int kNoFaceFeature = 393;
constexpr int kFaceClass = 2;
constexpr int kMenuObject = 0;
constexpr int kMenuFace = 1;
constexpr int kMenuPlate = 2;

IDataStore& StoreOf(const MetaSearchInputs& inputs)
{
    return inputs.store != nullptr ? *inputs.store : CDBStore::GetInstance().GetClientDataStore();
}

}  // namespace metasearchsetting

using namespace metasearchsetting;

// ---- Requests --------------------------------------------------------------------------------------------------

std::vector<SEARCH_DEVICE> MakeSearchDevices(const CameraSelection& selection, IDataStore& store)
{
    std::vector<SEARCH_DEVICE> devices;
    for (const auto& [group, cameras] : selection) {
        for (int32_t number : cameras) {
            auto camera = std::dynamic_pointer_cast<CTBLCamera>(store.GetEntity("TBL_Camera", number));
            if (camera) {
                devices.push_back(
                    SEARCH_DEVICE{camera->GetStoreNumber(), static_cast<uint32_t>(number), "TBL_Camera"});
            }
        }
    }
    return devices;
}

MetaSearchResult MakeObjectSearchParm(const ObjectSearchInput& input)
{
    MetaSearchResult result;
    if (input.devices.empty()) {
        result.refusalText = kNoCameras;
        return result;
    }
    if (!input.hasCheckedClass) {
        result.refusalText = kNoClass;
        return result;
    }
    META_SEARCH_PARM& request = result.request;
    request.m_nSearchKind = 0;
    request.m_nClassMatchMode = input.kindIndex != 0 ? 1 : 0;
    request.m_vecDevices = input.devices;
    request.m_listClassIDs = input.classIds;
    request.m_bSelectionBuilt = 0;
    request.m_nMinConfidence = input.confidenceSettingOn && input.confidenceChecked ? input.confidence : 0;
    request.m_nColorID1 = input.category == 0 || input.category == 1 ? input.colour1 : 0;
    request.m_nColorID2 = input.category == 0 ? input.colour2 : 0;
    request.m_nRepeatSeconds = 1;
    request.m_stStart = input.start;
    request.m_stEnd = input.end;
    result.ok = true;
    return result;
}

MetaSearchResult MakeFaceSearchParm(const FaceSearchInput& input)
{
    MetaSearchResult result;
    if (input.devices.empty()) {
        result.refusalText = kNoCameras;
        return result;
    }
    if (input.featureText.empty()) {
        result.refusalText = kNoFaceFeature;
        return result;
    }
    META_SEARCH_PARM& request = result.request;
    request.m_vecDevices = input.devices;
    request.m_nSearchKind = 3;
    request.m_listClassIDs = {kFaceClass};
    request.m_bSelectionBuilt = 0;
    request.m_stStart = input.start;
    request.m_stEnd = input.end;
    request.m_strText = input.featureText;
    request.m_nRepeatSeconds = 1;
    request.m_nFaceLevel = input.similarityIndex;
    result.ok = true;
    return result;
}

// ---- Page base -------------------------------------------------------------------------------------------------

bool CQelMetaSearchSettingPageBase::Create(QWidget* parent, int controlId)
{
    return CPanelBase::Create(parent, controlId) && CreateControls();
}

void CQelMetaSearchSettingPageBase::Enter()
{
    m_active = true;
    OnEnter();
}

void CQelMetaSearchSettingPageBase::Leave()
{
    m_active = false;
    OnLeave();
}

CQelMetaSearchSettingPageCommon::CQelMetaSearchSettingPageCommon(int deviceMode, const MetaSearchInputs& inputs)
    : m_inputs(inputs), m_devices(inputs.store)
{
    m_devices.SetMode(deviceMode);
}

bool CQelMetaSearchSettingPageCommon::CreateControls()
{
    if (!m_time.Create(this, kTimeId) || !m_devices.Create(this, kDevicesId)) {
        return false;
    }
    m_input = CreateInput();
    if (m_input == nullptr || !m_input->Create(this, kInputId)) {
        return false;
    }
    OnLayoutControls();
    return true;
}

void CQelMetaSearchSettingPageCommon::OnLayoutControls()
{
    if (m_time.parentWidget() != this) {
        return;
    }
    const int w = width();
    const int h = height();
    const int a = w / 2;
    m_time.setGeometry(0, 0, a - 2, 110);
    m_devices.setGeometry(0, 115, a - 2, h - 115);
    if (m_input != nullptr) {
        m_input->setGeometry(a + 2, 0, a - 2, h);
    }
}

bool CQelMetaSearchSettingPageCommon::Refuse(int text)
{
    if (text == 0) {
        return false;
    }
    if (m_inputs.showMessage) {
        m_inputs.showMessage(this, text);
    } else {
        ShowMessageBox(CGlobalLocalInfo::GetInstance().Values()->ProductName, LangText(text), 0, this);  // style 0: OK only
    }
    return false;
}

bool CQelMetaSearchSettingPageCommon::Apply(const MetaSearchResult& result,
                                            const std::function<void(const META_SEARCH_PARM&)>& copy)
{
    if (!result.ok) {
        return Refuse(result.refusalText);
    }
    copy(result.request);
    return true;
}

std::vector<SEARCH_DEVICE> CQelMetaSearchSettingPageCommon::SelectedDevices()
{
    CameraSelection selection;
    m_devices.GetSelectedDevices(selection);
    return MakeSearchDevices(selection, StoreOf(m_inputs));
}

// ---- Object page -----------------------------------------------------------------------------------------------

CQelMetaSearchSettingPageObject::CQelMetaSearchSettingPageObject(const MetaSearchInputs& inputs)
    : CQelMetaSearchSettingPageCommon(CQelDevSelectPanel::kModeAny, inputs)
{
}

CPanelBase* CQelMetaSearchSettingPageObject::CreateInput()
{
    m_classes = m_inputs.objectInput ? m_inputs.objectInput() : nullptr;
    return m_classes ? &m_classes->Panel() : nullptr;
}

bool CQelMetaSearchSettingPageObject::MakeSearchParm()
{
    if (!m_devices.HasSelectedDevices()) {
        return Refuse(kNoCameras);
    }
    ObjectSearchInput input;
    input.hasCheckedClass = m_classes && m_classes->FindCheckedLeaf();
    if (!input.hasCheckedClass) {
        return Refuse(kNoClass);
    }
    input.classIds = m_classes->GetCheckedClassIds();
    input.devices = SelectedDevices();
    input.confidenceSettingOn = CGlobalLocalInfo::GetInstance().Values()->ObjectSearchConfidenceEnable;
    input.confidenceChecked = m_classes->IsConfidenceChecked();
    input.confidence = m_classes->GetConfidence();
    input.category = m_classes->GetCategory();
    input.colour1 = m_classes->GetColourId(0);
    input.colour2 = m_classes->GetColourId(1);
    input.kindIndex = m_classes->GetSearchKindIndex();
    input.start = m_time.m_start;
    input.end = m_time.m_end;
    m_devices.m_chosen = true;
    return Apply(MakeObjectSearchParm(input), [this](const META_SEARCH_PARM& r) {
        m_searchParm.m_nSearchKind = r.m_nSearchKind;
        m_searchParm.m_nClassMatchMode = r.m_nClassMatchMode;
        m_searchParm.m_vecDevices = r.m_vecDevices;
        m_searchParm.m_listClassIDs = r.m_listClassIDs;
        m_searchParm.m_bSelectionBuilt = r.m_bSelectionBuilt;
        m_searchParm.m_nMinConfidence = r.m_nMinConfidence;
        m_searchParm.m_nColorID1 = r.m_nColorID1;
        m_searchParm.m_nColorID2 = r.m_nColorID2;
        m_searchParm.m_nRepeatSeconds = r.m_nRepeatSeconds;
        m_searchParm.m_stStart = r.m_stStart;
        m_searchParm.m_stEnd = r.m_stEnd;
    });
}

// ---- Face page -------------------------------------------------------------------------------------------------

CQelMetaSearchSettingPageFR::CQelMetaSearchSettingPageFR(const MetaSearchInputs& inputs)
    : CQelMetaSearchSettingPageCommon(CQelDevSelectPanel::kModeFR, inputs)
{
}

CPanelBase* CQelMetaSearchSettingPageFR::CreateInput()
{
    m_face = m_inputs.faceInput ? m_inputs.faceInput() : nullptr;
    return m_face ? &m_face->Panel() : nullptr;
}

bool CQelMetaSearchSettingPageFR::MakeSearchParm()
{
    if (!m_devices.HasSelectedDevices()) {
        return Refuse(kNoCameras);
    }
    FaceSearchInput input;
    input.devices = SelectedDevices();
    if (m_face) {
        input.similarityIndex = m_face->GetSimilarityIndex();
        input.featureText = m_face->GetFeatureText();
    }
    input.start = m_time.m_start;
    input.end = m_time.m_end;
    return Apply(MakeFaceSearchParm(input), [this](const META_SEARCH_PARM& r) {
        m_searchParm.m_vecDevices = r.m_vecDevices;
        m_searchParm.m_nSearchKind = r.m_nSearchKind;
        m_searchParm.m_listClassIDs = r.m_listClassIDs;
        m_searchParm.m_bSelectionBuilt = r.m_bSelectionBuilt;
        m_searchParm.m_stStart = r.m_stStart;
        m_searchParm.m_stEnd = r.m_stEnd;
        m_searchParm.m_strText = r.m_strText;
        m_searchParm.m_nRepeatSeconds = r.m_nRepeatSeconds;
        m_searchParm.m_nFaceLevel = r.m_nFaceLevel;
    });
}

// ---- Plate page ------------------------------------------------------------------------------------------------

CQelMetaSearchSettingPageLPR::CQelMetaSearchSettingPageLPR(const MetaSearchInputs& inputs)
    : CQelMetaSearchSettingPageCommon(CQelDevSelectPanel::kModeLPR, inputs), m_plate(inputs.letterMatch)
{
}

CPanelBase* CQelMetaSearchSettingPageLPR::CreateInput()
{
    return &m_plate;
}

bool CQelMetaSearchSettingPageLPR::MakeSearchParm()
{
    if (!m_devices.HasSelectedDevices()) {
        return Refuse(kNoCameras);
    }
    LprSearchInput input;
    input.devices = SelectedDevices();
    input.start = m_time.m_start;
    input.end = m_time.m_end;
    input.plate = m_plate.GetPlateText();
    input.matchKind = m_plate.GetMatchKind();
    input.letterCount = m_plate.LetterCountEdit().text().toStdString();
    input.interval = m_plate.IntervalEdit().text().toStdString();
    input.plateFlag = m_plate.IsPlateFlagChecked();
    return Apply(MakeLprSearchParm(input), [this, &input](const META_SEARCH_PARM& r) {
        m_searchParm.m_vecDevices = r.m_vecDevices;
        m_searchParm.m_nSearchKind = r.m_nSearchKind;
        m_searchParm.m_stStart = r.m_stStart;
        m_searchParm.m_stEnd = r.m_stEnd;
        m_searchParm.m_strText = r.m_strText;
        m_searchParm.m_bPlateFlagged = r.m_bPlateFlagged;
        m_searchParm.m_nRepeatSeconds = r.m_nRepeatSeconds;
        m_searchParm.m_nPlateMatch = r.m_nPlateMatch;
        if (input.matchKind == 2) {
            m_searchParm.m_nMinMatchedLetters = r.m_nMinMatchedLetters;
        }
        m_searchParm.m_listClassIDs = r.m_listClassIDs;
        m_searchParm.m_bSelectionBuilt = r.m_bSelectionBuilt;
    });
}

// ---- Left: the menu --------------------------------------------------------------------------------------------

CQelMetaSearchSettingLeft::CQelMetaSearchSettingLeft()
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

bool CQelMetaSearchSettingLeft::Create(QWidget* parent)
{
    if (parent == nullptr) {
        return false;
    }
    setParent(parent);
    setProperty("controlId", CQelMetaSearchSettingPanel::kLeftId);
    m_tree.setParent(this);
    m_tree.setProperty("controlId", kTreeId);
    m_tree.setHeaderHidden(true);
    m_tree.setRootIsDecorated(false);
    m_tree.setFrameShape(QFrame::NoFrame);
    m_tree.setFont(CPanelBase::TextFont().GetFont());
    QObject::connect(&m_tree, &QTreeWidget::currentItemChanged, this, [this] { OnSelectionChanged(); });
    m_tree.show();
    show();
    return true;
}

bool CQelMetaSearchSettingLeft::AddMenuItem(const std::string& parentCaption, const std::string& caption, int menuId)
{
    QTreeWidgetItem* parent = nullptr;
    if (!parentCaption.empty()) {
        const QString wanted = QString::fromStdString(parentCaption);
        for (int i = 0; i < m_tree.topLevelItemCount() && parent == nullptr; ++i) {
            if (m_tree.topLevelItem(i)->text(0) == wanted) {
                parent = m_tree.topLevelItem(i);
            }
        }
    }
    auto* item = new QTreeWidgetItem(QStringList{QString::fromStdString(caption)});
    item->setData(0, Qt::UserRole, menuId);
    if (parent != nullptr) {
        parent->addChild(item);
        parent->setExpanded(true);
    } else {
        m_tree.addTopLevelItem(item);
    }
    if (m_currentId < 0) {
        m_tree.setCurrentItem(item);
        m_currentId = menuId;
    }
    return false;
}

int CQelMetaSearchSettingLeft::SetSelectedItem(const std::string& caption)
{
    const QString wanted = QString::fromStdString(caption);
    for (int i = 0; i < m_tree.topLevelItemCount(); ++i) {
        if (m_tree.topLevelItem(i)->text(0) == wanted) {
            m_currentId = m_tree.topLevelItem(i)->data(0, Qt::UserRole).toInt();
            return 0;
        }
    }
    WriteLog(ZEM_LOG_SITE("CQelMetaSearchSettingLeft::SetSelectedItem"), "Failed to find a item : %s\n",
             caption.c_str());
    return -1;
}

void CQelMetaSearchSettingLeft::OnSelectionChanged()
{
    QTreeWidgetItem* item = m_tree.currentItem();
    if (item == nullptr) {
        return;
    }
    const int id = item->data(0, Qt::UserRole).toInt();
    if (id == m_currentId) {
        return;
    }
    m_currentId = id;
    const std::string caption = item->text(0).toStdString();
    Publish("ITEM_SELECTED", static_cast<uintptr_t>(id), reinterpret_cast<uintptr_t>(&caption));
}

void CQelMetaSearchSettingLeft::resizeEvent(QResizeEvent*)
{
    m_tree.setGeometry(15, 15, std::max(0, width() - 30), std::max(0, height() - 30));
}

void CQelMetaSearchSettingLeft::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromRef(m_background));
    painter.fillRect(rect().adjusted(4, 4, -4, -4), Qt::white);
}

// ---- Right: the pages ------------------------------------------------------------------------------------------

CQelMetaSearchSettingRight::CQelMetaSearchSettingRight()
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CQelMetaSearchSettingRight::~CQelMetaSearchSettingRight()
{
    m_current = nullptr;
    m_pages.clear();
}

bool CQelMetaSearchSettingRight::Create(QWidget* parent, const MetaSearchInputs& inputs)
{
    if (parent == nullptr) {
        return false;
    }
    setParent(parent);
    setProperty("controlId", CQelMetaSearchSettingPanel::kRightId);
    show();
    m_pages.push_back(std::make_unique<CQelMetaSearchSettingPageObject>(inputs));
    m_pages.push_back(std::make_unique<CQelMetaSearchSettingPageFR>(inputs));
    m_pages.push_back(std::make_unique<CQelMetaSearchSettingPageLPR>(inputs));
    int id = 34001;
    for (const auto& page : m_pages) {
        // A page that fails to make its controls stays, empty, as the host's page of that kind.
        page->Create(this, id);
        page->setVisible(id == 34001);
        ++id;
    }
    m_current = m_pages.front().get();
    resizeEvent(nullptr);
    return true;
}

bool CQelMetaSearchSettingRight::SetPage(int menuId)
{
    if (static_cast<unsigned>(menuId) > 2U) {
        return false;
    }
    if (m_current != nullptr) {
        m_current->Leave();
        m_current->hide();
    }
    m_current = GetPage(menuId);
    if (m_current == nullptr) {
        return false;
    }
    m_current->Enter();
    m_current->show();
    return true;
}

CQelMetaSearchSettingPageBase* CQelMetaSearchSettingRight::GetPage(int index) const
{
    return index >= 0 && index < static_cast<int>(m_pages.size()) ? m_pages[static_cast<size_t>(index)].get()
                                                                    : nullptr;
}

void CQelMetaSearchSettingRight::resizeEvent(QResizeEvent*)
{
    for (const auto& page : m_pages) {
        page->setGeometry(rect());
    }
}

void CQelMetaSearchSettingRight::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromRef(m_background));
}

// ---- The panel -------------------------------------------------------------------------------------------------

CQelMetaSearchSettingPanel::CQelMetaSearchSettingPanel(MetaSearchInputs inputs) : m_inputs(std::move(inputs)) {}

CQelMetaSearchSettingPanel::~CQelMetaSearchSettingPanel()
{
    m_left.UnsubscribeAll();
}

bool CQelMetaSearchSettingPanel::InitPanels(QWidget* parent, int controlId)
{
    if (!CPanelBase::Create(parent, controlId)) {
        return false;
    }
    if (!m_left.Create(this)) {
        WriteLog(ZEM_LOG_SITE("CQelMetaSearchSettingPanel::InitPanels"), "Create left failed\n");
        return false;
    }
    m_left.Subscribe(&CQelMetaSearchSettingPanel::OnLeftMessage, this, 0);
    if (!m_right.Create(this, m_inputs)) {
        WriteLog(ZEM_LOG_SITE("CQelMetaSearchSettingPanel::InitPanels"), "Create right failed\n");
        return false;
    }
    FillMenu();
    OnLayoutControls();
    return true;
}

void CQelMetaSearchSettingPanel::FillMenu()
{
    m_left.AddMenuItem(std::string(), LangText(15), kMenuObject);
    bool face = false;
    bool plate = false;
    for (const auto& [key, entity] : StoreOf(m_inputs).GetEntityList("TBL_QelDevice")) {
        auto device = std::dynamic_pointer_cast<CTBLQelDevice>(entity);
        if (device) {
            face = face || device->GetQelUseFR();
            plate = plate || device->IsLPR();
        }
    }
    if (face) {
        m_left.AddMenuItem(std::string(), LangText(390), kMenuFace);
    }
    if (plate) {
        m_left.AddMenuItem(std::string(), LangText(391), kMenuPlate);
    }
}

void CQelMetaSearchSettingPanel::OnLeftMessage(const PublishedMessage& message)
{
    auto* panel = static_cast<CQelMetaSearchSettingPanel*>(message.context);
    if (panel != nullptr && message.topic == "ITEM_SELECTED") {
        const auto* caption = reinterpret_cast<const std::string*>(message.second);
        panel->MenuChanged(static_cast<int>(message.first), caption != nullptr ? *caption : std::string());
    }
}

void CQelMetaSearchSettingPanel::MenuChanged(int menuId, const std::string& caption)
{
    WriteLog(ZEM_LOG_SITE("CQelMetaSearchSettingPanel::MenuChanged"), "id : %d, name : %s\n", menuId,
             caption.c_str());
    if (static_cast<unsigned>(menuId) <= 2U && m_right.GetPage(menuId) != nullptr) {
        m_right.SetPage(menuId);
        return;
    }
    m_left.SetSelectedItem(caption);
}

bool CQelMetaSearchSettingPanel::GetSearchParm(META_SEARCH_PARM** request)
{
    CQelMetaSearchSettingPageBase* page = m_right.GetCurrentPage();
    META_SEARCH_PARM* made = page != nullptr ? page->GetSearchParm() : nullptr;
    if (request != nullptr) {
        *request = made;
    }
    return made != nullptr;
}

void CQelMetaSearchSettingPanel::OnLayoutControls()
{
    const int w = width();
    const int h = height();
    const int a = w / 8;
    m_left.setGeometry(0, 0, a, h);
    m_right.setGeometry(a, 0, w - a, h);
}
