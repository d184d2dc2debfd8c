#pragma once
// One thumbnail cell of an image list: a picture above a one-line caption, the second part of the caption
// as tool tip, a highlight background for marked records, and the mouse buttons published to the owner.
// Pictures are decoded and resized on a worker thread; a picture that does not decode shows the
// placeholder, never the picture of the record shown before.

#include "core/MessagePublisher.h"
#include "ui/controls/FontSpec.h"
#include "ui/windows/UiThreadRunner.h"

#include <QByteArray>
#include <QFontMetrics>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>

class CColorStatic;
class CPictureBox;

// A copy of the picture resized to the box; with keepAspect the longer side of the source keeps the given
// size and the other follows the source's ratio (so it may exceed the given size).
QImage ResizeBitmap(const QImage& source, int width, int height, bool keepAspect);

class CImageListItem : public QWidget, public IMessagePublisher {
    Q_OBJECT
public:
    static constexpr int kPictureId = 10001;
    static constexpr int kCaptionId = 10002;
    static constexpr ColorRef kNormalColour = MakeColorRef(40, 40, 40);
    static constexpr ColorRef kHighlightColour = MakeColorRef(38, 119, 202);

    explicit CImageListItem(QWidget* parent = nullptr);
    ~CImageListItem() override;

    bool Create(QWidget* parent, int controlId);
    int GetControlId() const { return m_controlId; }

    void SetPictureRatio(float ratio) { m_pictureRatio = ratio; }
    void SetCaptionGap(int gap) { m_captionGap = gap; }
    void SetCaptionMargin(int margin) { m_captionMargin = margin; }
    void SetKey(int32_t key) { m_key = key; }
    int32_t GetKey() const { return m_key; }
    void ResetKey() { m_key = -1; }

    // Shows a record: picture (decoded off this thread), caption, tool tip and highlight.
    void SetImage(const QByteArray& bytes, const std::string& caption, bool marked);
    void SetPicture(const QByteArray& bytes);
    void SetText(const std::string& caption);
    void SetMarked(bool marked);
    bool IsMarked() const { return m_marked; }
    void ClearContent();

    // "IMAGE_ITEM_LBUTTONDBLCLICK", "IMAGE_ITEM_LBUTTONDOWN", "IMAGE_ITEM_LBUTTONUP", "IMAGE_ITEM_RBUTTONDOWN",
    // "IMAGE_ITEM_RBUTTONUP" for 0 to 4; null for any other index.
    static const char* GetTopicName(int index);
    // The part of the caption after the first "| "; empty without one.
    static std::string ToolTipOf(const std::string& caption);

    CPictureBox* Picture() const { return m_picture; }
    CColorStatic* Caption() const { return m_caption; }
    // A picture is still being decoded.
    bool IsPicturePending() const { return m_pending; }
    const QPoint& CursorPosition() const { return m_cursor; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The caption as the cell shows it in `width`: lines too wide broken at " | ", parts still too wide shortened.
    static QString FitCaption(const QString& caption, const QFontMetrics& metrics, int width);
    void ShowCaption();
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void PublishMouse(int topicIndex, const QPoint& globalPosition);
    void ShowDecoded(uint64_t generation, const QImage& picture);

    int m_controlId = 0;
    int32_t m_key = -1;
    QPoint m_cursor;
    bool m_marked = false;
    float m_pictureRatio = 0.0F;
    int m_captionGap = 5;
    int m_captionMargin = 5;
    CFontSpec m_captionFont;
    CColorStatic* m_caption = nullptr;
    QString m_captionText;  // the caption as it was given
    CPictureBox* m_picture = nullptr;
    uint64_t m_generation = 0;
    bool m_pending = false;
    COffUiWork m_decodes;
};
