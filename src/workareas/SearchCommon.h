#pragma once
// What the intelligent-search pages share: their texts and look, the buyer options that shape the wizard, the
// operator's message box (which tests replace). Their database work runs beside the user-interface thread through
// COffUiWork and RunOffUiThreadFor (ui/windows/UiThreadRunner.h).

#include "ui/views/WizardPageBase.h"

#include <QObject>

#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IQelMetaStorage;
class QComboBox;

namespace intelsearch {

// Language text n.
std::string Text(int number);
// Text n with each "%d"/"%s" taking the next value.
std::string TextWith(int number, const std::vector<std::string>& values);

// The buyer options: a search-reason page before the settings, an evaluation of every captured result.
bool UsesSearchReason();
bool UsesResultEvaluation();

// Tells the operator a numbered text with the product name as caption (information icon).
void ShowNotice(int textId, QWidget* owner);
// The same with a caption of the caller's.
void ShowNoticeText(const std::string& caption, const std::string& text, QWidget* owner);
// Replaces the message box (tests); none restores it.
using NoticeHook = std::function<void(const std::string& caption, const std::string& text)>;
void SetNoticeHook(NoticeHook hook);

// The analytics metadata storage of the program (none before the load made it).
IQelMetaStorage* ProgramMetaStorage();

// Asks the operator for a new name under a title; false when cancelled.
using NameAsker = std::function<bool(const std::string& title, std::string& name)>;
// The client's text input dialog.
bool AskNameWithDialog(const std::string& title, std::string& name);
// The last item of a code list ("add new") was chosen: asks for a name. Cancelled: item 0 is selected. A name
// the list holds already (any case) is selected. Otherwise the name goes in before the last item (with the
// item data given) and is selected: true.
bool AddNewNameItem(QComboBox& combo, const std::string& title, const NameAsker& asker, const QVariant& data = {});

// Whether a page takes a shortcut key: it is visible and one of the monitor windows is active (asked of the
// main controller with hub message 1040, unless the caller knows the answer).
bool ShortcutAllowed(const QWidget& page, std::optional<bool> monitorActive);

// One navigation button of a page: the text, skin bitmap 247, captions 0xCCCCCC.
WizardButtonDescriptor NavButton(int textId);
// The fonts and frame pictures every page of the wizard takes from the local settings; with a header, the
// title and description texts.
void StyleSearchPage(CWizardPageBase& page, int titleText, int descriptionText, bool header);

}  // namespace intelsearch
