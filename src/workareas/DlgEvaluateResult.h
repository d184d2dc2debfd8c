#pragma once
// The evaluation of a captured intelligent-search result: which result the search gave, whether it was used
// and, when used, whether it led to a destruction and the third answer, else why it was not used. Both lists
// can be extended. OK makes the chosen rows the current event result and unuse reason; a chosen item that
// names no stored row (a name whose insert failed) leaves the current record as it was.

#include "app/DlgBaseForZem.h"
#include "workareas/SearchCommon.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>

#include <functional>
#include <string>

class CDlgEvaluateResult : public CDlgBaseForZem {
    Q_OBJECT
public:
    static constexpr int kWidth = 540;
    static constexpr int kHeight = 240;
    static constexpr int kResultLabelId = 35331;
    static constexpr int kResultListId = 35332;
    static constexpr int kUsedLabelId = 35333;
    static constexpr int kUsedYesId = 35334;
    static constexpr int kUsedNoId = 35335;
    static constexpr int kOkId = 35336;
    static constexpr int kCancelId = 35337;
    static constexpr int kDestroyedLabelId = 35338;
    static constexpr int kDestroyedYesId = 35339;
    static constexpr int kDestroyedNoId = 35340;
    static constexpr int kThirdLabelId = 35341;
    static constexpr int kThirdYesId = 35342;
    static constexpr int kThirdNoId = 35343;
    static constexpr int kUnuseLabelId = 35344;
    static constexpr int kUnuseListId = 35345;

    using NameAsker = intelsearch::NameAsker;

    CDlgEvaluateResult();
    ~CDlgEvaluateResult() override;

    bool OnInitDialog() override;
    void OnOK() override;

    void SetNameAsker(NameAsker asker) { m_asker = std::move(asker); }
    void SetUsed(bool used);
    bool IsUsed() const { return m_used; }
    bool IsDestroyed() const { return m_destroyed; }
    bool GetThirdAnswer() const { return m_third; }

    QComboBox& ResultList() { return m_results; }
    QComboBox& UnuseList() { return m_unuse; }
    QRadioButton& UsedYes() { return m_usedYes; }
    QRadioButton& UsedNo() { return m_usedNo; }
    QRadioButton& DestroyedYes() { return m_destroyedYes; }
    CIButton& OkButton() { return m_ok; }

private:
    bool OnComboSelChange(QComboBox& combo, int titleText);
    void OnEventResultChanged();
    void OnUnuseReasonChanged();
    void OnButton(int id, int code);
    bool MakeRadio(QRadioButton& button, int id, int textId, const QRect& rect);

    QLabel m_resultLabel;
    QComboBox m_results;
    QLabel m_usedLabel;
    QRadioButton m_usedYes;
    QRadioButton m_usedNo;
    QLabel m_destroyedLabel;
    QRadioButton m_destroyedYes;
    QRadioButton m_destroyedNo;
    QLabel m_thirdLabel;
    QRadioButton m_thirdYes;
    QRadioButton m_thirdNo;
    QLabel m_unuseLabel;
    QComboBox m_unuse;
    CTButton m_ok;
    CTButton m_cancel;
    QButtonGroup m_pairA;
    QButtonGroup m_pairB;
    QButtonGroup m_pairC;
    NameAsker m_asker;
    bool m_used = true;
    bool m_destroyed = false;
    bool m_third = false;
    bool m_closing = false;
};
