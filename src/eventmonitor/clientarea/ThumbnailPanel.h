#pragma once
// The pane of the thumbnail strip: the events waiting for a cell, newest first, each as its event picture with
// the caption "<rule> | <camera>", a page at a time, with page buttons and the page number. The pane mirrors
// the strip into an image list data container and shows it with the program's vertical image list.

#include "eventmonitor/core/ThumbnailStrip.h"
#include "ui/views/ImageListDataContainer.h"

#include <QWidget>

#include <vector>

class CVerticalImageList;
struct PublishedMessage;

class CThumbnailPanel : public QWidget {
public:
    static constexpr int kPaneId = 20002;

    explicit CThumbnailPanel(CThumbnailStrip& strip, QWidget* parent = nullptr);
    ~CThumbnailPanel() override;

    // Creates the pane with its page buttons under the parent.
    bool Create(QWidget* parent);
    // Shows the first page again, with the items there are now.
    void Refresh();
    // Recomputes the pages for the present height.
    void UpdatePageCount();
    int GetPageCount() const;
    int GetCurrentPage() const;
    int GetItemsPerPage() const;
    // The items the current page shows (front first).
    std::vector<ImageListItemData> GetPageItems() const;
    CVerticalImageList* List() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    static void OnListMessage(const PublishedMessage& message);

    CThumbnailStrip& m_strip;
    CImageListDataContainer m_container;
    CVerticalImageList* m_list = nullptr;
    std::vector<ImageListItemData> m_items;
};
