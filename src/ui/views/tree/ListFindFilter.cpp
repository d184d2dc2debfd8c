#include "ui/views/tree/ListFindFilter.h"

#include "core/Log.h"
#include "ui/controls/ComboTree.h"
#include "ui/controls/ImageButton.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>

namespace {
// Win32's "a child window needs a parent": what the bar reports when it has none.
constexpr int kErrorNoParent = 1406;
constexpr int kDropDownHeight = 400;
}  // namespace

const char* CListFindFilter::MessageName(int message)
{
    switch (message) {
    case UM_FINDFILTER_FIND:
        return "UM_FINDFILTER_FIND";
    case UM_FINDFILTER_FILTER:
        return "UM_FINDFILTER_FILTER";
    case UM_FINDFILTER_CLOSE:
        return "UM_FINDFILTER_CLOSE";
    default:
        return "";
    }
}

CListFindFilter::CListFindFilter(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CListFindFilter::~CListFindFilter() = default;

void CListFindFilter::SetFindButtonImage(int resourceId, const QString& path)
{
    m_findImage = ButtonImage{resourceId, path};
}

void CListFindFilter::SetFilterButtonImage(int resourceId, const QString& path)
{
    m_filterImage = ButtonImage{resourceId, path};
}

void CListFindFilter::SetCloseButtonImage(int resourceId, const QString& path)
{
    m_closeImage = ButtonImage{resourceId, path};
}

void CListFindFilter::SetSkin(const ui_util::CBitmapDC& left, const ui_util::CBitmapDC& middle,
                              const ui_util::CBitmapDC& right)
{
    m_skinLeft = left;
    m_skinMiddle = middle;
    m_skinRight = right;
    update();
}

void CListFindFilter::LoadImage(CIButton* button, const ButtonImage& image) const
{
    if (image.id != 0) {
        button->SetBitmap(image.id, m_stateMask);
    } else {
        button->LoadStateImages(image.path, m_stateMask);
    }
}

CGButton* CListFindFilter::MakeModeButton(const ButtonImage& image, int controlId)
{
    auto* button = new CGButton(this);
    button->Create(this, controlId);
    LoadImage(button, image);
    if (m_defaultButton == nullptr) {
        m_defaultButton = button;
    }
    return button;
}

bool CListFindFilter::Create(void* ownerData, QWidget* parent, int controlId)
{
    m_ownerData = ownerData;
    if (parent == nullptr) {
        WriteLogLevel(ZEM_LOG_SITE("CListFindFilter::Create"), 1,
                      "ERROR - Error raised when create window. the error is %d\r\n", kErrorNoParent);
        return false;
    }
    setParent(parent);
    m_controlId = controlId;
    setGeometry(0, 0, 300, 29);
    const QFont& font = m_font.GetFont();

    m_valueTree = new ComboTree();
    if (!m_valueTree->Create(QRect(0, 0, 100, 20), this, 0)) {
        delete m_valueTree;
        m_valueTree = nullptr;
    } else {
        m_valueTree->SetFont(font);
        m_valueTree->hide();
        connect(m_valueTree, &ComboTree::command, this, [this](int, int code) {
            // A pick in the tree shows the picked path.
            if (code == ComboTree::CBN_DBLCLK) {
                m_valueTree->SetText(m_valueTree->GetCurrentPath());
                update();
            }
        });
    }

    m_valueList = new QComboBox(this);
    m_valueList->setFont(font);
    m_valueList->setMaxVisibleItems(kDropDownHeight / std::max(1, m_valueList->fontMetrics().height() + 4));
    m_valueList->hide();

    m_conditionList = new QComboBox(this);
    m_conditionList->setFont(font);
    RefillConditions();
    connect(m_conditionList, &QComboBox::currentIndexChanged, this, [this] { OnConditionChanged(); });

    const int groupId = CGButton::NewGroupId();
    if (HasFilterImage()) {
        m_filterButton = MakeModeButton(m_filterImage, kFilterId);
        m_filterButton->SetGroup(groupId);
        connect(m_filterButton, &CIButton::command, this, [this] { OnFilter(); });
        if (!HasFindImage()) {
            m_mode = kModeFilter;
        }
    }
    if (HasFindImage()) {
        m_findButton = MakeModeButton(m_findImage, kFindId);
        m_findButton->SetGroup(groupId);
        connect(m_findButton, &CIButton::command, this, [this] { OnFind(); });
        if (!HasFilterImage()) {
            m_mode = kModeFind;
        }
    }
    if (HasCloseImage()) {
        m_closeButton = new CIButton(this);
        m_closeButton->Create(this, kCloseId);
        LoadImage(m_closeButton, m_closeImage);
        connect(m_closeButton, &CIButton::command, this, [this](int, int code) {
            if (code == CIButton::kCodeReleased) {
                OnClose();
            }
        });
        if (m_defaultButton == nullptr) {
            m_defaultButton = m_closeButton;
        }
    }

    m_valueEdit = new QLineEdit(this);
    m_valueEdit->setFont(font);
    m_valueEdit->installEventFilter(this);

    if (CGButton* pressed = m_mode == kModeFind ? m_findButton : m_filterButton) {
        pressed->Select();
    }
    Layout();
    m_valueEdit->setText(QString::fromStdString(m_valueText));
    OnConditionChanged();
    show();
    return true;
}

void CListFindFilter::RefillConditions()
{
    if (m_conditionList == nullptr) {
        return;
    }
    const int previous = m_conditionList->currentIndex();
    const QSignalBlocker quiet(m_conditionList);
    m_conditionList->clear();
    for (const auto& condition : m_conditions) {
        m_conditionList->addItem(QString::fromStdString(condition ? condition->caption : std::string()));
    }
    m_conditionList->setCurrentIndex(previous >= 0 ? previous : m_defaultCondition);
}

void CListFindFilter::SelectCondition(int index)
{
    if (m_conditionList != nullptr) {
        m_conditionList->setCurrentIndex(index);
    }
}

int CListFindFilter::GetCondition() const
{
    return m_conditionList != nullptr ? m_conditionList->currentIndex() : -1;
}

std::optional<CListFindFilter::Value> CListFindFilter::GetCurrentValue() const
{
    const int condition = GetCondition();
    if (const auto list = m_listValues.find(condition); list != m_listValues.end()) {
        const int at = m_valueList != nullptr ? m_valueList->currentIndex() : -1;
        if (at < 0 || at >= static_cast<int>(list->second.size())) {
            return std::nullopt;
        }
        return list->second[static_cast<size_t>(at)];
    }
    if (const auto tree = m_treeValues.find(condition); tree != m_treeValues.end()) {
        if (m_valueTree == nullptr || m_valueTree->GetTree()->GetSelectedItem() == kNoItem) {
            return std::nullopt;
        }
        const uintptr_t at = m_valueTree->GetItemData(m_valueTree->GetTree()->GetSelectedItem());
        if (at >= tree->second.size()) {
            return std::nullopt;
        }
        return Value{tree->second[at], 0};
    }
    return Value{m_valueText, 0};
}

void CListFindFilter::OnFind()
{
    const int before = m_mode;
    m_mode = kModeFind;
    emit sent(UM_FINDFILTER_FIND, before == kModeFilter ? 1 : 0, this);
}

void CListFindFilter::OnFilter()
{
    const int before = m_mode;
    m_mode = kModeFilter;
    if (m_valueEdit != nullptr) {
        m_valueText = m_valueEdit->text().toStdString();
    }
    if (GetCurrentValue()) {
        m_filterActive = true;
    }
    emit sent(UM_FINDFILTER_FILTER, before != kModeFilter ? 1 : 0, this);
}

void CListFindFilter::OnClose()
{
    m_filterActive = false;
    m_valueText.clear();
    if (m_valueEdit != nullptr) {
        m_valueEdit->clear();
    }
    emit sent(UM_FINDFILTER_CLOSE, 0, this);
}

void CListFindFilter::OnConditionChanged()
{
    const int condition = GetCondition();
    if (const auto list = m_listValues.find(condition); list != m_listValues.end()) {
        m_valueEdit->hide();
        if (m_valueTree != nullptr) {
            m_valueTree->hide();
        }
        m_valueList->clear();
        for (const Value& value : list->second) {
            m_valueList->addItem(QString::fromStdString(value.text));
        }
        m_valueList->setCurrentIndex(list->second.empty() ? -1 : 0);
        m_valueList->show();
    } else if (const auto tree = m_treeValues.find(condition); tree != m_treeValues.end() && m_valueTree) {
        m_valueEdit->hide();
        m_valueList->hide();
        m_valueTree->ResetContent();
        for (size_t i = 0; i < tree->second.size(); ++i) {
            // An empty path adds no item but keeps its index, so item data stays the value's index.
            if (!tree->second[i].empty()) {
                m_valueTree->SetItemData(m_valueTree->AddString(tree->second[i]), i);
            }
        }
        if (!tree->second.empty()) {
            m_valueTree->SelectString(tree->second.front());
            m_valueTree->SetText(tree->second.front());
        }
        m_valueTree->show();
    } else {
        m_valueList->hide();
        if (m_valueTree != nullptr) {
            m_valueTree->hide();
        }
        m_valueEdit->show();
    }
}

int CListFindFilter::ClosedHeight() const
{
    return m_conditionList != nullptr ? m_conditionList->sizeHint().height() : 0;
}

void CListFindFilter::Layout()
{
    const int w = width();
    const int h = height();
    if (m_conditionList == nullptr || w <= 0 || h <= 0) {
        return;
    }
    const int closed = ClosedHeight();
    const int listWidth = std::min(w * 40 / 100, 150);
    // A combo box's drop-down is its own window, so the control keeps its closed height.
    m_conditionList->setGeometry(5, (h - closed) / 2, listWidth, closed);

    int right = w - 5;
    int leftmost = w;
    for (CIButton* button : {static_cast<CIButton*>(m_filterButton), static_cast<CIButton*>(m_findButton),
                             m_closeButton}) {
        if (button == nullptr || button->GetImageCount() == 0) {
            continue;
        }
        const QSize size = button->GetImageSize();
        right -= size.width();
        button->setGeometry(right, (h - size.height()) / 2, size.width(), size.height());
        leftmost = right;
    }

    const int x = listWidth + 8;
    const int valueWidth = std::max(0, leftmost - listWidth - 11);
    m_valueEdit->setGeometry(x, (h - closed - 2) / 2, valueWidth, closed + 2);
    m_valueList->setGeometry(x, (h - closed) / 2, valueWidth, closed);
    if (m_valueTree != nullptr) {
        m_valueTree->MoveWindow(x, (h - closed) / 2, valueWidth, closed);
        m_valueTree->SetDroppedWidth(std::max(m_valueTree->GetDroppedWidth(), valueWidth));
    }
}

void CListFindFilter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void CListFindFilter::paintEvent(QPaintEvent* event)
{
    const int w = width();
    const int h = height();
    ui_util::CMemDC memory(devicePixelRatioF(), w, h);
    QPainter& painter = memory.Painter();
    if (!m_skinLeft.IsEmpty() && !m_skinMiddle.IsEmpty() && !m_skinRight.IsEmpty()) {
        m_skinLeft.Stretch(painter, QRect(0, 0, m_skinLeft.Width(), h));
        m_skinMiddle.Stretch(painter,
                             QRect(m_skinLeft.Width(), 0, w - m_skinLeft.Width() - m_skinRight.Width(), h));
        m_skinRight.Stretch(painter, QRect(w - m_skinRight.Width(), 0, m_skinRight.Width(), h));
    } else {
        memory.Fill(0xFFFFFF);
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(0, 0, w - 1, h - 1);
        const int boxLeft = m_conditionList != nullptr ? m_conditionList->geometry().right() + 2 : 0;
        painter.drawRect(boxLeft, 0, w - 1 - boxLeft, h - 1);
    }
    QPainter target(this);
    memory.CopyToPaint(target, event->rect());
}

bool CListFindFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_valueEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (m_mode == kModeFind) {
                OnFind();
            } else {
                OnFilter();
            }
            return true;
        }
        if (key == Qt::Key_Escape) {
            OnClose();
            return false;
        }
    }
    return QWidget::eventFilter(watched, event);
}
