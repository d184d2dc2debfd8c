#include "ui/views/ImageListItem.h"

#include "core/Log.h"
#include "local/GlobalLocalInfo.h"
#include "ui/controls/ColorControls.h"
#include "ui/windows/PictureBox.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

namespace {

const char* const kImageItemTopics[] = {"IMAGE_ITEM_LBUTTONDBLCLICK", "IMAGE_ITEM_LBUTTONDOWN", "IMAGE_ITEM_LBUTTONUP",
                                   "IMAGE_ITEM_RBUTTONDOWN", "IMAGE_ITEM_RBUTTONUP"};
enum ImageItemTopic { kImageItemDblClick, kImageItemLDown, kImageItemLUp, kImageItemRDown, kImageItemRUp };

}  // namespace

QImage ResizeBitmap(const QImage& source, int width, int height, bool keepAspect)
{
    if (source.isNull() || source.height() == 0) {
        return QImage();
    }
    if (keepAspect) {
        const double ratio = static_cast<double>(source.width()) / source.height();
        if (source.width() > source.height()) {
            height = static_cast<int>(width / ratio);
        } else {
            width = static_cast<int>(height * ratio);
        }
    }
    if (width <= 0 || height <= 0) {
        return QImage();
    }
    return source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

CImageListItem::CImageListItem(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CImageListItem::~CImageListItem() = default;

bool CImageListItem::Create(QWidget* parent, int controlId)
{
    setParent(parent);
    m_controlId = controlId;
    const CGlobalLocalInfo& local = CGlobalLocalInfo::GetInstance();
    m_captionFont.Set(0, local.GetFontSize() - 1, 400, MakeColorRef(204, 204, 204), local.GetFontName(), 1);
    m_picture = new CPictureBox(this);
    m_picture->setObjectName(QString::number(kPictureId));
    m_picture->resamplingMode = CPictureBox::kBicubic;
    m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_caption = new CColorStatic(this);
    m_caption->setObjectName(QString::number(kCaptionId));
    m_caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_caption->SetBkColor(kNormalColour);
    m_caption->SetTextColor(m_captionFont.colour);
    m_caption->setFont(m_captionFont.GetFont());
    m_caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_caption->setWordWrap(false);
    show();
    return true;
}

void CImageListItem::resizeEvent(QResizeEvent*)
{
    if (m_picture == nullptr) {
        return;
    }
    const int picture = static_cast<int>(width() * m_pictureRatio) - 2;
    m_picture->setGeometry(2, 2, width() - 4, picture - 2);
    m_caption->setGeometry(m_captionMargin, picture + m_captionGap, width() - 2 - 2 * m_captionMargin,
                           height() - picture - m_captionGap);
    ShowCaption();
}

QString CImageListItem::FitCaption(const QString& caption, const QFontMetrics& metrics, int width)
{
    // A line wider than the cell breaks where its parts are joined ("time | camera"), so that each part is read
    // whole; a part still wider is shortened at its end.
    QStringList shown;
    for (const QString& line : caption.split(QRegularExpression("\r?\n"))) {
        const QStringList parts =
            metrics.horizontalAdvance(line) > width ? line.split(" | ") : QStringList{line};
        for (const QString& part : parts) {
            shown.push_back(metrics.elidedText(part, Qt::ElideRight, std::max(0, width)));
        }
    }
    return shown.join('\n');
}

void CImageListItem::ShowCaption()
{
    if (m_caption != nullptr) {
        m_caption->setText(FitCaption(m_captionText, QFontMetrics(m_caption->font()), m_caption->width()));
    }
}

void CImageListItem::SetImage(const QByteArray& bytes, const std::string& caption, bool marked)
{
    SetPicture(bytes);
    SetText(caption);
    SetMarked(marked);
    update();
}

void CImageListItem::SetPicture(const QByteArray& bytes)
{
    if (m_picture == nullptr) {
        return;
    }
    // Only the latest picture of the cell counts: a decode not started when another record takes the cell is
    // skipped (paging quickly would otherwise queue the pictures shown now behind whole decodes of pages already
    // left), and the answer of an earlier one dropped, as is every answer once the item is gone.
    const uint64_t generation = m_decodes.Renew();
    m_generation = generation;
    m_pending = true;
    const QSize box = m_picture->size() * devicePixelRatioF();
    m_decodes.Run<QImage>(
        generation,
        [bytes, box] {
            QImage decoded = QImage::fromData(bytes);
            if (!decoded.isNull() && !box.isEmpty()) {
                decoded = ResizeBitmap(decoded, box.width(), box.height(), true);
            }
            return decoded;
        },
        [this, generation](QImage decoded) { ShowDecoded(generation, decoded); });
}

void CImageListItem::ShowDecoded(uint64_t generation, const QImage& picture)
{
    if (generation != m_generation) {
        return;  // a later record took the cell meanwhile
    }
    m_pending = false;
    if (picture.isNull()) {
        WriteLog(ZEM_LOG_SITE("CImageListItem::SetImage"), "set stream failed\n");
        m_picture->ClearPicture();
        m_picture->SetNoImagePicture();
        return;
    }
    m_picture->SetPicture(picture);
}

std::string CImageListItem::ToolTipOf(const std::string& caption)
{
    const size_t separator = caption.find("| ");
    return separator == std::string::npos ? std::string() : caption.substr(separator + 2);
}

void CImageListItem::SetText(const std::string& caption)
{
    if (m_caption == nullptr) {
        return;
    }
    m_captionText = QString::fromStdString(caption);
    ShowCaption();
    setToolTip(QString::fromStdString(ToolTipOf(caption)));
}

void CImageListItem::SetMarked(bool marked)
{
    if (m_caption == nullptr || marked == m_marked) {
        return;
    }
    m_marked = marked;
    m_caption->SetBkColor(marked ? kHighlightColour : kNormalColour);
    update();
}

void CImageListItem::ClearContent()
{
    m_generation = m_decodes.Renew();  // a decode still running is dropped, one still queued skipped
    m_pending = false;
    if (m_picture != nullptr) {
        m_picture->ClearPicture();
        m_captionText.clear();
        m_caption->clear();
    }
    setToolTip(QString());
    SetMarked(false);
    m_key = -1;
}

const char* CImageListItem::GetTopicName(int index)
{
    return index >= 0 && index < static_cast<int>(std::size(kImageItemTopics)) ? kImageItemTopics[index] : nullptr;
}

void CImageListItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ColorFromRef(m_marked ? kHighlightColour : kNormalColour));
}

void CImageListItem::PublishMouse(int topicIndex, const QPoint& globalPosition)
{
    m_cursor = globalPosition;
    Publish(kImageItemTopics[topicIndex], static_cast<uintptr_t>(static_cast<uint32_t>(m_key)),
            reinterpret_cast<uintptr_t>(&m_cursor));
}

void CImageListItem::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        PublishMouse(kImageItemLDown, event->globalPosition().toPoint());
    } else if (event->button() == Qt::RightButton) {
        PublishMouse(kImageItemRDown, event->globalPosition().toPoint());
    }
}

void CImageListItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        PublishMouse(kImageItemLUp, event->globalPosition().toPoint());
    } else if (event->button() == Qt::RightButton) {
        PublishMouse(kImageItemRUp, event->globalPosition().toPoint());
    }
}

void CImageListItem::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        PublishMouse(kImageItemDblClick, event->globalPosition().toPoint());
    }
}
