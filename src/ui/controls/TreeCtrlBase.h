#pragma once
// The tree control the client's trees build on: items addressed by handles (text, item data, image and
// selected image, state bits), one caret item, expansion, check boxes, image strips and hit tests, with
// the mouse and keyboard behaviour of a platform tree: a click on a label moves the caret, and the caret
// item is the selected one (the caret's old item loses its selected state). Derived trees change that
// behaviour through the virtual handlers below, as the multi-selection tree does.
//
// An item is drawn as [state image][image][label]: the state image (a check box) when the tree has check
// boxes or a state strip, the image when it has an image strip, and the label as wide as its text.

#include "ui/controls/FontSpec.h"
#include "ui/controls/Skin.h"

#include <QPixmap>
#include <QTreeView>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CTreeItemModel;
struct CTreeNode;

// A tree item; the same handle until the item is deleted. kNoItem is none.
using TreeItem = uint32_t;
constexpr TreeItem kNoItem = 0;
// The tree's own root: the parent of the top-level items.
constexpr TreeItem kRootItem = 0xFFFF0000u;
// Insertion places after which a new item goes, besides an item of the same parent.
constexpr TreeItem kInsertFirst = 0xFFFF0001u;
constexpr TreeItem kInsertLast = 0xFFFF0002u;

// Item state bits.
constexpr uint32_t TVIS_SELECTED = 0x0002;
constexpr uint32_t TVIS_EXPANDED = 0x0020;
constexpr uint32_t TVIS_STATEIMAGEMASK = 0xF000;
inline uint32_t StateImageBits(uint32_t index)
{
    return (index << 12) & TVIS_STATEIMAGEMASK;
}

// Where a point lies (HitTest).
constexpr uint32_t TVHT_NOWHERE = 0x0001;
constexpr uint32_t TVHT_ONITEMICON = 0x0002;
constexpr uint32_t TVHT_ONITEMLABEL = 0x0004;
constexpr uint32_t TVHT_ONITEMINDENT = 0x0008;
constexpr uint32_t TVHT_ONITEMBUTTON = 0x0010;
constexpr uint32_t TVHT_ONITEMRIGHT = 0x0020;
constexpr uint32_t TVHT_ONITEMSTATEICON = 0x0040;
constexpr uint32_t TVHT_ABOVE = 0x0100;
constexpr uint32_t TVHT_BELOW = 0x0200;
constexpr uint32_t TVHT_TORIGHT = 0x0400;
constexpr uint32_t TVHT_TOLEFT = 0x0800;

// Expand actions.
constexpr int TVE_COLLAPSE = 1;
constexpr int TVE_EXPAND = 2;
constexpr int TVE_TOGGLE = 3;

class CTreeCtrlBase : public QTreeView {
    Q_OBJECT
public:
    explicit CTreeCtrlBase(QWidget* parent = nullptr);
    ~CTreeCtrlBase() override;

    // Items.
    TreeItem InsertItem(const std::string& text, TreeItem parent = kRootItem, TreeItem after = kInsertLast);
    TreeItem InsertItem(const std::string& text, int image, int selectedImage, TreeItem parent = kRootItem,
                        TreeItem after = kInsertLast);
    bool DeleteItem(TreeItem item);
    // Deletes the items with their subtrees, each run of neighbouring siblings in one step (the view relays
    // out once per run, not per item). None may lie in another's subtree.
    void DeleteItems(const std::vector<TreeItem>& items);
    void DeleteAllItems();
    bool IsItem(TreeItem item) const;
    int GetCount() const;
    std::string GetItemText(TreeItem item) const;
    bool SetItemText(TreeItem item, const std::string& text);
    uintptr_t GetItemData(TreeItem item) const;
    bool SetItemData(TreeItem item, uintptr_t data);
    bool GetItemImage(TreeItem item, int& image, int& selectedImage) const;
    bool SetItemImage(TreeItem item, int image, int selectedImage);
    // The item's state bits under the mask (TVIS_EXPANDED from the expansion).
    uint32_t GetItemState(TreeItem item, uint32_t mask) const;
    bool SetItemState(TreeItem item, uint32_t state, uint32_t mask);

    // Walking.
    TreeItem GetRootItem() const;  // the first top-level item
    TreeItem GetParentItem(TreeItem item) const;  // kNoItem for a top-level item
    TreeItem GetChildItem(TreeItem item) const;   // the first child (of kRootItem: the first top-level item)
    TreeItem GetNextSiblingItem(TreeItem item) const;
    TreeItem GetPrevSiblingItem(TreeItem item) const;
    bool ItemHasChildren(TreeItem item) const;
    // Orders the children of the item (kRootItem: the top level) by the comparison, keeping equal ones in
    // their order; their own children are not sorted. False when the item does not exist.
    bool SortChildren(TreeItem item, const std::function<bool(TreeItem, TreeItem)>& less);
    // Visible items are those whose ancestors are all expanded, in display order.
    TreeItem GetFirstVisibleItem() const;
    TreeItem GetNextVisibleItem(TreeItem item) const;
    TreeItem GetPrevVisibleItem(TreeItem item) const;
    bool IsItemVisible(TreeItem item) const;

    // Expansion, through OnItemExpanding (which may refuse) and OnItemExpanded. False when nothing changed.
    bool Expand(TreeItem item, int action);
    bool IsExpanded(TreeItem item) const;
    // Expands the item's ancestors and scrolls it into view.
    void EnsureVisible(TreeItem item);

    // The caret: the item with the keyboard focus. Moving it takes the selected state from the old caret
    // item and gives it to the new one, as the platform tree does; kNoItem removes it.
    TreeItem GetSelectedItem() const { return m_caret; }
    bool SelectItem(TreeItem item);
    // Moves the caret without changing any item's selected state.
    void SetCaretKeepingStates(TreeItem item);
    // Every item collapsed and unselected, and no caret, as newly inserted items are; without notifications.
    void ResetExpansionAndSelection();

    // Check boxes on every item (state image 1 unchecked, 2 checked).
    void SetCheckBoxes(bool on);
    bool HasCheckBoxes() const { return m_checkBoxes; }
    bool GetCheck(TreeItem item) const;
    bool SetCheck(TreeItem item, bool checked);

    // Image strips: the items' images, and the state images (index 1 up; 0 shows none).
    void SetImageStrip(const ui_util::CBitmapDC& strip, int imageWidth);
    int GetImageCount() const { return static_cast<int>(m_images.size()); }
    // Appends one image behind the strip's; its index.
    int AddImage(const ui_util::CBitmapDC& image);
    // Drops the images from the index to the last.
    void RemoveImagesFrom(int index);
    void SetStateImageStrip(const ui_util::CBitmapDC& strip, int imageWidth);
    int GetStateImageCount() const { return static_cast<int>(m_stateImages.size()); }
    // The height of every row: the font's, or an image's when taller.
    int ItemHeight() const;
    // Expanding an item by a click collapses the caret's old branch (one open branch at a time).
    void SetSingleExpand(bool on) { m_singleExpand = on; }
    // The owner's answer to a double-click on an item (with the hit flags of the point): true when it handled
    // it, which leaves the item neither expanded nor collapsed, as the platform tree does when its parent
    // answers the notification.
    using DoubleClickHandler = std::function<bool(TreeItem item, uint32_t flags)>;
    void SetDoubleClickHandler(DoubleClickHandler handler) { m_doubleClickHandler = std::move(handler); }

    // The item at the point (viewport coordinates) and where on it the point lies.
    TreeItem HitTest(const QPoint& point, uint32_t* flags = nullptr) const;
    // The item shown in the view's top row; kNoItem for an empty view.
    TreeItem GetFirstItemInView() const;
    // The item's image and label as a drag shows them: unselected, on a transparent ground; null when the
    // item does not show.
    QPixmap CreateDragImage(TreeItem item) const;
    // The item's row, or its label only (viewport coordinates); empty when not shown.
    QRect GetItemRect(TreeItem item, bool labelOnly) const;

    struct ItemLayout {
        QRect stateImage;  // empty without check boxes or state images
        QRect image;       // empty without an image strip
        QRect label;
    };
    ItemLayout LayoutItem(TreeItem item, const QRect& cell) const;
    // Draws one item into its cell (the delegate calls it).
    void PaintItem(QPainter& painter, TreeItem item, const QRect& cell, bool hasFocus) const;

signals:
    // A left click released on the tree (wherever it fell).
    void clicked();
    void doubleClicked(TreeItem item);
    void rightClicked(TreeItem item);
    void caretChanged(TreeItem previous, TreeItem current);
    void itemExpanded(TreeItem item, bool expanded);
    void checkToggled(TreeItem item);

protected:
    // Mouse and keys. The defaults are the platform tree's own handling (the Default... functions).
    virtual void OnLButtonDown(Qt::KeyboardModifiers modifiers, const QPoint& point);
    virtual void OnLButtonDblClk(Qt::KeyboardModifiers modifiers, const QPoint& point);
    virtual void OnRButtonDown(Qt::KeyboardModifiers modifiers, const QPoint& point);
    // A left click (press and release without a drag); the parent hears of it through clicked() after.
    virtual void OnClick(Qt::KeyboardModifiers modifiers, const QPoint& point);
    virtual void OnKeyDown(QKeyEvent* event);
    // May refuse the expansion or collapse; allowed by default.
    virtual bool OnItemExpanding(TreeItem item, bool expand);
    virtual void OnItemExpanded(TreeItem item, bool expanded);
    // The colours of a selected item's label (already the palette's); a derived tree may change them.
    virtual void OnCustomDraw(TreeItem item, bool hasFocus, QColor& text, QColor& background) const;
    // Paints the tree; white background.
    virtual void PaintTree(QPaintEvent* event);
    // Every deletion (one item, several, or all) reaches this once per item it takes, subtree included,
    // while the item still exists.
    virtual void OnDeleteItem(TreeItem item);

    void DefaultLButtonDown(const QPoint& point);
    void DefaultLButtonDblClk(const QPoint& point);
    void DefaultKeyDown(QKeyEvent* event);
    // Toggles a check box as the platform tree does on a click on it or on Space.
    void ToggleCheckBox(TreeItem item);
    int VisibleRowCount() const;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    QModelIndex IndexOf(TreeItem item) const;
    TreeItem ItemOf(const QModelIndex& index) const;

private:
    void SyncCurrent();
    void ReportDeleted(const CTreeNode* node);

    CTreeItemModel* m_model = nullptr;
    TreeItem m_caret = kNoItem;
    bool m_checkBoxes = false;
    bool m_singleExpand = false;
    std::vector<ui_util::CBitmapDC> m_images;
    int m_imageWidth = 0;
    std::vector<ui_util::CBitmapDC> m_stateImages;
    int m_stateWidth = 0;
    QPoint m_pressPoint;
    bool m_pressed = false;
    bool m_afterDoubleClick = false;
    DoubleClickHandler m_doubleClickHandler;
};
