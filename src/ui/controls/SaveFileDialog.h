#pragma once
// The program's own save dialog, in the client's dark look and alike on every desktop: the formats offered as
// filters ("PNG Files (*.png)"), the first one chosen at the start. A name typed without an extension takes the
// extension of the format chosen, so the file written is of the format the operator picked.

#include <QString>
#include <QStringList>

#include <string>

class QWidget;

// The file the operator chooses, or empty when cancelled. `name` is the dialog's object name (tests and the
// style find it by it); `initialName` is offered in its name box.
std::string ChooseSaveFile(QWidget* parent, const QString& name, const QStringList& filters,
                           const std::string& initialName = std::string());
