#pragma once
// The face search input: the operator picks a face picture, the panel shows it stretched into its picture box
// and keeps the face library's feature of it as Base64 text, with a choice from a drop-down list. Without the face
// library the feature is 512 zero bytes, so a search can still be set up on a machine that has none.

#include "panels/PanelBase.h"
#include "ui/controls/ImageButton.h"
#include "ui/windows/PictureBox.h"

#include <QComboBox>

#include <functional>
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

    CFRSelectPanel();
    ~CFRSelectPanel() override;
    bool Create(QWidget* parent, int controlId) override;

    // Asks for a picture file and loads it (nothing when the dialog is cancelled).
    void OnBnClickedLoad();
    // Shows the picture of the file and takes its face feature; false when the picture could not be made.
    bool LoadPicture(const std::string& path);

    const std::string& GetFeatureText() const { return m_feature; }
    int GetChoice() const { return m_choice.currentIndex(); }

    CPictureBox& Picture() { return m_picture; }
    CIButton& LoadButton() { return m_load; }
    QComboBox& ChoiceBox() { return m_choice; }
    QRect GetLabelRect() const { return m_labelRect; }
    // How messages reach the operator (the program's message box unless replaced, as tests do).
    std::function<void(const std::string& text)> m_showMessage;

protected:
    void OnDrawContents(QPainter& painter) override;
    void OnLayoutControls() override;

private:
    CPictureBox m_picture;
    CIButton m_load;
    QComboBox m_choice;
    std::string m_feature;
    QRect m_pictureBand;
    QRect m_labelRect;
};
