#pragma once
// The base of the settings dialog's pages: a dark page with light text, group frames from the skin, labels
// left of their controls and edits on white cells. The dialog drives the life cycle (enter, leave, is
// modified, apply); each page loads its settings on every enter, compares on every switch and apply, and
// writes only in Apply.
//
// Layout grid of every page: margin 20, rows 24 high, labels from x 90 to 220, controls from x 230.

#include "ui/controls/ColorControls.h"
#include "ui/controls/FontSpec.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CIButton;
class QPainter;

// The operator's answers that the pages ask for: the message box and the pickers. Tests replace them; by
// default they show the client's message box, its own file and folder dialogs (object names below) and Qt's
// colour dialog.
struct SettingDialogs {
    static constexpr const char* kFileDialogName = "SettingsFileDialog";
    static constexpr const char* kFolderDialogName = "SettingsFolderDialog";

    // Returns the button pressed (CDlgMessageBox ids); style 0 OK, 4 Yes/No.
    std::function<int(QWidget* parent, const std::string& text, int style)> messageBox;
    // False when the operator cancelled.
    std::function<bool(QWidget* parent, uint32_t& colour)> pickColour;
    // filter in Qt's form ("Programs (*.exe)"); save: the save form without overwrite prompt.
    std::function<bool(QWidget* parent, bool save, const std::string& start, const std::string& filter,
                       std::string& chosen)>
        pickFile;
    std::function<bool(QWidget* parent, const std::string& start, std::string& chosen)> pickFolder;

    static SettingDialogs& Get();
    // Puts the default dialogs back.
    static void Reset();
};

// The leading decimal number of an edit's text; 0 when empty or when it starts with no digit.
int32_t ReadEditNumber(const QLineEdit& edit);

class CSettingPageBase : public QWidget {
    Q_OBJECT
public:
    static constexpr uint32_t kBackground = 0x424242;
    static constexpr uint32_t kTextColour = 0xFFFFFF;
    static constexpr int kMargin = 20;
    static constexpr int kRowHeight = 24;
    static constexpr int kLabelLeft = 90;
    static constexpr int kLabelRight = 220;
    static constexpr int kControlLeft = 230;
    static constexpr int kComboId = 22704;
    static constexpr int kPushButtonBitmap = 247;
    // An edit sits in its cell this far from the cell's edges, and its frame paints exactly the cell. The edit
    // keeps 18 of the row's 24 pixels, so that a line of the body font is not cut.
    static constexpr int kEditInsetX = 6;
    static constexpr int kEditInsetY = 3;

    CSettingPageBase();
    ~CSettingPageBase() override;

    // A visible child of the parent under the control id, then the page's controls.
    bool Create(QWidget* parent, int controlId);
    int GetControlId() const { return m_controlId; }

    // The dialog's wrappers of the life cycle.
    void Enter();
    void Leave();
    bool IsEntered() const { return m_entered; }
    bool IsModifiedWhenEntered();
    bool ApplyIfModified();

    virtual bool OnEnter() = 0;
    virtual bool OnLeave() = 0;
    virtual bool IsModified() = 0;
    // Stores, saves and announces; false when the operator cancelled or the settings could not be saved.
    virtual bool Apply() = 0;

protected:
    virtual bool CreateControls() = 0;
    virtual void DrawContent(QPainter& painter) = 0;
    virtual void LayoutControls() = 0;
    // A check box, push button or colour swatch was clicked.
    virtual void OnCommand(int /*id*/) {}

    bool AddCheckBox(CColorButton& box, int controlId, const QRect& rect, int textNumber);
    // alignment 0 left, 1 centred, 2 right. Numeric and short values: centred with tab stop; paths: left
    // aligned without tab stop.
    bool AddEdit(QLineEdit& edit, int controlId, const QRect& rect, int alignment, bool digitsOnly);
    bool AddPushButton(CIButton& button, int controlId, int stateMask);
    void SetButtonCaption(CIButton& button, const std::string& text);
    bool AddColourSwatch(CColorStatic& swatch, int controlId, const QRect& rect);
    bool AddCombo(QComboBox& combo, const QRect& rect, const std::vector<std::string>& texts);
    bool PickColour(uint32_t& colour);
    int AskOperator(const std::string& text, int style);

    void DrawGroupFrame(QPainter& painter, const QRect& rect, const std::string& caption);
    void DrawLabel(QPainter& painter, const QRect& rect, const std::string& text, uint32_t format);
    void DrawValueBox(QPainter& painter, const QRect& rect, const std::string& text);
    void DrawEditFrame(QPainter& painter, const QWidget& control);
    static QRect InsetEditCell(const QRect& cell);
    // The rectangle from (left, top) to (right, bottom).
    static QRect Span(int left, int top, int right, int bottom) { return QRect(left, top, right - left, bottom - top); }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    CFontSpec m_captionFont;
    CFontSpec m_bodyFont;
    bool m_entered = false;

private:
    int m_controlId = 0;
};

// A swatch's colour as the settings keep it.
inline uint32_t SwatchColour(const CColorStatic& swatch) { return swatch.GetBkColor(); }
