#pragma once
// A drop-down list of named colours, each item a swatch and the colour's name (some items plain texts
// without a swatch), and a drop-down made of an image button that shows the current text and a list
// that opens below it.

#include "ui/controls/FontSpec.h"
#include "ui/controls/ImageButton.h"

#include <QComboBox>
#include <QListWidget>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class CColorPickerComboBox : public QComboBox {
    Q_OBJECT
public:
    static constexpr int kItemHeight = 18;

    explicit CColorPickerComboBox(QWidget* parent = nullptr);

    // Appends an item with the colour as its data; the item's index.
    int AddColor(const std::string& name, ColorRef colour);
    // Items of this name are drawn without a swatch.
    void AddTextOnlyName(const std::string& name);
    bool IsTextOnly(const QString& name) const;
    // When set, the selection the owner made stays when the combo first shows; else item 0 is selected.
    void SetKeepSelection() { m_keepSelection = true; }
    void ClearKeepSelection() { m_keepSelection = false; }
    ColorRef GetItemColor(int index) const;
    void SetItemEnabled(int index, bool enabled);

    // Draws one item (index -1: the empty selection box) into the rectangle.
    void DrawItem(QPainter& painter, const QRect& rect, int index, bool selected, bool focused) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::vector<QString> m_textOnly;
    bool m_keepSelection = false;
    bool m_shown = false;
};

// The list of a CComboEx: items with texts, read under the list's lock.
class CComboExList : public QListWidget {
    Q_OBJECT
public:
    explicit CComboExList(QWidget* parent = nullptr);
    // The item's text; "" outside the items.
    QString ItemText(int index) const;
    int ItemHeight() const { return m_itemHeight; }
    void SetItemHeight(int height);

signals:
    // 1 an item was chosen (click or Enter), 2 the current item moved, 3 Escape, 4 an item double-clicked.
    void notified(int code, int index);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_itemHeight = CColorPickerComboBox::kItemHeight;
};

class CComboEx : public QWidget {
    Q_OBJECT
public:
    static constexpr int kButtonId = 1003;
    static constexpr int kListId = 1004;
    // Notification codes: 1 an item was chosen, 2 to 4 passed on from the list, 5 the button was
    // pressed while notify-only is set.
    static constexpr int kNotifyChosen = 1;
    static constexpr int kNotifyButton = 5;

    explicit CComboEx(QWidget* parent = nullptr);
    ~CComboEx() override;

    bool Create(const QRect& rect, QWidget* parent, int controlId);
    void OpenList();
    void CloseList();
    bool IsOpen() const { return m_open; }
    void AddItem(const std::string& text);
    int GetDropHeight() const { return m_dropHeight; }
    void SetMaxDropHeight(int height) { m_maxDropHeight = height; }
    // Set: the button asks the owner (notification 5) instead of opening the list.
    void SetNotifyOnly(bool notifyOnly) { m_notifyOnly = notifyOnly; }
    CIButton* Button() const { return m_button.get(); }
    CComboExList* List() const { return m_list.get(); }
    QRect CollapsedRect() const { return m_collapsed; }
    QRect ExpandedRect() const { return m_expanded; }
    int GetControlId() const { return m_controlId; }

    // Works out the drop height and both rectangles (while closed).
    void UpdateLayout();

signals:
    void notified(int code, int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnButton();
    void OnListNotify(int code, int index);
    void Notify(int code, int index);

    std::unique_ptr<CIButton> m_button;
    std::unique_ptr<CComboExList> m_list;
    bool m_open = false;
    int m_maxDropHeight = 150;
    int m_dropHeight = 0;
    QRect m_collapsed;
    QRect m_expanded;
    bool m_notifyOnly = false;
    int m_controlId = 0;
};
