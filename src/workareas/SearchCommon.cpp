#include "workareas/SearchCommon.h"

#include "analytics/search/QelMetaSearcher.h"
#include "app/ClientSkin.h"
#include "app/DlgBaseForZem.h"
#include "app/DlgInputString.h"
#include "core/MultiLang.h"
#include "local/GlobalLocalInfo.h"
#include "management/GlobalDBInfo.h"
#include "ui/controls/MessageBox.h"
#include "ui/windows/WMManager.h"

#include <QComboBox>
#include <QWidget>

#include <mutex>

namespace intelsearch {

namespace {

constexpr uint32_t kMonitorActiveMessage = 1040;  // is a monitor window the active one (wParam: bool*)
std::mutex g_hookLock;
NoticeHook g_noticeHook;

}  // namespace

std::string Text(int number)
{
    return CMultiLang::GetInstance().GetText(number);
}

std::string TextWith(int number, const std::vector<std::string>& values)
{
    return FormatLanguageText(Text(number), values);
}

bool UsesSearchReason()
{
    // Both options are switched on together for the one buyer that asks for them.
    return CGlobalLocalInfo::GetInstance().Values()->BuyerFlagB;
}

bool UsesResultEvaluation()
{
    return CGlobalLocalInfo::GetInstance().Values()->BuyerFlagC;
}

void ShowNotice(int textId, QWidget* owner)
{
    ShowNoticeText(GetProductName(), Text(textId), owner);
}

void ShowNoticeText(const std::string& caption, const std::string& text, QWidget* owner)
{
    NoticeHook hook;
    {
        std::lock_guard<std::mutex> guard(g_hookLock);
        hook = g_noticeHook;
    }
    if (hook) {
        hook(caption, text);
        return;
    }
    ShowClientMessageBox(caption, text, 0, owner);
}

void SetNoticeHook(NoticeHook hook)
{
    std::lock_guard<std::mutex> guard(g_hookLock);
    g_noticeHook = std::move(hook);
}

IQelMetaStorage* ProgramMetaStorage()
{
    return dynamic_cast<IQelMetaStorage*>(CGlobalDBInfo::GetInstance().GetQelMetaStorage());
}

bool AskNameWithDialog(const std::string& title, std::string& name)
{
    CDlgInputString dialog;
    dialog.SetTitle(title);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    name = dialog.GetText();
    return true;
}

bool AddNewNameItem(QComboBox& combo, const std::string& title, const NameAsker& asker, const QVariant& data)
{
    if (combo.currentIndex() != combo.count() - 1) {
        return false;
    }
    std::string name;
    if (!asker || !asker(title, name) || name.empty()) {
        combo.setCurrentIndex(0);
        return false;
    }
    const int existing = combo.findText(QString::fromStdString(name), Qt::MatchFixedString);
    if (existing >= 0 && existing != combo.count() - 1) {
        combo.setCurrentIndex(existing);
        return false;
    }
    combo.insertItem(combo.count() - 1, QString::fromStdString(name), data);
    combo.setCurrentIndex(combo.count() - 2);
    return true;
}

bool ShortcutAllowed(const QWidget& page, std::optional<bool> monitorActive)
{
    if (!page.isVisible()) {
        return false;
    }
    if (monitorActive.has_value()) {
        return *monitorActive;
    }
    bool active = false;
    if (CWMManager* hub = CWMManagerEx::GetInstance()) {
        hub->SendToAll(kMonitorActiveMessage, reinterpret_cast<uintptr_t>(&active), 0);
    }
    return active;
}

WizardButtonDescriptor NavButton(int textId)
{
    WizardButtonDescriptor button;
    button.caption = Text(textId);
    button.bitmapId = 247;
    for (ColorRef& colour : button.colours) {
        colour = 0xCCCCCC;
    }
    return button;
}

void StyleSearchPage(CWizardPageBase& page, int titleText, int descriptionText, bool header)
{
    if (header) {
        page.SetTitle(Text(titleText), Text(descriptionText));
        page.EnableHeader();
    }
    page.SetSeparatorBitmap(219);
    page.SetTitleFont(GetClientFont(ClientFont::Title));
    page.SetDescriptionFont(GetClientFont(ClientFont::Label));
    page.SetControlFont(GetClientFont(ClientFont::Text));
    page.SetExtraFont(GetClientFont(ClientFont::Button));
    static const int kFrame[8] = {220, 0, 219, 219, 215, 216, 217, 218};
    page.SetFrameBitmaps(kFrame);
}

}  // namespace intelsearch
