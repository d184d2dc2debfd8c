#include "ui/views/WizardEx.h"

#include "ui/controls/ImageButton.h"
#include "ui/windows/LabelEx.h"

#include <QPainter>
#include <QPaintEvent>

#include <algorithm>

namespace {

QColor WizardArgb(uint32_t argb)
{
    return QColor::fromRgba(argb);
}

}  // namespace

CWizardEx::CWizardEx()
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CWizardEx::~CWizardEx()
{
    DestroyPages();
}

void CWizardEx::AddPage(const std::string& name, std::unique_ptr<CWizardPageBase> page)
{
    if (!page) {
        return;
    }
    page->Subscribe(OnPageMessage, this, 0);
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    PageEntry& entry = m_pages[static_cast<int>(m_pages.size()) + 1];
    entry.name = name;
    entry.page = std::move(page);
}

bool CWizardEx::Create(QWidget* parent)
{
    if (parent == nullptr) {
        return false;
    }
    setParent(parent);
    setProperty("controlId", kControlId);
    setGeometry(0, 0, 0, 0);
    m_label = std::make_unique<CLabelEx>();
    if (!m_label->Create(this)) {
        return false;
    }
    m_label->SetGrayText();
    m_label->horizontalAlignment = CLabelEx::kNear;
    m_label->verticalAlignment = CLabelEx::kCentre;
    m_label->SetFontName(m_buttonFontFace);
    m_label->SetBackColor(m_backgroundColour);
    m_label->HideBorder();

    for (int id = kFirstActionId; id < kFirstActionId + kActionButtons; ++id) {
        ActionRecord record;
        record.button = std::make_unique<CIButton>();
        if (!record.button->Create(this, id)) {
            continue;
        }
        connect(record.button.get(), &CIButton::command, this, [this](int controlId, int) { OnCommand(controlId); });
        m_actionButtons.push_back(std::move(record));
    }

    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // One group per wizard: another owner's radio buttons never clear these.
        const int group = CGButton::NewGroupId();
        const CFontSpec font = MakeButtonFont();
        for (auto& [number, entry] : m_pages) {
            entry.stepButton = std::make_unique<CGButton>();
            if (!entry.stepButton->Create(this, kFirstStepId + number) || !entry.stepButton->SetGroup(group)) {
                DestroyPages();
                return false;
            }
            entry.stepButton->SetBitmap(entry.stepDescriptor.bitmapId, 15);
            const ColorRef* c = entry.stepDescriptor.colours;
            entry.stepButton->SetCaptionWithFont(font, entry.stepDescriptor.caption, c[0], c[1], c[2], c[3]);
            entry.stepButton->setVisible(m_showStepBar);
            entry.page->setParent(this);
        }
    }
    m_created = true;
    show();
    SetActivePage(m_currentPage, true);
    return true;
}

int CWizardEx::GetCurrentPage() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_currentPage;
}

int CWizardEx::GetPageCount() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return static_cast<int>(m_pages.size());
}

CWizardPageBase* CWizardEx::GetPage(int n) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto found = m_pages.find(n);
    return found != m_pages.end() ? found->second.page.get() : nullptr;
}

WizardButtonDescriptor* CWizardEx::GetStepDescriptor(int n)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto found = m_pages.find(n);
    return found != m_pages.end() ? &found->second.stepDescriptor : nullptr;
}

CIButton* CWizardEx::ActionButton(int index) const
{
    return index >= 0 && index < static_cast<int>(m_actionButtons.size()) ? m_actionButtons[index].button.get()
                                                                          : nullptr;
}

CGButton* CWizardEx::StepButton(int n) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto found = m_pages.find(n);
    return found != m_pages.end() ? found->second.stepButton.get() : nullptr;
}

void CWizardEx::SetActivePage(int n, bool skipLeaveCheck)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto current = m_pages.find(m_currentPage);
    if (n < 1 || n > static_cast<int>(m_pages.size()) || current == m_pages.end()) {
        return;
    }
    uintptr_t handed = 0;
    if (!skipLeaveCheck && !current->second.page->LeavePage(&handed)) {
        return;   // the page stays, and stays active
    }
    for (ActionRecord& record : m_actionButtons) {
        record.button->hide();
        record.descriptor = WizardButtonDescriptor();
    }
    if (m_label) {
        m_label->SetText(std::string());
    }
    for (auto& [number, entry] : m_pages) {
        if (number == n) {
            if (entry.stepButton) {
                entry.stepButton->Select();
            }
            entry.page->EnterPage(handed);
            ApplyPageButtons(*entry.page);
        }
        entry.page->setVisible(number == n && m_created);
    }
    m_currentPage = n;
    if (m_created) {
        RecalcLayout();
        update();
    }
}

void CWizardEx::ApplyPageButtons(CWizardPageBase& page)
{
    const std::vector<WizardButtonDescriptor>& descriptors = page.GetButtonDescriptors();
    const CFontSpec font = MakeButtonFont();
    for (size_t i = 0; i < descriptors.size() && i < m_actionButtons.size(); ++i) {
        ActionRecord& record = m_actionButtons[i];
        record.descriptor = descriptors[i];
        record.button->SetBitmap(record.descriptor.bitmapId, 15);
        const ColorRef* c = record.descriptor.colours;
        record.button->SetCaptionWithFont(font, record.descriptor.caption, c[0], c[1], c[2], c[3]);
        record.button->SizeToImage();
        record.button->setVisible(m_created);
    }
    if (m_created) {
        RecalcLayout();
        update();
    }
}

void CWizardEx::SetAdditionalInfo(const std::string& text)
{
    if (m_label) {
        m_label->SetText(text);
    }
}

bool CWizardEx::IsFirstPageName(const std::string& name) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto first = m_pages.find(1);
    return first != m_pages.end() &&
           QString::fromStdString(first->second.name).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0;
}

void CWizardEx::OnPageHostShown()
{
    if (CWizardPageBase* page = GetPage(GetCurrentPage())) {
        page->OnAreaShown();
    }
}

void CWizardEx::OnPageHostHidden()
{
    if (CWizardPageBase* page = GetPage(GetCurrentPage())) {
        page->OnAreaHidden();
    }
}

void CWizardEx::SetButtonFont(const std::string& face, int size, bool bold)
{
    m_buttonFontFace = face;
    m_buttonFontSize = size;
    m_buttonFontBold = bold;
    Refresh();
}

void CWizardEx::Refresh()
{
    if (m_created) {
        if (m_label) {
            m_label->SetBackColor(m_backgroundColour);
        }
        RecalcLayout();
        update();
    }
}

CFontSpec CWizardEx::MakeButtonFont() const
{
    CFontSpec font;
    font.Set(0, m_buttonFontSize, m_buttonFontBold ? 900 : 400, 0xFFFFFF, m_buttonFontFace, 1);
    return font;
}

void CWizardEx::OnPageMessage(const PublishedMessage& message)
{
    auto* wizard = static_cast<CWizardEx*>(message.context);
    const QString topic = QString::fromStdString(message.topic);
    const auto is = [&topic](int n) {
        return topic.compare(QString::fromStdString(CWizardPageBase::GetWizardTopicName(n)), Qt::CaseInsensitive) == 0;
    };
    if (is(CWizardPageBase::kUpdateAdditionalInfo)) {
        if (message.first != 0) {
            wizard->SetAdditionalInfo(*reinterpret_cast<const std::string*>(message.first));
        }
    } else if (is(CWizardPageBase::kNextPage)) {
        wizard->SetActivePage(wizard->GetCurrentPage() + 1, false);
    } else if (is(CWizardPageBase::kPrevPage)) {
        wizard->SetActivePage(wizard->GetCurrentPage() - 1, false);
    } else if (is(CWizardPageBase::kGoHome)) {
        wizard->SetActivePage(1, false);
    } else if (is(CWizardPageBase::kQueryFirstPage)) {
        if (message.first != 0 && message.second != 0) {
            *reinterpret_cast<bool*>(message.second) =
                wizard->IsFirstPageName(*reinterpret_cast<const std::string*>(message.first));
        }
    }
    // "CANCEL" and any other topic: nothing.
}

void CWizardEx::OnCommand(int id)
{
    if (id < kFirstActionId || id > kLastCommandId) {
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const auto current = m_pages.find(m_currentPage);
    if (current != m_pages.end()) {
        current->second.page->CustomButtonClicked(id - kFirstActionId);
    }
}

void CWizardEx::DestroyPages()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (auto& [number, entry] : m_pages) {
        entry.stepButton.reset();
        if (entry.page) {
            entry.page->UnsubscribeAll();
            entry.page.reset();
        }
    }
    m_pages.clear();
    m_actionButtons.clear();
}

// ---------------------------------------------------------------------------------------------------------------
// Geometry

int CWizardEx::ButtonBarHeight() const
{
    int tallest = 0;
    for (const ActionRecord& record : m_actionButtons) {
        if (record.descriptor.bitmapId != 0 && record.button->GetImageCount() > 0) {
            tallest = std::max(tallest, record.button->GetImageSize().height());
        }
    }
    return 2 * m_margin + tallest;
}

int CWizardEx::StepBarWidth() const
{
    if (!m_showStepBar) {
        return 0;
    }
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    int widest = 0;
    for (const auto& [number, entry] : m_pages) {
        if (entry.stepButton && entry.stepButton->GetImageCount() > 0) {
            // The strip holds four state images: the button is a quarter of it.
            widest = std::max(widest, entry.stepButton->GetImageSize().width());
        }
    }
    return widest;
}

QRect CWizardEx::GetButtonBarRect() const
{
    QRect bar = rect();
    bar.setTop(rect().bottom() + 1 - ButtonBarHeight());
    return bar;
}

QRect CWizardEx::GetStepBarRect() const
{
    if (!m_showStepBar) {
        return QRect();
    }
    return QRect(0, 0, StepBarWidth(), height() - ButtonBarHeight());
}

QRect CWizardEx::GetPageAreaRect() const
{
    return QRect(StepBarWidth(), 0, width() - StepBarWidth(), height() - ButtonBarHeight());
}

QRect CWizardEx::GetStepButtonRect(int n) const
{
    const QRect bar = GetStepBarRect();
    const CGButton* button = StepButton(n);
    const int h = button != nullptr ? button->GetImageSize().height() : 0;
    const int right = bar.right() + 1 - static_cast<int>(m_stepSeparatorWidth + 1);
    return QRect(QPoint(bar.left(), bar.top() + (n - 1) * h), QPoint(right - 1, bar.top() + n * h - 1));
}

void CWizardEx::RecalcLayout()
{
    const QRect bar = GetButtonBarRect();
    int right = bar.right() + 1 - m_margin;
    int lastLeft = bar.right() + 1 - m_margin;
    for (const ActionRecord& record : m_actionButtons) {
        if (record.descriptor.bitmapId == 0) {
            continue;
        }
        const QSize size = record.button->GetImageSize();
        record.button->setGeometry(right - size.width(), bar.top() + m_margin, size.width(), size.height());
        lastLeft = right - size.width();
        right = lastLeft - m_margin;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        const QRect area = GetPageAreaRect();
        for (auto& [number, entry] : m_pages) {
            entry.page->setGeometry(area);
            if (entry.stepButton) {
                entry.stepButton->setGeometry(GetStepButtonRect(number));
            }
        }
    }
    if (m_label) {
        const int left = bar.left() + 10;
        const int h = std::max(0, bar.height() - 20);
        m_label->setGeometry(left, bar.top() + 10, std::max(0, lastLeft - left), h);
        m_label->SetFontSize(static_cast<float>(h));
        m_label->update();
    }
}

void CWizardEx::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());
    painter.fillRect(rect(), WizardArgb(m_backgroundColour));
    painter.setPen(QPen(WizardArgb(m_borderColour), m_borderWidth));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    if (m_showStepBar && m_drawStepSeparator) {
        const QRect step = GetStepBarRect();
        const int x = step.right() + 1 - static_cast<int>(m_stepSeparatorWidth);
        painter.setPen(QPen(WizardArgb(m_stepSeparatorColour), m_stepSeparatorWidth));
        painter.drawLine(x, step.top(), x, step.bottom());
    }
    if (m_drawBarSeparator) {
        const QRect bar = GetButtonBarRect();
        const int y = bar.top() + static_cast<int>(m_barSeparatorWidth) - 1;
        painter.setPen(QPen(WizardArgb(m_barSeparatorColour), m_barSeparatorWidth));
        painter.drawLine(bar.left(), y, bar.right(), y);
    }
}

void CWizardEx::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
    update();
}
