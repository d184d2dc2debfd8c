#include "ui/controls/MessageBox.h"

#include "core/MultiLang.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/SkinIds.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace {

struct KindInfo {
    const char* text;
    int result;
    bool ok;  // ends with OK (else Cancel)
};

constexpr KindInfo kKinds[CDlgMessageBox::kKindCount] = {
    {"Yes", CDlgMessageBox::kIdYes, true},          {"No", CDlgMessageBox::kIdNo, false},
    {"Ok", CDlgMessageBox::kIdOk, true},            {"Cancel", CDlgMessageBox::kIdCancel, false},
    {"Abort", CDlgMessageBox::kIdAbort, false},     {"Retry", CDlgMessageBox::kIdRetry, true},
    {"Ignore", CDlgMessageBox::kIdIgnore, true},    {"Continue", CDlgMessageBox::kIdContinue, true},
    {"Try", CDlgMessageBox::kIdTryAgain, true},
};

struct StyleInfo {
    std::vector<int> kinds;
    int enterResult;
    int closeResult;
    bool closeOk;
};

const StyleInfo* StyleOf(int style)
{
    using B = CDlgMessageBox;
    static const StyleInfo styles[] = {
        {{B::kOk}, B::kIdOk, B::kIdOk, true},
        {{B::kOk, B::kCancel}, B::kIdOk, B::kIdCancel, false},
        {{B::kAbort, B::kRetry, B::kIgnore}, B::kIdRetry, B::kIdIgnore, true},
        {{B::kYes, B::kNo, B::kCancel}, B::kIdYes, B::kIdCancel, false},
        {{B::kYes, B::kNo}, B::kIdYes, B::kIdNo, false},
        {{B::kRetry, B::kCancel}, B::kIdRetry, B::kIdCancel, false},
        {{B::kCancel, B::kTry, B::kContinue}, B::kIdTryAgain, B::kIdCancel, false},
    };
    return style >= 0 && style < static_cast<int>(std::size(styles)) ? &styles[style] : nullptr;
}

}  // namespace

std::string FormatCount(const std::string& pattern, int count)
{
    std::string out;
    bool numberDone = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (pattern[i + 1] == 'd' && !numberDone) {
                out += std::to_string(count);
                numberDone = true;
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

CDlgMessageBox::CDlgMessageBox(const std::string& title, const std::string& text, int style, QWidget* owner)
    : CDlgBase(owner), m_title(title), m_style(style), m_lines(SplitLines(text))
{
    m_minTrackSize = QSize(360, 200);
    m_timer.setParent(this);
    connect(&m_timer, &QTimer::timeout, this, &CDlgMessageBox::OnTick);
}

CDlgMessageBox::~CDlgMessageBox()
{
    m_timer.stop();
}

std::vector<std::string> CDlgMessageBox::SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string piece;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            if (!piece.empty()) {
                lines.push_back(piece);
                piece.clear();
            }
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) {
        lines.push_back(piece);
    }
    return lines;
}

std::vector<int> CDlgMessageBox::KindsOfStyle(int style)
{
    const StyleInfo* info = StyleOf(style);
    return info != nullptr ? info->kinds : std::vector<int>{};
}

void CDlgMessageBox::SetButtonText(int kind, const std::string& text)
{
    m_texts[kind] = text;
}

void CDlgMessageBox::SetButtonBitmap(int kind, int bitmapId)
{
    m_bitmaps[kind] = bitmapId;
}

void CDlgMessageBox::EnableAutoClose()
{
    m_autoClose = true;
    m_countdown = kCountdownTicks;
}

void CDlgMessageBox::ShowCountdown()
{
    m_showCountdown = true;
    m_countdownTextId = kCountdownTextId;
}

int CDlgMessageBox::Show()
{
    exec();
    return m_result;
}

CIButton* CDlgMessageBox::Button(int kind) const
{
    auto it = m_buttons.find(kind);
    return it == m_buttons.end() ? nullptr : it->second.get();
}

std::string CDlgMessageBox::CountdownLine() const
{
    return FormatCount(LangText(m_countdownTextId), m_countdown);
}

bool CDlgMessageBox::OnInitDialog()
{
    CDlgBase::OnInitDialog();
    m_bandHeight = 0;
    for (int kind = 0; kind < kKindCount; ++kind) {
        ui_util::CBitmapDC bitmap(m_bitmaps[kind]);
        m_bandHeight = std::max(m_bandHeight, 2 * bitmap.Height());
    }
    if (m_texts.empty()) {
        for (int kind = 0; kind < kKindCount; ++kind) {
            m_texts[kind] = kKinds[kind].text;
        }
    }
    m_titleBar.SetTitle(m_title);
    setWindowTitle(QString::fromStdString(m_title));

    const StyleInfo* style = StyleOf(m_style);
    m_buttonCount = 0;
    if (style != nullptr) {
        for (int kind : style->kinds) {
            auto button = std::make_unique<CIButton>();
            button->Create(this, kFirstControlId + kind);
            button->SetBitmap(m_bitmaps[kind], 15);
            button->SizeToImage();
            button->SetCaptionWithFont(m_buttonFont, m_texts[kind], m_buttonFont.colour, 0xFFFFFF,
                                       m_buttonFont.colour, m_buttonFont.colour);
            connect(button.get(), &CIButton::command, this, &CDlgMessageBox::OnButtonCommand);
            m_buttons[kind] = std::move(button);
            ++m_buttonCount;
        }
    }
    Layout();
    if (style != nullptr) {
        // The keyboard focus starts on the button that Enter answers with.
        for (int kind : style->kinds) {
            if (kKinds[kind].result == style->enterResult) {
                m_buttons[kind]->setFocus(Qt::OtherFocusReason);
            }
        }
    }
    if (m_autoClose) {
        if (m_showCountdown) {
            m_lines.push_back(CountdownLine());
        }
        m_timer.start(m_tickInterval);
    }
    return true;
}

QRect CDlgMessageBox::GetInitialRect() const
{
    const QFontMetrics metrics(m_textFont.GetFont());
    int width = 0;
    int height = 0;
    for (const auto& line : m_lines) {
        const QSize extent = metrics.size(Qt::TextSingleLine, QString::fromStdString(line));
        width = std::max(width, extent.width());
        height += extent.height();
    }
    width += 50;
    height += 50 + m_bandHeight + m_titleBar.GetBarHeight();
    // The box is never narrower than its row of buttons.
    int buttons = 2 * m_frameWidth + m_rightMargin;
    for (const auto& [kind, button] : m_buttons) {
        buttons += button->GetImageSize().width() + m_buttonGap;
    }
    width = std::max(width, buttons);

    // Centred on the window that opened it (GetPlacementRect), on the screen.
    const QRect around = GetPlacementRect();
    const int cx = (around.left() + around.left() + around.width()) / 2;
    const int cy = (around.top() + around.top() + around.height()) / 2;
    const int left = cx - width / 2;
    const int top = cy - height / 2;
    return KeptOnScreen(QRect(QPoint(left, top), QSize(cx + width / 2 - left, cy + height / 2 - top)));
}

QRect CDlgMessageBox::GetTextRect() const
{
    const QRect inside = rect().adjusted(3, 3, -3, -3);
    const int top = GetTitleBarRect().top() + GetTitleBarRect().height();
    return QRect(QPoint(inside.left(), top), QPoint(inside.right(), inside.bottom() - m_bandHeight));
}

QRect CDlgMessageBox::GetButtonBandRect() const
{
    const QRect inside = rect().adjusted(3, 3, -3, -3);
    return QRect(QPoint(inside.left(), inside.bottom() + 1 - m_bandHeight), inside.bottomRight());
}

void CDlgMessageBox::Layout()
{
    setGeometry(GetInitialRect());
    m_titleBar.setGeometry(GetTitleBarRect());
    const StyleInfo* style = StyleOf(m_style);
    if (style != nullptr) {
        const QRect inside = rect().adjusted(3, 3, -3, -3);
        const int right = inside.left() + inside.width();
        const int bottom = inside.top() + inside.height();
        int x = right - m_rightMargin;
        for (auto kind = style->kinds.rbegin(); kind != style->kinds.rend(); ++kind) {
            CIButton* button = Button(*kind);
            if (button == nullptr) {
                continue;
            }
            const QSize size = button->GetImageSize();
            x -= size.width();
            button->setGeometry(QRect(QPoint(x, (2 * bottom - m_bandHeight) / 2 - size.height() / 2), size));
            x -= m_buttonGap;
        }
    }
    update();
}

void CDlgMessageBox::DrawContent(QPainter& painter)
{
    PatFillRect(painter, m_textBackground, rect().adjusted(3, 3, -3, -3));
    QRect text = GetTextRect();
    DrawTextLines(painter, text, m_textFont, m_lines, m_textFont.height + 22, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

void CDlgMessageBox::OnCloseRequest()
{
    const StyleInfo* style = StyleOf(m_style);
    if (style != nullptr) {
        m_result = style->closeResult;
        style->closeOk ? OnOK() : OnCancel();
        return;
    }
    OnCancel();
}

void CDlgMessageBox::keyPressEvent(QKeyEvent* event)
{
    const StyleInfo* style = StyleOf(m_style);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && style != nullptr) {
        m_result = style->enterResult;
        OnOK();
        event->accept();
        return;
    }
    CDlgBase::keyPressEvent(event);
}

void CDlgMessageBox::OnButtonCommand(int id, int)
{
    const int kind = id - kFirstCommand;
    if (kind < 0 || kind >= kKindCount) {
        return;
    }
    m_result = kKinds[kind].result;
    kKinds[kind].ok ? OnOK() : OnCancel();
}

void CDlgMessageBox::OnTick()
{
    --m_countdown;
    if (m_showCountdown && !m_lines.empty()) {
        m_lines.back() = CountdownLine();
    }
    if (m_countdown > 0) {
        update();
        return;
    }
    m_timer.stop();
    CDlgBase::OnOK();  // the result stays as it is: 0 when no button was pressed
}

void CDlgMessageBox::OnOK()
{
    m_timer.stop();
    CDlgBase::OnOK();
}

void CDlgMessageBox::OnCancel()
{
    m_timer.stop();
    CDlgBase::OnCancel();
}

MessageBoxFonts DefaultMessageBoxFonts()
{
    const bool korean = CMultiLang::GetInstance().GetLanguage() == CMultiLang::kLanguageKorean;
    const std::string face = korean ? "굴림" : "Tahoma";
    const int base = korean ? 12 : 14;
    MessageBoxFonts fonts;
    fonts.caption.Set(0, base + 1, 900, 0xFFFFFF, face, DT_CENTER);
    fonts.whiteNormal.Set(0, base, 400, 0xFFFFFF, face, DT_CENTER);
    fonts.greyNormal.Set(0, base, 400, 0xCCCCCC, face, DT_CENTER);
    fonts.greyLarge.Set(0, base + 2, 400, 0xCCCCCC, face, DT_CENTER);
    return fonts;
}

void ApplyMessageBoxSkin(CDlgMessageBox& box, const MessageBoxFonts& fonts)
{
    TITLEBAR_INFO& bar = box.TitleBarInfo();
    bar.leftId = skin::kCaptionLeft;
    bar.middleId = skin::kCaptionMiddle;
    bar.rightId = skin::kCaptionRight;
    bar.iconId = skin::kCaptionIcon;
    bar.iconCount = 1;
    bar.caption = "title";
    bar.captionFont = fonts.caption;
    bar.minimizeId = 0;
    bar.maximizeId = 0;
    bar.restoreId = 0;
    bar.closeId = skin::kCaptionClose;
    bar.barId = 100;
    bar.messageTarget = &box;
    box.SetColours(0x000000, 0x363636);
    for (int kind = 0; kind < CDlgMessageBox::kKindCount; ++kind) {
        box.SetButtonBitmap(kind, skin::kMessageBoxButton);
    }
    const struct {
        int kind;
        int textId;
    } texts[] = {
        {CDlgMessageBox::kOk, 43},    {CDlgMessageBox::kCancel, 55}, {CDlgMessageBox::kYes, 56},
        {CDlgMessageBox::kNo, 57},    {CDlgMessageBox::kAbort, 59},  {CDlgMessageBox::kRetry, 58},
        {CDlgMessageBox::kIgnore, 60}, {CDlgMessageBox::kTry, 62},
    };
    for (const auto& text : texts) {
        box.SetButtonText(text.kind, LangText(text.textId));
    }
    box.CaptionFont() = fonts.caption;
    box.LabelFont() = fonts.whiteNormal;
    box.ButtonFont() = fonts.greyNormal;
    box.TextFont() = fonts.greyLarge;
}

int ShowMessageBox(const std::string& title, const std::string& text)
{
    return ShowMessageBox(title, text, 0, nullptr);
}

int ShowYesNoMessageBox(const std::string& title, const std::string& text, QWidget* owner)
{
    return ShowMessageBox(title, text, 4, owner);
}

int ShowMessageBox(const std::string& title, const std::string& text, int style, QWidget* owner)
{
    CDlgMessageBox box(title, text, style, owner);
    ApplyMessageBoxSkin(box);
    return box.Show();
}
