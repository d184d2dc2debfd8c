#pragma once
// The base of every page a wizard frame (CWizardEx) hosts: a child window that paints a skinned panel
// with a title, a description and a header separator, creates its input controls with the page font and
// keeps them in its Tab order, declares the action buttons it wants, and talks to the wizard only by
// publishing topics ("NEXT_PAGE", "PREV_PAGE", "GO_HOME", "CANCEL", "UPDATE_ADDITIONAL_INFO",
// "QUERY_FIRST_PAGE") through its own publisher. Colours of the page are 0x00BBGGRR.

#include "core/MessagePublisher.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/FontSpec.h"

#include <QRect>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class CIButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPainter;

// One action or step button as a page asks for it: caption, bitmap strip of its state images side by side,
// and the four caption colours (normal, hover, pressed, disabled). Fresh: empty caption, all numbers 0.
struct WizardButtonDescriptor {
    std::string caption;
    int bitmapId = 0;
    ColorRef colours[4] = {0, 0, 0, 0};
};

class CWizardPageBase : public QWidget, public IMessagePublisher {
    Q_OBJECT
public:
    // Navigation directions.
    static constexpr int kLeavingForward = 0;
    static constexpr int kLeavingBackward = 1;
    static constexpr int kEntered = 4;
    // Wizard topics by number (GetWizardTopicName).
    enum Topic { kUpdateAdditionalInfo = 0, kNextPage, kPrevPage, kGoHome, kCancel, kQueryFirstPage };
    static constexpr int kHeaderHeight = 88;

    CWizardPageBase();
    ~CWizardPageBase() override;

    // Creates the page as a visible child of the parent (the owner hands it to the wizard afterwards) and
    // builds its controls (InitializePage).
    bool CreatePage(QWidget* parent, int controlId);
    int GetControlId() const { return m_controlId; }

    // Supplied by every page.
    virtual std::string GetPageName() const = 0;
    virtual void CustomButtonClicked(int index) = 0;
    virtual void OnAreaShown() {}
    virtual void OnAreaHidden() {}
    virtual void SetBackgroundColor(ColorRef colour) { m_backgroundColour = colour; }
    virtual void SetSeparatorColor(ColorRef colour) { m_separatorColour = colour; }
    virtual void SetSeparatorBitmap(int resourceId) { m_separatorBitmap = resourceId; }
    virtual void SetTitleFont(const CFontSpec& font) { CopyFont(m_titleFont, font); }
    virtual void SetDescriptionFont(const CFontSpec& font) { CopyFont(m_descriptionFont, font); }
    virtual void SetControlFont(const CFontSpec& font) { CopyFont(m_controlFont, font); }
    virtual void SetExtraFont(const CFontSpec& font) { CopyFont(m_extraFont, font); }
    // Left, right, top, bottom edge; top-left, bottom-left, top-right, bottom-right corner.
    virtual void SetFrameBitmaps(const int ids[8]);
    virtual void InitializePage() = 0;
    // The page became current; value is what the page left handed over (0 when nothing).
    virtual bool OnEnterPage(uintptr_t value) = 0;
    // The wizard wants to leave the page: false keeps it. A page leaving forward may store a value for the
    // next page.
    virtual bool OnLeavePage(uintptr_t* value) = 0;
    virtual void BeforeValidate() = 0;
    virtual bool ValidateInput() = 0;
    virtual void RepositionControls() {}
    virtual void DrawPage(QPainter& painter);
    virtual bool IsActive() const { return m_active; }
    // Draws the frame over r and shrinks r to the inside (inset by 3, top moved down 3 more).
    virtual void DrawFrame(QPainter& painter, QRect& r, const std::string& caption, ColorRef fill);
    virtual void DrawDescription(QPainter& painter, const QRect& r, const std::string& text, uint32_t format);
    virtual void DrawTitle(QPainter& painter, const QRect& r, const std::string& text, uint32_t format);
    virtual void DrawSeparator(QPainter& painter, const QRect& r);
    virtual void InitializeButtons() {}

    std::vector<WizardButtonDescriptor>& GetButtonDescriptors() { return m_buttons; }
    void SetTitle(const std::string& title, const std::string& description);
    const std::string& GetTitle() const { return m_title; }
    const std::string& GetDescription() const { return m_description; }
    void EnableHeader();
    bool IsHeaderShown() const { return m_headerShown; }
    int GetContentTop() const { return m_contentTop; }
    ColorRef GetBackgroundColor() const { return m_backgroundColour; }
    ColorRef GetButtonCaptionColor() const { return m_buttonCaptionColour; }

    // Alignment 2 centred, 3 right, other values left; digits only accepts digits alone. Entered in the
    // Tab order with its whole text selected on focus.
    bool CreateEditControl(QLineEdit& edit, int controlId, const QRect& rect, int alignment, bool digitsOnly);
    bool CreateComboBox(QComboBox& combo, int controlId, const QRect& rect, const std::vector<std::string>& texts,
                        int selection);
    // Alignment 1 left, 2 centred, other values right; always vertically centred. Not in the Tab order.
    bool CreateStaticText(QLabel& label, int controlId, const std::string& text, int alignment, const QRect& rect);
    bool CreateImageButton(CIButton& button, int controlId, int bitmapId, const char* toolTip, int stateMask);
    // r inset by 4 left and right and by dy top and bottom.
    static QRect InsetControlRect(const QRect& r, int dy);
    // (x1 + 4, y1 + 8) to (x2 - 4, y2 - 8).
    static QRect MakeControlRect(int x1, int y1, int x2, int y2);

    void GoNextPage();
    void GoPreviousPage();
    void GoHome();
    // Asks the wizard whether this page is its first; false when no wizard listens.
    bool IsFirstPage();
    void ShowAdditionalInfo(const std::string& text);
    // The sequences the wizard runs on entering and leaving.
    void EnterPage(uintptr_t value);
    bool LeavePage(uintptr_t* value);
    void SetActive(bool active) { m_active = active; }
    int GetNavigationDirection() const { return m_direction; }
    void SetNavigationDirection(int direction) { m_direction = direction; }
    static std::string GetWizardTopicName(int n);
    const CTabOrder& TabOrder() const { return m_tabOrder; }
    CFontSpec& ControlFont() { return m_controlFont; }
    CFontSpec& DescriptionFont() { return m_descriptionFont; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

    static void CopyFont(CFontSpec& target, const CFontSpec& source);

    std::string m_title;
    std::string m_description;
    bool m_headerShown = false;
    int m_contentTop = 0;
    std::vector<WizardButtonDescriptor> m_buttons;
    ColorRef m_buttonCaptionColour = 0xCCCCCC;
    ColorRef m_backgroundColour = 0x585858;
    ColorRef m_separatorColour = 0;
    int m_separatorBitmap = 0;
    CFontSpec m_titleFont;
    CFontSpec m_descriptionFont;
    CFontSpec m_controlFont;
    CFontSpec m_extraFont;
    int m_frameBitmaps[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    CTabOrder m_tabOrder;
    int m_direction = kEntered;
    bool m_active = false;
    int m_controlId = 0;
};
