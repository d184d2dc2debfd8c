#include "ui/controls/CustomEdit.h"

#include <QKeyEvent>

#include <algorithm>

void CBaseFormat::SetValues(const std::vector<std::string>& values)
{
    std::lock_guard guard(m_lock);
    m_values = values;
}

std::vector<std::string> CBaseFormat::GetValues() const
{
    std::lock_guard guard(m_lock);
    return m_values;
}

bool CBaseFormat::IsValid(const std::string& text) const
{
    if (!text.empty() && (text[0] == 8 || text[0] == 10 || text[0] == 13)) {
        return true;
    }
    std::lock_guard guard(m_lock);
    return std::find(m_values.begin(), m_values.end(), text) != m_values.end();
}

bool CBaseFormat::IsPrefixOfValue(const std::string& text) const
{
    if (text.empty()) {
        return true;
    }
    std::lock_guard guard(m_lock);
    return std::any_of(m_values.begin(), m_values.end(),
                       [&text](const std::string& value) { return value.compare(0, text.size(), text) == 0; });
}

namespace {

std::vector<std::string> DigitsUpTo(const char* digits)
{
    std::vector<std::string> values;
    for (const char* d = digits; *d != '\0'; ++d) {
        values.emplace_back(1, *d);
    }
    return values;
}

}  // namespace

CBinaryFormat::CBinaryFormat() : CBaseFormat(DigitsUpTo("01")) {}
COctalFormat::COctalFormat() : CBaseFormat(DigitsUpTo("01234567")) {}
CDecimalFormat::CDecimalFormat() : CBaseFormat(DigitsUpTo("0123456789")) {}
CHexFormat::CHexFormat() : CBaseFormat(DigitsUpTo("0123456789ABCDEFabcdef")) {}

// ---------------------------------------------------------------------------------------------------------------

// Holds the text to the allowed values, typed and pasted alike.
class CCustomEdit::Validator : public QValidator {
public:
    explicit Validator(CCustomEdit* edit) : m_edit(edit) {}

    State validate(QString& input, int&) const override
    {
        if (m_edit->IsFreeInput() || m_edit->GetFormat() == nullptr) {
            return Acceptable;
        }
        const std::string text = input.toStdString();
        if (m_edit->GetFormat()->IsValid(text) && !text.empty()) {
            return Acceptable;
        }
        return m_edit->IsTextAllowed(input) ? Intermediate : Invalid;
    }

private:
    CCustomEdit* m_edit;
};

CCustomEdit::CCustomEdit(QWidget* parent) : QLineEdit(parent), m_validator(std::make_unique<Validator>(this))
{
    setValidator(m_validator.get());
    ApplyColors();
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        emit notified(kNotifyUpdate, text);
        emit notified(kNotifyChange, text);
    });
}

CCustomEdit::~CCustomEdit()
{
    setValidator(nullptr);
}

void CCustomEdit::SetAllowedValues(const std::vector<std::string>& values)
{
    SetFormat(std::make_unique<CustomFormat>(values));
}

void CCustomEdit::SetFormat(std::unique_ptr<CBaseFormat> format)
{
    m_format = std::move(format);
    m_freeInput = m_format == nullptr;
}

bool CCustomEdit::IsCharAllowed(const std::string& character) const
{
    return m_format != nullptr && m_format->IsValid(character);
}

bool CCustomEdit::IsTextAllowed(const QString& text) const
{
    if (m_freeInput || m_format == nullptr) {
        return true;
    }
    return m_format->IsPrefixOfValue(text.toStdString());
}

std::string CCustomEdit::GetFirstValue() const
{
    if (m_format == nullptr) {
        return {};
    }
    const std::vector<std::string> values = m_format->GetValues();
    return values.empty() ? std::string() : values.front();
}

std::string CCustomEdit::GetLastValue() const
{
    if (m_format == nullptr) {
        return {};
    }
    const std::vector<std::string> values = m_format->GetValues();
    return values.empty() ? std::string() : values.back();
}

void CCustomEdit::SetValueText(const std::string& text)
{
    setText(QString::fromStdString(text));
    update();
}

std::string CCustomEdit::GetText() const
{
    return text().toStdString();
}

void CCustomEdit::SetFontFace(const std::string& face, int height)
{
    m_face = face;
    m_height = height;
}

void CCustomEdit::ApplyFont()
{
    m_font.Set(0, m_height, 400, m_text, m_face, 0);
    QFont font = m_font.NewFont();
    font.setStyleHint(QFont::SansSerif);
    setFont(font);
}

void CCustomEdit::SetLargeFont()
{
    m_height = 15;
    ApplyFont();
}

void CCustomEdit::ApplyColors()
{
    // A style sheet of its own: a style sheet of a window around the edit cannot take the colours away.
    setStyleSheet(QString("QLineEdit { background-color: %1; color: %2; border: 1px solid %3; padding: 0px; }")
                      .arg(ColorFromRef(m_background).name(), ColorFromRef(m_text).name(),
                           ColorFromRef(m_border).name()));
}

void CCustomEdit::SetDarkBackground()
{
    m_background = 0x424242;
    ApplyColors();
}

void CCustomEdit::SetWhiteText()
{
    m_text = 0xFFFFFF;
    ApplyColors();
}

void CCustomEdit::SetDarkBorder()
{
    m_border = 0x0C0C0C;
    ApplyColors();
}

void CCustomEdit::CenterText()
{
    setAlignment((alignment() & ~Qt::AlignHorizontal_Mask) | Qt::AlignHCenter);
    update();
}

void CCustomEdit::keyPressEvent(QKeyEvent* event)
{
    // Deleting is never refused, even when it leaves a text that begins no value.
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        setValidator(nullptr);
        QLineEdit::keyPressEvent(event);
        setValidator(m_validator.get());
        return;
    }
    QLineEdit::keyPressEvent(event);
}
