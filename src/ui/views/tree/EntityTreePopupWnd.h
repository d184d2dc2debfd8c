#pragma once
// The entity tree as a transient picker: a select button at the bottom; it hides itself when an entity is
// picked, on Escape outside the search box, or when it loses activation (telling its owner ETN_POPUP_HIDDEN),
// and selects the last picked entity again whenever it is shown.

#include "ui/views/tree/EntityTreeContainer.h"

class CIButton;

class CEntityTreePopupWnd : public CEntityTreeContainer {
    Q_OBJECT
public:
    // Its own id: the sort buttons use 1100 to 1105.
    static constexpr int kSelectId = 1200;

    explicit CEntityTreePopupWnd(QWidget* parent = nullptr);

    bool CreatePopup(const QRect& rect, QWidget* owner, int controlId);
    CIButton& SelectButton() { return *m_select; }
    void OnSelectionConfirmed() override;
    bool HandleKey(QObject* target, QKeyEvent* event) override;

protected:
    void OnTreeSelChanged(TreeItem current) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PlaceButton();
    void UpdateButton();

    CIButton* m_select = nullptr;
};
