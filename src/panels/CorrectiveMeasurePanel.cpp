#include "panels/CorrectiveMeasurePanel.h"

#include "panels/EventListPanels.h"

#include "app/ClientSkin.h"
#include "app/DlgBaseForZem.h"
#include "core/TextUtil.h"
#include "local/GlobalLocalInfo.h"
#include "management/GlobalDBInfo.h"
#include "tables/accounts/TBLUser.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/Skin.h"

#include <QHeaderView>
#include <QPainter>

#include <algorithm>
#include <atomic>

namespace correctivemeasure {

std::atomic<bool> g_collected{false};

constexpr int kResultTexts[3] = {266, 449, 267};
constexpr int kResultBits[3] = {1, 2, 4};
constexpr int kAllText = 94;
// The labels take the room up to the controls, so that longer texts of other languages fit.
constexpr int kLabelWidth = 105;

void StyleLabel(QLabel& label, const std::string& text)
{
    label.setText(QString::fromStdString(text));
    label.setFont(GetClientFont(ClientFont::Control).GetFont());
    label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, QColor(0xCC, 0xCC, 0xCC));
    label.setPalette(palette);
}

}  // namespace correctivemeasure

using namespace correctivemeasure;

CorrectiveMeasureSources CorrectiveMeasureSources::FromProgram()
{
    CorrectiveMeasureSources sources;
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    sources.secondResultOption = values->AlarmPanelExtras;
    sources.eventStatus = values->UseEventStatus;
    sources.loginUserNo = values->LoginUserNo;
    CGlobalDBInfo& info = CGlobalDBInfo::GetInstance();
    sources.events = info.GetIntelligentEventNameMap(true);
    for (const auto& user : info.GetUserInfo().GetUserList()) {
        if (user) {
            sources.users.push_back({user->GetId(), user->GetNo(), user->GetSetup() != 0});
        }
    }
    return sources;
}

bool CCorrectiveMeasurePanel::WereConditionsCollected()
{
    return g_collected.load();
}

CCorrectiveMeasurePanel::CCorrectiveMeasurePanel(CorrectiveMeasureSources sources)
    : m_resultFlags(sources.secondResultOption ? 7 : 5),
      m_sources(std::move(sources)),
      m_list(new CListCtrlEx(this)),
      m_tickAll(new CIButton(this)),
      m_untickAll(new CIButton(this))
{
    for (int i = 0; i < 3; ++i) {
        m_results[i] = new CTButton(this);
        m_second[i] = new CGButton(this);
    }
    for (QLabel* label : {&m_eventLabel, &m_resultLabel, &m_statusLabel, &m_secondLabel, &m_userLabel}) {
        label->setParent(this);
    }
}

CCorrectiveMeasurePanel::~CCorrectiveMeasurePanel() = default;

bool CCorrectiveMeasurePanel::Create(QWidget* parent, int controlId)
{
    if (!CPanelBase::Create(parent, controlId) || !CreateChoiceButtons() || !CreateEventList() ||
        !CreateUserCombo()) {
        return false;
    }
    CreateLabels();
    OnLayoutControls();
    return true;
}

bool CCorrectiveMeasurePanel::CreateChoiceButtons()
{
    for (int i = 0; i < 3; ++i) {
        CTButton& button = *m_results[i];
        if (!button.Create(this, kResultFirst + i) || !button.SetBitmap(kToggleBitmap, 15)) {
            return false;
        }
        button.SizeToImage();
        StyleButtonCaption(button, TextId{kResultTexts[i]});
        m_tabOrder.Add(&button, false);
    }
    m_results[1]->setVisible(m_sources.secondResultOption);
    m_results[0]->SetCheck((m_resultFlags & 1) != 0 || ((m_resultFlags & 2) != 0 && !m_sources.secondResultOption));
    m_results[1]->SetCheck((m_resultFlags & 2) != 0 && m_sources.secondResultOption);
    m_results[2]->SetCheck((m_resultFlags & 4) != 0);

    // Each radio group has a group id of its own, so two panels never share a group.
    auto makeGroup = [this](CGButton** buttons, int firstId, int32_t* choice) {
        const int group = CGButton::NewGroupId();
        const PanelText captions[3] = {"X", "O", TextId{kAllText}};
        for (int i = 0; i < 3; ++i) {
            CGButton& button = *buttons[i];
            if (!button.CreateInGroup(this, firstId + i, group) || !button.SetBitmap(kToggleBitmap, 15)) {
                return false;
            }
            button.SizeToImage();
            StyleButtonCaption(button, captions[i]);
            m_tabOrder.Add(&button, false);
            connect(&button, &CIButton::command, this, [this, firstId, i](int, int) { OnCommand(firstId + i); });
        }
        buttons[std::clamp(*choice, 0, 2)]->Select();
        return true;
    };
    if (m_sources.eventStatus) {
        for (auto& button : m_status) {
            button = new CGButton(this);
        }
        if (!makeGroup(m_status, kStatusFirst, &m_eventStatus)) {
            return false;
        }
    }
    return makeGroup(m_second, kSecondFirst, &m_secondChoice);
}

bool CCorrectiveMeasurePanel::CreateEventList()
{
    m_list->setProperty("controlId", kEventList);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const LISTCTRL_COLUMN columns[3] = {{"", 20}, {"", 200}, {"", 0}};
    const CFontSpec font = GetClientFont(ClientFont::Text);
    if (!m_list->InitColumns(&font, 3, columns)) {
        return false;
    }
    m_list->horizontalHeader()->hide();
    m_list->SetRowHeight();
    m_list->SetCheckBoxes(true);
    auto addRow = [this](const std::string& name, int32_t id) {
        const int row = m_list->SetCellText(m_list->GetItemCount(), 0, "");
        m_list->SetCellText(row, 1, name);
        m_list->SetCellText(row, 2, FormatText("%d", id));
        m_list->SetCheck(row, std::find(m_events.begin(), m_events.end(), id) != m_events.end());
    };
    addRow(LangText(314), 0);
    for (const auto& [id, name] : m_sources.events) {
        addRow(name, id);
    }
    const std::pair<CIButton*, int> buttons[2] = {{m_tickAll, 274}, {m_untickAll, 406}};
    for (const auto& [button, text] : buttons) {
        const int id = button == m_tickAll ? kTickAll : kUntickAll;
        if (!AddImageButton(*button, id, kButtonBitmap, PanelText(), 15)) {
            return false;
        }
        StyleButtonCaption(*button, TextId{text});
        UseWideButtonImage(*button);
        connect(button, &CIButton::command, this, [this, id](int, int code) {
            if (code == CIButton::kCodeReleased) {
                OnCommand(id);
            }
        });
    }
    return true;
}

bool CCorrectiveMeasurePanel::CreateUserCombo()
{
    std::vector<std::string> texts{LangText(351)};
    std::vector<int> data{0};
    bool setup = false;
    std::string chosen;
    for (const auto& user : m_sources.users) {
        texts.push_back(user.id);
        data.push_back(user.no);
        if (user.no == m_sources.loginUserNo) {
            setup = user.setup;
        }
        if (user.no == m_userNo) {
            chosen = user.id;
        }
    }
    if (!AddComboBox(m_users, kUserCombo, QRect(0, 0, 100, 200), texts, data)) {
        return false;
    }
    m_users.setEnabled(setup);
    int index = 0;
    if (!(setup && !WereConditionsCollected()) && !chosen.empty()) {
        index = std::max(0, m_users.findText(QString::fromStdString(chosen)));
    }
    m_users.setCurrentIndex(index);
    return true;
}

void CCorrectiveMeasurePanel::CreateLabels()
{
    StyleLabel(m_eventLabel, LangText(258));
    StyleLabel(m_resultLabel, LangText(257));
    StyleLabel(m_statusLabel, LangText(481));
    StyleLabel(m_secondLabel, LangText(97));
    StyleLabel(m_userLabel, LangText(80));
    m_statusLabel.setVisible(m_sources.eventStatus);
}

void CCorrectiveMeasurePanel::TickAll(bool tick)
{
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        m_list->SetCheck(row, tick);
    }
}

void CCorrectiveMeasurePanel::OnCommand(int id)
{
    if (id >= kStatusFirst && id < kStatusFirst + 3) {
        m_eventStatus = id - kStatusFirst;
    } else if (id >= kSecondFirst && id < kSecondFirst + 3) {
        m_secondChoice = id - kSecondFirst;
    } else if (id == kTickAll || id == kUntickAll) {
        TickAll(id == kTickAll);
    }
}

void CCorrectiveMeasurePanel::CollectConditions()
{
    m_events.clear();
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        if (m_list->GetCheck(row)) {
            m_events.push_back(std::atoi(m_list->GetItemText(row, 2).c_str()));
        }
    }
    m_userNo = m_users.currentIndex() >= 0 ? m_users.currentData().toInt() : 0;
    m_resultFlags = (m_results[0]->GetCheck() ? 1 : 0) |
                    (m_sources.secondResultOption && m_results[1]->GetCheck() ? 2 : 0) |
                    (m_results[2]->GetCheck() ? 4 : 0);
    g_collected = true;
}

void CCorrectiveMeasurePanel::ShowMessage(int textNumber)
{
    ShowClientMessageBox(CGlobalLocalInfo::GetInstance().Values()->ProductName, LangText(textNumber), 0, nullptr);
}

bool CCorrectiveMeasurePanel::ValidateConditions()
{
    if (m_resultFlags == 0) {
        ShowMessage(kNoResultText);
        return false;
    }
    if (m_events.empty()) {
        ShowMessage(kNoEventText);
        return false;
    }
    return true;
}

void CCorrectiveMeasurePanel::OnDrawContents(QPainter& painter)
{
    QRect box = rect();
    DrawBox(painter, box, TextId{152}, m_background, true, 5, 0);
}

void CCorrectiveMeasurePanel::PlaceRow(QLabel& label, int y, const std::vector<QWidget*>& buttons, int controlX,
                                       int width)
{
    label.setGeometry(rect().left() + 5, y, kLabelWidth, 20);
    // A panel shown while it is made is laid out before its buttons exist; Create lays it out again.
    if (buttons.empty() || std::find(buttons.begin(), buttons.end(), nullptr) != buttons.end()) {
        return;
    }
    const int b = buttons[0]->width();
    const int step = b + (width - 3 * b) / 2;
    for (size_t k = 0; k < buttons.size(); ++k) {
        buttons[k]->move(controlX + static_cast<int>(k) * step, y);
    }
}

void CCorrectiveMeasurePanel::OnLayoutControls()
{
    if (m_list == nullptr) {
        return;
    }
    const QRect client = rect();
    const int top = client.top();
    const int controlX = client.left() + 115;
    const int width = client.right() + 1 - controlX - 20;
    m_eventLabel.setGeometry(client.left() + 5, top + 30, kLabelWidth, 20);
    m_list->setGeometry(controlX, top + 30, std::max(0, width), 300);
    const QSize untick = m_untickAll->GetImageSize();
    m_untickAll->setGeometry(controlX + width - untick.width(), top + 334, untick.width(), untick.height());
    const QSize tick = m_tickAll->GetImageSize();
    m_tickAll->setGeometry(m_untickAll->x() - 6 - tick.width(), top + 334, tick.width(), tick.height());

    // With two results the second stands one step in, as if the middle one were there.
    PlaceRow(m_resultLabel, top + 390, {m_results[0], m_results[1], m_results[2]}, controlX, width);
    if (!m_sources.secondResultOption) {
        m_results[2]->move(m_results[1]->pos());
    }
    int y = top + 390;
    if (m_sources.eventStatus) {
        y = top + 450;
        PlaceRow(m_statusLabel, y, {m_status[0], m_status[1], m_status[2]}, controlX, width);
    }
    PlaceRow(m_secondLabel, y + 60, {m_second[0], m_second[1], m_second[2]}, controlX, width);
    m_userLabel.setGeometry(client.left() + 5, y + 120, kLabelWidth, 20);
    m_users.setGeometry(controlX, y + 120, std::max(0, width), m_users.sizeHint().height());
}
