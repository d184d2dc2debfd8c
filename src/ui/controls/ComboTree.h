#pragma once
// A combo box whose drop-down is a tree: a read-only text field with a drop-down button, and a pop-up tree
// that opens below it (above it near the bottom of the screen). Items are addressed by paths: the texts of
// an item and its ancestors joined by the delimiter ('/' unless set). With check boxes on, every item has a
// three-state box whose state spreads down to the descendants and is summed up to the ancestors.
//
// The parent hears of it through command(control id, code), sent synchronously, with the combo box codes:
// 1 selection changed, 2 double click, 4 the open tree lost the focus (a cancel follows), 7 opened,
// 9 selection accepted (the field shows the item's path), 10 selection cancelled, and 0x88F3 a check box
// toggled. Item texts too long for the tree show in full in the pop-up text window under the mouse.

#include "ui/controls/SubclassWnd.h"
#include "ui/controls/TreeCtrlBase.h"

#include <QAbstractButton>
#include <QFrame>

#include <memory>
#include <string>

class ComboTree;

// The read-only field: shows the chosen text; a click accepts.
class ComboTreeEdit : public QWidget {
    Q_OBJECT
public:
    explicit ComboTreeEdit(ComboTree* combo);
    void SetText(const std::string& text);
    std::string GetText() const { return m_text.toStdString(); }
    // Highlighted while the control, the field or the button has the focus.
    bool IsHighlighted() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    ComboTree* m_combo;
    QString m_text;
};

// The drop-down arrow.
class ComboTreeButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ComboTreeButton(ComboTree* combo);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Watches the control's parent while the tree is open: the parent moving, resizing or being clicked
// closes the tree (code 4, then a cancel).
class ComboTreeHook : public CSubclassWnd {
    Q_OBJECT
public:
    void Attach(ComboTree* combo, QWidget* parent);
    bool CanHook() const { return m_combo != nullptr && m_parent != nullptr; }
    bool WindowProc(QEvent* event) override;
    QWidget* GetParentWindow() const { return m_parent; }

private:
    ComboTree* m_combo = nullptr;
    QPointer<QWidget> m_parent;
};

class ComboTreeDropList;

// Watches the mouse over the tree and shows texts that do not fit in the pop-up text window.
class ComboTreeTip : public CSubclassWnd {
    Q_OBJECT
public:
    explicit ComboTreeTip(ComboTreeDropList* tree) : m_tree(tree) {}
    bool WindowProc(QEvent* event) override;
    void OnMouseMove(const QPoint& point);
    // Whether the label (viewport coordinates, as wide as its text) fits in the tree.
    bool IsTextVisible(const QRect& label) const;
    // The item under the point (on its state image, image or label), its label and its text.
    TreeItem HitTestItem(const QPoint& point, QRect& label, std::string& text) const;

private:
    ComboTreeDropList* m_tree;
    TreeItem m_last = kNoItem;
};

// The pop-up tree.
class ComboTreeDropList : public CTreeCtrlBase {
    Q_OBJECT
public:
    // Check states (the state image index).
    static constexpr int kUnchecked = 1;
    static constexpr int kChecked = 2;
    static constexpr int kPartlyChecked = 3;

    explicit ComboTreeDropList(ComboTree* combo);

    void SetDelimiter(char delimiter) { m_delimiter = delimiter; }
    char GetDelimiter() const { return m_delimiter; }
    // The item of the path (compared exactly), or none; an empty path matches nothing.
    TreeItem FindItemByPath(const std::string& path) const;
    // Inserts the missing components of the path below the deepest existing one; none (and nothing added)
    // when the whole path exists. The last item inserted.
    TreeItem AddItem(const std::string& path);
    // The item's text after its ancestors' texts and the delimiter; empty for no item.
    std::string GetItemPath(TreeItem item) const;
    TreeItem SelectItemByPath(const std::string& path);
    int GetCheckState(TreeItem item) const;
    // Checked becomes unchecked, unchecked or partly checked becomes checked; the descendants follow, the
    // ancestors are summed up, and the parent hears of it (0x88F3).
    void ToggleCheck(TreeItem item);
    // The state on every descendant of the item.
    void SetCheckRecursive(TreeItem item, int state);
    // From the item up: checked when all its children are, partly checked when some child is checked or
    // partly checked, else unchecked.
    void UpdateParentChecks(TreeItem item);

protected:
    void OnLButtonDown(Qt::KeyboardModifiers modifiers, const QPoint& point) override;
    void OnLButtonDblClk(Qt::KeyboardModifiers modifiers, const QPoint& point) override;
    void OnKeyDown(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The first of the item and its following siblings with that text (compared exactly).
    TreeItem FindSibling(TreeItem first, const std::string& text) const;

    ComboTree* m_combo;
    char m_delimiter = '/';
    ComboTreeTip m_tip;
};

class ComboTree : public QFrame {
    Q_OBJECT
public:
    static constexpr int kControlId = 2001;
    static constexpr int kButtonId = 4317;
    static constexpr int kEditId = 4318;
    static constexpr int CBN_SELCHANGE = 1;
    static constexpr int CBN_DBLCLK = 2;
    static constexpr int CBN_KILLFOCUS = 4;
    static constexpr int CBN_DROPDOWN = 7;
    static constexpr int CBN_SELENDOK = 9;
    static constexpr int CBN_SELENDCANCEL = 10;
    static constexpr int kCheckToggled = 0x88F3;
    static constexpr int kDroppedHeight = 400;

    ComboTree();
    ~ComboTree() override;

    // Before Create: check boxes on the items, the path delimiter, the narrowest drop-down.
    void SetCheckBoxes(bool on) { m_checkBoxes = on; }
    void SetDelimiter(char delimiter);
    void SetMinDroppedWidth(int width) { m_minDroppedWidth = width; }

    // Makes the control in the parent at the rectangle; false when its check boxes' images do not load.
    bool Create(const QRect& rect, QWidget* parent, int droppedWidth);
    int GetControlId() const { return m_controlId; }
    void SetControlId(int id) { m_controlId = id; }
    // Moves the control and lays out its parts; the drop-down is never narrower than the control.
    void MoveWindow(int x, int y, int width, int height);
    void SetFont(const QFont& font);
    TreeItem AddString(const std::string& path);
    // Makes the item of the path the caret and shows its own text (empty when there is none); code 1.
    TreeItem SelectString(const std::string& path);
    std::string GetCurrentPath() const;
    void SetText(const std::string& text);
    std::string GetText() const;
    // 0, or -1 for no item.
    int SetItemData(TreeItem item, uintptr_t value);
    uintptr_t GetItemData(TreeItem item) const;
    void ResetContent();
    void SetDroppedWidth(int width);
    int GetDroppedWidth() const { return m_droppedWidth; }
    bool GetDroppedState() const { return m_dropped; }
    bool GetCheckBoxes() const { return m_checkBoxes; }
    const std::string& GetSavedPath() const { return m_savedPath; }

    ComboTreeDropList* GetTree() const { return m_tree.get(); }
    ComboTreeEdit* GetEdit() const { return m_edit; }
    ComboTreeButton* GetButton() const { return m_button; }
    ComboTreeHook& GetHook() { return m_hook; }

    // Opening, accepting, cancelling and closing the tree.
    void ShowDropDown();
    void Accept();
    void Cancel();
    void Close();
    // The open tree lost the focus (or its window the activation, or the parent hook fired): code 4, cancel.
    void OnLostFocus();
    void Notify(int code);

signals:
    void command(int id, int code);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void LayoutParts();
    QPoint DropDownPosition() const;
    void RepaintParts();

    std::unique_ptr<ComboTreeDropList> m_tree;
    ComboTreeEdit* m_edit = nullptr;
    ComboTreeButton* m_button = nullptr;
    std::string m_savedPath;
    int m_droppedWidth = 0;
    int m_droppedHeight = kDroppedHeight;
    bool m_dropped = false;
    bool m_checkBoxes = false;
    int m_minDroppedWidth = 0;
    char m_delimiter = '/';
    int m_controlId = kControlId;
    ComboTreeHook m_hook;
};
