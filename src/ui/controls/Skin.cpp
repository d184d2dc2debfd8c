#include "ui/controls/Skin.h"

#include "core/FileUtil.h"
#include "core/MultiLang.h"
#include "ui/controls/FontSpec.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>
#include <mutex>

static void InitSkinResources()
{
    // The resource file is compiled into this static library: register it before the first lookup.
    Q_INIT_RESOURCE(zem_ui);
}

namespace {

std::map<int, QString>& PathMap()
{
    static std::map<int, QString> paths;
    return paths;
}

int RatioKey(qreal dpr)
{
    return static_cast<int>(std::lround(dpr * 100));
}

QPixmap RenderSvg(const QString& path, qreal dpr)
{
    QSvgRenderer renderer(CSkin::ReadImageFile(path));
    if (!renderer.isValid()) {
        return {};
    }
    const QSize logical = renderer.defaultSize();
    if (logical.isEmpty()) {
        return {};
    }
    QPixmap pixmap(QSize(static_cast<int>(std::ceil(logical.width() * dpr)),
                         static_cast<int>(std::ceil(logical.height() * dpr))));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixmap.size())));
    painter.end();
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

QPixmap LoadRaster(const QString& path, qreal dpr)
{
    if (dpr > 1.0) {
        QFileInfo info(path);
        const QString twice = info.path() + "/" + info.completeBaseName() + "@2x." + info.suffix();
        QPixmap pixmap;
        if (QFileInfo::exists(twice) && pixmap.loadFromData(CSkin::ReadImageFile(twice))) {
            pixmap.setDevicePixelRatio(2.0);
            return pixmap;
        }
    }
    QPixmap pixmap;
    if (!pixmap.loadFromData(CSkin::ReadImageFile(path))) {
        return {};
    }
    return pixmap;
}

}  // namespace

QPixmap CSkin::LoadFile(const QString& path, qreal dpr)
{
    if (path.isEmpty()) {
        return {};
    }
    const QString key = QString("zem-skin:%1@%2").arg(path).arg(RatioKey(dpr));
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) {
        return pixmap;
    }
    pixmap = path.endsWith(".svg", Qt::CaseInsensitive) ? RenderSvg(path, dpr) : LoadRaster(path, dpr);
    if (!pixmap.isNull()) {
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

QByteArray CSkin::ReadImageFile(const QString& path)
{
    if (path.startsWith(':')) {
        QFile resource(path);
        return resource.open(QIODevice::ReadOnly) ? resource.readAll() : QByteArray();
    }
    std::string bytes;
    if (!ReadFileData(path.toStdString(), bytes)) {
        return {};
    }
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString CSkin::PathOf(int id)
{
    static std::once_flag once;
    std::call_once(once, InitSkinResources);
    auto it = PathMap().find(id);
    if (it != PathMap().end()) {
        return it->second;
    }
    for (const char* suffix : {".svg", ".png"}) {
        QString path = QString(":/skin/%1%2").arg(id).arg(suffix);
        if (QFileInfo::exists(path)) {
            return path;
        }
    }
    return {};
}

QPixmap CSkin::Load(int id, qreal dpr)
{
    return LoadFile(PathOf(id), dpr);
}

void CSkin::SetPath(int id, const QString& path)
{
    if (path.isEmpty()) {
        PathMap().erase(id);
    } else {
        PathMap()[id] = path;
    }
}

std::string LangText(int number)
{
    return LangText(&CMultiLang::GetInstance(), number);
}

std::string LangText(const CMultiLang* table, int number)
{
    return table != nullptr ? table->GetText(number) : std::string();
}

qreal PainterRatio(const QPainter& painter)
{
    return painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1.0;
}

namespace ui_util {

bool CBitmapDC::LoadFromResource(int resourceId)
{
    return LoadFromFile(CSkin::PathOf(resourceId & 0xFFFF));
}

bool CBitmapDC::LoadFromFile(const QString& path)
{
    Clear();
    const QPixmap pixmap = CSkin::LoadFile(path, 1.0);
    if (pixmap.isNull()) {
        return false;
    }
    m_path = path;
    m_size = (QSizeF(pixmap.size()) / pixmap.devicePixelRatio()).toSize();
    return true;
}

void CBitmapDC::CreateFromPiece(const CBitmapDC& source, int x, int cx, int cy)
{
    Clear();
    if (source.IsEmpty() || cx <= 0 || cy <= 0) {
        return;
    }
    m_path = source.m_path;
    const QPoint origin = source.m_piece.isNull() ? QPoint(0, 0) : source.m_piece.topLeft();
    m_piece = QRect(origin + QPoint(x, 0), QSize(cx, cy));
    m_size = QSize(cx, cy);
}

CBitmapDC CBitmapDC::StripImage(int index, int count) const
{
    CBitmapDC piece;
    const int width = Width() / std::max(1, count);
    piece.CreateFromPiece(*this, index * width, width, Height());
    return piece;
}

void CBitmapDC::Clear()
{
    m_path.clear();
    m_piece = QRect();
    m_size = QSize();
    m_cache.clear();
}

QPixmap CBitmapDC::Pixmap(qreal dpr) const
{
    if (IsEmpty()) {
        return {};
    }
    auto cached = m_cache.find(RatioKey(dpr));
    if (cached != m_cache.end()) {
        return cached->second;
    }
    QPixmap whole = CSkin::LoadFile(m_path, dpr);
    QPixmap result = whole;
    if (!whole.isNull() && !m_piece.isNull()) {
        const qreal ratio = whole.devicePixelRatio();
        const QRect physical(static_cast<int>(std::lround(m_piece.x() * ratio)),
                             static_cast<int>(std::lround(m_piece.y() * ratio)),
                             static_cast<int>(std::lround(m_piece.width() * ratio)),
                             static_cast<int>(std::lround(m_piece.height() * ratio)));
        result = whole.copy(physical);
        result.setDevicePixelRatio(ratio);
    }
    m_cache[RatioKey(dpr)] = result;
    return result;
}

void CBitmapDC::Draw(QPainter& painter, int x, int y) const
{
    const QPixmap pixmap = Pixmap(PainterRatio(painter));
    if (!pixmap.isNull()) {
        painter.drawPixmap(QRect(QPoint(x, y), m_size), pixmap);
    }
}

void CBitmapDC::Stretch(QPainter& painter, const QRect& target) const
{
    const QPixmap pixmap = Pixmap(PainterRatio(painter));
    if (!pixmap.isNull()) {
        painter.drawPixmap(target, pixmap);
    }
}

CMemDC::CMemDC(qreal dpr, int cx, int cy) : m_pixmap(&m_own), m_width(cx), m_height(cy)
{
    m_own = QPixmap(QSize(std::max(1, static_cast<int>(std::ceil(cx * dpr))),
                          std::max(1, static_cast<int>(std::ceil(cy * dpr)))));
    m_own.setDevicePixelRatio(dpr);
    m_own.fill(Qt::transparent);
    m_painter = std::make_unique<QPainter>(m_pixmap);
}

CMemDC::CMemDC(QPixmap& borrowed) : m_pixmap(&borrowed)
{
    m_width = static_cast<int>(borrowed.width() / borrowed.devicePixelRatio());
    m_height = static_cast<int>(borrowed.height() / borrowed.devicePixelRatio());
    m_painter = std::make_unique<QPainter>(m_pixmap);
}

CMemDC::~CMemDC()
{
    m_painter->end();
}

void CMemDC::Fill(uint32_t colour)
{
    m_painter->fillRect(QRect(0, 0, m_width, m_height), ColorFromRef(colour));
}

void CMemDC::CopyToPaint(QPainter& paint, const QRect& rcPaint)
{
    m_painter->end();
    const qreal ratio = m_pixmap->devicePixelRatio();
    const QRect source(static_cast<int>(rcPaint.x() * ratio), static_cast<int>(rcPaint.y() * ratio),
                       static_cast<int>(std::ceil(rcPaint.width() * ratio)),
                       static_cast<int>(std::ceil(rcPaint.height() * ratio)));
    paint.drawPixmap(rcPaint, *m_pixmap, source);
    m_painter->begin(m_pixmap);
}

}  // namespace ui_util
