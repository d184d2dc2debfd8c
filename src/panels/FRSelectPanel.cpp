#include "panels/FRSelectPanel.h"

#include "analytics/search/InsightFace.h"
#include "app/ClientSkin.h"
#include "app/DlgBaseForZem.h"
#include "core/Base64.h"
#include "core/Log.h"
#include "ui/controls/SaveFileDialog.h"
#include "ui/controls/Skin.h"

#include <QImageReader>

#include <algorithm>
#include <cstring>

struct CFRSelectPanel::FeatureAnswer {
    bool ready = false;
    int32_t result = 0;
    FaceFeature feature{};
};

CFRSelectPanel::CFRSelectPanel()
{
    m_showMessage = [this](const std::string& text) {
        ShowClientMessageBox(GetProductName(), text, 0, this);
    };
    m_featureTimer.setSingleShot(true);
    QObject::connect(&m_featureTimer, &QTimer::timeout, this, [this] { OnFeatureTimeLimit(); });
}

CFRSelectPanel::~CFRSelectPanel() = default;

bool CFRSelectPanel::Create(QWidget* parent, int controlId)
{
    if (!CPanelBase::Create(parent, controlId)) {
        return false;
    }
    m_picture.setParent(this);
    m_picture.setProperty("controlId", kPictureId);
    m_picture.resamplingMode = CPictureBox::kBicubic;
    const ui_util::CBitmapDC placeholder(kPictureBitmap);
    if (!placeholder.IsEmpty()) {
        m_picture.SetPicture(placeholder.Pixmap(2.0).toImage());
    }
    m_picture.show();

    if (!m_load.Create(this, kLoadId)) {
        return false;
    }
    m_load.SetBitmap(kLoadBitmap, 15);
    m_load.SizeToImage();
    m_load.EnableButton(true);
    m_load.SetDrawFocus(false);
    m_tabOrder.Add(&m_load, false);
    StyleButtonCaption(m_load, "...");
    QObject::connect(&m_load, &CIButton::command, this, [this](int, int code) {
        if (code == CIButton::kCodeReleased) {
            OnBnClickedLoad();
        }
    });

    if (!AddComboBox(m_choice, kChoiceId, QRect(), {LangText(395), LangText(396), LangText(397)}, {})) {
        return false;
    }
    m_choice.setCurrentIndex(1);
    OnLayoutControls();
    return true;
}

void CFRSelectPanel::OnBnClickedLoad()
{
    // The pictures of the three kinds, the client's own JPEG captures (".jpeg") among them.
    const std::string path = ChooseOpenFile(
        this, QStringLiteral("FaceImageFileDialog"),
        {"Image Files (*.JPG *.JPEG *.BMP *.PNG *.jpg *.jpeg *.bmp *.png)"}, std::string());
    if (path.empty()) {
        return;
    }
    LoadPicture(path);
}

bool CFRSelectPanel::LoadPicture(const std::string& path)
{
    // Stretched to the box exactly, without keeping the picture's proportions.
    QImageReader reader(QString::fromStdString(path));
    const QImage source = reader.read();
    const QSize box = m_picture.size().isEmpty() ? QSize(kPictureWidth, kPictureHeight) : m_picture.size();
    const QImage resized =
        source.isNull() ? QImage() : source.scaled(box, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (resized.isNull()) {
        WriteLogLevel(ZEM_LOG_SITE("CFRSelectPanel::OnBnClickedLoad"), 1,
                      "ERROR - Error raised when resize the image [%s]\r\n", path.c_str());
        return false;
    }
    m_picture.SetPicture(resized);

    // The feature comes from the face library's thread; until then there is none to search with.
    m_feature.clear();
    const uint64_t pick = m_answers.Renew();
    m_pendingPick = pick;
    m_pendingPath = path;
    setCursor(Qt::WaitCursor);
    m_featureTimer.start(std::max(0, m_featureTimeLimitMs));
    // Each pick waits on a worker of its own: the library lets one picture in at a time and keeps only the
    // latest pick waiting (the others are answered "not asked"), so a library stuck on a picture holds one
    // worker inside it and one waiting, however often the operator picks again.
    m_answers.Run<FeatureAnswer>(
        pick,
        [path] {
            // Made (the library loaded and started) on the first pick.
            CInsightFace& engine = CInsightFace::GetInstance();
            FeatureAnswer answer;
            answer.ready = engine.IsReady();
            answer.result = answer.ready ? engine.GetFeatureMap(path, answer.feature) : 0;
            return answer;
        },
        [this, pick](FeatureAnswer answer) { OnFeatureAnswered(pick, answer.ready, answer.result, answer.feature); });
    return true;
}

void CFRSelectPanel::OnFeatureAnswered(uint64_t pick, bool ready, int32_t result, const FaceFeature& feature)
{
    // An answer after the pick's time limit, or for a pick since replaced, changes nothing.
    if (pick != m_pendingPick) {
        return;
    }
    const std::string path = m_pendingPath;
    EndWaiting();
    // Another panel's picture took this one's turn in the face library, or the library hung on it (its process was
    // ended): refused as one it did not answer.
    if (ready && (result == CInsightFace::kNotAsked || result == CInsightFace::kNoAnswer)) {
        m_feature.clear();
        WriteLogLevel(ZEM_LOG_SITE("CFRSelectPanel::OnBnClickedLoad"), 1,
                      result == CInsightFace::kNotAsked
                          ? "ERROR - The face library gave no feature of [%s]: a later picture took its turn.\r\n"
                          : "ERROR - The face library gave no feature of [%s]: it did not answer in time.\r\n",
                      path.c_str());
        if (m_showMessage) {
            m_showMessage(LangText(kNoAnswerText));
        }
        return;
    }
    // Without the library no extraction runs and no error is reported.
    if (!ready) {
        CInsightFace::FeatureMapToStr(FaceFeature{}, m_feature);
        return;
    }
    // A picture the library found no face in, or crashed on (its process ended, not the client's): refused.
    if (result != 0) {
        m_feature.clear();
        if (m_showMessage) {
            m_showMessage(LangText(kExtractFailedText));
        }
        return;
    }
    CInsightFace::FeatureMapToStr(feature, m_feature);
}

void CFRSelectPanel::OnFeatureTimeLimit()
{
    if (m_pendingPick == 0) {
        return;
    }
    const std::string path = m_pendingPath;
    EndWaiting();
    m_feature.clear();
    WriteLogLevel(ZEM_LOG_SITE("CFRSelectPanel::OnBnClickedLoad"), 1,
                  "ERROR - The face library gave no feature of [%s] within %d ms: the picture is refused.\r\n",
                  path.c_str(), m_featureTimeLimitMs);
    if (m_showMessage) {
        m_showMessage(LangText(kNoAnswerText));
    }
}

void CFRSelectPanel::EndWaiting()
{
    m_pendingPick = 0;
    m_pendingPath.clear();
    m_featureTimer.stop();
    unsetCursor();
}

void CFRSelectPanel::OnLayoutControls()
{
    const int w = width();
    const int h = height();
    const int d = w / 2;
    m_pictureBand = QRect(QPoint(10, 30), QPoint(w - 10 - 1, (h / 3) * 2 - 1));
    m_picture.setGeometry(d - 90, 50, kPictureWidth, kPictureHeight);
    const QSize button = m_load.GetImageSize();
    m_load.MoveTo(d - 90 + (kPictureWidth - button.width()) / 2, 300);
    const int m = std::max(400, h / 2);
    m_labelRect = QRect(QPoint(10, m - 6), QPoint(d - 100 - 1, m + 30 - 1));
    m_choice.setGeometry(d - 90, m, kPictureWidth, m_choice.sizeHint().height());
}

void CFRSelectPanel::OnDrawContents(QPainter& painter)
{
    QRect client = rect();
    DrawBox(painter, client, TextId{37}, m_boxColour, true, 5, 0);
    QRect band = m_pictureBand;
    DrawBox(painter, band, "", m_boxColour, true, 5, 0);
    DrawLabel(painter, m_labelRect, TextId{394}, DT_RIGHT | DT_SINGLELINE | DT_VCENTER);
}
