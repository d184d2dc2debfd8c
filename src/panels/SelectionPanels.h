#pragma once
// Small side panels that dialogs and search pages put together: the OK/close strip at a dialog's bottom, a
// search's time range, and the licence-plate search input.

#include "core/SystemTime.h"
#include "panels/PanelBase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>

#include <memory>
#include <string>

class CIButton;

// OK and close: accept or reject the dialog the panel sits in (queued, as a posted command; nothing when the
// dialog is gone).
class COkClosePanel : public CPanelBase {
public:
    static constexpr int kOkId = 32556;
    static constexpr int kCloseId = 32557;
    static constexpr int kStrip = 225;

    COkClosePanel();
    ~COkClosePanel() override;
    bool Create(QWidget* parent, int controlId) override;
    void SetOkCaption(const PanelText& text);
    CIButton& OkButton() { return *m_ok; }
    CIButton& CloseButton() { return *m_close; }

protected:
    void OnLayoutControls() override;

private:
    void Post(int result);

    CIButton* m_ok;     // children
    CIButton* m_close;
    int m_top = 15;
};

// A start and an end time, by default the last hour; each flag tells whether the operator changed that end.
class CTimeSelectPanel : public CPanelBase {
public:
    static constexpr int kStartId = 32550;
    static constexpr int kEndId = 32551;

    CTimeSelectPanel();
    bool Create(QWidget* parent, int controlId) override;
    // The display format for a short-date order (1 year first, 3 day first, else month first).
    static QString FormatFor(int dateOrder);

    SystemTime m_start{};
    bool m_useStart = false;
    SystemTime m_end{};
    bool m_useEnd = false;
    PanelText m_caption{TextId{35}};

    QDateTimeEdit& StartControl() { return m_startControl; }
    QDateTimeEdit& EndControl() { return m_endControl; }

protected:
    void OnDrawContents(QPainter& painter) override;
    void OnLayoutControls() override;

private:
    QDateTimeEdit m_startControl;
    QDateTimeEdit m_endControl;
    QRect m_startFrame;
    QRect m_endFrame;
    QRect m_separator;
};

// The licence-plate input: plate text, match kind, letter count (only when the analytics databases offer the
// letter-matching function), the plate-flag check box and the repeat interval.
class CLPRSelectPanel : public CPanelBase {
public:
    static constexpr int kPlateId = 32549;
    static constexpr int kMatchKindId = 32548;
    static constexpr int kLetterCountId = 32551;
    static constexpr int kDescriptionId = 32552;
    static constexpr int kPlateFlagId = 32553;
    static constexpr int kIntervalId = 32554;
    static constexpr int kPlateLength = 20;

    explicit CLPRSelectPanel(bool letterMatchAvailable);
    bool Create(QWidget* parent, int controlId) override;

    std::string GetPlateText() const { return m_plate.text().toStdString(); }
    int GetMatchKind() const { return m_kinds.currentIndex(); }
    int GetLetterCount() const;
    int GetInterval() const;
    bool IsPlateFlagChecked() const { return m_flag.isChecked(); }
    bool HasLetterMatch() const { return m_letterMatch; }
    QLineEdit& PlateEdit() { return m_plate; }
    QComboBox& MatchKinds() { return m_kinds; }
    QLineEdit& LetterCountEdit() { return m_letters; }
    QLineEdit& IntervalEdit() { return m_interval; }
    QLabel& Description() { return m_description; }

protected:
    void OnDrawContents(QPainter& painter) override;
    void OnLayoutControls() override;

private:
    void OnKindChanged(int index);

    bool m_letterMatch;
    QLineEdit m_plate;
    QComboBox m_kinds;
    QLineEdit m_letters;
    QLabel m_description;
    QCheckBox m_flag;
    QLineEdit m_interval;
};
