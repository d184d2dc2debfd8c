#pragma once
// A label drawn entirely by itself: a coloured background, a border, an optional picture and a bold text
// whose lines ("\r\n" apart) sit in bands of 1.5 times the font size, with its own font family, size,
// colours, fractional em size and alignment, and a tool tip. Without the enabled look it is painted in grey
// tones. Colours are ARGB (0xAARRGGBB).

#include <QImage>
#include <QRect>
#include <QWidget>

#include <cstdint>
#include <string>

class CLabelEx : public QWidget {
public:
    static constexpr int kControlId = 10101;
    // String alignments.
    static constexpr int kNear = 0;
    static constexpr int kCentre = 1;
    static constexpr int kFar = 2;

    CLabelEx();

    // A visible child of the parent with an empty rectangle; false without a parent.
    bool Create(QWidget* parent);
    void SetText(const std::string& text);
    const std::string& GetText() const { return m_text; }
    // False (nothing changes) when no installed font family has the name.
    bool SetFontName(const std::string& family);
    const std::string& GetFontName() const { return m_fontFamily; }
    void SetFontSize(float pixels);
    // Shows at the next repaint.
    void SetBackColor(uint32_t argb) { backgroundColour = argb; }
    void HideBorder();
    void SetGrayText();
    // The picture is drawn stretched into the image area, which the owner sets (Create leaves it empty).
    void SetPicture(const QImage& picture) { m_picture = picture; update(); }
    // Whether the widget, or the window of the handle, exists.
    static bool IsValidWindow(const QWidget* window);
    static bool IsValidWindow(WId window);

    // The label as painted, at the ratio (for the window and for tests).
    QImage Render(qreal dpr) const;
    // The rectangle of line i of a text of `lines` lines, in label coordinates.
    QRectF LineRect(int i, int lines) const;

    bool enabledLook = true;
    int textOffsetX = 0;
    int textOffsetY = 0;
    int horizontalAlignment = kCentre;
    int verticalAlignment = kCentre;
    float fontSize = 20.0f;
    float borderWidth = 4.0f;
    uint32_t backgroundColour = 0xFFFF0000;
    uint32_t textColour = 0xFFFFFFFF;
    uint32_t borderColour = 0xFFFF0000;
    QRect imageArea;
    // The tool tip: shown over the label while it is active and has a text.
    std::string toolTipText;
    bool toolTipActive = false;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void DrawBackground(QPainter& painter) const;
    void DrawBorder(QPainter& painter) const;
    void DrawImage(QPainter& painter) const;
    void DrawLabelText(QPainter& painter) const;

    QImage m_picture;
    std::string m_text;
    std::string m_fontFamily = "Arial";
};
