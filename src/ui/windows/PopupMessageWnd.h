#pragma once
// A skinned notice window: a message line, the time it was raised, two labelled text fields and an
// optional countdown after which it closes by itself, with a button that pauses and resumes the
// countdown. It asks its owner for every label text, image and tool tip through query topics (the window
// first, the control id second, a pointer to the answer as the number) and announces its end with
// "MSG_DESTROIED". It never takes
// the focus from the window the operator works in.

#include "ui/controls/FontSpec.h"
#include "ui/controls/ImageButton.h"
#include "ui/windows/SkinFrameWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <memory>
#include <string>

class CPopupMessageWnd : public CSkinFrameWindow {
public:
    static constexpr int kCaption = 1001;
    static constexpr int kMessage = 1002;
    static constexpr int kTimeLabel = 1003;
    static constexpr int kTime = 1004;
    static constexpr int kFirstLabel = 1005;
    static constexpr int kFirstField = 1006;
    static constexpr int kSecondLabel = 1007;
    static constexpr int kSecondField = 1008;
    static constexpr int kPauseButton = 1009;
    static constexpr int kTimerId = 1000;
    static constexpr ColorRef kBand = 0x585858;  // RGB(88, 88, 88)
    static constexpr ColorRef kCaptionText = 0xD2D2D2;
    static constexpr const char* kTextQuery = "MSG_CONTROL_TEXT";
    static constexpr const char* kImageQuery = "MSG_CONTROL_IMAGE_RESOURCE";
    static constexpr const char* kImageTypesQuery = "MSG_BUTTON_IMAGE_TYPES";
    static constexpr const char* kToolTipQuery = "MSG_CONTROL_TOOLTIP";
    static constexpr const char* kDestroyedTopic = "MSG_DESTROIED";

    CPopupMessageWnd();
    ~CPopupMessageWnd() override;

    QString RegisterClass() override;
    bool Create(QWidget* parent, QRect& rect, uintptr_t parameter) override;

    // The time text (local date and time of the moment the window was built); tests set their own.
    static std::string FormatNow();
    // The caption while counting down: "%02d:%02d:%02d".
    static std::string CountdownText(int seconds);
    // What the title bar shows now.
    std::string CaptionText() const;
    // One tick of timer 1000.
    void OnTimer();
    // The pause button went down (pause) or up (resume).
    void OnPauseButton(bool pressed);

    QWidget* Control(int id) const;
    CTButton& PauseButton() { return m_pause; }
    int SecondsLeft() const { return secondsLeft; }

    std::string message;
    std::string firstField;
    std::string secondField;
    bool countdownOn = false;
    int secondsLeft = 0;
    CFontSpec labelFont;
    CFontSpec fieldFont;

protected:
    void LayoutFrame() override;
    void OnDestroy() override;
    void OnDestroyed() override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    std::string QueryText(int id);
    int QueryImage(int id);
    QRect ClientRect() const { return rect(); }
    void DrawCaption(CTitleBar* bar, QPainter& painter, int width);

    QLabel m_message;
    QLabel m_timeLabel;
    QLabel m_time;
    QLabel m_firstLabel;
    QLineEdit m_first;
    QLabel m_secondLabel;
    QPlainTextEdit m_second;
    CTButton m_pause;
    std::string m_captionText;
    ui_util::CBitmapDC m_captionImage;
    int m_savedSeconds = 0;
    int m_timer = 0;
};
