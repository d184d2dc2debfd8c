#pragma once
// The skinned column header of the report list: a one-pixel background slice stretched across the bar, a
// divider at every column edge, each title in the header's font and colour (centred, or after a small
// column image), ending in an ellipsis when it does not fit. An item painter may draw any column itself.
// The bar is as high as the background slice, whatever the font.

#include "ui/controls/FontSpec.h"
#include "ui/controls/Skin.h"

#include <QHeaderView>

#include <cstdint>
#include <map>
#include <vector>

// Draws a column of the header; non-zero when it did, so that the header leaves the title alone.
using HeaderItemPainter = int (*)(QPainter& painter, int reserved, int column, const QRect& item, const QFont& font,
                                  uintptr_t user);

class CHeaderCtrlEx : public QHeaderView {
    Q_OBJECT
public:
    // Titles in the font (face "Tahoma", height 11, weight 400, colour 0x333333 when none is given); one
    // image id per column, 0 for none; `user` goes to the item painter.
    CHeaderCtrlEx(const CFontSpec* font, const std::vector<uint32_t>& columnImages, uintptr_t user,
                  QWidget* parent = nullptr);

    void SetItemPainter(HeaderItemPainter painter) { m_painter = painter; }
    uintptr_t GetUserValue() const { return m_user; }
    const CFontSpec& GetFontSpec() const { return m_font; }
    const std::vector<uint32_t>& GetColumnImages() const { return m_images; }
    // The bar's height: the background slice's (20 pixels with the skin's), the plain header's without one.
    int BarHeight() const;
    // The dark bar of the client's dialogs instead of the skin's light slice: flat `background`, a `line` under
    // it and between the columns, titles in `text`. The height stays the slice's.
    void SetDarkLook(ColorRef background = kDarkBackground, ColorRef line = kDarkLine, ColorRef text = kDarkText);
    bool IsDarkLook() const { return m_dark; }

    static constexpr ColorRef kDarkBackground = 0x363636;
    static constexpr ColorRef kDarkLine = 0x1E1E1E;
    static constexpr ColorRef kDarkText = 0xE6E6E6;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintItem(QPainter& painter, int column, const QRect& item);

    CFontSpec m_font;
    std::vector<uint32_t> m_images;
    HeaderItemPainter m_painter = nullptr;
    uintptr_t m_user = 0;
    bool m_dark = false;
    ColorRef m_darkBackground = kDarkBackground;
    ColorRef m_darkLine = kDarkLine;
    ui_util::CBitmapDC m_background;
    ui_util::CBitmapDC m_divider;
    std::map<uint32_t, ui_util::CBitmapDC> m_imageCache;
};
