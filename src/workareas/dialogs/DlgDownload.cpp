#include "workareas/dialogs/DlgDownload.h"

#include "app/ClientSkin.h"
#include "core/DateTime.h"
#include "core/StringCipher.h"
#include "local/GlobalLocalInfo.h"
#include "panels/SelectionPanels.h"
#include "tables/client/UserLogWriter.h"
#include "ui/controls/MessageBox.h"
#include "ui/controls/SaveFileDialog.h"
#include "ui/controls/Skin.h"
#include "ui/controls/Waiting.h"
#include "ui/windows/UiThreadRunner.h"

#include <QDateTime>
#include <QIntValidator>
#include <QPainter>

#include <algorithm>
#include <filesystem>

namespace dlgdownload {

constexpr uint32_t kBackground = 0x505050;
// The mode buttons take the input button strip: the skin has no strip of its own for them.
constexpr int kRadioStrip = clientskin::kInputButton;

time_t ToTime(const QDateTime& value)
{
    const QDate date = value.date();
    if (!date.isValid() || date.year() < 1900) {
        return 0;
    }
    return static_cast<time_t>(value.toSecsSinceEpoch());
}

}  // namespace dlgdownload

ExportContext ExportContext::FromProgram()
{
    ExportContext context;
    CGlobalLocalInfo& info = CGlobalLocalInfo::GetInstance();
    const auto values = info.Values();
    context.userId = values->ConnectionInfo.UserLoginID;
    // The export program's task format carries the login's password; it lives only in this context and the
    // request, never in a log.
    context.userPassword = AriaDecryptString(values->ConnectionInfo.UserPW);
    context.serverAddress = values->ConnectionInfo.ManagementServerAddress;
    context.serverPort = static_cast<int>(values->ConnectionInfo.ManagementServerPort);
    context.target.program = exportrules::DefaultExportProgram();
    context.writeUserLog = [](int type, int relatedId, int relatedType, const std::string& detail) {
        CUserLogWriterEx::GetInstance().WriteEx2(type, relatedId, relatedType, detail);
    };
    return context;
}

CDlgDownload::CDlgDownload(ExportContext context, QWidget* parent) : CDlgBaseForZem(parent), m_context(std::move(context))
{
    SetColours(dlgdownload::kBackground, 0x000000);
    m_captionFont = GetClientFont(ClientFont::Button);
    resize(kWidth, kHeight);
    for (CIButton* button : {static_cast<CIButton*>(&m_endMode), static_cast<CIButton*>(&m_durationMode),
                             static_cast<CIButton*>(&m_browse), static_cast<CIButton*>(&m_preview),
                             static_cast<CIButton*>(&m_export), static_cast<CIButton*>(&m_cancel)}) {
        connect(button, &CIButton::command, this, &CDlgDownload::OnButton);
    }
    connect(&m_kind, &QComboBox::currentIndexChanged, this, [this](int) { UpdatePasswordControls(); });
    connect(&m_usePassword, &QCheckBox::toggled, this, [this](bool) { UpdatePasswordControls(); });
}

CDlgDownload::~CDlgDownload() = default;

void CDlgDownload::MakeLabel(QLabel& label, int textId, const QRect& rect)
{
    AddLabel(label, 0, LangText(textId), rect);
}

void CDlgDownload::MakeEdit(CEditEx& edit, int id, const QRect& rect)
{
    edit.setParent(this);
    edit.setProperty("controlId", id);
    edit.setGeometry(rect);
    edit.setFont(m_labelFont.GetFont());
    edit.show();
    m_tabOrder.Add(&edit, true);
}

bool CDlgDownload::OnInitDialog()
{
    CDlgBaseForZem::OnInitDialog();
    m_titleBar.SetTitle(LangText(290));
    setWindowTitle(QString::fromStdString(LangText(290)));
    auto box = [](int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); };

    MakeLabel(m_labels[0], 398, box(15, 65, 105, 85));
    MakeEdit(m_reason, kReasonEdit, box(113, 65, 358, 85));
    MakeLabel(m_labels[1], 199, box(15, 144, 105, 164));
    const QString format = CTimeSelectPanel::FormatFor(GetSystemDateOrder());
    for (auto [picker, id, rect, time] : {std::tuple{&m_fromPicker, int(kFromPicker), box(113, 144, 358, 164), m_from},
                                          std::tuple{&m_toPicker, int(kToPicker), box(178, 179, 358, 199), m_to}}) {
        picker->setParent(this);
        picker->setProperty("controlId", id);
        picker->setGeometry(rect);
        picker->setDisplayFormat(format);
        picker->setCalendarPopup(false);
        picker->setFont(m_labelFont.GetFont());
        picker->setDateTime(QDateTime::fromSecsSinceEpoch(time));
        SetLightSpinBoxLook(*picker);
        picker->show();
    }
    m_tabOrder.Add(&m_fromPicker, false);
    MakeLabel(m_labels[2], 200, box(15, 179, 105, 199));
    const int group = 77006;  // one group of the two mode buttons
    for (auto [button, id, text, top] : {std::tuple{&m_endMode, int(kEndModeRadio), 278, 179},
                                         std::tuple{&m_durationMode, int(kDurationModeRadio), 279, 214}}) {
        AddGroupButton(*button, id, group);
        button->SetBitmap(dlgdownload::kRadioStrip, 15);
        button->SetCaptionWithFont(m_captionFont, LangText(text), 0xCCCCCC, 0xCCCCCC, 0xCCCCCC, 0xCCCCCC);
        button->SizeToImage();
        button->resize(60, 20);
        button->move(113, top);
    }
    m_endMode.SetCheck(true);
    m_tabOrder.Add(&m_toPicker, false);
    MakeEdit(m_duration, kDurationEdit, box(178, 214, 258, 234));
    m_duration.setAlignment(Qt::AlignCenter);
    m_duration.setValidator(new QIntValidator(0, 99999, &m_duration));
    AddComboBox(m_unit, kUnitList, box(263, 214, 337, 234), {LangText(280), LangText(281), LangText(282), LangText(283)},
                {0, 1, 2, 3});
    MakeLabel(m_labels[3], 284, box(15, 290, 105, 310));
    AddComboBox(m_kind, kKindList, box(113, 290, 358, 310), {LangText(285), LangText(286), LangText(287)},
                {exportrules::kKindAvi, exportrules::kKindSelfPlaying, exportrules::kKindMp4});
    MakeLabel(m_labels[4], 288, box(15, 325, 105, 345));
    MakeEdit(m_folder, kFolderEdit, box(113, 325, 303, 345));
    m_folder.setReadOnly(true);
    for (auto [button, id, text, x, y, strip] :
         {std::tuple{&m_browse, int(kBrowseButton), 386, 308, 322, int(clientskin::kInputButton)},
          std::tuple{&m_preview, int(kPreviewButton), 404, 308, 392, int(clientskin::kInputButton)},
          std::tuple{&m_export, int(kExportButton), 290, 190, 534, int(clientskin::kDialogButton)},
          std::tuple{&m_cancel, int(kCancelButton), 55, 290, 534, int(clientskin::kDialogButton)}}) {
        AddButton(*button, id);
        button->SetBitmap(strip, 15);
        button->SetCaptionWithFont(m_captionFont, LangText(text), 0x999999, 0xCCCCCC, 0xFFFFFF, 0x787878);
        button->SizeToImage();
        button->move(x, y);
    }
    m_deviceFolder.setParent(this);
    m_deviceFolder.setProperty("controlId", int(kDeviceFolderCheck));
    m_deviceFolder.setText(QString::fromStdString(LangText(399)));
    m_deviceFolder.setGeometry(box(113, 360, 358, 380));
    m_deviceFolder.show();
    MakeLabel(m_labels[5], 400, box(15, 395, 105, 415));
    MakeEdit(m_pattern, kPatternEdit, box(113, 395, 303, 415));
    m_legend.setParent(this);
    m_legend.setText(QString::fromStdString("[N] : " + LangText(401) + "\n[P] : " + LangText(279)));
    m_legend.setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_legend.setGeometry(box(15, 430, 373, 480));
    m_legend.setFont(m_labelFont.GetFont());
    m_legend.setStyleSheet("color: #CCCCCC");
    m_legend.show();
    m_usePassword.setParent(this);
    m_usePassword.setProperty("controlId", int(kPasswordCheck));
    m_usePassword.setText(QString::fromStdString(LangText(289)));
    m_usePassword.setGeometry(box(15, 490, 105, 510));
    m_usePassword.show();
    MakeEdit(m_password, kPasswordEdit, box(113, 490, 358, 510));
    m_password.setEchoMode(QLineEdit::Password);
    for (QCheckBox* check : {&m_deviceFolder, &m_usePassword}) {
        check->setFont(m_labelFont.GetFont());
        check->setStyleSheet("color: #CCCCCC");
    }

    // Tab's order: the reason, the range, the output kind, the folder and its check box, the pattern and its
    // preview, the password, then export and cancel (the edits with their whole text selected).
    m_tabOrder.Clear();
    for (auto [control, selectAll] : std::initializer_list<std::pair<QWidget*, bool>>{
             {&m_reason, true}, {&m_fromPicker, false}, {&m_endMode, false}, {&m_toPicker, false},
             {&m_durationMode, false}, {&m_duration, true}, {&m_unit, false}, {&m_kind, false}, {&m_folder, true},
             {&m_browse, false}, {&m_deviceFolder, false}, {&m_pattern, true}, {&m_preview, false},
             {&m_usePassword, false}, {&m_password, true}, {&m_export, false}, {&m_cancel, false}}) {
        m_tabOrder.Add(control, selectAll);
    }

    SetDurationMode(false);
    // The export settings of the user's own settings file.
    CGlobalLocalInfo& info = CGlobalLocalInfo::GetInstance();
    std::string folder = info.GetTargetFolder();
    if (folder.empty()) {
        std::error_code error;
        folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path().string();
    }
    m_folder.setText(QString::fromStdString(folder));
    m_deviceFolder.setChecked(info.GetUseDeviceNameFolder());
    const std::string pattern = info.GetFileName();
    m_pattern.setText(QString::fromStdString(pattern.empty() ? "[N]_[P]" : pattern));
    const int kind = info.GetBackupKind();
    if (kind > 0 && m_kind.findData(kind) >= 0) {
        m_kind.setCurrentIndex(m_kind.findData(kind));
    }
    UpdatePasswordControls();
    m_reason.setFocus(Qt::OtherFocusReason);
    return true;
}

void CDlgDownload::SetDurationMode(bool duration)
{
    m_toPicker.setEnabled(!duration);
    m_duration.setEnabled(duration);
    m_unit.setEnabled(duration);
    m_endMode.SetCheck(!duration);
    m_durationMode.SetCheck(duration);
}

int CDlgDownload::SelectedKind() const
{
    return m_kind.currentIndex() < 0 ? 0 : m_kind.currentData().toInt();
}

void CDlgDownload::UpdatePasswordControls()
{
    const bool takes = exportrules::KindTakesPassword(SelectedKind());
    m_usePassword.setEnabled(takes);
    m_password.setEnabled(takes && m_usePassword.isChecked());
}

bool CDlgDownload::ValidateTimeRange(time_t& from, time_t& to) const
{
    from = dlgdownload::ToTime(m_fromPicker.dateTime());
    if (from == 0) {
        return false;
    }
    if (m_durationMode.GetCheck()) {
        const int unit = m_unit.currentIndex() < 0 ? 3 : m_unit.currentData().toInt();
        return exportrules::SpanFromDuration(from, m_duration.text().toInt(), unit, to);
    }
    to = dlgdownload::ToTime(m_toPicker.dateTime());
    return exportrules::IsValidSpan(from, to);
}

void CDlgDownload::Show(const std::string& text)
{
    if (m_context.showMessage) {
        m_context.showMessage(text);
    } else {
        ShowMessageBox(GetProductName(), text, 0, this);
    }
}

bool CDlgDownload::CheckPassword(int kind, std::string& password)
{
    password.clear();
    if (!exportrules::KindTakesPassword(kind) || !m_usePassword.isChecked()) {
        return true;
    }
    password = m_password.text().toStdString();
    if (password.empty()) {
        Show(LangText(297));
        return false;
    }
    if (!exportrules::IsStrongPassword(password)) {
        Show(FormatLanguageText(LangText(298), {std::to_string(exportrules::kMinPasswordLength)}));
        password.clear();
        return false;
    }
    return true;
}

bool CDlgDownload::CheckPattern(std::string& pattern)
{
    pattern = exportrules::TrimPattern(m_pattern.text().toStdString());
    if (pattern.empty() || exportrules::HasInvalidFileNameChar(pattern)) {
        Show(FormatLanguageText(LangText(402), {LangText(288)}));
        return false;
    }
    return true;
}

void CDlgDownload::OnPreview()
{
    time_t from = 0, to = 0;
    if (!ValidateTimeRange(from, to)) {
        Show(LangText(293));
        return;
    }
    std::string pattern;
    if (!CheckPattern(pattern)) {
        return;
    }
    Show(exportrules::ExpandFileName(from, to, m_camera.name, pattern) + "_[" + LangText(403) + "]" +
         exportrules::KindExtension(SelectedKind()));
}

CExportTaskData CDlgDownload::MakeTask(time_t from, time_t to, const std::string& password) const
{
    CExportTaskData task;
    task.SetVersion("1.0");
    task.SetUserId(m_context.userId);
    task.SetUserPw(m_context.userPassword);
    task.SetPath(m_folder.text().toStdString());
    task.SetChildNameFolder(m_deviceFolder.isChecked());
    task.SetFrom(exportrules::TaskTimeText(from));
    task.SetTo(exportrules::TaskTimeText(to));
    task.SetKind(SelectedKind());
    task.SetServerAddr(m_context.serverAddress);
    task.SetServerPort(m_context.serverPort);
    task.SetFileName(exportrules::TrimPattern(m_pattern.text().toStdString()));
    task.SetPassword(password);
    CExportCameraData camera;
    camera.SetCameraID(m_camera.no);
    camera.SetCameraName(m_camera.name);
    camera.SetXunID(m_camera.xunNo);
    camera.SetXunChannel(m_camera.xunChannel);
    task.SetCameras({{m_camera.no, camera}});
    return task;
}

void CDlgDownload::OnExport()
{
    m_handedOver = false;
    time_t from = 0, to = 0;
    if (!ValidateTimeRange(from, to)) {
        Show(LangText(293));
        return;
    }
    const std::string folder = m_folder.text().toStdString();
    if (folder.empty()) {
        Show(LangText(293));
        return;
    }
    // A file where the folder should be is refused; it is the user's file and is never deleted.
    std::error_code error;
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_directory(folder, error)) {
        Show(FormatLanguageText(LangText(402), {LangText(288)}));
        return;
    }
    const int kind = SelectedKind();
    std::string password;
    if (!CheckPassword(kind, password)) {
        return;
    }
    const std::string reason = m_reason.text().toStdString();
    if (reason.empty()) {
        Show(LangText(374));
        return;
    }
    std::string pattern;
    if (!CheckPattern(pattern)) {
        return;
    }
    // Each setter rewrites the user's settings file: beside the user-interface thread, in the order asked.
    LocalFileSaves().AddJob([folder, pattern, kind, byDevice = m_deviceFolder.isChecked()] {
        CGlobalLocalInfo& info = CGlobalLocalInfo::GetInstance();
        info.SetTargetFolder(folder);
        info.SetFileName(pattern);
        info.SetBackupKind(kind);
        info.SetUseDeviceNameFolder(byDevice);
    });
    // Starting the export program and the hand-over wait on another process and the network: off the
    // user-interface thread, which goes on drawing behind the waiting popup.
    const exportrules::HandOverTarget target = m_context.target;
    const CExportTaskData task = MakeTask(from, to, password);
    bool handedOver = false;
    CWaiting::RunWithWaiting(this, [&target, &task, &handedOver] {
        if (!target.program.empty()) {
            exportrules::RunExportProgram(target.program);
        }
        handedOver = exportrules::PostTask(target, task);
    });
    m_handedOver = handedOver;
    std::string result = m_handedOver ? LangText(299) : LangText(300);
    if (m_handedOver && kind == exportrules::kKindAvi) {
        result += "\r\n" + LangText(301);
    }
    if (m_context.writeUserLog) {
        m_context.writeUserLog(kUserLogExport, m_camera.no, 1, reason);
    }
    Show(result);
    OnOK();
}

void CDlgDownload::OnButton(int id, int /*code*/)
{
    // Every button here is a toggle, which reports each click once (on or off): a report is a click. The push
    // buttons do not stay down.
    for (CTButton* push : {&m_browse, &m_preview, &m_export, &m_cancel}) {
        push->SetCheck(false);
    }
    // A button's command carries the low 16 bits of its control id (as command notifications do), and this
    // dialog's ids are larger: compare on those bits.
    constexpr auto low = [](int control) { return control & 0xFFFF; };
    switch (id) {
    case low(kEndModeRadio): SetDurationMode(false); break;
    case low(kDurationModeRadio): SetDurationMode(true); break;
    case low(kBrowseButton): {
        std::string chosen;
        if (m_context.pickFolder) {
            chosen = m_context.pickFolder(m_folder.text().toStdString());
        } else {
            chosen = ChooseFolder(this, "ExportFolderDialog", m_folder.text().toStdString(),
                                  QString::fromStdString(LangText(288)));
        }
        if (!chosen.empty()) {
            m_folder.setText(QString::fromStdString(chosen));
        }
        break;
    }
    case low(kPreviewButton): OnPreview(); break;
    case low(kExportButton): OnExport(); break;
    case low(kCancelButton): OnCancel(); break;
    default: break;
    }
}

QRect CDlgDownload::FrameRect(int index) const
{
    const QRect client = rect();
    const int tops[] = {40, 120, 270};
    const int bottoms[] = {110, 260, client.height() - 45};
    index = std::clamp(index, 0, 2);
    return QRect(QPoint(client.left() + 10, client.top() + tops[index]),
                 QPoint(client.right() - 10, client.top() + bottoms[index]));
}

void CDlgDownload::DrawContent(QPainter& painter)
{
    const int captions[] = {373, 291, 292};
    CFontSpec font = GetClientFont(ClientFont::Text);
    for (int index = 0; index < 3; ++index) {
        // The etched frame of the skin's box pieces, its inside filled with the background; the caption opaque
        // over the top edge, 10 pixels above the inside.
        const QRect outer = FrameRect(index);
        DrawBoxFrame(painter, outer);
        const QRect inside = outer.adjusted(3, 3, -3, -3);
        PatFillRect(painter, dlgdownload::kBackground, inside);
        const std::string caption = "  " + LangText(captions[index]) + "  ";
        const QSize size = GetTextSize(font, caption);
        const QRect textRect(inside.left(), inside.top() - 10, size.width(), size.height());
        PatFillRect(painter, dlgdownload::kBackground, textRect);
        DrawTextWithFont(painter, textRect, font, caption, DT_LEFT);
    }
}
