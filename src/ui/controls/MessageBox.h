#pragma once
// The program's own modal message box: a skinned dialog with a caption bar, the message's lines centred
// in the text font and a row of image buttons at the bottom right chosen by a style. Styles and results
// take the values of the usual message-box styles (0 Ok ... 6 Cancel/Try/Continue) and result codes
// (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No, 10 Try again, 11 Continue). Its size follows
// its text. An optional countdown closes it by itself with the result 0.

#include "ui/controls/DlgBase.h"
#include "ui/controls/ImageButton.h"

#include <QTimer>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CDlgMessageBox : public CDlgBase {
    Q_OBJECT
public:
    enum Kind { kYes = 0, kNo, kOk, kCancel, kAbort, kRetry, kIgnore, kContinue, kTry, kKindCount };
    enum Result { kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdRetry = 4, kIdIgnore = 5, kIdYes = 6, kIdNo = 7,
                  kIdTryAgain = 10, kIdContinue = 11 };
    static constexpr int kFirstControlId = 85555;
    static constexpr int kFirstCommand = 20019;
    static constexpr int kCountdownTextId = 121;
    static constexpr int kCountdownTicks = 10;

    CDlgMessageBox(const std::string& title, const std::string& text, int style, QWidget* owner);
    ~CDlgMessageBox() override;

    void SetButtonText(int kind, const std::string& text);
    void SetButtonBitmap(int kind, int bitmapId);
    void EnableAutoClose();
    void ShowCountdown();
    // The countdown's tick, 1000 ms unless a test asks for a faster one.
    void SetTickInterval(int milliseconds) { m_tickInterval = milliseconds; }
    // Runs the box modally and returns its result.
    int Show();
    int GetResult() const { return m_result; }
    int GetStyle() const { return m_style; }
    const std::vector<std::string>& Lines() const { return m_lines; }
    CIButton* Button(int kind) const;
    int GetButtonBandHeight() const { return m_bandHeight; }

    // The button kinds of a style, left to right; none for a style outside 0 to 6.
    static std::vector<int> KindsOfStyle(int style);
    // The text cut at every carriage return and line feed into its non-empty pieces.
    static std::vector<std::string> SplitLines(const std::string& text);

    QRect GetTextRect() const;
    QRect GetButtonBandRect() const;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void DrawContent(QPainter& painter) override;
    QRect GetInitialRect() const override;
    virtual void Layout();

protected:
    void OnCloseRequest() override;
    void keyPressEvent(QKeyEvent* event) override;
    void OnButtonCommand(int id, int code);
    void OnTick();
    std::string CountdownLine() const;

private:
    std::string m_title;
    int m_style;
    int m_result = 0;
    int m_buttonCount = 0;
    ColorRef m_textBackground = 0x2A2A2A;
    std::vector<std::string> m_lines;
    bool m_autoClose = false;
    int m_countdown = kCountdownTicks;
    bool m_showCountdown = false;
    int m_countdownTextId = 0;
    int m_bandHeight = 0;
    int m_rightMargin = 5;
    int m_buttonGap = 5;
    std::map<int, std::unique_ptr<CIButton>> m_buttons;
    std::map<int, int> m_bitmaps;
    std::map<int, std::string> m_texts;
    QTimer m_timer;
    int m_tickInterval = 1000;
};

// A count put into a text of the language files. The text comes from a file, so it is never used as a printf
// format: only "%d" (the first) and "%%" are understood.
std::string FormatCount(const std::string& pattern, int count);

// The four fonts a message box takes from the local settings.
struct MessageBoxFonts {
    CFontSpec caption;      // dialog caption: base size + 1, weight 900, white
    CFontSpec whiteNormal;  // base size, 400, 0xFFFFFF
    CFontSpec greyNormal;   // base size, 400, 0xCCCCCC
    CFontSpec greyLarge;    // base size + 2, 400, 0xCCCCCC
};
// The fonts for the current language: "굴림" at base size 12 for Korean, else "Tahoma" at 14.
MessageBoxFonts DefaultMessageBoxFonts();

// Gives a box the program's look: caption bar skin, colours, button images, texts from the language
// files and the fonts.
void ApplyMessageBoxSkin(CDlgMessageBox& box, const MessageBoxFonts& fonts = DefaultMessageBoxFonts());
// Builds, skins and runs a box; returns its result.
int ShowMessageBox(const std::string& title, const std::string& text);  // Ok, no owner
int ShowYesNoMessageBox(const std::string& title, const std::string& text, QWidget* owner = nullptr);
int ShowMessageBox(const std::string& title, const std::string& text, int style, QWidget* owner);
