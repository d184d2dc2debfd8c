#pragma once
// An edit with its own colours, font and one-pixel border that can hold its text to a list of allowed
// values, and that reports every change of its text to its owner.
//
// With allowed values the text is checked as a whole, whether typed or pasted: an edit is taken only
// when the text that results is one of the values or the beginning of one (so with the values 0 to 23,
// "1" then "5" makes 15, but a second 9 after a 9 is refused, as is a pasted "45"). Deleting always works.

#include "ui/controls/FontSpec.h"

#include <QLineEdit>
#include <QString>
#include <QValidator>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A list of allowed values.
class CBaseTopFormat {
public:
    virtual ~CBaseTopFormat() = default;
    virtual void SetValues(const std::vector<std::string>& values) = 0;
    virtual std::vector<std::string> GetValues() const = 0;
    virtual bool IsValid(const std::string& text) const = 0;
};

// The values under a lock: they may be replaced and read from any thread.
class CBaseFormat : public CBaseTopFormat {
public:
    CBaseFormat() = default;
    explicit CBaseFormat(std::vector<std::string> values) : m_values(std::move(values)) {}

    void SetValues(const std::vector<std::string>& values) override;
    std::vector<std::string> GetValues() const override;
    // True for a text beginning with backspace, line feed or carriage return, and for a text equal to one
    // of the values (case counts); the empty text only when "" is a value.
    bool IsValid(const std::string& text) const override;
    // True when the text is "" or the beginning of a value (a value itself included).
    bool IsPrefixOfValue(const std::string& text) const;

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_values;
};

// The digits of a number base, one value each.
class CBinaryFormat : public CBaseFormat {
public:
    CBinaryFormat();
};
class COctalFormat : public CBaseFormat {
public:
    COctalFormat();
};
class CDecimalFormat : public CBaseFormat {
public:
    CDecimalFormat();
};
class CHexFormat : public CBaseFormat {
public:
    CHexFormat();
};
class CustomFormat : public CBaseFormat {
public:
    explicit CustomFormat(std::vector<std::string> values) : CBaseFormat(std::move(values)) {}
};

class CCustomEdit : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kNotifyUpdate = 1;
    static constexpr int kNotifyChange = 2;

    explicit CCustomEdit(QWidget* parent = nullptr);
    ~CCustomEdit() override;

    // Makes the values the edit's format and turns free input off.
    void SetAllowedValues(const std::vector<std::string>& values);
    void SetFormat(std::unique_ptr<CBaseFormat> format);
    CBaseFormat* GetFormat() const { return m_format.get(); }
    bool IsFreeInput() const { return m_freeInput; }
    void SetFreeInput(bool free) { m_freeInput = free; }
    // The format's verdict on one character (false without a format).
    bool IsCharAllowed(const std::string& character) const;
    // Whether the whole text may stand in the edit.
    bool IsTextAllowed(const QString& text) const;
    std::string GetFirstValue() const;
    std::string GetLastValue() const;
    void SetValueText(const std::string& text);
    std::string GetText() const;

    void ApplyFont();
    void SetLargeFont();
    void SetDarkBackground();
    void SetWhiteText();
    void SetDarkBorder();
    void CenterText();
    void SetFontFace(const std::string& face, int height);
    ColorRef GetBorderColor() const { return m_border; }
    ColorRef GetBackgroundColor() const { return m_background; }
    ColorRef GetTextColor() const { return m_text; }

signals:
    // 1 before the changed text shows, 2 after: with the text.
    void notified(int code, const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    class Validator;
    void ApplyColors();

    std::unique_ptr<CBaseFormat> m_format;
    std::unique_ptr<Validator> m_validator;
    ColorRef m_text = 0;
    ColorRef m_border = 0x0000FF;
    ColorRef m_background = 0xFFFFFF;
    bool m_freeInput = true;
    std::string m_face = "Arial";
    int m_height = 10;
    CFontSpec m_font;
};
