#pragma once
// The children of a window whose fixed layout needs more height than the window has (a dialog or a panel on a
// screen of few logical pixels, at device pixel ratio 2): the owner places its children for the height they
// need, as its layout says, and the scroller shows a scroll bar at the window's right edge, moves the children up
// by its value, follows the mouse wheel and keeps the child that takes the keyboard focus in view. What does not
// need it shows no bar and stays where it was placed. The owner paints what it draws itself translated by
// -Offset().

#include <QObject>
#include <QPointer>
#include <QScrollBar>

#include <map>
#include <vector>

class QWidget;

class CContentScroller : public QObject {
    Q_OBJECT
public:
    // The bar's width: an owner that keeps its children clear of it lays them out that much narrower.
    static constexpr int kBarWidth = 12;

    // `fixed`: children that stay where they are (a caption bar); the band below the highest of them scrolls.
    explicit CContentScroller(QWidget& host, std::vector<QWidget*> fixed = {});
    ~CContentScroller() override;

    // After the owner placed its children (at the positions of its layout): the content reaches the lowest child's
    // bottom plus `bottomMargin`; the bar shows when that is below the window's bottom, and the children move up by
    // its value. Children the owner moved since keep the owner's places.
    void Apply(int bottomMargin = 0);
    // How far the content is moved up.
    int Offset() const { return m_offset; }
    bool IsScrolling() const { return m_bar.isVisible(); }
    QScrollBar& Bar() { return m_bar; }
    // Scrolls so that the rectangle (the host's coordinates as the layout placed it) is in view.
    void EnsureVisible(const QRect& placed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MoveTo(int offset);
    // The children that scroll, at the places the owner gave them.
    std::map<QWidget*, QPoint> PlacedChildren() const;
    int ScrolledTop() const;

    QWidget& m_host;
    std::vector<QPointer<QWidget>> m_fixed;
    QScrollBar m_bar;
    int m_offset = 0;
    // Where the scroller last put each child, so that a child the owner moved since is told from one it moved.
    std::map<QWidget*, QPoint> m_moved;
    bool m_applying = false;
};
