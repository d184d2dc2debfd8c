#pragma once
// Skin images and texts. Skin images are numbered resources of the program's Qt resource file
// (":/skin/<id>.svg", or ":/skin/<id>.png" with an optional "<id>@2x.png"), drawn crisp at the screen's
// device pixel ratio: an SVG is rendered at that ratio, a PNG comes from its 2x file when the ratio is
// above 1. Sizes are logical pixels throughout.

#include <QByteArray>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <map>
#include <string>

class QPainter;

// The program's skin images and their files.
class CSkin {
public:
    // The image of a numbered skin resource at the ratio; a null pixmap when there is none.
    static QPixmap Load(int id, qreal dpr);
    // The same for an image file (SVG or PNG).
    static QPixmap LoadFile(const QString& path, qreal dpr);
    // Maps an id to a file of the caller's (an application skin folder, a test image); an empty path
    // removes the mapping.
    static void SetPath(int id, const QString& path);
    // The file that the id stands for, or an empty text.
    static QString PathOf(int id);
    // The bytes of an image file: a resource (":/..."), or a regular file of at most 64 MiB (a FIFO, a device
    // or a larger file is refused and logged, never waited on). Empty when it is not read.
    static QByteArray ReadImageFile(const QString& path);
};

class CMultiLang;

// The numbered text of the current language ("" when the language has none).
std::string LangText(int number);
// The same from a given table ("" without one).
std::string LangText(const CMultiLang* table, int number);

namespace ui_util {

// One skin image, or a piece cut out of one, that knows its logical size and draws crisp at any ratio.
class CBitmapDC {
public:
    CBitmapDC() = default;
    // Loads the numbered skin image; the object stays empty (size 0) when it does not load.
    explicit CBitmapDC(int resourceId) { LoadFromResource(resourceId); }

    bool LoadFromResource(int resourceId);
    bool LoadFromFile(const QString& path);
    // The cx by cy piece of the source at (x, 0).
    void CreateFromPiece(const CBitmapDC& source, int x, int cx, int cy);
    void Clear();
    // Image `index` of a strip of `count` equal images side by side (leftover columns unused).
    CBitmapDC StripImage(int index, int count) const;

    bool IsEmpty() const { return m_size.isEmpty(); }
    int Width() const { return m_size.width(); }
    int Height() const { return m_size.height(); }
    QSize Size() const { return m_size; }
    // The picture at the ratio (cached), with that ratio set; null when empty.
    QPixmap Pixmap(qreal dpr) const;
    // Draws the picture at its own size / stretched into the rectangle, at the painter's ratio.
    void Draw(QPainter& painter, int x, int y) const;
    void Stretch(QPainter& painter, const QRect& target) const;

private:
    QString m_path;    // the whole image
    QRect m_piece;     // logical rectangle of the image; null for the whole
    QSize m_size;
    mutable std::map<int, QPixmap> m_cache;  // per ratio x 100
};

// A back buffer of a given logical size at the target's ratio. The second form draws into the caller's
// pixmap (the caller keeps it).
class CMemDC {
public:
    CMemDC(qreal dpr, int cx, int cy);
    explicit CMemDC(QPixmap& borrowed);
    ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    QPainter& Painter() { return *m_painter; }
    void Fill(uint32_t colour);
    // Copies the rectangle of the buffer onto the paint target at the same place.
    void CopyToPaint(QPainter& paint, const QRect& rcPaint);
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    QPixmap m_own;
    QPixmap* m_pixmap;
    std::unique_ptr<QPainter> m_painter;
    int m_width = 0;
    int m_height = 0;
};

}  // namespace ui_util

// A numbered skin bitmap that knows its size (0 by 0 when it does not load).
class CMyBitmap : public ui_util::CBitmapDC {
public:
    explicit CMyBitmap(int resourceId) : CBitmapDC(resourceId) {}
};

// The ratio the painter's target draws at.
qreal PainterRatio(const QPainter& painter);
