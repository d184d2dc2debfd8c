#pragma once
// The single-line text box of the client's dialogs: its text line sits in a band of one line's height
// centred in the box, the bands above and below are painted in the window colour (the button-face colour
// when disabled or read-only) with a 1-pixel outline, and a grey italic hint shows while it is empty and
// not focused. With a sunken edge it is a standard edit (its hint still shows).

#include <QLineEdit>
#include <QRect>
#include <QString>

#include <cstdint>

class CEditEx : public QLineEdit {
public:
    static constexpr uint32_t kCueColour = 0x808080;

    explicit CEditEx(QWidget* parent = nullptr);

    void SetCueText(const QString& text);
    const QString& GetCueText() const { return m_cueText; }
    // A 1-pixel outline and 2-pixel margins left and right (the default).
    void SetBorder(bool border);
    bool HasBorder() const { return m_border; }
    // The sunken edge of a standard edit: no bands, margins or outline.
    void SetSunkenEdge(bool sunken);
    bool IsCentred() const { return !m_sunken; }
    // Stored for owners; the edit paints with the palette's colours.
    uint32_t backgroundColour = 0xFFFFFF;

    // The bands above and below the text line for the current size and font (empty when not centred).
    QRect UpperBand() const;
    QRect LowerBand() const;
    // The height of one text line in the edit's font ("Ky").
    int LineHeight() const;
    // Whether the hint shows now.
    bool ShowsCue() const;
    // The colour the bands are painted in now.
    QColor BandColour() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ApplyMargins();

    QString m_cueText;
    bool m_border = true;
    bool m_sunken = false;
};
