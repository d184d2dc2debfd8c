#include "panels/SelectionPanels.h"

#include "core/DateTime.h"
#include "core/Log.h"
#include "panels/MetaSearchLPR.h"
#include "ui/controls/ImageButton.h"
#include "ui/controls/Skin.h"

#include <QDialog>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>
#include <chrono>

namespace selectionpanels {

QDateTime ToQt(const SystemTime& t)
{
    return QDateTime(QDate(t.wYear, t.wMonth, t.wDay), QTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds));
}

SystemTime FromQt(const QDateTime& value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    return SystemTime{static_cast<uint16_t>(d.year()),   static_cast<uint16_t>(d.month()),
                      static_cast<uint16_t>(d.dayOfWeek() % 7), static_cast<uint16_t>(d.day()),
                      static_cast<uint16_t>(t.hour()),   static_cast<uint16_t>(t.minute()),
                      static_cast<uint16_t>(t.second()), static_cast<uint16_t>(t.msec())};
}

// The designed font, made smaller until the control's text fits its field: a face wider than the designed one
// (where the designed face is not installed) would cut the seconds off at the panel's narrowest width.
void FitDateTimeFont(QDateTimeEdit& control, const QFont& designed)
{
    if (designed.pixelSize() <= 0) {
        return;
    }
    const QRect field = SpinBoxPartRect(control, QStyle::SC_SpinBoxEditField);
    // The line edit inside keeps a few pixels of margin and the cursor.
    const int room = field.width() - 6;
    QFont font = designed;
    const int smallest = std::min(designed.pixelSize(), 10);
    while (font.pixelSize() > smallest && QFontMetrics(font).horizontalAdvance(control.text()) > room) {
        font.setPixelSize(font.pixelSize() - 1);
    }
    if (control.font() != font) {
        control.setFont(font);
    }
}

}  // namespace selectionpanels

// OK / close ---------------------------------------------------------------------------------------------------------

COkClosePanel::COkClosePanel() : m_ok(new CIButton(this)), m_close(new CIButton(this)) {}

COkClosePanel::~COkClosePanel() = default;

bool COkClosePanel::Create(QWidget* parent, int controlId)
{
    if (!CPanelBase::Create(parent, controlId) || !m_ok->Create(this, kOkId) || !m_close->Create(this, kCloseId)) {
        return false;
    }
    for (CIButton* button : {m_ok, m_close}) {
        button->SetBitmap(kStrip, 15);
        button->SizeToImage();
        connect(button, &CIButton::command, this, [this, button](int, int code) {
            if (code == CIButton::kCodeReleased) {
                Post(button == m_ok ? QDialog::Accepted : QDialog::Rejected);
            }
        });
    }
    SetOkCaption(TextId{43});
    m_close->SetCaptionWithFont(ButtonFont(), LangText(44), QRect(), DT_CENTER | DT_VCENTER | DT_SINGLELINE, 0xCCCCCC,
                                0xFFFFFF, 0xCCCCCC, 0xCCCCCC);
    OnLayoutControls();
    return true;
}

void COkClosePanel::SetOkCaption(const PanelText& text)
{
    m_ok->SetCaptionWithFont(ButtonFont(), text.Resolve(), QRect(), DT_CENTER | DT_VCENTER | DT_SINGLELINE, 0xCCCCCC,
                             0xFFFFFF, 0xCCCCCC, 0xCCCCCC);
}

void COkClosePanel::Post(int result)
{
    QPointer<QDialog> dialog = qobject_cast<QDialog*>(window());
    if (dialog.isNull()) {
        return;
    }
    QMetaObject::invokeMethod(
        dialog,
        [dialog, result] {
            if (!dialog.isNull()) {
                dialog->done(result);
            }
        },
        Qt::QueuedConnection);
}

void COkClosePanel::OnLayoutControls()
{
    const QSize close = m_close->GetImageSize();
    const QSize ok = m_ok->GetImageSize();
    const int closeX = width() - 50 - close.width();
    m_close->setGeometry(closeX, m_top, close.width(), close.height());
    m_ok->setGeometry(closeX - ok.width() - 30, m_top, ok.width(), close.height());
}

// Time range ---------------------------------------------------------------------------------------------------------

CTimeSelectPanel::CTimeSelectPanel()
{
    m_end = GetLocalSystemTime();
    m_start = AddSecondsToSystemTime(m_end, -3600);
}

QString CTimeSelectPanel::FormatFor(int dateOrder)
{
    switch (dateOrder) {
    case 1: return "yyyy-MM-dd  HH:mm:ss";
    case 3: return "dd-MM-yyyy  HH:mm:ss";
    default: return "MM-dd-yyyy  HH:mm:ss";
    }
}

bool CTimeSelectPanel::Create(QWidget* parent, int controlId)
{
    if (!CPanelBase::Create(parent, controlId)) {
        return false;
    }
    const QString format = FormatFor(GetSystemDateOrder());
    const CFontSpec font = LargeFont();
    int id = kStartId;
    for (QDateTimeEdit* control : {&m_startControl, &m_endControl}) {
        control->setParent(this);
        control->setProperty("controlId", id++);
        control->setCalendarPopup(false);
        control->setDisplayFormat(format);
        control->setFont(font.GetFont());
        control->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        SetLightSpinBoxLook(*control);
        control->show();
        m_tabOrder.Add(control, false);
    }
    m_startControl.setDateTime(selectionpanels::ToQt(m_start));
    m_endControl.setDateTime(selectionpanels::ToQt(m_end));
    connect(&m_startControl, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& value) {
        m_start = selectionpanels::FromQt(value);
        m_useStart = true;
    });
    connect(&m_endControl, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& value) {
        m_end = selectionpanels::FromQt(value);
        m_useEnd = true;
    });
    OnLayoutControls();
    return true;
}

void CTimeSelectPanel::OnLayoutControls()
{
    const int c = width() / 2;
    const int d = c - 10;
    const int b = height();
    m_startFrame = QRect(QPoint(10, 30), QPoint(d - 1, b - 11));
    m_endFrame = QRect(QPoint(d + 20, 30), QPoint(width() - 11, b - 11));
    m_separator = QRect(QPoint(d, 60), QPoint(d + 19, b - 26));
    m_startControl.setGeometry(QRect(QPoint(25, 60), QPoint(c - 26, b - 26)));
    m_endControl.setGeometry(QRect(QPoint(d + 35, 60), QPoint(2 * c - 26, b - 26)));
    const QFont designed = LargeFont().GetFont();
    for (QDateTimeEdit* control : {&m_startControl, &m_endControl}) {
        selectionpanels::FitDateTimeFont(*control, designed);
    }
}

void CTimeSelectPanel::OnDrawContents(QPainter& painter)
{
    QRect all = rect();
    DrawBox(painter, all, m_caption, m_boxColour, true, 5, 0);
    QRect start = m_startFrame;
    DrawBox(painter, start, TextId{38}, m_background, true, 5, 0);
    QRect end = m_endFrame;
    DrawBox(painter, end, TextId{39}, m_background, true, 5, 0);
    QRect separator = m_separator;
    DrawFilledTitle(painter, separator, "~", m_boxColour);
}

// Licence plate ------------------------------------------------------------------------------------------------------

CLPRSelectPanel::CLPRSelectPanel(bool letterMatchAvailable) : m_letterMatch(letterMatchAvailable) {}

bool CLPRSelectPanel::Create(QWidget* parent, int controlId)
{
    if (!CPanelBase::Create(parent, controlId)) {
        return false;
    }
    // The edits fill their white fields (drawn where the fields belong) all but 2 pixels: 10 pixels high, as the
    // fields' margins would leave them, the text of the panel's font is cut off and cannot be read.
    AddEdit(m_plate, kPlateId, QRect(QPoint(226, 62), QPoint(393, 81)), 0, false);
    m_plate.setMaxLength(kPlateLength);
    std::vector<std::string> kinds = {LangText(434), LangText(435)};
    if (m_letterMatch) {
        kinds.push_back(LangText(436));
    } else {
        WriteLogLevel(ZEM_LOG_SITE("CLPRSelectPanel::Create"), 2,
                      "INFO - Required stored function for 'Matching Digit' option not found. To use the option, make "
                      "sure that VA DB is connected and manually add corresponding stored function with external "
                      "programs like HeidiSQL.\r\n");
    }
    AddComboBox(m_kinds, kMatchKindId, QRect(QPoint(220, 100), QPoint(399, 124)), kinds, {0, 1, 2});
    AddEdit(m_letters, kLetterCountId, QRect(QPoint(226, 142), QPoint(293, 161)), 2, true);
    m_letters.setMaxLength(2);
    m_letters.setText("3");
    m_description.setParent(this);
    m_description.setProperty("controlId", kDescriptionId);
    m_description.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_description.setWordWrap(true);
    m_description.setFont(LabelFont().GetFont());
    m_description.show();
    AddCheckBox(m_flag, kPlateFlagId, TextId{447});
    AddEdit(m_interval, kIntervalId, QRect(QPoint(226, 202), QPoint(293, 221)), 2, true);
    m_interval.setMaxLength(2);
    m_interval.setText("5");
    m_letters.setVisible(m_letterMatch);
    connect(&m_kinds, qOverload<int>(&QComboBox::currentIndexChanged), this, [this](int index) { OnKindChanged(index); });
    m_kinds.setCurrentIndex(0);
    OnKindChanged(0);
    OnLayoutControls();
    return true;
}

void CLPRSelectPanel::OnKindChanged(int index)
{
    const int text = index == 0 ? 438 : index == 1 ? 439 : index == 2 ? 440 : 437;
    m_description.setText(QString::fromStdString(LangText(text)));
}

int CLPRSelectPanel::GetLetterCount() const
{
    return LeadingDecimal(m_letters.text().toStdString());
}

int CLPRSelectPanel::GetInterval() const
{
    return LeadingDecimal(m_interval.text().toStdString());
}

void CLPRSelectPanel::OnLayoutControls()
{
    const int w = width();
    m_kinds.setGeometry(220, 100, 180, 24);
    m_description.setGeometry(QRect(QPoint(410, 100), QPoint(std::max(410, w - 13), 377)));
    m_flag.setGeometry(220, 170, 180, 24);
    m_interval.setGeometry(QRect(QPoint(226, 202), QPoint(293, 221)));
}

void CLPRSelectPanel::OnDrawContents(QPainter& painter)
{
    QRect all = rect();
    DrawBox(painter, all, TextId{37}, m_boxColour, true, 5, 0);
    QRect group(QPoint(10, 30), QPoint(width() - 11, 379));
    DrawBox(painter, group, "", m_boxColour, false, 0, 0);
    const uint32_t label = DT_RIGHT | DT_VCENTER | DT_SINGLELINE;
    DrawLabel(painter, QRect(QPoint(60, 60), QPoint(189, 83)), TextId{105}, label);
    DrawControlFrame(painter, &m_plate, 6, 2);
    DrawLabel(painter, QRect(QPoint(60, 100), QPoint(189, 123)), TextId{432}, label);
    if (m_letterMatch) {
        DrawLabel(painter, QRect(QPoint(60, 140), QPoint(189, 163)), TextId{433}, label);
        DrawControlFrame(painter, &m_letters, 6, 2);
    }
    DrawLabel(painter, QRect(QPoint(10, 200), QPoint(189, 223)), TextId{448}, label);
    DrawControlFrame(painter, &m_interval, 6, 2);
    DrawLabel(painter, QRect(QPoint(304, 200), QPoint(393, 223)), TextId{283}, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}
