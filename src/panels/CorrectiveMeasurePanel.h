#pragma once
// The conditions of a search over recorded corrective measures: which intelligent events, which results,
// the event status, a second yes/no condition and which user. The search dialog gives the panel its previous
// values before creating it, and on OK collects and checks them.

#include "panels/PanelBase.h"

#include <QComboBox>
#include <QLabel>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CGButton;
class CIButton;
class CListCtrlEx;
class CTButton;

// What the panel lists and how it is shaped; the program's by default.
struct CorrectiveMeasureSources {
    struct User {
        std::string id;
        int32_t no = 0;
        bool setup = false;
    };
    bool secondResultOption = true;
    bool eventStatus = false;
    std::map<int32_t, std::string> events;  // intelligent-event id -> name, ascending
    std::vector<User> users;
    int32_t loginUserNo = -1;

    static CorrectiveMeasureSources FromProgram();
};

class CCorrectiveMeasurePanel : public CPanelBase {
public:
    static constexpr int kResultFirst = 32564;   // 32564-32566: result toggles
    static constexpr int kStatusFirst = 32567;   // 32567-32569: event status X, O, all
    static constexpr int kSecondFirst = 32570;   // 32570-32572: second choice X, O, all
    static constexpr int kEventList = 32573;
    static constexpr int kTickAll = 32574;
    static constexpr int kUntickAll = 32575;
    static constexpr int kUserCombo = 32576;
    static constexpr int kToggleBitmap = 332;
    static constexpr int kButtonBitmap = 247;
    static constexpr int kNoResultText = 450;
    static constexpr int kNoEventText = 349;

    explicit CCorrectiveMeasurePanel(CorrectiveMeasureSources sources = CorrectiveMeasureSources::FromProgram());
    ~CCorrectiveMeasurePanel() override;

    bool Create(QWidget* parent, int controlId) override;
    void CollectConditions();
    // False, with a message, when no result or no event is chosen.
    bool ValidateConditions();

    // The condition values (set before Create, read after CollectConditions).
    int32_t m_resultFlags;         // bit 1, 2, 4: the three results
    int32_t m_eventStatus = 2;     // 0 "X", 1 "O", 2 all
    int32_t m_secondChoice = 2;
    std::vector<int32_t> m_events;
    int32_t m_userNo = 0;

    // Whether conditions were collected at least once in this run.
    static bool WereConditionsCollected();

    CListCtrlEx& EventList() { return *m_list; }
    CTButton& ResultButton(int index) { return *m_results[index]; }
    CGButton* StatusButton(int index) { return m_status[index]; }
    CGButton& SecondButton(int index) { return *m_second[index]; }
    QComboBox& UserCombo() { return m_users; }
    CIButton& TickAllButton() { return *m_tickAll; }
    CIButton& UntickAllButton() { return *m_untickAll; }
    // The commands as the buttons give them.
    void OnCommand(int id);

protected:
    // The message box with the product name as caption.
    virtual void ShowMessage(int textNumber);
    void OnDrawContents(QPainter& painter) override;
    void OnLayoutControls() override;

private:
    bool CreateChoiceButtons();
    bool CreateEventList();
    bool CreateUserCombo();
    void CreateLabels();
    void TickAll(bool tick);
    // Places a label and up to three buttons in a row; the buttons spread over the control width.
    void PlaceRow(QLabel& label, int y, const std::vector<QWidget*>& buttons, int controlX, int width);

    CorrectiveMeasureSources m_sources;
    CTButton* m_results[3];  // children
    CGButton* m_status[3] = {nullptr, nullptr, nullptr};
    CGButton* m_second[3];
    CListCtrlEx* m_list;
    CIButton* m_tickAll;
    CIButton* m_untickAll;
    QComboBox m_users;
    QLabel m_eventLabel;
    QLabel m_resultLabel;
    QLabel m_statusLabel;
    QLabel m_secondLabel;
    QLabel m_userLabel;
};
