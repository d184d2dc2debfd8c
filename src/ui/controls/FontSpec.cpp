#include "ui/controls/FontSpec.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPen>

#include <algorithm>

namespace {

// The windows are laid out for "Tahoma", which Linux desktops seldom have; fontconfig's stand-in (a Verdana-wide
// face) is a fifth wider and cuts times and labels in their columns. A condensed face of the same style keeps
// the designed widths; where Tahoma is installed it is used as before.
void InstallTahomaStandIns()
{
    QFont::insertSubstitutions("Tahoma", {"DejaVu Sans Condensed", "Liberation Sans"});
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallTahomaStandIns)

QColor ColorFromRef(ColorRef colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

ColorRef RefFromColor(const QColor& colour)
{
    return MakeColorRef(colour.red(), colour.green(), colour.blue());
}

struct CFontSpec::Previous {
    QFont font;
    QPen pen;
};

CFontSpec::CFontSpec() = default;

CFontSpec::CFontSpec(const CFontSpec& other)
{
    Set(other.style, other.height, other.weight, other.colour, other.face, other.format);
}

CFontSpec& CFontSpec::operator=(const CFontSpec& other)
{
    if (this != &other) {
        Set(other.style, other.height, other.weight, other.colour, other.face, other.format);
    }
    return *this;
}

CFontSpec::~CFontSpec() = default;

void CFontSpec::Set(int32_t newStyle, int32_t newHeight, uint32_t newWeight, ColorRef newColour,
                    const std::string& newFace, int32_t newFormat)
{
    style = newStyle;
    height = newHeight;
    weight = newWeight;
    colour = newColour;
    face = newFace;
    format = newFormat;
    m_font.reset();
    m_previous.reset();
    fresh = false;
}

const QFont& CFontSpec::GetFont() const
{
    if (!m_font) {
        m_font = std::make_unique<QFont>(NewFont());
    }
    return *m_font;
}

QFont CFontSpec::NewFont() const
{
    QFont font;
    // A face name holds at most 31 characters (counted in characters, not bytes).
    QString family = QString::fromStdString(face);
    if (family.size() > kMaxFaceLength) {
        family.truncate(kMaxFaceLength);
    }
    font.setFamilies({family});
    if (height != 0) {
        font.setPixelSize(std::abs(height));
    }
    if (weight != 0) {
        font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(static_cast<int>(weight), 1, 1000)));
    }
    return font;
}

void CFontSpec::Select(QPainter& painter)
{
    m_previous = std::make_unique<Previous>(Previous{painter.font(), painter.pen()});
    painter.setFont(GetFont());
    painter.setPen(Color());
}

void CFontSpec::Unselect(QPainter& painter)
{
    if (!m_previous) {
        return;
    }
    painter.setFont(m_previous->font);
    painter.setPen(m_previous->pen);
    m_previous.reset();
}

void CFontSpec::ReleaseFont()
{
    m_font.reset();
}
