#pragma once
// A one-line find and filter bar for lists: the user picks a condition, enters or picks its value, and presses
// find, filter or close. The bar does no finding itself: it tells its owner through the synchronous `sent`
// signal (the owner reads the condition and value back from the bar). A condition's value is typed into an edit,
// picked from a list of values, or picked from a tree of value paths.

#include "ui/controls/FontSpec.h"
#include "ui/controls/Skin.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CGButton;
class CIButton;
class ComboTree;
class QComboBox;
class QLineEdit;

class CListFindFilter : public QWidget {
    Q_OBJECT
public:
    static constexpr int kConditionListId = 1001;
    static constexpr int kValueListId = 1002;
    static constexpr int kValueEditId = 1003;
    static constexpr int kFindId = 1004;
    static constexpr int kFilterId = 1005;
    static constexpr int kCloseId = 1006;
    static constexpr int kModeFind = 0;
    static constexpr int kModeFilter = 1;
    // The owner's messages; MessageName gives each one's registered name.
    enum Message { UM_FINDFILTER_FIND = 0, UM_FINDFILTER_FILTER = 1, UM_FINDFILTER_CLOSE = 2 };
    static const char* MessageName(int message);

    struct CONDITION {
        std::string caption;
        uint32_t data1 = 0;
        uint32_t data2 = 0;
    };
    // A value of a list-valued condition: its text and a word for the owner.
    struct Value {
        std::string text;
        uint32_t data = 0;
    };

    explicit CListFindFilter(QWidget* parent = nullptr);
    ~CListFindFilter() override;

    // Before Create: the buttons' images (a button exists when its resource number or file is set), their state
    // mask, the conditions and their values, the font, the default condition, the starting mode, the skin.
    void SetFindButtonImage(int resourceId, const QString& path = QString());
    void SetFilterButtonImage(int resourceId, const QString& path = QString());
    void SetCloseButtonImage(int resourceId, const QString& path = QString());
    void SetButtonStateMask(int mask) { m_stateMask = mask; }
    void AddCondition(std::shared_ptr<CONDITION> condition) { m_conditions.push_back(std::move(condition)); }
    void SetListValues(int condition, std::vector<Value> values) { m_listValues[condition] = std::move(values); }
    void SetTreeValues(int condition, std::vector<std::string> paths) { m_treeValues[condition] = std::move(paths); }
    void SetBarFont(const CFontSpec& font) { m_font = font; }
    void SetDefaultCondition(int index) { m_defaultCondition = index; }
    void SetMode(int mode) { m_mode = mode; }
    void SetSkin(const ui_util::CBitmapDC& left, const ui_util::CBitmapDC& middle, const ui_util::CBitmapDC& right);

    // Makes the bar a child of the parent at (0, 0, 300, 29) with its parts; false (logged) without a parent.
    bool Create(void* ownerData, QWidget* parent, int controlId);
    void* GetOwnerData() const { return m_ownerData; }
    int GetControlId() const { return m_controlId; }

    // Refills the condition list, keeping its selection (else the default condition).
    void RefillConditions();
    void SelectCondition(int index);
    int GetCondition() const;

    bool HasFindImage() const { return m_findImage.id != 0 || !m_findImage.path.isEmpty(); }
    bool HasFilterImage() const { return m_filterImage.id != 0 || !m_filterImage.path.isEmpty(); }
    bool HasCloseImage() const { return m_closeImage.id != 0 || !m_closeImage.path.isEmpty(); }

    int GetMode() const { return m_mode; }
    bool IsFilterActive() const { return m_filterActive; }
    const std::string& GetValueText() const { return m_valueText; }
    // The chosen value: the list entry at the value list's selection, the tree value of the selected tree item,
    // or the typed text; none when a list or tree has nothing selected.
    std::optional<Value> GetCurrentValue() const;

    // The three commands, as the buttons give them.
    void OnFind();
    void OnFilter();
    void OnClose();

    // Parts (owners and tests).
    QComboBox* ConditionList() const { return m_conditionList; }
    QComboBox* ValueList() const { return m_valueList; }
    ComboTree* ValueTree() const { return m_valueTree; }
    QLineEdit* ValueEdit() const { return m_valueEdit; }
    CGButton* FindButton() const { return m_findButton; }
    CGButton* FilterButton() const { return m_filterButton; }
    CIButton* CloseButton() const { return m_closeButton; }
    CIButton* DefaultButton() const { return m_defaultButton; }

signals:
    // Delivered directly (the owner answers before the bar goes on): message, first parameter, the bar.
    void sent(int message, int param, CListFindFilter* bar);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ButtonImage {
        int id = 0;
        QString path;
    };
    CGButton* MakeModeButton(const ButtonImage& image, int controlId);
    void LoadImage(CIButton* button, const ButtonImage& image) const;
    void OnConditionChanged();
    void Layout();
    int ClosedHeight() const;

    ButtonImage m_findImage;
    ButtonImage m_filterImage;
    ButtonImage m_closeImage;
    int m_stateMask = 15;
    void* m_ownerData = nullptr;
    int m_controlId = 0;
    std::vector<std::shared_ptr<CONDITION>> m_conditions;
    std::map<int, std::vector<Value>> m_listValues;
    std::map<int, std::vector<std::string>> m_treeValues;
    CFontSpec m_font;
    int m_defaultCondition = 0;
    QComboBox* m_conditionList = nullptr;
    QComboBox* m_valueList = nullptr;
    ComboTree* m_valueTree = nullptr;
    QLineEdit* m_valueEdit = nullptr;
    CGButton* m_findButton = nullptr;
    CGButton* m_filterButton = nullptr;
    CIButton* m_closeButton = nullptr;
    CIButton* m_defaultButton = nullptr;
    int m_mode = kModeFind;
    std::string m_valueText;
    bool m_filterActive = false;
    ui_util::CBitmapDC m_skinLeft;
    ui_util::CBitmapDC m_skinMiddle;
    ui_util::CBitmapDC m_skinRight;
};
