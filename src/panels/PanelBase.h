#pragma once
// The base of the monitor windows' side panels. A panel fills itself with its background colour and leaves the
// rest to two hooks (paint the contents, place the controls); it offers the skinned frames, titles and labels
// the panels draw, makes their usual child controls in the panel fonts, and moves the focus with Tab and
// Shift+Tab through the controls it made. (The tool bars' base is the application shell's CToolBarBase, which
// both monitors reach.)

#include "ui/controls/DrawHelpers.h"
#include "ui/controls/FontSpec.h"

#include <QWidget>

#include <string>
#include <vector>

class CIButton;
class CListCtrlEx;
struct LISTCTRL_COLUMN;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// A text argument: a literal text or a numbered text of the language files.
struct PanelText {
    PanelText() = default;
    PanelText(const char* text) : literal(text) {}
    PanelText(std::string text) : literal(std::move(text)) {}
    PanelText(TextId id) : number(id.number) {}
    std::string Resolve() const;

    std::string literal;
    int number = -1;
};

class CPanelBase : public QWidget {
public:
    static constexpr uint32_t kDefaultBackground = 0x424242;
    static constexpr int kComboItemHeight = 18;
    // The frame pieces: corners top left, bottom left, top right, bottom right; top/bottom edge; side edge.
    static constexpr int kBoxTopLeft = 215;
    static constexpr int kBoxBottomLeft = 216;
    static constexpr int kBoxTopRight = 217;
    static constexpr int kBoxBottomRight = 218;
    static constexpr int kBoxEdgeH = 219;
    static constexpr int kBoxEdgeV = 220;

    CPanelBase();
    ~CPanelBase() override;

    // Makes the panel a visible child of the parent under the control id, with an empty rectangle; the owner
    // places it. Derived panels call this first and then make their controls.
    virtual bool Create(QWidget* parent, int controlId);
    int GetControlId() const { return m_controlId; }

    void SetBkColor(uint32_t colour);
    uint32_t GetBkColor() const { return m_background; }
    void SetLineColor(uint32_t colour) { m_lineColour = colour; }
    void SetLineBitmap(int bitmapId) { m_lineBitmap = bitmapId; }

    // Etched 2-pixel frame, filled inside; the text with two blanks each side. The rectangle comes back shrunk
    // by 3 on each side and its top 3 further down.
    void DrawBox(QPainter& painter, QRect& rect, const PanelText& text, uint32_t fill, bool textAtTop, int offset,
                 int alignment);
    // A bar down the left edge and the text beside it; the rectangle comes back moved (left +5, top -2).
    void DrawBarText(QPainter& painter, QRect& rect, const PanelText& text);
    void DrawLine(QPainter& painter, const QRect& rect);
    void DrawLabel(QPainter& painter, const QRect& rect, const PanelText& text, uint32_t format);
    // Fills the rectangle shrunk by 3 (it comes back shrunk) and centres the text on it.
    void DrawFilledTitle(QPainter& painter, QRect& rect, const PanelText& text, uint32_t fill);
    void DrawTitle(QPainter& painter, const QRect& rect, const PanelText& text);
    void DrawBitmap(QPainter& painter, const QRect& rect, int bitmapId);
    void DrawLargeLabel(QPainter& painter, const QRect& rect, const PanelText& text, uint32_t format);
    // The white field behind an edit or combo box (grey when the control is disabled), margins 6 and 7.
    void FrameControl(QPainter& painter, const QWidget* control);

    bool AddImageButton(CIButton& button, int controlId, int bitmapId, const PanelText& toolTip, int stateMask);
    bool StyleButtonCaption(CIButton& button, const PanelText& text);
    bool AddCheckBox(QCheckBox& box, int controlId, const PanelText& caption);
    // Alignment 2 centred, 3 right, otherwise left; numeric takes digits only. The control is the multi-line flag:
    // a one-line edit scrolls sideways, a multi-line one breaks its lines and scrolls down as the text grows.
    bool AddEdit(QLineEdit& edit, int controlId, const QRect& rect, int alignment, bool numeric);
    bool AddEdit(QPlainTextEdit& edit, int controlId, const QRect& rect, int alignment);
    bool AddComboBox(QComboBox& box, int controlId, const QRect& rect, const std::vector<std::string>& texts,
                     const std::vector<int>& itemData);

    const CTabOrder& TabOrder() const { return m_tabOrder; }
    // Tab / Shift+Tab from a control of the tab list; false when the focus is elsewhere.
    bool HandleTabKey(bool backwards);

    static CFontSpec TextFont();
    static CFontSpec ButtonFont();
    static CFontSpec LabelFont();
    static CFontSpec LargeFont();

protected:
    virtual void OnDrawContents(QPainter& /*painter*/) {}
    virtual void OnLayoutControls() {}

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;

    uint32_t m_background = kDefaultBackground;
    uint32_t m_boxColour = kDefaultBackground;
    uint32_t m_lineColour = 0;
    int m_lineBitmap = 0;
    CTabOrder m_tabOrder;

private:
    // What every edit of the panel has: its place, the text font on a white field, the tab list with select-all.
    void AddEditControl(QWidget& edit, int controlId, const QRect& rect);

    int m_controlId = 0;
};

// The columns of a panel's list, titled in the client's bold font on the dark header of the client's dialogs:
// every panel list looks alike.
bool SetupPanelListColumns(CListCtrlEx& list, const std::vector<LISTCTRL_COLUMN>& columns);

// Makes the panels' skin images available (once per process).
void InitPanelSkin();
