#include "workareas/DlgEvaluateResult.h"

#include "app/ClientSkin.h"
#include "core/Log.h"
#include "management/GlobalDBInfo.h"
#include "ui/controls/Skin.h"
#include "ui/windows/UiThreadRunner.h"
#include "workareas/SearchCommon.h"

namespace {

constexpr int kEvalAddNewText = 196;
constexpr int kEvalResultText = 320;
constexpr int kEvalUsedText = 321;
constexpr int kEvalDestroyedText = 322;
constexpr int kEvalThirdText = 323;
constexpr int kEvalUnuseText = 324;
constexpr int kEvalTitleText = 325;
constexpr int kEvalUsedTitleText = 326;
constexpr int kEvalNotUsedTitleText = 327;
constexpr int kEvalYesText = 56;
constexpr int kEvalNoText = 57;
constexpr int kEvalOkText = 43;
constexpr int kEvalCancelText = 55;

CGlobalIntelligentSearchInfo& EvaluationInfo()
{
    return CGlobalDBInfo::GetInstance().GetIntelligentSearchInfo();
}

}  // namespace

CDlgEvaluateResult::CDlgEvaluateResult() : CDlgBaseForZem(nullptr), m_asker(&intelsearch::AskNameWithDialog)
{
    SetColours(0x585858, 0x363636);
    resize(kWidth, kHeight);
    setMinimumSize(kWidth, kHeight);
    connect(&m_ok, &CIButton::command, this, &CDlgEvaluateResult::OnButton);
    connect(&m_cancel, &CIButton::command, this, &CDlgEvaluateResult::OnButton);
}

CDlgEvaluateResult::~CDlgEvaluateResult() = default;

bool CDlgEvaluateResult::MakeRadio(QRadioButton& button, int id, int textId, const QRect& rect)
{
    button.setParent(this);
    button.setProperty("controlId", id);
    button.setText(QString::fromStdString(intelsearch::Text(textId)));
    button.setFont(GetClientFont(ClientFont::Text).GetFont());
    QPalette palette = button.palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    button.setPalette(palette);
    button.setGeometry(rect);
    button.show();
    m_tabOrder.Add(&button, false);
    return true;
}

bool CDlgEvaluateResult::OnInitDialog()
{
    CDlgBaseForZem::OnInitDialog();
    // A radio button is as wide as one image of the dialog buttons' strip.
    const int w = ui_util::CBitmapDC(clientskin::kDialogButton).Width() / 4;
    // Pairs B and C (shown when used), then the unuse reason in their place.
    bool made = AddLabel(m_destroyedLabel, kDestroyedLabelId, intelsearch::Text(kEvalDestroyedText), QRect(15, 125, 100, 25)) &&
                MakeRadio(m_destroyedYes, kDestroyedYesId, kEvalYesText, QRect(130, 125, w, 25)) &&
                MakeRadio(m_destroyedNo, kDestroyedNoId, kEvalNoText, QRect(160 + w, 125, w, 25)) &&
                AddLabel(m_thirdLabel, kThirdLabelId, intelsearch::Text(kEvalThirdText), QRect(15, 160, 100, 25)) &&
                MakeRadio(m_thirdYes, kThirdYesId, kEvalYesText, QRect(130, 160, w, 25)) &&
                MakeRadio(m_thirdNo, kThirdNoId, kEvalNoText, QRect(160 + w, 160, w, 25));
    m_pairB.addButton(&m_destroyedYes);
    m_pairB.addButton(&m_destroyedNo);
    m_pairC.addButton(&m_thirdYes);
    m_pairC.addButton(&m_thirdNo);
    m_destroyedYes.setChecked(true);
    m_thirdNo.setChecked(true);

    // The two code tables, read off this thread.
    struct Lists {
        std::vector<std::string> reasonNames, resultNames;
        std::vector<int64_t> reasonKeys, resultKeys;
    };
    Lists lists = RunOffUiThreadFor<Lists>([] {
        Lists read;
        for (const auto& reason : EvaluationInfo().GetUnuseReasonList()) {
            read.reasonNames.push_back(reason->GetUnuseReason());
            read.reasonKeys.push_back(reason->GetKey());
        }
        for (const auto& result : EvaluationInfo().GetEventResultList()) {
            read.resultNames.push_back(result->GetNameColumn());
            read.resultKeys.push_back(result->GetKey());
        }
        return read;
    });
    std::vector<std::string> names = lists.reasonNames;
    std::vector<int64_t> keys = lists.reasonKeys;
    names.push_back(intelsearch::Text(kEvalAddNewText));
    keys.push_back(0);
    made = made && AddLabel(m_unuseLabel, kUnuseLabelId, intelsearch::Text(kEvalUnuseText), QRect(15, 125, 100, 25)) &&
           AddComboBox(m_unuse, kUnuseListId, QRect(130, 125, 395, 22), names, keys);

    names = lists.resultNames;
    keys = lists.resultKeys;
    names.push_back(intelsearch::Text(kEvalAddNewText));
    keys.push_back(0);
    made = made && AddLabel(m_resultLabel, kResultLabelId, intelsearch::Text(kEvalResultText), QRect(15, 45, 100, 25)) &&
           AddComboBox(m_results, kResultListId, QRect(130, 45, 395, 22), names, keys) &&
           AddLabel(m_usedLabel, kUsedLabelId, intelsearch::Text(kEvalUsedText), QRect(15, 80, 100, 25)) &&
           MakeRadio(m_usedYes, kUsedYesId, kEvalYesText, QRect(130, 80, w, 25)) &&
           MakeRadio(m_usedNo, kUsedNoId, kEvalNoText, QRect(160 + w, 80, w, 25)) && AddButton(m_ok, kOkId) &&
           AddButton(m_cancel, kCancelId);
    if (!made) {
        return false;
    }
    m_pairA.addButton(&m_usedYes);
    m_pairA.addButton(&m_usedNo);
    m_usedYes.setChecked(true);
    SetButtonCaption(m_ok, intelsearch::Text(kEvalOkText));
    SetButtonCaption(m_cancel, intelsearch::Text(kEvalCancelText));
    m_ok.SizeToImage();
    m_cancel.SizeToImage();
    // OK at 510 - W/2 and cancel at 525 - W/4 (W the strip's width), both ending 15 pixels above the bottom.
    const QSize button = m_ok.GetImageSize();
    m_ok.move(kWidth - 30 - 2 * button.width(), kHeight - 15 - button.height());
    m_cancel.move(kWidth - 15 - button.width(), kHeight - 15 - button.height());
    connect(&m_usedYes, &QRadioButton::toggled, this, [this](bool on) { SetUsed(on); });
    connect(&m_results, qOverload<int>(&QComboBox::activated), this, [this](int) { OnEventResultChanged(); });
    connect(&m_unuse, qOverload<int>(&QComboBox::activated), this, [this](int) { OnUnuseReasonChanged(); });
    SetUsed(true);
    return true;
}

void CDlgEvaluateResult::SetUsed(bool used)
{
    m_used = used;
    const std::string title = intelsearch::Text(kEvalTitleText) + " (" +
                              intelsearch::Text(used ? kEvalUsedTitleText : kEvalNotUsedTitleText) + ")";
    TitleBar().SetTitle(title);
    setWindowTitle(QString::fromStdString(title));
    for (QWidget* control : std::initializer_list<QWidget*>{&m_destroyedLabel, &m_destroyedYes, &m_destroyedNo,
                                                            &m_thirdLabel, &m_thirdYes, &m_thirdNo}) {
        control->setVisible(used);
    }
    m_unuseLabel.setVisible(!used);
    m_unuse.setVisible(!used);
}

bool CDlgEvaluateResult::OnComboSelChange(QComboBox& combo, int titleText)
{
    return intelsearch::AddNewNameItem(combo, intelsearch::Text(titleText), m_asker, QVariant::fromValue<qlonglong>(0));
}

// A new name is stored at once (a short write of one row, as the operator waits for the dialog anyway) and
// becomes the current record, stored or not; a failed insert leaves the item with data 0.
void CDlgEvaluateResult::OnEventResultChanged()
{
    if (!OnComboSelChange(m_results, kEvalResultText)) {
        return;
    }
    CTBLIntelligentSearchEventResult row;
    row.SetNameColumn(m_results.currentText().toStdString());
    const int32_t key = RunOffUiThreadFor<int32_t>([&row] { return EvaluationInfo().AddEventResult(row); });
    if (key >= 0) {
        m_results.setItemData(m_results.currentIndex(), QVariant::fromValue<qlonglong>(key));
    }
}

void CDlgEvaluateResult::OnUnuseReasonChanged()
{
    if (!OnComboSelChange(m_unuse, kEvalUnuseText)) {
        return;
    }
    CTBLIntelligentSearchUnuseReason row;
    row.SetUnuseReason(m_unuse.currentText().toStdString());
    const int32_t key = RunOffUiThreadFor<int32_t>([&row] { return EvaluationInfo().AddUnuseReason(row); });
    if (key >= 0) {
        m_unuse.setItemData(m_unuse.currentIndex(), QVariant::fromValue<qlonglong>(key));
    }
}

void CDlgEvaluateResult::OnOK()
{
    if (m_closing) {
        return;  // a second press while the choice is being read
    }
    m_closing = true;
    m_used = m_usedYes.isChecked();
    m_destroyed = m_destroyedYes.isChecked();
    m_third = m_thirdYes.isChecked();
    const int32_t resultKey = static_cast<int32_t>(m_results.currentData().toLongLong());
    const int32_t reasonKey = m_used ? 0 : static_cast<int32_t>(m_unuse.currentData().toLongLong());
    RunOffUiThreadFor<bool>([resultKey, reasonKey] {
        CGlobalIntelligentSearchInfo& info = EvaluationInfo();
        if (auto result = resultKey > 0 ? info.GetEventResult(resultKey) : nullptr) {
            info.SetCurrentEventResult(*result);
        }
        if (auto reason = reasonKey > 0 ? info.GetUnuseReason(reasonKey) : nullptr) {
            info.SetCurrentUnuseReason(*reason);
        }
        return true;
    });
    CDlgBaseForZem::OnOK();
}

void CDlgEvaluateResult::OnButton(int id, int /*code*/)
{
    // OK and Cancel are toggles, which report each click once (on or off): a report is a click. They do not stay
    // down.
    m_ok.SetCheck(false);
    m_cancel.SetCheck(false);
    if ((id & 0xFFFF) == (kOkId & 0xFFFF)) {
        OnOK();
    } else if ((id & 0xFFFF) == (kCancelId & 0xFFFF)) {
        OnCancel();
    }
}
