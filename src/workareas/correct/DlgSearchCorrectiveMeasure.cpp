#include "workareas/correct/DlgSearchCorrectiveMeasure.h"

#include "local/GlobalLocalInfo.h"
#include "management/GlobalDBInfo.h"
#include "management/GlobalInfo.h"
#include "panels/CorrectiveMeasurePanel.h"
#include "panels/EventListPanels.h"
#include "panels/SelectionPanels.h"
#include "tables/analytics/TBLQelDevice.h"
#include "tables/devices/TBLCamera.h"
#include "ui/controls/Skin.h"
#include "ui/controls/Waiting.h"

#include <QTimer>

CDlgSearchCorrectiveMeasureBase::CDlgSearchCorrectiveMeasureBase(QWidget* parent, IDataStore* store,
                                                                 const CorrectiveMeasureSources* sources)
    : CDlgBaseForZem(parent),
      m_time(std::make_unique<CTimeSelectPanel>()),
      m_device(std::make_unique<CQelDevSelectPanel>(store)),
      m_measure(std::make_unique<CCorrectiveMeasurePanel>(sources != nullptr ? *sources
                                                                             : CorrectiveMeasureSources::FromProgram())),
      m_okClose(std::make_unique<COkClosePanel>())
{
    SetMinTrackSize(QSize(kWidth, kHeight));
    resize(kWidth, kHeight);
    m_showMessage = [this](const std::string& text) {
        ShowClientMessageBox(CGlobalLocalInfo::GetInstance().Values()->ProductName, text, 0, this);
    };
}

CDlgSearchCorrectiveMeasureBase::~CDlgSearchCorrectiveMeasureBase() = default;

bool CDlgSearchCorrectiveMeasureBase::OnInitDialog()
{
    // Over the opener while the panels are made (the device panel fills its trees from the configuration).
    m_waiting = CWaiting::Show(kWaitingMs, parentWidget());
    if (m_waiting) {
        m_waiting->SetMessage(std::string(), TextFont());
    }
    CDlgBaseForZem::OnInitDialog();
    const std::string caption = LangText(kCaptionText);
    setWindowTitle(QString::fromStdString(caption));
    TitleBar().SetTitle(caption);
    m_time->m_caption = PanelText{TextId{kTimeCaptionText}};
    if (m_useStart) {
        m_time->m_start = m_start;
        m_time->m_useStart = true;
    }
    if (m_useEnd) {
        m_time->m_end = m_end;
        m_time->m_useEnd = true;
    }
    if (m_devicesChosen) {
        m_device->SetSelectedDevices(m_devices);
    }
    // Creation stops at the first panel that cannot be made.
    const bool created = m_time->Create(this, kTimePanelId) && m_device->Create(this, kDevicePanelId) &&
                         m_measure->Create(this, kMeasurePanelId) && m_okClose->Create(this, kOkClosePanelId);
    // Hidden once its least time is over, from the event loop: waited for here, in the dialog's first showing,
    // an end of the dialog asked for meanwhile would come before its modal run and leave that run waiting.
    QTimer::singleShot(kWaitingMs, this, [this] { CWaiting::Close(std::move(m_waiting)); });
    return created;
}

void CDlgSearchCorrectiveMeasureBase::OnOK()
{
    if (!m_device->HasSelectedDevices()) {
        m_showMessage(LangText(kNoCameraText));
        return;
    }
    m_devicesChosen = true;
    m_measure->CollectConditions();
    if (!m_measure->ValidateConditions()) {
        return;
    }
    m_start = m_time->m_start;
    m_useStart = m_time->m_useStart;
    m_end = m_time->m_end;
    m_useEnd = m_time->m_useEnd;
    m_device->GetSelectedDevices(m_devices);
    m_ending = true;
    CDlgBaseForZem::OnOK();
}

void CDlgSearchCorrectiveMeasureBase::OnCancel()
{
    m_ending = true;
    CDlgBaseForZem::OnCancel();
}

void CDlgSearchCorrectiveMeasureBase::done(int result)
{
    if (m_ending) {
        m_ending = false;
        CDlgBaseForZem::done(result);
        return;
    }
    if (result == QDialog::Accepted) {
        OnOK();
    } else {
        OnCancel();
    }
}

bool CDlgSearchCorrectiveMeasure::OnInitDialog()
{
    if (!CDlgSearchCorrectiveMeasureBase::OnInitDialog()) {
        return false;
    }
    LayoutWindow();
    return true;
}

void CDlgSearchCorrectiveMeasure::LayoutWindow()
{
    setGeometry(GetInitialRect());
    TitleBar().setGeometry(GetTitleBarRect());
    // Rectangles as left, top, right, bottom (right and bottom outside).
    const auto place = [](QWidget& panel, int l, int t, int r, int b) { panel.setGeometry(l, t, r - l, b - t); };
    place(*m_time, 4, 35, 720, 145);
    place(*m_device, 4, 145, 720, 780);
    place(*m_measure, 720, 35, 1136, 780);
    place(*m_okClose, 4, 780, 1136, 836);
}

void CDlgSearchCorrectiveMeasure::DrawContent(QPainter& /*painter*/) {}

// Opening it for the result list ----------------------------------------------------------------------------------------

void CCorrectiveMeasureConditionDialog::DevicesOf(const CameraSelection& selection,
                                                  EventActionSearchConditions& conditions)
{
    conditions.devices.clear();
    CGlobalCameraInfo& cameras = CGlobalDBInfo::GetInstance().GetCameraInfo();
    for (const auto& [group, numbers] : selection) {
        for (int32_t number : numbers) {
            std::shared_ptr<CTBLCamera> camera = cameras.GetCamera(number);
            std::shared_ptr<CTBLQelDevice> device = camera ? camera->GetQelDevice() : nullptr;
            if (device) {
                conditions.devices.insert({camera->GetStoreNumber(), device->GetKey()});
            }
        }
    }
}

bool CCorrectiveMeasureConditionDialog::Run(QWidget* parent, EventActionSearchConditions& conditions)
{
    CDlgSearchCorrectiveMeasure dialog(parent);
    if (conditions.useStart) {
        dialog.m_start = conditions.start;
        dialog.m_useStart = true;
    }
    if (conditions.useEnd) {
        dialog.m_end = conditions.end;
        dialog.m_useEnd = true;
    }
    if (conditions.useDevices) {
        dialog.m_devices = m_selection;
        dialog.m_devicesChosen = true;
    }
    CCorrectiveMeasurePanel& measure = dialog.MeasurePanel();
    measure.m_resultFlags = conditions.options[0];
    measure.m_eventStatus = conditions.options[1];
    measure.m_secondChoice = conditions.options[2];
    measure.m_events = conditions.eventIDs;
    measure.m_userNo = conditions.userID;
    if (m_beforeExec) {
        m_beforeExec(dialog);
    }
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    conditions.start = dialog.m_start;
    conditions.useStart = dialog.m_useStart;
    conditions.end = dialog.m_end;
    conditions.useEnd = dialog.m_useEnd;
    m_selection = dialog.m_devices;
    conditions.useDevices = dialog.m_devicesChosen;
    DevicesOf(m_selection, conditions);
    conditions.options[0] = measure.m_resultFlags;
    conditions.options[1] = measure.m_eventStatus;
    conditions.options[2] = measure.m_secondChoice;
    conditions.eventIDs = measure.m_events;
    conditions.userID = measure.m_userNo;
    return true;
}
