#pragma once
// The about box: the product's logo, name, version with build date and the rights notice of the delivery.
// The texts come from the buyer settings (caption `About`, `ProductName`, `Copyright`) and the language
// files (131 and 132, each with one "%s"), the logo from "Image/about_Logo.bmp" under the program folder,
// so that each delivery shows its own product without a change of the program.

#include "app/DlgBaseForZem.h"
#include "core/SystemTime.h"

#include <QString>

#include <string>
#include <vector>

// The time the program file was written: when the program was built (linked). The about box and the event
// monitor's caption show it.
SystemTime ProgramFileTime();

class CDlgAbout : public CDlgBaseForZem {
    Q_OBJECT
public:
    static constexpr int kProductLineText = 131;
    static constexpr int kVersionLineText = 132;
    static constexpr int kWidth = 429;
    static constexpr int kHeight = 205;

    explicit CDlgAbout(QWidget* parent = nullptr);
    ~CDlgAbout() override;

    // The date shown after the version; the program file's time unless set.
    void SetBuildDate(const SystemTime& date) { m_buildDate = date; }
    // The logo file; "<program folder>/Image/about_Logo.bmp" unless set.
    void SetLogoPath(const QString& path) { m_logoPath = path; }

    // The three lines: product, version with build date, rights notice.
    std::vector<std::string> Lines() const;
    // Where the first line's box starts (50 pixels below the logo's height).
    int FirstLineTop() const;

    bool OnInitDialog() override;

protected:
    void DrawContent(QPainter& painter) override;

private:
    SystemTime m_buildDate;
    QString m_logoPath;
};
