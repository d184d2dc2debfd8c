#pragma once
// The records of an image list data container as a column of thumbnail cells, one page at a time, with
// previous / next / first / last page and refresh buttons, a page-number edit with the page count beside it,
// and a mark telling that records arrived since the last refresh. The list shows a copy taken at the last
// refresh: pushes from other threads only set the mark.

#include "core/MessagePublisher.h"
#include "ui/controls/FontSpec.h"
#include "ui/views/ImageListDataContainer.h"
#include "ui/windows/UiThreadRunner.h"

#include <QWidget>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CIButton;
class CImageListItem;
class QLineEdit;

class CVerticalImageList : public QWidget, public IMessagePublisher {
    Q_OBJECT
public:
    static constexpr int kControlId = 2001;
    static constexpr int kPrevPageId = 10001;
    static constexpr int kNextPageId = 10002;
    static constexpr int kRefreshId = 10003;
    static constexpr int kFirstPageId = 10004;
    static constexpr int kLastPageId = 10005;
    static constexpr int kPageEditId = 10006;
    enum ButtonType { kPrevPage = 0, kNextPage = 1, kRefresh = 2, kFirstPage = 3, kLastPage = 4 };

    explicit CVerticalImageList(QWidget* parent = nullptr);
    ~CVerticalImageList() override;

    bool Create(QWidget* parent);
    bool CreateButton(int type, int resourceId, const std::string& toolTip, int stateMask);
    bool CreatePageEdit();
    void UpdateReservedHeights();
    void SetDataContainer(CImageListDataContainer* container);
    int32_t NextItemKey();

    void Refresh();
    void UpdateDisplayItemsData();
    void UpdatePageCount();
    void ShowPage();
    void AdjustListItems();
    void PositionItems();
    void PlaceButtons();
    void CalcLayout(int width, int height);
    void CalcPageCount();
    bool StepPage(bool backwards);
    void UpdatePageEdit();
    // Runs a button's command (10001 to 10005).
    void OnCommand(int id);
    // Enter in the page edit: goes to the typed page when it exists, then writes the current page back.
    void OnPageEntered();
    uint32_t GetItemCount() const;
    static const char* GetTopicName(int index);

    // Settings (before the first resize).
    void SetCaptionHeight(int height) { m_captionHeight = height; }
    void SetButtonsPlacedByOwner(bool placed) { m_buttonsPlacedByOwner = placed; }
    void SetKeyCounter(int32_t counter) { m_keyCounter = counter; }

    int GetTopReserve() const { return m_topReserve; }
    int GetBottomReserve() const { return m_bottomReserve; }
    int GetCellWidth() const { return m_cellWidth; }
    int GetCellHeight() const { return m_cellHeight; }
    int GetPictureHeight() const { return m_pictureHeight; }
    int GetItemsPerPage() const { return m_itemsPerPage; }
    int GetPageCount() const { return m_pageCount; }
    int GetCurrentPage() const { return m_currentPage; }
    bool HasNewRecords() const { return m_newRecords; }
    const std::vector<CImageListItem*>& Cells() const { return m_cells; }
    CIButton* Button(int type) const;
    QLineEdit* PageEdit() const { return m_pageEdit; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    static void OnDataContainerMessage(const PublishedMessage& message);
    static void OnListItemMessageRaised(const PublishedMessage& message);
    void ShowStep(bool changed);
    std::string SubscriptionKey() const;

    int m_captionGap = 1;
    int m_itemSpacing = 3;
    int m_innerMargin = 0;
    int m_topReserve = 30;
    int m_bottomReserve = 40;
    int m_leftMargin = 5;
    int m_captionHeight;  // the user-interface font size
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    int m_pictureHeight = 0;
    int m_itemsPerPage = 0;
    int m_pageCount = 0;
    int m_currentPage = 0;
    float m_pictureRatio = 0.5625F;
    int32_t m_keyCounter = 0;
    ColorRef m_background = MakeColorRef(40, 40, 40);
    ColorRef m_pageEditBackground = MakeColorRef(55, 55, 55);
    ColorRef m_pageEditText = MakeColorRef(38, 137, 222);
    ColorRef m_newRecordsMark = MakeColorRef(228, 0, 128);
    CFontSpec m_pageLabelFont;
    bool m_buttonsPlacedByOwner = false;
    CIButton* m_buttons[5] = {};
    QLineEdit* m_pageEdit = nullptr;
    std::atomic<bool> m_newRecords{false};
    std::vector<CImageListItem*> m_cells;
    // Guards the copied keys and records (GetItemCount may be asked from any thread).
    mutable std::mutex m_dataLock;
    std::vector<int32_t> m_keys;
    ListItemMap m_records;
    CImageListDataContainer* m_container = nullptr;
    bool m_rightPress = false;
    // The way back from its worker thread: the calls run here while it is there.
    COffUiWork m_back;
    const COffUiWork::CWayBack m_wayBack = m_back.WayBack();
};
