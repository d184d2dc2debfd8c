#pragma once
// The face search input: the operator picks a face picture, the panel shows it stretched into its picture box
// and keeps the face library's feature of it as Base64 text, with a choice from a drop-down list. Without the face
// library the feature is 512 zero bytes, so a search can still be set up on a machine that has none.
//
// The face library is started (on the first pick) and asked on a thread of its own, never on the user-interface
// thread: the panel shows a waiting cursor meanwhile, and refuses the pick with a message when no answer came
// within its time limit (the feature stays empty; a late answer is dropped). A picture the library crashes on ends
// the library's own process, not the client's: the pick is refused as one it could not read.

#include "analytics/search/InsightFace.h"
#include "panels/PanelBase.h"
#include "ui/controls/ImageButton.h"
#include "ui/windows/PictureBox.h"
#include "ui/windows/UiThreadRunner.h"

#include <QComboBox>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CFRSelectPanel : public CPanelBase {
public:
    static constexpr int kPictureId = 32548;
    static constexpr int kLoadId = 32549;
    static constexpr int kChoiceId = 32550;
    static constexpr int kPictureBitmap = 335;
    static constexpr int kLoadBitmap = 245;
    static constexpr int kPictureWidth = 180;
    static constexpr int kPictureHeight = 240;
    static constexpr int kExtractFailedText = 393;
    static constexpr int kNoAnswerText = 539;  // the face library did not answer in time
    static constexpr int kFeatureTimeLimitMs = 30000;

    CFRSelectPanel();
    ~CFRSelectPanel() override;
    bool Create(QWidget* parent, int controlId) override;

    // Asks for a picture file and loads it (nothing when the dialog is cancelled).
    void OnBnClickedLoad();
    // Shows the picture of the file and asks the face library for its face feature, which comes later (the
    // feature text is empty meanwhile); false when the picture could not be made.
    bool LoadPicture(const std::string& path);
    // True while a picked picture waits for its feature.
    bool IsTakingFeature() const { return m_pendingPick != 0; }

    const std::string& GetFeatureText() const { return m_feature; }
    int GetChoice() const { return m_choice.currentIndex(); }

    CPictureBox& Picture() { return m_picture; }
    CIButton& LoadButton() { return m_load; }
    QComboBox& ChoiceBox() { return m_choice; }
    QRect GetLabelRect() const { return m_labelRect; }
    // How messages reach the operator (the program's message box unless replaced, as tests do).
    std::function<void(const std::string& text)> m_showMessage;
    // How long a pick waits for the face library (its start included on the first pick); tests shorten it.
    int m_featureTimeLimitMs = kFeatureTimeLimitMs;

protected:
    void OnDrawContents(QPainter& painter) override;
    void OnLayoutControls() override;

private:
    struct FeatureAnswer;
    void OnFeatureAnswered(uint64_t pick, bool ready, int32_t result, const FaceFeature& feature);
    void OnFeatureTimeLimit();
    void EndWaiting();

    CPictureBox m_picture;
    CIButton m_load;
    QComboBox m_choice;
    std::string m_feature;
    QRect m_pictureBand;
    QRect m_labelRect;
    // The face library's answers: the panel's while it exists, for its latest pick (a late answer is dropped).
    COffUiWork m_answers;
    uint64_t m_pendingPick = 0;  // the pick waiting for its feature; 0: none
    std::string m_pendingPath;
    QTimer m_featureTimer;
};
