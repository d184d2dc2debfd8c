#pragma once
// The pane of the thumbnail strip: the events waiting for a cell, newest first, each as its event picture with
// the caption "<rule> | <camera>", a page at a time, with page buttons and the page number.
//
// The paged list here is the pane's own small one; the program's paged image list (with its data container)
// takes its place when it exists.

#include "eventmonitor/core/ThumbnailStrip.h"

#include <QImage>
#include <QWidget>

#include <map>
#include <memory>
#include <vector>

class CIButton;
class QLineEdit;

class CThumbnailPanel : public QWidget {
public:
    static constexpr int kPaneId = 20002;
    static constexpr int kItemHeight = 150;

    explicit CThumbnailPanel(CThumbnailStrip& strip, QWidget* parent = nullptr);
    ~CThumbnailPanel() override;

    // Creates the pane with its page buttons under the parent.
    bool Create(QWidget* parent);
    // Shows the first page again, with the items there are now.
    void Refresh();
    // Recomputes the pages for the present height.
    void UpdatePageCount();
    int GetPageCount() const { return m_pageCount; }
    int GetCurrentPage() const { return m_page; }
    int GetItemsPerPage() const;
    // The items the current page shows (front first).
    std::vector<ImageListItemData> GetPageItems() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRect ListRect() const;
    void OnButton(int id);
    void ShowPage(int page);
    const QImage& PictureOf(const ImageListItemData& item);

    CThumbnailStrip& m_strip;
    std::vector<std::unique_ptr<CIButton>> m_buttons;
    QLineEdit* m_pageField = nullptr;
    std::vector<ImageListItemData> m_items;
    std::map<int32_t, QImage> m_pictures;
    int m_pageCount = 1;
    int m_page = 0;
};

