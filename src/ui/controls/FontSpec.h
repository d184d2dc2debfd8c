#pragma once
// A font description that carries face, size, weight, colour and a text format together, and makes its
// QFont lazily. Colours are stored as the installation stores them (0x00BBGGRR).

#include <QColor>
#include <QFont>

#include <cstdint>
#include <memory>
#include <string>

class QPainter;

using ColorRef = uint32_t;

// 0x00BBGGRR <-> QColor.
QColor ColorFromRef(ColorRef colour);
ColorRef RefFromColor(const QColor& colour);
constexpr ColorRef MakeColorRef(int r, int g, int b)
{
    return static_cast<ColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

class CFontSpec {
public:
    static constexpr int kMaxFaceLength = 31;  // a longer face is cut in the made font

    // Style 0, height 0, weight 0, face "Tahoma", colour 0, format 0; fresh until the first Set.
    CFontSpec();
    CFontSpec(const CFontSpec& other);
    CFontSpec& operator=(const CFontSpec& other);
    ~CFontSpec();

    // Stores the six values; the cached font is rebuilt on the next GetFont.
    void Set(int32_t style, int32_t height, uint32_t weight, ColorRef colour, const std::string& face,
             int32_t format);

    // The cached font (made on first use). Height is a logical height in pixels (0: the default size),
    // weight 100..900 (0: normal).
    const QFont& GetFont() const;
    // A further font of the same description, owned by the caller.
    QFont NewFont() const;
    // Sets the painter's font and pen colour, remembering the font and pen they replace.
    void Select(QPainter& painter);
    // Puts back what Select replaced; nothing when nothing is selected.
    void Unselect(QPainter& painter);
    void ReleaseFont();

    int32_t style = 0;
    int32_t height = 0;
    uint32_t weight = 0;
    std::string face = "Tahoma";
    ColorRef colour = 0;
    int32_t format = 0;
    // Set until the first Set: a control whose description is still fresh draws with its own font.
    bool fresh = true;

    QColor Color() const { return ColorFromRef(colour); }

private:
    mutable std::unique_ptr<QFont> m_font;
    struct Previous;
    std::unique_ptr<Previous> m_previous;
};
