#pragma once
// The base of the client's modal dialogs, on the skinned dialog base of the controls: black background with
// a dark frame, the client's caption bar (a close button always; minimize, maximize and restore when the
// subclass asks for them before the dialog is shown), Tab through the subclass's own tab order, and
// Enter and Escape that reach the focused control without ending the dialog (Alt+F4 and the caption's close
// button cancel it).
//
// While a dialog is open the monitor windows are modal: showing it sends UM_DIALOG_OPENED (1026) to every
// window registered with the hub, OK and Cancel send UM_DIALOG_CLOSED (1027) before the dialog ends. When
// the configuration is reloaded (1033) or the operator is logged off automatically (1043) the dialog posts
// itself UM_CLOSE_DIALOG (1147) and cancels on it, so that the hub's sender returns before any modal loop
// ends.
//
// A subclass sets its caption after CDlgBaseForZem::OnInitDialog (until then it reads "title") and builds
// its controls with the Add operations, which append the focusable ones to the tab order.

#include "ui/controls/DlgBase.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/ImageButton.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class CDlgMessageBox;

class CDlgBaseForZem : public CDlgBase {
    Q_OBJECT
public:
    static constexpr int TitleBarControlId = 17123;

    explicit CDlgBaseForZem(QWidget* parent = nullptr);
    ~CDlgBaseForZem() override;

    bool OnInitDialog() override;
    // Send UM_DIALOG_CLOSED, then end the dialog. Overrides do the same in the same order.
    void OnOK() override;
    void OnCancel() override;

    CTabOrder& TabOrder() { return m_tabOrder; }

protected:
    // The caption-bar buttons beside the close button; set before the dialog is shown.
    bool m_minimizeButton = false;
    bool m_maximizeButton = false;
    bool m_restoreButton = false;
    // The order in which Tab visits the controls: the order they were added in.
    CTabOrder m_tabOrder;

    // Each creates the control as a visible child under the control id and answers false (appending
    // nothing) when it cannot. The image buttons take the four state images of the dialog button strip cut
    // by the state mask (15: normal, hover, pressed, disabled).
    bool AddButton(CIButton& button, int controlId, int stateMask = 15);
    // A captioned button of the input dialogs (the skin's input button, the caption in the client's button font,
    // grey in every state) at `left`, 10 pixels above the bottom edge.
    bool AddInputButton(CIButton& button, int controlId, const std::string& caption, int left);
    // The buttons of one group behave as radio buttons.
    bool AddGroupButton(CGButton& button, int controlId, int groupId, int stateMask = 15);
    // The caption in the settings' button font, centred, in the state colours of the client's buttons.
    void SetButtonCaption(CTButton& button, const std::string& text);
    // A drop-down list at the rectangle in the settings' control font: the texts each at its own index,
    // item i carrying data[i] (each list read over its own length), item 0 selected, rows 18 pixels high.
    bool AddComboBox(QComboBox& combo, int controlId, const QRect& rect, const std::vector<std::string>& texts,
                     const std::vector<int64_t>& data);
    // A right-aligned, vertically centred label in the control font; labels take no focus.
    bool AddLabel(QLabel& label, int controlId, const std::string& text, const QRect& rect);

    // The control id a widget was created with (0 for none).
    static int ControlIdOf(const QWidget* control);

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
};

// Gives a message box the client's look: the client's caption bar and colours, its button images, the
// button texts of the language files and the fonts of the local settings.
void ApplyClientMessageBoxSkin(CDlgMessageBox& box);
// Asks or tells the operator something in the client's message box (style and result as in
// CDlgMessageBox: 0 OK, 4 Yes/No ...; the result is the button pressed). Callers pass the product name of
// the buyer settings as caption.
int ShowClientMessageBox(const std::string& caption, const std::string& text, int style, QWidget* parent);
