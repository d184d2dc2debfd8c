#pragma once
// Answers the program's modal file dialogs as an operator does: the dialog the program opened is found on the
// screen, read, its format chosen with the keyboard in its format box, a name typed into its name box, then
// Return (or Escape to cancel).

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>

#include <deque>
#include <functional>
#include <vector>

namespace uitest {

// What a dialog showed when it was answered.
struct FileDialogSeen {
    QString objectName;
    QString title;
    QStringList filters;
    QString defaultSuffix;  // before a format was chosen
    QString offeredName;    // the name box's text as the dialog opened
    QString folder;
    QImage shot;
};

// The share of a picture's pixels in the client's dark greys (no channel above 0x50): most of a dark window.
inline double DarkShare(const QImage& shot)
{
    const QImage rgb = shot.convertToFormat(QImage::Format_RGB32);
    qint64 dark = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            dark += qMax(qMax(qRed(line[x]), qGreen(line[x])), qBlue(line[x])) <= 0x50 ? 1 : 0;
        }
    }
    return rgb.isNull() ? 0.0 : double(dark) / (double(rgb.width()) * rgb.height());
}

class CFileDialogAnswer {
public:
    CFileDialogAnswer()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start(20);
    }

    // The next dialog: Down pressed `formatSteps` times in the format box, `name` typed, Return. An empty name
    // cancels it. A dialog without a queued answer is cancelled too.
    void Queue(const QString& name, int formatSteps = 0) { m_answers.push_back({name, formatSteps}); }
    // Called with each dialog before it is answered (to look at it).
    void OnDialog(std::function<void(QFileDialog&)> look) { m_look = std::move(look); }

    const std::vector<FileDialogSeen>& Seen() const { return m_seen; }
    int Count() const { return static_cast<int>(m_seen.size()); }
    // Existing files the operator agreed to replace.
    int Replaced() const { return m_replaced; }

private:
    struct Answer {
        QString name;
        int formatSteps = 0;
    };

    void Poll()
    {
        // The dialog asks whether an existing file is to be replaced: yes.
        if (auto* question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (question->parentWidget() == m_answered.data() && question->button(QMessageBox::Yes) != nullptr) {
                ++m_replaced;
                question->button(QMessageBox::Yes)->click();
            }
            return;
        }
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || dialog == m_answered.data() || !dialog->isVisible()) {
            return;
        }
        m_answered = dialog;
        auto* formats = dialog->findChild<QComboBox*>("fileTypeCombo");
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        FileDialogSeen seen;
        seen.objectName = dialog->objectName();
        seen.title = dialog->windowTitle();
        seen.filters = dialog->nameFilters();
        seen.defaultSuffix = dialog->defaultSuffix();
        seen.offeredName = name != nullptr ? name->text() : QString();
        seen.folder = dialog->directory().absolutePath();
        if (m_look) {
            m_look(*dialog);
        }
        seen.shot = dialog->grab().toImage();
        m_seen.push_back(seen);
        const Answer answer = m_answers.empty() ? Answer{} : m_answers.front();
        if (!m_answers.empty()) {
            m_answers.pop_front();
        }
        if (answer.name.isEmpty() || formats == nullptr || name == nullptr) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        for (int i = 0; i < answer.formatSteps; ++i) {
            QTest::keyClick(formats, Qt::Key_Down);
        }
        name->setText(answer.name);
        // Pressed from a posted call: the dialog may ask a question of its own, which this timer answers.
        QMetaObject::invokeMethod(
            name, [name] { QTest::keyClick(name, Qt::Key_Return); }, Qt::QueuedConnection);
    }

    QTimer m_timer;
    std::deque<Answer> m_answers;
    std::function<void(QFileDialog&)> m_look;
    std::vector<FileDialogSeen> m_seen;
    int m_replaced = 0;
    QPointer<QFileDialog> m_answered;  // (a later dialog may be made where a gone one was)
};

}  // namespace uitest
