#include "app/DlgAbout.h"

#include "app/ClientSkin.h"
#include "core/DateTime.h"
#include "core/ModuleVersion.h"
#include "core/MultiLang.h"
#include "core/PathEnvironments.h"
#include "local/GlobalLocalInfo.h"
#include "ui/controls/DrawHelpers.h"
#include "ui/controls/Skin.h"

#include <QPainter>

#include <chrono>
#include <filesystem>
#include <system_error>

// The time the program file was written: when the program was built (linked).
SystemTime ProgramFileTime()
{
    std::error_code error;
    const auto written = std::filesystem::last_write_time(CPathEnvironments::GetInstance().GetProgramPath(), error);
    if (error) {
        return {};
    }
    return ToLocalSystemTime(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(written)));
}

CDlgAbout::CDlgAbout(QWidget* parent) : CDlgBaseForZem(parent), m_buildDate(ProgramFileTime())
{
    m_logoPath = QString::fromStdString(CPathEnvironments::GetInstance().GetBaseFolder() + "Image/about_Logo.bmp");
    resize(kWidth, kHeight);
}

CDlgAbout::~CDlgAbout() = default;

bool CDlgAbout::OnInitDialog()
{
    CDlgBaseForZem::OnInitDialog();
    const std::string caption = CGlobalLocalInfo::GetInstance().Values()->About;
    m_titleBar.SetTitle(caption);
    setWindowTitle(QString::fromStdString(caption));
    return true;
}

std::vector<std::string> CDlgAbout::Lines() const
{
    const auto values = CGlobalLocalInfo::GetInstance().Values();
    std::string date;
    FormatDateTime(date, true, false, m_buildDate, kDateOrderSystem);
    const std::string version = GetModuleVersionText() + " (" + date + ")";
    return {FormatLanguageText(LangText(kProductLineText), {values->ProductName}),
            FormatLanguageText(LangText(kVersionLineText), {version}), values->Copyright};
}

int CDlgAbout::FirstLineTop() const
{
    ui_util::CBitmapDC logo;
    logo.LoadFromFile(m_logoPath);
    return (logo.IsEmpty() ? 0 : logo.Height()) + 50;
}

void CDlgAbout::DrawContent(QPainter& painter)
{
    const QRect client = rect();
    PatFillRect(painter, 0xFFFFFF, client);
    painter.save();
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(client.adjusted(0, 0, -1, -1));
    painter.restore();

    // A logo with an "@2x" twin is drawn from it on a screen of ratio 2.
    ui_util::CBitmapDC logo;
    logo.LoadFromFile(m_logoPath);
    const int height = logo.IsEmpty() ? 0 : logo.Height();
    if (!logo.IsEmpty()) {
        logo.Draw(painter, 30, 40);
    }
    const bool korean = CMultiLang::GetInstance().GetLanguage() == CMultiLang::kLanguageKorean;
    CFontSpec font;
    font.Set(0, korean ? 12 : 14, 400, 0x000000, GetClientFontFace(), DT_LEFT);
    const int right = client.left() + client.width();
    const std::vector<std::string> lines = Lines();
    const int tops[] = {height + 50, height + 70, height + 100};
    for (size_t i = 0; i < lines.size(); ++i) {
        DrawTextWithFont(painter, QRect(QPoint(35, tops[i]), QPoint(right - 1, tops[i] + 29)), font, lines[i], DT_LEFT);
    }
}
