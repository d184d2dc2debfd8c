#include "workareas/SearchResultPage.h"

#include "analytics/catalogues/QelClassesManager.h"
#include "analytics/records/VAR.h"
#include "app/AppExecuterRegistry.h"
#include "app/ClientMessages.h"
#include "app/ClientSkin.h"
#include "core/Base64.h"
#include "core/DateTime.h"
#include "core/Log.h"
#include "entity/TracePoints.h"
#include "local/GlobalLocalInfo.h"
#include "management/GlobalDBInfo.h"
#include "management/TovarinDataAdapter.h"
#include "settings/ShortcutList.h"
#include "settings/ShortcutManager.h"
#include "tables/analytics/TBLQelDevice.h"
#include "ui/views/ImageListItem.h"
#include "ui/windows/WMManager.h"

#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <mutex>
#include <cctype>

namespace {

constexpr int kResultTitleText = 250;
constexpr int kResultDescriptionText = 251;
constexpr int kResultBackText = 122;
constexpr int kResultProgressText = 252;
constexpr int kResultDoneText = 253;
constexpr int kResultFinishedBoxText = 428;
constexpr int kResultFinishedInfoText = 429;
constexpr int kResultTooManyPointsText = 430;
constexpr int kResultShowRouteText = 427;
constexpr int kResultAddRouteText = 441;
constexpr uint32_t kResultShortcutMessage = 2237;
constexpr uint32_t kResultResetMessage = 1251;
constexpr int kResultBottomBar = 44;

std::string LowerAscii(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Blanks at both ends removed (multi-byte characters are never blanks, so bytes are enough).
std::string TrimBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> SplitAtCommas(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const size_t end = comma == std::string::npos ? text.size() : comma;
        pieces.push_back(text.substr(start, end - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return pieces;
}

int32_t ProgramCameraOfDevice(int32_t qelDeviceID)
{
    auto device = CGlobalDBInfo::GetInstance().GetQelInfo().GetQelDevice(qelDeviceID);
    return device ? device->GetDeviceID() : -1;
}

int ProgramRouteSender(bool add, const std::string& address, uint16_t port, const CTracePoints& points,
                       int32_t routePathId)
{
    CTovarinGISDataAdapter adapter;
    return add ? adapter.AddRoutePath(address, port, points, static_cast<uint32_t>(routePathId))
               : adapter.ShowRoutePath(address, port, points);
}

}  // namespace

CSearchResultPage::CSearchResultPage(IQelMetaStorage* storage, DeviceLookup lookup)
    : m_storage(storage), m_lookup(std::move(lookup)), m_routeSender(&ProgramRouteSender)
{
    if (!m_lookup) {
        m_lookup = &ProgramCameraOfDevice;
    }
    m_collectTimer.setInterval(kCollectMs);
    m_progressTimer.setInterval(kProgressMs);
    m_autoTimer.setInterval(kAutoCaptureMs);
    connect(&m_collectTimer, &QTimer::timeout, this, &CSearchResultPage::OnCollectTick);
    connect(&m_progressTimer, &QTimer::timeout, this, &CSearchResultPage::OnProgressTick);
    connect(&m_autoTimer, &QTimer::timeout, this, &CSearchResultPage::OnAutoCaptureTick);
}

CSearchResultPage::~CSearchResultPage()
{
    m_mapCommands.Stop();  // a route still waiting for the map program's start is not sent
    m_collectTimer.stop();
    m_progressTimer.stop();
    m_autoTimer.stop();
    m_searcher.CloseAndClear();
    for (auto& cell : m_cells) {
        if (cell) {
            cell->UnsubscribeAll();
        }
    }
    if (CWMManager* hub = CWMManagerEx::GetInstance()) {
        hub->Unregister(this);
    }
}

std::string CSearchResultPage::GetPageName() const
{
    return intelsearch::Text(kResultTitleText);
}

void CSearchResultPage::InitializePage()
{
    static std::once_flag skin;
    std::call_once(skin, [] { Q_INIT_RESOURCE(zem_workareas); });
    intelsearch::StyleSearchPage(*this, kResultTitleText, kResultDescriptionText, true);
    m_buttons.clear();
    m_buttons.push_back(intelsearch::NavButton(kResultBackText));

    const QRect none;
    CreateStaticText(m_label, kLabelId, std::string(), 1, none);
    m_label.hide();
    CreateEditControl(m_filterEdit, kFilterEditId, none, 1, false);
    CreateImageButton(m_clearFilter, kClearFilterId, 328, nullptr, 7);
    CreateImageButton(m_applyFilter, kApplyFilterId, 327, nullptr, 7);
    CreateImageButton(m_prevPage, kPrevPageId, 302, nullptr, 7);
    CreateImageButton(m_nextPage, kNextPageId, 303, nullptr, 7);
    if (!m_mapAvailable.has_value()) {
        m_mapAvailable = FindAppExecuter("GIS") != nullptr;
    }
    m_routeControls = *m_mapAvailable;
    if (m_routeControls) {
        CreateComboBox(m_plateList, kPlateListId, none, {}, -1);
        const CFontSpec font = GetClientFont(ClientFont::Button);
        const struct {
            CIButton* button;
            int id;
            int text;
        } route[] = {{&m_showRoute, kShowRouteId, kResultShowRouteText}, {&m_addRoute, kAddRouteId, kResultAddRouteText}};
        for (const auto& r : route) {
            CreateImageButton(*r.button, r.id, 247, nullptr, 15);
            r.button->SetCaptionWithFont(font, intelsearch::Text(r.text), 0xCCCCCC, 0xCCCCCC, 0xCCCCCC, 0xCCCCCC);
        }
        m_plateList.hide();
        m_showRoute.hide();
        m_addRoute.hide();
    }
    CreateEditControl(m_pageEdit, kPageEditId, none, 2, true);
    m_pageEdit.setText("1");
    CreateStaticText(m_pageCount, kPageCountId, "/ 1", 1, none);
    for (CIButton* button : {&m_clearFilter, &m_applyFilter, &m_prevPage, &m_nextPage, &m_showRoute, &m_addRoute}) {
        connect(button, &CIButton::command, this, &CSearchResultPage::OnCommand);
    }
    m_filterEdit.installEventFilter(this);
    m_pageEdit.installEventFilter(this);

    m_full.SetCapacity(kCapacity);
    m_filtered.SetCapacity(kCapacity);
    m_searcher.SetMaxCount(kCapacity);
    if (m_storage == nullptr) {
        m_storage = intelsearch::ProgramMetaStorage();
    }
    if (m_storage != nullptr) {
        m_searcher.Open(m_storage);
    }
    for (int i = 0; i < kCells; ++i) {
        auto cell = std::make_unique<CImageListItem>();
        cell->SetPictureRatio(0.53F);
        cell->SetCaptionGap(1);
        cell->SetCaptionMargin(0);
        cell->Create(this, kFirstCellId + i);
        cell->Subscribe(&CSearchResultPage::OnCellMessage, this, static_cast<uintptr_t>(i));
        m_cells[static_cast<size_t>(i)] = std::move(cell);
    }
    if (CWMManager* hub = CWMManagerEx::GetInstance()) {
        hub->Register(this, kResultResetMessage);
        hub->Register(this, kResultShortcutMessage);
    }
    // The keys bound to this page in the shortcut list reach it from anywhere on the desktop.
    CShortcutManager::GetInstance().RegisterReceiver(CShortcutListNode::GetInstance(), this, "CSearchResultPage");
}

void CSearchResultPage::CustomButtonClicked(int index)
{
    if (index == 0) {
        GoPreviousPage();
    } else {
        WriteLog(ZEM_LOG_SITE("CSearchResultPage::CustomButtonClicked"), "Unknown button no : %d\n", index);
    }
}

void CSearchResultPage::StopSearcher()
{
    m_searcher.ClearSearches();
    m_searcher.RequestStop();
}

bool CSearchResultPage::OnEnterPage(uintptr_t value)
{
    if (m_routeControls) {
        m_plateList.hide();
        m_showRoute.hide();
        m_addRoute.hide();
    }
    if (value == 0) {
        if (m_autoCapture) {
            m_autoTimer.start();
        }
        return true;
    }
    const META_SEARCH_PARM& request = *reinterpret_cast<const META_SEARCH_PARM*>(value);
    if (request.m_nSearchKind == 4 && m_routeControls) {
        m_plateList.setEnabled(false);
        m_plateList.show();
        m_showRoute.EnableButton(false);
        m_addRoute.EnableButton(false);
        m_showRoute.show();
        m_addRoute.show();
    }
    // The old search is told to stop; the new one is queued once the searcher is idle (collect tick).
    StopSearcher();
    m_pending = request;
    m_running = request;
    m_pageNumber = 0;
    m_filter.clear();
    m_selected = -1;
    ShowPageNumber();
    m_pageCount.setText("/ 1");
    m_filtered.Clear();
    m_full.Clear();
    m_displayed = &m_full;
    ShowPage();
    StartQueuedSearch();
    m_filterEdit.setEnabled(false);
    m_clearFilter.EnableButton(false);
    m_applyFilter.EnableButton(false);
    if (!m_searching) {
        m_collectTimer.start();
        m_progressTimer.start();
        m_searching = true;
    }
    if (CGlobalLocalInfo::GetInstance().Values()->AutoCaptureIntelligentSearchResult) {
        m_autoCapture = true;
    }
    return true;
}

void CSearchResultPage::StartQueuedSearch()
{
    if (!m_pending || !m_searcher.IsIdle()) {
        return;
    }
    m_searcher.ClearResults();
    if (m_storage == nullptr) {
        m_storage = intelsearch::ProgramMetaStorage();
        if (m_storage != nullptr) {
            m_searcher.Open(m_storage);
        }
    }
    // Refused while the storage has no day index: the tick then reports the end of an empty search.
    m_searcher.AddSearch(*m_pending);
    m_pending.reset();
}

bool CSearchResultPage::OnLeavePage(uintptr_t* value)
{
    const int direction = GetNavigationDirection();
    if (direction == kLeavingForward) {
        ListItemPtr item = m_full.Find(m_selected);
        if (item && item->eventKey) {
            if (m_lookup(item->eventKey->m_nQelDeviceID) < 0) {
                return false;
            }
            auto request = std::make_unique<PlaybackRequest>();
            request->key = *item->eventKey;
            request->search = m_running;
            SEARCH_DEVICE device;
            device.m_nStoreID = item->eventKey->m_nDBIndex;
            device.m_nKey = static_cast<uint32_t>(m_lookup(item->eventKey->m_nQelDeviceID));
            request->search.m_vecDevices = {device};
            request->autoCapture = m_autoCapture;
            if (value != nullptr) {
                *value = reinterpret_cast<uintptr_t>(request.release());
            }
        }
        return true;
    }
    if (direction == kLeavingBackward) {
        m_pending.reset();
        StopSearcher();
    }
    m_selected = -1;
    return true;
}

bool CSearchResultPage::IsCurrentPage()
{
    return isVisible() && IsActive();
}

void CSearchResultPage::SetSearching(bool on)
{
    m_filterEdit.setEnabled(!on);
    m_clearFilter.EnableButton(!on);
    m_applyFilter.EnableButton(!on);
    if (on) {
        if (!m_searching) {
            m_collectTimer.start();
            m_progressTimer.start();
        }
        m_searching = true;
        return;
    }
    if (!m_searching) {
        return;
    }
    m_progressTimer.stop();
    m_collectTimer.stop();
    m_searching = false;
    if (IsCurrentPage()) {
        intelsearch::ShowNoticeText(intelsearch::Text(kResultTitleText), intelsearch::Text(kResultFinishedBoxText), this);
    } else {
        ShowAdditionalInfo(intelsearch::Text(kResultFinishedInfoText));
    }
}

void CSearchResultPage::OnCollectTick()
{
    // Idle is read before the results are taken: a search that ends between the two would otherwise be finished
    // with its last results left in the searcher.
    const bool idle = m_searcher.IsIdle();
    std::vector<std::shared_ptr<CVAR>> records;
    m_searcher.TakeResults(records);
    if (m_pending) {
        // Records still coming from the search being stopped belong to no list.
        StartQueuedSearch();
        return;
    }
    if (!records.empty()) {
        AddResults(records);
    }
    if (idle) {
        // What the operator reads when the search has ended, in the log too.
        WriteLog(ZEM_LOG_SITE("CSearchResultPage::OnCollectTick"), "%s\n", ShowProgress().c_str());
        SetSearching(false);
        if (m_autoCapture && m_cells[0]->GetKey() >= 0) {
            OpenResult(m_cells[0]->GetKey());
        }
    }
}

void CSearchResultPage::OnProgressTick()
{
    ShowProgress();
    update();
}

std::string CSearchResultPage::ShowProgress()
{
    const std::string text =
        m_pending || !m_searcher.IsIdle()
            ? intelsearch::TextWith(kResultProgressText,
                                    {std::to_string(m_searcher.GetProgress()), std::to_string(m_searcher.GetCount())})
            : intelsearch::TextWith(kResultDoneText, {std::to_string(m_searcher.GetCount())});
    ShowAdditionalInfo(text);
    return text;
}

std::string CSearchResultPage::ObjectText(const CVAR& record) const
{
    std::vector<VARObject> objects;
    record.GetObjects(objects);
    std::vector<std::string> pieces;
    if (m_running.m_nSearchKind == 0) {
        CQelClassesManager& classes = CQelClassesManager::GetInstance();
        for (const VARObject& object : objects) {
            for (size_t i = 0; i < object.m_vecClasses.size(); ++i) {
                std::string name = classes.GetClassName(object.m_vecClasses[i].m_nClassID);
                if (!name.empty()) {
                    pieces.push_back(std::move(name));
                }
            }
        }
    } else if (m_running.m_nSearchKind == 4) {
        for (const VARObject& object : objects) {
            const std::string plate(object.GetPlate());
            if (plate.empty()) {
                continue;
            }
            std::string piece = plate;
            if (std::optional<VARObject> vehicle = record.FindObjectAt(object.m_rcBox)) {
                if (vehicle->m_vecClasses.size() > 0) {
                    const std::string name =
                        CQelClassesManager::GetInstance().GetClassName(vehicle->m_vecClasses[0].m_nClassID);
                    if (!name.empty()) {
                        piece += " | " + name;
                    }
                }
            }
            pieces.push_back(std::move(piece));
        }
    }
    std::string text;
    for (const std::string& piece : pieces) {
        text += (text.empty() ? "" : ", ") + piece;
    }
    return text;
}

int32_t CSearchResultPage::DatabaseIndexOf(const CVAR& record) const
{
    if (record.m_nSourceQelKey < 0) {
        return -1;
    }
    // The identifier of the configuration store the analytics database belongs to, as the cameras' entries and
    // live events carry it: the playback's stored overlays are searched for the cameras of that store.
    return QelStorageStoreID(m_storage, record.m_nSourceQelKey);
}

void CSearchResultPage::AddResults(const std::vector<std::shared_ptr<CVAR>>& records)
{
    const int first = static_cast<int>(m_full.GetCount());
    for (const std::shared_ptr<CVAR>& record : records) {
        // A broken record is skipped; the rest of the batch still counts.
        if (!record || record->m_nCameraID < 0) {
            continue;
        }
        auto item = std::make_shared<_LIST_ITEM_DATA>();
        std::string picture;
        if (!record->GetImage().empty()) {
            Base64Decode(record->GetImage(), picture);
        }
        auto key = std::make_shared<_EVENT_KEY>();
        key->m_nDBIndex = DatabaseIndexOf(*record);
        key->m_nQelDeviceID = record->m_nQelDeviceID;
        key->m_stDetected = record->GetTime();
        key->m_stCreated = key->m_stDetected;
        key->m_nNumber = record->GetTimeSuffix();
        item->key = static_cast<int32_t>(m_full.GetCount());
        item->caption = FormatSystemTimeText(key->m_stDetected, false) + " | " + record->GetCameraName();
        const std::string objects = ObjectText(*record);
        if (!objects.empty()) {
            item->caption += "\r\n" + objects;
            item->secondText = objects;
        }
        if (!picture.empty()) {
            item->SetImage(QByteArray(picture.data(), static_cast<qsizetype>(picture.size())));
        }
        item->eventKey = key;
        item->marked = 0;
        m_full.PushBack(item);
    }
    if (m_pageNumber * kCells <= first && first < (m_pageNumber + 1) * kCells) {
        ShowPage();
    }
    ShowPageCount();
}

void CSearchResultPage::ShowPage()
{
    std::vector<int32_t> keys;
    ListItemMap items;
    m_displayed->GetItems(keys, items);
    for (int i = 0; i < kCells; ++i) {
        CImageListItem& cell = *m_cells[static_cast<size_t>(i)];
        cell.ClearContent();
        cell.ResetKey();
        const size_t index = static_cast<size_t>(m_pageNumber * kCells + i);
        if (index < keys.size()) {
            const ListItemPtr& item = items[keys[index]];
            cell.SetKey(item->key);
            cell.SetImage(item->image, item->caption, item->key == m_selected);
        }
    }
}

int CSearchResultPage::GetPageCount() const
{
    const int count = static_cast<int>(m_displayed->GetCount());
    return count / kCells + (count % kCells != 0 ? 1 : 0);
}

void CSearchResultPage::ShowPageCount()
{
    m_pageCount.setText(QString("/ %1").arg(GetPageCount()));
}

void CSearchResultPage::ShowPageNumber()
{
    m_pageEdit.setText(QString::number(m_pageNumber + 1));
}

void CSearchResultPage::PreviousPage()
{
    if (m_pageNumber > 0) {
        --m_pageNumber;
        ShowPage();
        ShowPageNumber();
    }
}

void CSearchResultPage::NextPage()
{
    if (static_cast<int>(m_displayed->GetCount()) > kCells * (m_pageNumber + 1)) {
        ++m_pageNumber;
        ShowPage();
        ShowPageNumber();
    }
}

void CSearchResultPage::GoToPage(int n)
{
    if (n >= 1 && n <= GetPageCount()) {
        m_pageNumber = n - 1;
        ShowPage();
        SelectResult(m_cells[0]->GetKey());
    }
    update();
}

void CSearchResultPage::ApplyFilter(const std::string& text)
{
    if (text == m_filter) {
        return;
    }
    m_filter = text;
    if (!text.empty()) {
        m_filtered.Clear();
        const std::string wanted = LowerAscii(text);
        std::vector<int32_t> keys;
        ListItemMap items;
        m_full.GetItems(keys, items);
        for (int32_t key : keys) {
            const ListItemPtr& item = items[key];
            if (LowerAscii(item->caption).find(wanted) != std::string::npos) {
                m_filtered.PushFront(item);
            }
        }
        m_displayed = &m_filtered;
    } else {
        m_displayed = &m_full;
    }
    m_pageNumber = 0;
    ShowPage();
    ShowPageCount();
    ShowPageNumber();
}

void CSearchResultPage::SelectResult(int number)
{
    if (number != m_selected) {
        m_selected = number;
        if (m_routeControls && m_showRoute.isVisible()) {
            UpdatePlateList();
        }
    }
    if (m_selected >= 0) {
        for (auto& cell : m_cells) {
            const bool selected = cell->GetKey() == m_selected;
            if (cell->IsMarked() != selected) {
                cell->SetMarked(selected);
                cell->update();
            }
        }
    }
    update();
}

void CSearchResultPage::OpenResult(int number)
{
    if (number != m_selected) {
        m_selected = number;
        if (m_routeControls && m_showRoute.isVisible()) {
            UpdatePlateList();
        }
    }
    GoNextPage();
}

void CSearchResultPage::OnCellMessage(const PublishedMessage& message)
{
    auto* page = static_cast<CSearchResultPage*>(message.context);
    page->OnCellTopic(message.topic, static_cast<int>(static_cast<int32_t>(message.first)));
}

void CSearchResultPage::OnCellTopic(const std::string& topic, int number)
{
    WriteLog(ZEM_LOG_SITE("CSearchResultPage::OnListItemMessageRaised"), "%s\n", topic.c_str());
    if (number < 0) {
        return;
    }
    if (topic == "IMAGE_ITEM_LBUTTONDBLCLICK") {
        OpenResult(number);
    } else if (topic == "IMAGE_ITEM_LBUTTONUP") {
        SelectResult(number);
    }
}

int CSearchResultPage::CellOfSelected() const
{
    for (int i = 0; i < kCells; ++i) {
        if (m_selected >= 0 && m_cells[static_cast<size_t>(i)]->GetKey() == m_selected) {
            return i;
        }
    }
    return -1;
}

void CSearchResultPage::OnShortcut(uint32_t key, std::optional<bool> monitorActive)
{
    if (!intelsearch::ShortcutAllowed(*this, monitorActive)) {
        return;
    }
    const int c = CellOfSelected();
    const int p = m_pageNumber;
    auto selectCell = [this](int cell) { SelectResult(m_cells[static_cast<size_t>(cell)]->GetKey()); };
    switch (key & 0xFF) {
    case 13:
        if (!m_filterEdit.hasFocus() && !m_pageEdit.hasFocus() && m_selected >= 0) {
            OpenResult(m_selected);
        }
        return;
    case 33:
        GoToPage(p);
        break;
    case 34:
        GoToPage(p + 2);
        break;
    case 37:
        if (c > 0) {
            selectCell(c - 1);
        } else {
            GoToPage(p);
        }
        break;
    case 38:
        if (c - kColumns >= 0) {
            selectCell(c - kColumns);
        } else {
            GoToPage(p);
        }
        break;
    case 39:
        if (c + 1 < kCells && c >= 0 && m_cells[static_cast<size_t>(c + 1)]->GetKey() >= 0) {
            selectCell(c + 1);
        } else if (c + 1 < kCells && c < 0) {
            selectCell(0);
        } else {
            GoToPage(p + 2);
        }
        break;
    case 40:
        // With nothing selected (c = -1), the cell below the one before the first: cell 6.
        if (c + kColumns < kCells) {
            if (m_cells[static_cast<size_t>(c + kColumns)]->GetKey() >= 0) {
                selectCell(c + kColumns);
            }
        } else {
            GoToPage(p + 2);
        }
        break;
    default:
        return;
    }
    ShowPageNumber();
}

void CSearchResultPage::OnAutoCaptureTick()
{
    const int b = CellOfSelected();
    int next = b + 1;
    if (next >= kCells) {
        const int before = m_pageNumber;
        GoToPage(m_pageNumber + 2);
        ShowPageNumber();
        if (m_pageNumber == before) {
            m_autoCapture = false;
            m_autoTimer.stop();
            return;
        }
        next = 0;
    }
    const int number = m_cells[static_cast<size_t>(next)]->GetKey();
    if (number < 0) {
        m_autoCapture = false;
        m_autoTimer.stop();
        return;
    }
    m_autoTimer.stop();
    OpenResult(number);
}

void CSearchResultPage::ResetSearch()
{
    SetSearching(false);
    m_pending.reset();
    StopSearcher();
    m_full.Clear();
    m_filtered.Clear();
    m_displayed = &m_full;
    ShowAdditionalInfo(std::string());
}

void CSearchResultPage::UpdatePlateList()
{
    ListItemPtr item = m_full.Find(m_selected);
    const bool exists = item != nullptr;
    m_plateList.setEnabled(exists);
    m_showRoute.EnableButton(exists);
    m_addRoute.EnableButton(exists);
    if (!exists) {
        return;
    }
    m_plateList.clear();
    for (const std::string& piece : SplitAtCommas(item->secondText)) {
        m_plateList.addItem(QString::fromStdString(TrimBlanks(piece)));
    }
    m_plateList.setCurrentIndex(m_plateList.count() > 0 ? 0 : -1);
}

bool CSearchResultPage::CollectTrace(CTracePoints& points)
{
    const int count = static_cast<int>(m_full.GetCount());
    if (count == 0 || m_plateList.currentIndex() < 0) {
        return false;
    }
    const std::string plate = m_plateList.currentText().toStdString();
    int32_t lastCamera = 0;
    int room = kMaxTracePoints;
    for (int i = 0; i < count; ++i) {
        ListItemPtr item = m_full.Find(i);
        if (!item || !item->eventKey) {
            continue;
        }
        if (item->secondText.find(plate) == std::string::npos) {
            continue;
        }
        const int32_t camera = m_lookup(item->eventKey->m_nQelDeviceID);
        if (camera < 0) {
            continue;
        }
        if (lastCamera != 0 && lastCamera == camera) {
            continue;
        }
        if (room < 1) {
            intelsearch::ShowNoticeText(intelsearch::Text(kResultTitleText), intelsearch::Text(kResultTooManyPointsText), this);
            break;
        }
        CTracePoint point;
        const SystemTime& t = item->eventKey->m_stDetected;
        SystemTime whole = t;
        whole.wMilliseconds = 0;
        point.SetDateTime(t.wYear < 1900 ? FormatSystemTimeText(ToLocalSystemTime({}), false)
                                         : FormatSystemTimeText(whole, false));
        point.SetIsUtcTime(0);
        point.SetRelatedEntityID(camera);
        point.SetRelatedEntityKind("TBL_Camera");
        points.GetPoints().push_back(point);
        lastCamera = camera;
        --room;
    }
    return true;
}

void CSearchResultPage::SendRoute(bool add)
{
    auto points = std::make_shared<CTracePoints>();
    if (!CollectTrace(*points)) {
        return;
    }
    if (add && m_routePathId < 0) {
        // The map program answered no route last time: there is no route to add to.
        WriteLog(ZEM_LOG_SITE("CSearchResultPage::AddRoutePath"), "No route to add to (route path id %d)\n",
                 m_routePathId);
        return;
    }
    const CAppSettings& settings = CGlobalLocalInfo::GetInstance().Values()->AppSettings;
    const std::string address = settings.GISAddress.empty() ? std::string("127.0.0.1") : settings.GISAddress;
    const uint16_t port = settings.GISPort != 0 ? static_cast<uint16_t>(settings.GISPort) : kDefaultMapPort;
    const int32_t routeId = m_routePathId;
    RouteSender sender = m_routeSender;
    // The map program is activated with waiting first (started when it does not run): a long start is waited
    // for on its worker, which the page's end does not wait for.
    m_mapCommands.Send([sender, add, address, port, points, routeId] { return sender(add, address, port, *points, routeId); },
                       [this](int answer) {
                           m_routePathId = answer;
                           emit routeAnswered(answer);
                       });
}

void CSearchResultPage::ShowRoutePath()
{
    SendRoute(false);
}

void CSearchResultPage::AddRoutePath()
{
    SendRoute(true);
}

void CSearchResultPage::OnCommand(int id, int code)
{
    if (code != CIButton::kCodeReleased) {
        return;
    }
    switch (id & 0xFFFF) {
    case kClearFilterId & 0xFFFF:
        ApplyFilter(std::string());
        m_filterEdit.clear();
        break;
    case kApplyFilterId & 0xFFFF:
        ApplyFilter(m_filterEdit.text().toStdString());
        break;
    case kPrevPageId & 0xFFFF:
        PreviousPage();
        break;
    case kNextPageId & 0xFFFF:
        NextPage();
        break;
    case kShowRouteId & 0xFFFF:
        ShowRoutePath();
        break;
    case kAddRouteId & 0xFFFF:
        AddRoutePath();
        break;
    default:
        break;
    }
}

bool CSearchResultPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (watched == &m_filterEdit) {
                ApplyFilter(m_filterEdit.text().toStdString());
                return true;
            }
            if (watched == &m_pageEdit) {
                const int n = std::atoi(m_pageEdit.text().toStdString().c_str());
                if (n != m_pageNumber + 1) {
                    GoToPage(n);
                }
                ShowPageNumber();
                return true;
            }
        }
    }
    return CWizardPageBase::eventFilter(watched, event);
}

bool CSearchResultPage::event(QEvent* event)
{
    if (CHubEvent* hub = CHubEvent::From(event)) {
        if (hub->Message() == kResultShortcutMessage) {
            OnShortcut(static_cast<uint32_t>(hub->WParam()));
        } else if (hub->Message() == kResultResetMessage) {
            ResetSearch();
        }
        return true;
    }
    return CWizardPageBase::event(event);
}

void CSearchResultPage::wheelEvent(QWheelEvent* event)
{
    if (event->angleDelta().y() <= 0) {
        NextPage();
    } else {
        PreviousPage();
    }
    event->accept();
}

void CSearchResultPage::RepositionControls()
{
    if (!m_cells[0]) {
        return;  // sized before its controls are made
    }
    const QRect client = rect();
    const int top = GetContentTop();
    const int gridBottom = client.bottom() - kResultBottomBar;
    const int cellWidth = std::max(1, (client.width() - 10 - (kColumns - 1) * 4) / kColumns);
    const int cellHeight = std::max(1, (gridBottom - top - 5 - (kRows - 1) * 4) / kRows);
    for (int i = 0; i < kCells; ++i) {
        const int col = i % kColumns;
        const int row = i / kColumns;
        m_cells[static_cast<size_t>(i)]->setGeometry(5 + col * (cellWidth + 4), top + row * (cellHeight + 4),
                                                     cellWidth, cellHeight);
    }
    const int barTop = gridBottom + 8;
    const int rowHeight = 22;
    m_filterEdit.setGeometry(10, barTop + 4, 200, rowHeight - 8);
    m_clearFilter.MoveTo(220, barTop);
    m_applyFilter.MoveTo(220 + m_clearFilter.width() + 4, barTop);
    int x = m_applyFilter.x() + m_applyFilter.width() + 20;
    if (m_routeControls) {
        m_plateList.setGeometry(x, barTop, 180, rowHeight);
        x += 186;
        m_showRoute.MoveTo(x, barTop);
        x += m_showRoute.width() + 4;
        m_addRoute.MoveTo(x, barTop);
    }
    // Paging at the right end of the bar.
    const int right = client.right() - 10;
    m_nextPage.MoveTo(right - m_nextPage.width(), barTop);
    m_pageCount.setGeometry(m_nextPage.x() - 64, barTop, 60, rowHeight);
    m_pageEdit.setGeometry(m_pageCount.x() - 58, barTop + 4, 50, rowHeight - 8);
    m_prevPage.MoveTo(m_pageEdit.x() - 12 - m_prevPage.width(), barTop);
}

void CSearchResultPage::DrawPage(QPainter& painter)
{
    CWizardPageBase::DrawPage(painter);
    DrawControlFrame(painter, &m_pageEdit, 4, 8);
    DrawControlFrame(painter, &m_filterEdit, 4, 4);
}
