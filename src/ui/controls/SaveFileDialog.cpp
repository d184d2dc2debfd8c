#include "ui/controls/SaveFileDialog.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLocale>
#include <QPalette>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTreeView>

#include <utility>

namespace {

// The extension a filter names first: "png" of "PNG Files (*.png)"; empty when it names none.
QString FilterExtension(const QString& filter)
{
    static const QRegularExpression pattern(R"(\*\.(\w+))");
    return pattern.match(filter).captured(1);
}

// The client's dark greys, its light texts and the wall's selection blue.
QPalette DarkPalette(QPalette colours)
{
    const std::pair<QPalette::ColorRole, QColor> roles[] = {
        {QPalette::Window, QColor(0x36, 0x36, 0x36)},     {QPalette::WindowText, QColor(0xCC, 0xCC, 0xCC)},
        {QPalette::Base, QColor(0x2C, 0x2C, 0x2C)},       {QPalette::AlternateBase, QColor(0x33, 0x33, 0x33)},
        {QPalette::Text, QColor(0xFF, 0xFF, 0xFF)},       {QPalette::Button, QColor(0x4A, 0x4A, 0x4A)},
        {QPalette::ButtonText, QColor(0xCC, 0xCC, 0xCC)}, {QPalette::Highlight, QColor(0x32, 0x96, 0xFA)},
        {QPalette::HighlightedText, Qt::white},           {QPalette::Light, QColor(0x5A, 0x5A, 0x5A)},
        {QPalette::Mid, QColor(0x42, 0x42, 0x42)},        {QPalette::Dark, QColor(0x24, 0x24, 0x24)},
        {QPalette::PlaceholderText, QColor(0x78, 0x78, 0x78)}};
    for (const auto& [role, colour] : roles) {
        colours.setColor(role, colour);
    }
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        colours.setColor(QPalette::Disabled, role, QColor(0x78, 0x78, 0x78));
    }
    return colours;
}

// The dialog of every form: the program's own widgets (never the desktop's dialog) in the dark look.
void MakeClientDialog(QFileDialog& dialog, const QString& name)
{
    dialog.setObjectName(name);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setPalette(DarkPalette(dialog.palette()));
}

// The file list shows its dates in full: the dialog sizes their column for a date form shorter than the locale's,
// so the column follows its contents and the dialog grows by what the column needs more.
void ShowWholeDates(QFileDialog& dialog)
{
    if (auto* files = dialog.findChild<QTreeView*>("treeView")) {
        const int before = files->header()->sectionSize(3);
        files->header()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
        const int dateWidth = files->fontMetrics().horizontalAdvance(
            QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat) + "    ");
        dialog.resize(dialog.width() + qMax(0, dateWidth - before), dialog.height());
    }
}

// Where a dialog starts that is given no folder: the user's documents folder (their home when it has none), as the
// desktop's own dialogs do, never the folder the program happens to run in.
QString UserFilesFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// Runs the dialog; the first path chosen, or empty.
std::string Run(QFileDialog& dialog)
{
    ShowWholeDates(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().front().toStdString();
}

}  // namespace

std::string ChooseSaveFile(QWidget* parent, const QString& name, const QStringList& filters,
                           const std::string& initialName, bool askBeforeReplacing)
{
    QFileDialog dialog(parent);
    MakeClientDialog(dialog, name);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !askBeforeReplacing);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) {
        dialog.setDefaultSuffix(FilterExtension(filters.front()));
    }
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) { dialog.setDefaultSuffix(FilterExtension(filter)); });
    const QString offered = QString::fromStdString(initialName);
    if (QFileInfo(offered).isRelative()) {
        dialog.setDirectory(UserFilesFolder());
    }
    if (!offered.isEmpty()) {
        dialog.selectFile(offered);
    }
    return Run(dialog);
}

std::string ChooseOpenFile(QWidget* parent, const QString& name, const QStringList& filters, const std::string& start)
{
    QFileDialog dialog(parent);
    MakeClientDialog(dialog, name);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(filters);
    const QString where = QString::fromStdString(start);
    if (QFileInfo(where).isDir()) {
        dialog.setDirectory(where);
    } else if (!where.isEmpty() && !QFileInfo(where).isRelative()) {
        dialog.selectFile(where);
    } else {
        dialog.setDirectory(UserFilesFolder());
        if (!where.isEmpty()) {
            dialog.selectFile(where);
        }
    }
    return Run(dialog);
}

std::string ChooseFolder(QWidget* parent, const QString& name, const std::string& start, const QString& title)
{
    QFileDialog dialog(parent);
    MakeClientDialog(dialog, name);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!title.isEmpty()) {
        dialog.setWindowTitle(title);
    }
    dialog.setDirectory(start.empty() ? UserFilesFolder() : QString::fromStdString(start));
    return Run(dialog);
}
