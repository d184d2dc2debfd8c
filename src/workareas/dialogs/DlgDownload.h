#pragma once
// The video export dialog: the reason, the time span (an end time or a duration), the output kind, the target
// folder, the file-name pattern and, for a self-playing program, its password. Export checks them, starts
// the export program when it is not running and hands it the task; the outcome is shown and the dialog ends.

#include "app/DlgBaseForZem.h"
#include "ui/windows/EditEx.h"
#include "workareas/dialogs/ExportRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>

#include <ctime>
#include <functional>
#include <memory>
#include <string>


// The camera of an export.
struct ExportCamera {
    int no = 0;
    std::string name;
    int xunNo = 0;
    int xunChannel = 0;
};

// What the dialog needs of the program; the defaults are the program's own.
struct ExportContext {
    std::string userId;
    std::string userPassword;  // decrypted only for the hand-over; never logged
    std::string serverAddress;
    int serverPort = 0;
    exportrules::HandOverTarget target;
    // A user-log row: type, related id, related type, detail.
    std::function<void(int, int, int, const std::string&)> writeUserLog;
    // Shows a message; true for Yes on a question.
    std::function<void(const std::string&)> showMessage;
    // The folder picker; empty when none was chosen.
    std::function<std::string(const std::string& current)> pickFolder;

    // The program's settings, connection and user log.
    static ExportContext FromProgram();
};

class CDlgDownload : public CDlgBaseForZem {
    Q_OBJECT
public:
    static constexpr int kUserLogExport = 4010;
    static constexpr int kWidth = 390;
    static constexpr int kHeight = 574;
    enum ControlId {
        kReasonEdit = 77002,
        kFromPicker = 77004,
        kEndModeRadio = 77006,
        kToPicker = 77007,
        kDurationModeRadio = 77008,
        kDurationEdit = 77009,
        kUnitList = 77010,
        kKindList = 77012,
        kFolderEdit = 77015,
        kBrowseButton = 77016,
        kDeviceFolderCheck = 77017,
        kPatternEdit = 77019,
        kPreviewButton = 77020,
        kPasswordCheck = 77022,
        kPasswordEdit = 77023,
        kExportButton = 77024,
        kCancelButton = 77025,
    };

    // `parent`: the window it opens over (the playback panel's); it is centred on that window.
    explicit CDlgDownload(ExportContext context = ExportContext::FromProgram(), QWidget* parent = nullptr);
    ~CDlgDownload() override;

    void SetCamera(const ExportCamera& camera) { m_camera = camera; }
    void SetTimeRange(time_t from, time_t to)
    {
        m_from = from;
        m_to = to;
    }

    bool OnInitDialog() override;
    // The export; the dialog stays open on a refused input.
    void OnExport();
    void OnPreview();
    void UpdatePasswordControls();
    void SetDurationMode(bool duration);
    // The span of the inputs; false when it is invalid.
    bool ValidateTimeRange(time_t& from, time_t& to) const;
    // The task the inputs make (the password of the self-playing program given).
    CExportTaskData MakeTask(time_t from, time_t to, const std::string& password) const;
    // Whether the inputs passed and the hand-over succeeded, after OnExport.
    bool WasHandedOver() const { return m_handedOver; }

    CEditEx& ReasonEdit() { return m_reason; }
    QDateTimeEdit& FromPicker() { return m_fromPicker; }
    QDateTimeEdit& ToPicker() { return m_toPicker; }
    CEditEx& DurationEdit() { return m_duration; }
    QComboBox& UnitList() { return m_unit; }
    QComboBox& KindList() { return m_kind; }
    CEditEx& FolderEdit() { return m_folder; }
    QCheckBox& DeviceFolderCheck() { return m_deviceFolder; }
    CEditEx& PatternEdit() { return m_pattern; }
    QCheckBox& PasswordCheck() { return m_usePassword; }
    CEditEx& PasswordEdit() { return m_password; }
    // The outer rectangle of a captioned frame: 0 the reason, 1 the time range, 2 the output.
    QRect FrameRect(int index) const;

protected:
    void DrawContent(QPainter& painter) override;

private:
    void OnButton(int id, int code);
    void Show(const std::string& text);
    // The password of the task, or false (message shown) when a required one is missing or weak.
    bool CheckPassword(int kind, std::string& password);
    bool CheckPattern(std::string& pattern);
    int SelectedKind() const;
    void MakeLabel(QLabel& label, int textId, const QRect& rect);
    void MakeEdit(CEditEx& edit, int id, const QRect& rect);

    ExportContext m_context;
    ExportCamera m_camera;
    time_t m_from = 0;
    time_t m_to = 0;
    bool m_handedOver = false;
    CFontSpec m_captionFont;
    QLabel m_labels[8];
    QLabel m_legend;
    CEditEx m_reason;
    QDateTimeEdit m_fromPicker;
    QDateTimeEdit m_toPicker;
    CGButton m_endMode;
    CGButton m_durationMode;
    CEditEx m_duration;
    QComboBox m_unit;
    QComboBox m_kind;
    CEditEx m_folder;
    CTButton m_browse;
    QCheckBox m_deviceFolder;
    CEditEx m_pattern;
    CTButton m_preview;
    QCheckBox m_usePassword;
    CEditEx m_password;
    CTButton m_export;
    CTButton m_cancel;
};
