#pragma once
// The program's own file dialogs, in the client's dark look and alike on every desktop: the save dialog, the
// open dialog and the folder picker are one dialog made three ways.
//
// The save dialog offers formats as filters ("PNG Files (*.png)"), the first one chosen at the start. A name
// typed without an extension takes the extension of the format chosen, so the file written is of the format the
// operator picked.

#include <QString>
#include <QStringList>

#include <string>

class QWidget;

// The file the operator chooses, or empty when cancelled. `name` is the dialog's object name (tests and the
// style find it by it); `initialName` is offered in its name box (a path also opens its folder). A file that
// exists is replaced only after the dialog asked, unless `askBeforeReplacing` is off (a file chosen to be named,
// not written).
std::string ChooseSaveFile(QWidget* parent, const QString& name, const QStringList& filters,
                           const std::string& initialName = std::string(), bool askBeforeReplacing = true);
// An existing file to read, or empty when cancelled; the dialog opens at `start` (a folder, or a file in its
// folder).
std::string ChooseOpenFile(QWidget* parent, const QString& name, const QStringList& filters, const std::string& start);
// An existing folder, or empty when cancelled; the dialog opens at `start`, under `title` (the dialog's own
// when empty).
std::string ChooseFolder(QWidget* parent, const QString& name, const std::string& start,
                         const QString& title = QString());
