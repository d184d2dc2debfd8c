#include "panels/AlarmInfoPanel.h"

#include "analytics/records/VAR.h"
#include "analytics/search/QelMetaSearcherEventActionHistory.h"
#include "app/ClientMessages.h"
#include "app/ClientSkin.h"
#include "app/DlgBaseForZem.h"
#include "app/FoundActionKey.h"
#include "core/DateTime.h"
#include "data/DataStore.h"
#include "eventmonitor/core/EventRecords.h"
#include "local/GlobalLocalInfo.h"
#include "management/DBStore.h"
#include "management/GlobalDBInfo.h"
#include "management/GlobalInfo.h"
#include "panels/DlgDevInfo.h"
#include "tables/accounts/TBLUser.h"
#include "tables/analytics/TBLQelCrowdDensity.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/analytics/TBLQelIntelligentEvent.h"
#include "tables/analytics/TBLQelROI.h"
#include "tables/client/ClientDataStore.h"
#include "tables/events/TBLListItems.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/windows/WMManager.h"

#include <QMouseEvent>
#include <QPainter>

#include <cstdio>
#include <map>

namespace alarminfo {

CAlarmInfoPanel::Options OptionsOfTheInstallation()
{
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    return CAlarmInfoPanel::Options{values->AlarmPanelExtras, values->UseEventStatus, values->UseActionItemList,
                                    values->BuyerFlagA};
}

// "%d" of a text replaced by the number.
std::string WithCount(std::string text, int count)
{
    const size_t at = text.find("%d");
    if (at != std::string::npos) {
        text.replace(at, 2, std::to_string(count));
    }
    return text;
}

void StyleOption(QAbstractButton& button, uint32_t background)
{
    const CFontSpec font = CPanelBase::TextFont();
    button.setFont(font.GetFont());
    QPalette palette = button.palette();
    palette.setColor(QPalette::WindowText, ColorFromRef(font.colour));
    palette.setColor(QPalette::Window, ColorFromRef(background));
    button.setPalette(palette);
    FitButtonWidthToText(&button);
}

// Black text on white, as the panels' input fields are.
void WhiteField(QWidget& control)
{
    QPalette palette = control.palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    control.setPalette(palette);
}

// The width a control sized to its text needs, at least the given one.
int FittedWidth(const QWidget& control, int least)
{
    return std::max(least, control.sizeHint().width());
}

}  // namespace alarminfo

CAlarmInfoPanel::CAlarmInfoPanel() : CAlarmInfoPanel(nullptr) {}

CAlarmInfoPanel::CAlarmInfoPanel(IDataStore* store) : CAlarmInfoPanel(alarminfo::OptionsOfTheInstallation(), store) {}

CAlarmInfoPanel::CAlarmInfoPanel(const Options& options, IDataStore* store) : m_options(options), m_store(store)
{
    m_background = kBackground;
    m_boxColour = kSecondColour;
    m_lineColour = kThirdColour;
    m_showMessage = [this](const std::string& text) { ShowClientMessageBox(GetProductName(), text, 0, this); };
    m_loggedInUser = [] { return CGlobalDBInfo::GetInstance().GetUserInfo().GetUser(-1); };
    m_openDeviceInfo = [this](const _EVENT_KEY& key) {
        CDlgDevInfo dialog(this, m_store);
        dialog.SetDevice(key);
        dialog.exec();
    };
}

CAlarmInfoPanel::~CAlarmInfoPanel()
{
    if (CWMManager* hub = CWMManagerEx::GetInstance()) {
        hub->Unregister(this);
    }
}

IDataStore& CAlarmInfoPanel::Store() const
{
    return m_store != nullptr ? *m_store : CDBStore::GetInstance().GetClientDataStore();
}

CFontSpec CAlarmInfoPanel::AlarmKindFont() const
{
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    const CLocalFontSpec& kind = values->AlarmKindFont;
    CFontSpec font;
    if (kind.Height > 0) {
        font.Set(kind.Style, kind.Height, static_cast<uint32_t>(kind.Weight), kind.Color, kind.FaceName, kind.Format);
    } else {
        font.Set(0, values->AppSettings.AlarmKindTextSize, 900, values->AppSettings.GetAlarmKindTextColor(),
                 GetClientFontFace(), 1);
    }
    return font;
}

void CAlarmInfoPanel::MakeLabel(QLabel& label, int id, const std::string& text)
{
    label.setParent(this);
    label.setProperty("controlId", id);
    label.setText(QString::fromStdString(text));
    label.setFont(TextFont().GetFont());
    label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, ColorFromRef(LabelFont().colour));
    label.setPalette(palette);
    label.show();
}

void CAlarmInfoPanel::MakeRadio(QRadioButton& button, int id, int text)
{
    button.setParent(this);
    button.setProperty("controlId", id);
    button.setText(QString::fromStdString(LangText(text)));
    alarminfo::StyleOption(button, m_background);
    button.show();
}

bool CAlarmInfoPanel::Create(QWidget* parent, int controlId)
{
    if (!CPanelBase::Create(parent, controlId)) {
        return false;
    }
    MakeLabel(m_cameraLabel, kCameraLabelId, LangText(21));
    MakeLabel(m_cameraName, kCameraNameId, "");
    m_cameraName.setCursor(Qt::PointingHandCursor);
    m_cameraName.installEventFilter(this);
    MakeLabel(m_timeLabel, kTimeLabelId, LangText(82));
    MakeLabel(m_time, kTimeId, "");
    MakeLabel(m_eventLabel, kEventLabelId, LangText(258));
    m_kind.setParent(this);
    m_kind.setProperty("controlId", kEventKindId);
    m_kind.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_kind.setWordWrap(true);
    ApplyKindFont();
    m_kind.show();
    MakeLabel(m_resultLabel, kResultLabelId, LangText(257));
    MakeRadio(m_resultFirst, kResultFirstId, 266);
    MakeRadio(m_resultSecond, kResultSecondId, 449);
    MakeRadio(m_resultFalse, kResultFalseId, 267);
    m_resultGroup.addButton(&m_resultFirst, kResultFirstId);
    m_resultGroup.addButton(&m_resultSecond, kResultSecondId);
    m_resultGroup.addButton(&m_resultFalse, kResultFalseId);
    m_resultFirst.setChecked(true);
    m_resultSecond.setVisible(m_options.secondResult);
    QObject::connect(&m_resultGroup, &QButtonGroup::idClicked, this, [this](int id) { OnResultClicked(id); });
    MakeLabel(m_statusLabel, kStatusLabelId, LangText(481));
    MakeRadio(m_statusRight, kStatusRightId, 482);
    MakeRadio(m_statusWrong, kStatusWrongId, 483);
    m_statusGroup.addButton(&m_statusRight, kStatusRightId);
    m_statusGroup.addButton(&m_statusWrong, kStatusWrongId);
    m_statusWrong.setChecked(true);
    for (QWidget* row : std::initializer_list<QWidget*>{&m_statusLabel, &m_statusRight, &m_statusWrong}) {
        row->setVisible(m_options.eventStatus);
    }
    MakeLabel(m_broadcastLabel, kBroadcastLabelId, LangText(259));
    MakeLabel(m_count, kBroadcastCountId, "");
    AddCheckBox(m_autoResult, kBroadcastResultId, TextId{264});
    AddCheckBox(m_manual, kManualBroadcastId, TextId{262});
    AddCheckBox(m_manualResult, kBroadcastResultId, TextId{264});
    for (CColorButton* box : {&m_autoResult, &m_manual, &m_manualResult}) {
        box->SetColor(m_background);
        box->SetTextColor(TextFont().colour);
    }
    QObject::connect(&m_autoResult, &QCheckBox::clicked, this,
                     [this] { m_rememberedAutoResult = m_autoResult.isChecked(); });
    QObject::connect(&m_manualResult, &QCheckBox::clicked, this,
                     [this] { m_rememberedAutoResult = m_autoResult.isChecked(); });
    QObject::connect(&m_manual, &QCheckBox::clicked, this, [this] { OnManualClicked(); });
    for (QWidget* row : std::initializer_list<QWidget*>{&m_broadcastLabel, &m_count, &m_autoResult, &m_manual,
                                                        &m_manualResult}) {
        row->setVisible(m_options.broadcastRows);
    }
    MakeLabel(m_actionLabel, kActionLabelId, LangText(265));

    if (m_options.actionItemList) {
        m_list.setParent(this);
        m_list.setProperty("controlId", kActionListId);
        m_list.setFont(TextFont().GetFont());
        m_list.setSelectionMode(QAbstractItemView::SingleSelection);
        m_list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        alarminfo::WhiteField(m_list);
        m_list.show();
        QObject::connect(&m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { OnItemChanged(item); });
        QObject::connect(&m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
            // A click anywhere on a row toggles its mark (the rows take no clicks of their own, so a click on the
            // mark toggles once).
            if (item != nullptr && !m_filling) {
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            }
        });
        if (!AddImageButton(m_editItems, kEditItemsId, 347, TextId{462}, 7)) {
            return false;
        }
        m_editItems.SizeToImage();
        QObject::connect(&m_editItems, &CIButton::command, this, [this](int, int code) {
            if (code == CIButton::kCodeReleased) {
                OnEditActionItems();
            }
        });
        LoadActionItems("");
    } else {
        AddEdit(m_edit, kActionEditId, QRect(), 0);
    }
    AddCheckBox(m_finish, kFinishInMonitorId, TextId{522});
    m_finish.SetColor(m_background);
    m_finish.SetTextColor(TextFont().colour);
    if (!AddImageButton(m_save, kSaveId, 247, "", 15)) {
        return false;
    }
    m_save.SizeToImage();
    StyleButtonCaption(m_save, TextId{65});
    QObject::connect(&m_save, &CIButton::command, this, [this](int, int code) {
        if (code == CIButton::kCodeReleased && m_onSave) {
            m_onSave();
        }
    });
    if (CWMManager* hub = CWMManagerEx::GetInstance()) {
        hub->Register(this, UM_EVENT_BROADCAST);
        hub->Register(this, UM_FUNCTION_SETTINGS_CHANGED);
    }
    Clear();
    OnLayoutControls();
    return true;
}

void CAlarmInfoPanel::ApplyKindFont()
{
    const CFontSpec font = AlarmKindFont();
    m_kind.setFont(font.GetFont());
    m_kind.SetBkColor(m_background);
    m_kind.SetTextColor(font.colour);
}

std::string CAlarmInfoPanel::MakeEventKindText(int32_t eventID, int32_t levelIndex, int32_t deviceID,
                                               bool hasRegion, int32_t region, int32_t count) const
{
    std::shared_ptr<CTBLQelIntelligentEvent> rule;
    std::string name;
    if (eventID < CTBLQelIntelligentEvent::kFirstBuiltInEvent) {
        rule = CastToIntelligentEvent(Store().GetEntity("TBL_QelIntelligentEvent", eventID));
        name = rule ? rule->GetNameColumn() : std::string();
    } else {
        name = CGlobalDBInfo::GetInstance().GetIntelligentEventName(eventID);
    }
    std::string text = name.empty() ? LangText(314) : name;
    const int kind = eventID >= CTBLQelIntelligentEvent::kFirstBuiltInEvent ? 1 : rule ? rule->GetEventType() : 1;
    if ((kind == 3 || kind == 4) && levelIndex >= 0 && levelIndex <= 4) {
        text += " - " + LangText(451 + levelIndex);
    }
    if (kind == 3 && hasRegion) {
        const auto device = std::dynamic_pointer_cast<CTBLQelDevice>(Store().GetEntity("TBL_QelDevice", deviceID));
        const auto roi = device ? device->FindROIByNumber(region) : nullptr;
        const auto crowd = roi ? roi->GetCrowdDensity() : nullptr;
        if (crowd) {
            char area[64];
            std::snprintf(area, sizeof(area), "%.1f", crowd->GetArea() / 10.0);
            text += " (" + LangText(513) + ": " + area + " \xE3\x8E\xA1, " + LangText(514) + ": " +
                    std::to_string(count) + ")";
        }
    }
    return text;
}

void CAlarmInfoPanel::ShowEvent(const _EVENT_KEY& key, int32_t eventID, int32_t levelIndex, int32_t classValue,
                                const std::shared_ptr<CVAR>& record)
{
    if (!IsValidEventKey(key)) {
        return;
    }
    const auto device = std::dynamic_pointer_cast<CTBLQelDevice>(Store().GetEntity("TBL_QelDevice", key.m_nQelDeviceID));
    if (!device) {
        return;
    }
    m_classValue = classValue;
    m_eventID = eventID;
    m_key = key;
    m_cameraName.setText(QString::fromStdString(device->GetCameraName()));
    m_time.setText(QString::fromStdString(FormatSystemTimeText(key.m_stDetected, false)));
    SetKindText(MakeEventKindText(eventID, levelIndex, key.m_nQelDeviceID, record.get()));
    m_shown = true;
}

std::string CAlarmInfoPanel::MakeEventKindText(int32_t eventID, int32_t levelIndex, int32_t deviceID,
                                               const CVAR* record) const
{
    bool hasRegion = false;
    int32_t region = 0;
    int32_t count = 0;
    if (record != nullptr) {
        std::vector<VARCrowdDensity> crowds;
        record->GetCrowds(crowds);
        for (const VARCrowdDensity& entry : crowds) {
            if (entry.m_nEvent != 0) {
                hasRegion = true;
                region = entry.m_nRegion;
                count = entry.m_nCount;
                break;
            }
        }
    }
    return MakeEventKindText(eventID, levelIndex, deviceID, hasRegion, region, count);
}

void CAlarmInfoPanel::ShowActionRecord(const ACTION_HISTORY_RESULT& row)
{
    const _EVENT_KEY key = FoundActionEventKey(row, m_metaStorage);
    if (!IsValidEventKey(key)) {
        return;
    }
    m_key = key;
    m_eventID = row.m_nEventID;
    m_classValue = row.m_strClassList.empty() ? 0 : std::atoi(row.m_strClassList.c_str());
    if (row.m_nEventID < CTBLQelIntelligentEvent::kFirstBuiltInEvent) {
        const auto rule = CastToIntelligentEvent(Store().GetEntity("TBL_QelIntelligentEvent", row.m_nEventID));
        if (rule && (rule->GetEventType() == 3 || rule->GetEventType() == 4)) {
            m_classValue = row.m_nClassID;
        }
    }
    m_cameraName.setText(QString::fromStdString(row.m_strCameraName));
    m_time.setText(QString::fromStdString(FormatSystemTimeText(row.m_stDetected, false)));
    SetKindText(MakeEventKindText(row.m_nEventID, row.m_nClassID, row.m_nQelDeviceID, true, row.m_nROINo,
                                  row.m_nROICount));
    if (row.m_nResultKind == 0) {
        m_resultFirst.setChecked(true);
    } else if (row.m_nResultKind == 1) {
        (m_options.secondResult ? m_resultSecond : m_resultFirst).setChecked(true);
    } else {
        m_resultFalse.setChecked(true);
    }
    if (m_options.eventStatus) {
        (row.m_bRightEvent != 0 ? m_statusRight : m_statusWrong).setChecked(true);
    }
    SetBroadcastCount(row.m_nAutoBroadcastCount);
    EnableBroadcastBox(m_autoResult, m_broadcastCount > 0);
    m_autoResult.setChecked(row.m_nAutoBroadcastResult != 0);
    m_rememberedAutoResult = row.m_nAutoBroadcastResult != 0;
    m_manual.setChecked(row.m_nManualBroadcasted != 0);
    EnableBroadcastBox(m_manualResult, row.m_nManualBroadcasted != 0);
    m_manualResult.setChecked(row.m_nManualBroadcastResult != 0);
    if (m_options.actionItemList) {
        m_selectedItem = row.m_strDescription;
        LoadActionItems(m_selectedItem);
        update();
    } else {
        m_edit.setPlainText(QString::fromStdString(row.m_strDescription));
    }
}

void CAlarmInfoPanel::Clear()
{
    m_key = _EVENT_KEY();
    m_eventID = 0;
    m_classValue = 0;
    m_resultFirst.setChecked(true);
    if (m_options.eventStatus) {
        m_statusWrong.setChecked(true);
        m_statusRight.setEnabled(true);
        m_statusWrong.setEnabled(true);
    }
    m_autoResult.setChecked(false);
    EnableBroadcastBox(m_autoResult, false);
    m_manual.setChecked(false);
    m_manualResult.setChecked(false);
    EnableBroadcastBox(m_manualResult, false);
    SetBroadcastCount(0);
    m_cameraName.clear();
    m_time.clear();
    SetKindText("");
    if (m_options.actionItemList) {
        m_selectedItem.clear();
        LoadActionItems("");
        update();
    } else {
        m_edit.clear();
    }
    m_finish.setChecked(false);
    m_shown = false;
}

void CAlarmInfoPanel::SetBroadcastCount(int count)
{
    m_broadcastCount = count;
    m_count.setText(QString::fromStdString(alarminfo::WithCount(LangText(268), count)));
    if (count > 0) {
        EnableBroadcastBox(m_autoResult, true);
    }
}

int CAlarmInfoPanel::GetResultChoice() const
{
    if (m_resultFirst.isChecked()) {
        return 0;
    }
    return m_resultFalse.isChecked() ? 2 : 1;
}

std::string CAlarmInfoPanel::GetDescription() const
{
    return m_options.actionItemList ? m_selectedItem : m_edit.toPlainText().toStdString();
}

bool CAlarmInfoPanel::IsAutoBroadcastResultChecked() const
{
    return m_broadcastCount != 0 && m_autoResult.isChecked();
}

bool CAlarmInfoPanel::IsManualBroadcastResultChecked() const
{
    return m_manual.isChecked() && m_manualResult.isChecked();
}

void CAlarmInfoPanel::OnResultClicked(int id)
{
    if (!m_options.eventStatus) {
        return;
    }
    if (id == kResultFalseId) {
        m_statusRight.setChecked(false);
        m_statusWrong.setChecked(true);
        m_statusRight.setEnabled(false);
        m_statusWrong.setEnabled(false);
    } else {
        m_statusRight.setEnabled(true);
        m_statusWrong.setEnabled(true);
    }
}

void CAlarmInfoPanel::OnManualClicked()
{
    const bool manual = m_manual.isChecked();
    EnableBroadcastBox(m_manualResult, manual);
    if (m_broadcastCount > 0) {
        m_autoResult.setChecked(manual ? false : m_rememberedAutoResult);
        EnableBroadcastBox(m_autoResult, !manual);
    } else {
        m_autoResult.setChecked(false);
        EnableBroadcastBox(m_autoResult, false);
    }
}

void CAlarmInfoPanel::LoadActionItems(const std::string& current)
{
    if (!m_options.actionItemList) {
        return;
    }
    // Of two items at the same place the later one in the store's order stays.
    std::map<int32_t, std::pair<int32_t, std::string>> items;
    for (const auto& [key, entity] : Store().GetEntityList("TBL_ListItems")) {
        const auto item = std::dynamic_pointer_cast<CTBLListItems>(entity);
        if (item && item->GetCategoryID() == kActionItemCategory) {
            items[item->GetItemOrder()] = {item->GetListItemID(), item->GetItemValue()};
        }
    }
    m_filling = true;
    m_list.setUpdatesEnabled(false);
    m_list.clear();
    for (const auto& [order, item] : items) {
        auto* row = new QListWidgetItem(QString::fromStdString(item.second), &m_list);
        row->setData(Qt::UserRole, item.first);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        row->setCheckState(item.second == current && !current.empty() ? Qt::Checked : Qt::Unchecked);
    }
    m_list.setUpdatesEnabled(true);
    m_filling = false;
    m_list.update();
    update();
}

void CAlarmInfoPanel::OnItemChanged(QListWidgetItem* item)
{
    if (m_filling || item == nullptr) {
        return;
    }
    m_filling = true;
    if (item->checkState() == Qt::Checked) {
        for (int i = 0; i < m_list.count(); ++i) {
            if (m_list.item(i) != item) {
                m_list.item(i)->setCheckState(Qt::Unchecked);
            }
        }
        m_selectedItem = item->text().toStdString();
    } else {
        m_selectedItem.clear();
    }
    m_filling = false;
    update();
}

void CAlarmInfoPanel::OnEditActionItems()
{
    const std::shared_ptr<CTBLUser> user = m_loggedInUser ? m_loggedInUser() : nullptr;
    if (user == nullptr || !user->HasPermission(kActionItemsPermission)) {
        if (m_showMessage) {
            m_showMessage(LangText(365));
        }
        return;
    }
    if (m_editActionItems && m_editActionItems()) {
        LoadActionItems(m_selectedItem);
    }
}

void CAlarmInfoPanel::OnCameraClicked()
{
    if (IsValidEventKey(m_key) && m_openDeviceInfo) {
        m_openDeviceInfo(m_key);
    }
}

void CAlarmInfoPanel::EnableBroadcastBox(CColorButton& box, bool enable)
{
    box.setEnabled(enable && m_broadcastControls);
}

void CAlarmInfoPanel::DisableBroadcastControls()
{
    m_broadcastControls = false;
    for (CColorButton* box : {&m_autoResult, &m_manual, &m_manualResult}) {
        box->setEnabled(false);
    }
    m_finish.setChecked(false);
    m_finish.hide();
}

intptr_t CAlarmInfoPanel::OnEventBroadcast(const _EVENT_KEY* key)
{
    if (!m_broadcastControls || !m_shown || key == nullptr || !IsSameEventKey(*key, m_key)) {
        return -1;
    }
    EnableBroadcastBox(m_autoResult, true);
    SetBroadcastCount(m_broadcastCount + 1);
    return 0;
}

void CAlarmInfoPanel::OnFunctionSettingsChanged()
{
    ApplyKindFont();
    OnLayoutControls();
    update();
}

bool CAlarmInfoPanel::event(QEvent* event)
{
    if (CHubEvent* hub = CHubEvent::From(event)) {
        if (hub->Message() == UM_EVENT_BROADCAST) {
            hub->SetResult(OnEventBroadcast(reinterpret_cast<const _EVENT_KEY*>(hub->WParam())));
        } else if (hub->Message() == UM_FUNCTION_SETTINGS_CHANGED) {
            OnFunctionSettingsChanged();
        }
        return true;
    }
    return CPanelBase::event(event);
}

bool CAlarmInfoPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_cameraName && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        OnCameraClicked();
        return true;
    }
    return CPanelBase::eventFilter(watched, event);
}

void CAlarmInfoPanel::SetKindText(const std::string& text)
{
    m_kind.setText(QString::fromStdString(text));
    m_kind.SetToolTipText(text);
    OnLayoutControls();
    update();
}

int CAlarmInfoPanel::KindTextExtraHeight(int width)
{
    if (width <= 0 || m_kind.text().isEmpty()) {
        m_kind.ActivateToolTip(false);
        return 0;
    }
    const QFontMetrics metrics = m_kind.fontMetrics();
    const QRect wrapped =
        metrics.boundingRect(QRect(0, 0, width, 100000), Qt::AlignLeft | Qt::TextWordWrap, m_kind.text());
    m_kind.ActivateToolTip(wrapped.width() > width);
    return std::max(0, wrapped.height() - metrics.height());
}

void CAlarmInfoPanel::KindRowMetrics(int fontSize, int& height, int& lift)
{
    if (fontSize <= 20) {
        height = 20;
        lift = 2;
        return;
    }
    height = fontSize + 2;
    lift = height <= 30 ? 2 : height <= 40 ? 4 : 6;
}

void CAlarmInfoPanel::OnLayoutControls()
{
    const int right = width() - m_barRoom;
    int bottom = height();
    const int valueWidth = right - 100;
    const auto label = [](QWidget& control, int y) { control.setGeometry(10, y, 70, 20); };
    int kindHeight = 20;
    int lift = 2;
    KindRowMetrics(AlarmKindFont().height, kindHeight, lift);
    // A caption longer than the row wraps, and the row and everything below it move down by the lines it adds.
    kindHeight += KindTextExtraHeight(valueWidth);
    const bool broadcast = m_options.broadcastRows;
    label(m_eventLabel, 40);
    m_kind.setGeometry(90, 40 - lift, valueWidth, kindHeight);
    int y = kindHeight + (broadcast ? 50 : 60);
    const int rowStep = broadcast ? 30 : 40;
    label(m_timeLabel, y);
    m_time.setGeometry(90, y, valueWidth, 20);
    label(m_cameraLabel, y + rowStep);
    m_cameraName.setGeometry(90, y + rowStep, valueWidth, 20);
    y += 2 * rowStep;

    // Two choices share a row; the second starts after the first's text where that is wider than its place.
    const auto pair = [](QWidget& first, QWidget& second, int y) {
        const int firstWidth = alarminfo::FittedWidth(first, 60);
        first.setGeometry(90, y, firstWidth, 20);
        const int x = std::max(150, 90 + firstWidth + 10);
        second.setGeometry(x, y, alarminfo::FittedWidth(second, 60), 20);
    };
    label(m_resultLabel, y);
    if (m_options.secondResult) {
        m_resultFirst.setGeometry(90, y, valueWidth, 20);
        m_resultSecond.setGeometry(90, y + 26, valueWidth, 20);
        m_resultFalse.setGeometry(90, y + 52, valueWidth, 20);
        y += 52;
    } else {
        pair(m_resultFirst, m_resultFalse, y);
    }
    if (m_options.eventStatus) {
        y += rowStep;
        label(m_statusLabel, y);
        pair(m_statusRight, m_statusWrong, y);
    }
    int gap = 20;
    if (broadcast) {
        const int u = y + rowStep + 20;
        label(m_broadcastLabel, u);
        m_count.setGeometry(90, u, right - 200, 20);
        m_autoResult.setGeometry(right - 70, u, 65, 20);
        y += 2 * rowStep + 40;
        m_manual.setGeometry(10, y, alarminfo::FittedWidth(m_manual, 120), 20);
        m_manualResult.setGeometry(right - 70, y, 65, 20);
        gap = rowStep;
    }
    y += gap + 20;
    label(m_actionLabel, y);
    const QSize save = m_save.GetImageSize();
    // Too short a panel for its rows (a short screen): the rows keep their places, the action area keeps room for
    // a few lines, and the content scrolls, so that no row lies over another and every one is reached.
    constexpr int kLeastActionHeight = 60;
    const int leastActionBottom = y + (m_options.actionItemList ? 26 : 8) + kLeastActionHeight;
    m_contentHeight = std::max(bottom, leastActionBottom + save.height() + 50);
    bottom = m_contentHeight;
    const int actionBottom = bottom - save.height() - 50;
    if (m_options.actionItemList) {
        m_selectedItemRect = QRect(QPoint(90, y), QPoint(right - 10 - 1, y + 20 - 1));
        m_list.setGeometry(90, y + 26, valueWidth, std::max(0, actionBottom - (y + 26)));
        const QSize edit = m_editItems.GetImageSize();
        m_editItems.MoveTo(90 - edit.width(), actionBottom - edit.height());
    } else {
        m_selectedItemRect = QRect();
        m_edit.setGeometry(94, y + 4, right - 108, std::max(0, actionBottom - y - 8));
    }
    m_finish.setGeometry(90, actionBottom, valueWidth, 30);
    m_save.MoveTo(right - 10 - save.width(), bottom - 10 - save.height());
    // The rows keep clear of the scroll bar when there is one.
    const int barRoom = m_contentHeight > height() ? CContentScroller::kBarWidth : 0;
    if (barRoom != m_barRoom) {
        m_barRoom = barRoom;
        OnLayoutControls();
        return;
    }
    m_scroller.Apply(10);
}

QRect CAlarmInfoPanel::SeparatorBetween(const QWidget& above, const QRect& below) const
{
    const int middle = (above.geometry().bottom() + 1 + below.top()) / 2;
    return QRect(10, middle, width() - 20, 1);
}

void CAlarmInfoPanel::OnDrawContents(QPainter& painter)
{
    // The content as the layout placed it, moved up as far as it is scrolled.
    const int offset = m_scroller.Offset();
    QRect client(0, -offset, width(), std::max(height(), m_contentHeight));
    const QRect selectedItem = m_selectedItemRect.translated(0, -offset);
    DrawBox(painter, client, TextId{256}, kBackground, true, 5, 0);
    if (m_options.broadcastRows) {
        const QWidget& lastResult = m_options.eventStatus ? static_cast<const QWidget&>(m_statusLabel)
                                                          : static_cast<const QWidget&>(m_resultFalse);
        const QRect action = m_options.actionItemList ? selectedItem : m_edit.geometry();
        for (const QRect& line : {SeparatorBetween(lastResult, m_broadcastLabel.geometry()),
                                  SeparatorBetween(m_broadcastLabel, m_manual.geometry()),
                                  SeparatorBetween(m_manual, action)}) {
            PatFillRect(painter, 0x4D4D4D, line);
        }
    }
    if (m_options.actionItemList) {
        PatFillRect(painter, 0xDCDCDC, selectedItem);
        CFontSpec font = TextFont();
        font.colour = 0x161616;
        DrawTextWithFont(painter, selectedItem, font, "  " + m_selectedItem + "  ",
                         DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    } else {
        DrawControlFrame(painter, &m_edit, 4, 4);
    }
}
