// The intelligent search in the running client: its work area in the Detail Monitor and the shortcut keys
// that its result and playback pages receive.

#include "SearchParts.h"

#include "app/AppHooks.h"
#include "app/DetailMonitor.h"
#include "settings/ShortcutList.h"
#include "settings/ShortcutManager.h"
#include "workareas/IntelligentSearchArea.h"

namespace {

// The areas are made in the tool bar's order: input, search, intelligent search.
constexpr int kIntelligentSearchAreaIndex = 2;

}  // namespace

void InstallSearchParts()
{
    CDetailMonitorBase::AreaFactory others = CDetailMonitorBase::GetAreaFactory();
    CDetailMonitorBase::SetAreaFactory(
        [others](int index) -> std::unique_ptr<CDetailMonitorClientAreaBase> {
            if (index == kIntelligentSearchAreaIndex) {
                return MakeIntelligentSearchArea();
            }
            if (others) {
                return others(index);
            }
            return std::make_unique<CEmptyWorkArea>();
        });

    ZemAppHooks& hooks = GetZemAppHooks();
    // The list is read only once the hook is in place; without the hook there are no shortcuts at all.
    hooks.installKeyboardHook = [](const std::string& settingFolder) {
        if (!CShortcutManager::GetInstance().InstallHook()) {
            return false;
        }
        CShortcutListNode::GetInstance().ReadFile(settingFolder + "/ShortcutList.xml");
        return true;
    };
    hooks.removeKeyboardHook = [] { CShortcutManager::GetInstance().UninstallHook(); };
}
