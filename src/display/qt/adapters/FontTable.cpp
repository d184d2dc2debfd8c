#include "display/qt/adapters/FontTable.h"

#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

constexpr size_t kMeasureCacheLimit = 512;

// The fixed entries CreateFonts makes in "Arial": key, size in points, weight.
struct FixedFont {
    int key;
    int size;
    int weight;
};
// The table of the accelerated adapter (its sized fonts 1000-1036 follow in CreateFonts).
constexpr FixedFont kFixedFonts[] = {{2, 15, 400}, {3, 13, 400}, {4, 16, 600},  {5, 15, 400},  {6, 14, 100},
                                     {7, 24, 600}, {9, 24, 300}, {10, 32, 300}, {11, 48, 300}, {12, 12, 300},
                                     {13, 18, 300}, {14, 32, 300}};
// The raster adapter's table: keys 2-14, no sized fonts.
constexpr FixedFont kRasterFonts[] = {{2, 15, 400},  {3, 13, 400},  {4, 16, 400},  {5, 14, 600},  {6, 14, 400},
                                      {7, 24, 300},  {8, 14, 300},  {9, 12, 300},  {10, 18, 400}, {11, 32, 400},
                                      {12, 10, 400}, {13, 18, 400}, {14, 24, 400}};

uint32_t Opaque(uint32_t rgb)
{
    return rgb | 0xFF000000u;
}

}  // namespace

CFontTable::CFontTable() : m_measureDevice(1, 1, QImage::Format_RGB32)
{
    // Keys 1 and 7 start with white on black; 6 and 8-14 with the same colours but none set for drawing.
    for (int key : {1, 6, 7, 8, 9, 10, 11, 12, 13, 14}) {
        Entry& e = m_fonts[key];
        e.text = 0xFFFFFFFF;
        e.back = 0xFF000000;
        e.brushes = key == 1 || key == 7;
    }
}

void CFontTable::SetDpiScale(double scale)
{
    std::lock_guard guard(m_lock);
    m_dpiScale = scale > 0 ? scale : 1.0;
}

int CFontTable::Weight(int weightType)
{
    switch (weightType) {
    case 1:
        return 600;
    case 2:
        return 700;
    case 3:
        return 900;
    default:
        return 400;
    }
}

QFont CFontTable::MakeFont(const char* face, double pixels, int weight)
{
    QFont font(QString::fromUtf8(face ? face : ""));
    font.setPointSizeF(pixels * 72.0 / 96.0);
    font.setWeight(static_cast<QFont::Weight>(weight));
    // Unhinted outlines look alike on every platform and scale smoothly.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

std::shared_ptr<const QFont> CFontTable::MakePointFont(const char* face, int size, int weight, bool italic,
                                                       bool expanded) const
{
    if (size <= 0) {
        return nullptr;
    }
    QFont font = MakeFont(face, size * 0.625 / 72.0 * 96.0 * m_dpiScale, weight);
    font.setItalic(italic);
    if (expanded) {
        font.setStretch(QFont::Expanded);
    }
    return std::make_shared<const QFont>(std::move(font));
}

void CFontTable::CreateFonts(const char* face, int size, bool raster)
{
    std::lock_guard guard(m_lock);
    for (auto& [key, entry] : m_fonts) {
        entry.font.reset();
    }
    Entry& osd = m_fonts[1];
    osd.size = size;
    osd.font = MakePointFont(face, size, 600);
    if (raster) {
        for (const FixedFont& f : kRasterFonts) {
            Entry& e = m_fonts[f.key];
            e.size = f.size;
            e.font = MakePointFont("Arial", f.size, f.weight);
        }
        return;
    }
    for (const FixedFont& f : kFixedFonts) {
        Entry& e = m_fonts[f.key];
        e.size = f.size;
        e.font = MakePointFont("Arial", f.size, f.weight);
    }
    for (int key = 1000; key <= 1036; ++key) {
        int points = 2 * (key - 1000);
        if (key == 1000) {
            points = 1;
        } else if (key == 1033) {
            points = 96;
        } else if (key == 1034) {
            points = 65;
        } else if (key == 1035) {
            points = 45;
        } else if (key == 1036) {
            points = 35;
        }
        Entry& e = m_fonts[key];
        e.size = points;
        e.font = MakePointFont("Arial", points, 600);
    }
}

void CFontTable::ReleaseFonts()
{
    std::lock_guard guard(m_lock);
    for (auto& [key, entry] : m_fonts) {
        entry.font.reset();
    }
}

void CFontTable::SetFont(int key, const char* face, int size, uint32_t textRgb, uint32_t backRgb, int weightType,
                         bool expanded)
{
    std::lock_guard guard(m_lock);
    Entry& e = m_fonts[key];
    e.size = std::clamp(size, 5, 100);
    e.text = Opaque(textRgb);
    e.back = Opaque(backRgb);
    e.brushes = true;
    e.font = MakePointFont(face, e.size, Weight(weightType), false, expanded);
    ++m_generation;
}

void CFontTable::SetCaptionFont(const char* face, int size, int weightType)
{
    std::lock_guard guard(m_lock);
    Entry& e = m_fonts[6];
    e.size = std::clamp(size, 5, 100);
    e.font = MakePointFont(face, e.size, Weight(weightType));
}

void CFontTable::SetFontFace(int key, const char* face, int size, int weightType, bool italic)
{
    std::lock_guard guard(m_lock);
    Entry& e = m_fonts[key];
    e.size = std::clamp(size, 5, 100);
    e.font = MakePointFont(face, e.size, Weight(weightType), italic);
    ++m_generation;
}

CFontTable::Entry CFontTable::Lookup(int key) const
{
    const auto it = m_fonts.find(key);
    return it == m_fonts.end() ? Entry{} : it->second;
}

int CFontTable::GetFontSize(int key) const
{
    std::lock_guard guard(m_lock);
    return Lookup(key).size;
}

bool CFontTable::SetChannelFont(int channel, const char* face, int size, uint32_t textRgb, uint32_t backRgb,
                                int weightType, bool expanded)
{
    std::lock_guard guard(m_lock);
    m_channelFonts.erase(channel);
    auto font = MakePointFont(face, size, Weight(weightType), false, expanded);
    if (!font) {
        return false;
    }
    m_channelFonts[channel] = TextStyle{font, QColor::fromRgba(Opaque(textRgb)), QColor::fromRgba(Opaque(backRgb))};
    return true;
}

void CFontTable::ReleaseChannelFonts()
{
    {
        std::lock_guard guard(m_lock);
        m_channelFonts.clear();
    }
    std::lock_guard guard(m_measureLock);
    m_measured.clear();
}

bool CFontTable::Resolve(int key, TextStyle* style) const
{
    std::lock_guard guard(m_lock);
    const Entry entry = Lookup(key);
    const Entry osd = Lookup(1);
    style->font = entry.font ? entry.font : osd.font;
    const Entry& colours = entry.brushes ? entry : osd;
    if (!style->font || !colours.brushes) {
        return false;
    }
    style->text = QColor::fromRgba(colours.text);
    style->back = QColor::fromRgba(colours.back);
    return true;
}

std::shared_ptr<const QFont> CFontTable::ResolveFont(int key) const
{
    std::lock_guard guard(m_lock);
    const Entry entry = Lookup(key);
    return entry.font ? entry.font : Lookup(1).font;
}

bool CFontTable::ResolveChannel(int channel, TextStyle* style) const
{
    std::lock_guard guard(m_lock);
    const auto it = m_channelFonts.find(channel);
    if (it == m_channelFonts.end()) {
        return false;
    }
    *style = it->second;
    return true;
}

void CFontTable::Colours(int key, QColor* text, QColor* back) const
{
    std::lock_guard guard(m_lock);
    const Entry entry = Lookup(key);
    *text = QColor::fromRgba(Opaque(entry.text));
    *back = QColor::fromRgba(Opaque(entry.back));
}

uint64_t CFontTable::Generation() const
{
    std::lock_guard guard(m_lock);
    return m_generation;
}

QSizeF CFontTable::Measure(const QFont& font, const QString& text)
{
    // Keyed by the font and the text: by the text alone, a text measured in one size would keep that measure in
    // every other.
    std::string key = font.key().toStdString();
    key += '\x1f';
    key += text.toStdString();
    std::lock_guard guard(m_measureLock);
    const auto it = m_measured.find(key);
    if (it != m_measured.end()) {
        return it->second;
    }
    const QFontMetricsF metrics(font, &m_measureDevice);
    qreal width = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        width = std::max(width, metrics.horizontalAdvance(line));
    }
    const QSizeF size(width, metrics.lineSpacing());
    if (m_measured.size() >= kMeasureCacheLimit) {
        m_measured.clear();
    }
    m_measured.emplace(std::move(key), size);
    return size;
}
