/*
 * Measures the default font once and sets the tooltip colours when constructed; the static sizing
 * helpers use that instance through the application storage and fall back to the widget's own font
 * without it. The rest are separate helpers: override-cursor wrappers, a read-only palette,
 * parsing of drag payload bytes, and the screen-keeping chain, in which an application-wide event
 * filter calls KeepOnScreen for each window or dialog shown, KeepOnScreen picks a screen and takes
 * the frame from FrameMargins, and FitWithin computes the rectangle the window ends up in.
 */
#include "QtUtility.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QFont>
#include <QFontMetrics>
#include <QPalette>
#include <QToolTip>
#include <QWidget>

#include <algorithm>
#include <climits>

#include "ApplicationStorage.h"

QtUtility::QtUtility()
{
    QFontMetrics metrics{QFont()};
    m_i_MaximalFontWidth = metrics.maxWidth();
    m_i_MaximalFontHeight = metrics.height();

    // Tooltips: black text on light pink.
    QPalette palette;
    const QColor black(0, 0, 0);
    const QColor pink(255, 211, 211);
    // Setting all three colour groups keeps tooltips alike whether their window is active,
    // inactive or disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Text, black);
        palette.setColor(group, QPalette::ToolTipText, black);
        palette.setColor(group, QPalette::Window, pink);
        palette.setColor(group, QPalette::ToolTipBase, pink);
    }
    QToolTip::setPalette(palette);
}

int QtUtility::MaximalFontWidth(const QWidget* widget)
{
    if (g_Application && g_Application->m_p_QtUtility)
        return g_Application->m_p_QtUtility->GetMaximalFontWidth();
    // Reached only without the shared instance; the widget must then be non-null.
    return widget->fontMetrics().maxWidth();
}

int QtUtility::MaximalFontHeight(const QWidget* widget)
{
    if (g_Application && g_Application->m_p_QtUtility)
        return g_Application->m_p_QtUtility->GetMaximalFontHeight();
    return widget->fontMetrics().height();
}

void QtUtility::StartWaitingCursor()
{
    // Qt stacks override cursors, so every start needs one matching end.
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void QtUtility::EndWaitingCursor()
{
    QApplication::restoreOverrideCursor();
}

void QtUtility::SetWidgetReadOnlyColor(QWidget* widget)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    // The window colour is read from the widget's current group and then used as the field
    // background in every group.
    const QColor background = palette.color(palette.currentColorGroup(), QPalette::Window);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, background);
    widget->setPalette(palette);
}

QString QtUtility::GetDragSourceName(QByteArray* payload, QString* value)
{
    QString name;
    // E.g. a one-byte payload yields an empty name and leaves value untouched.
    if (!payload || payload->size() < 2 || payload->size() > 99)
        return name;
    const qsizetype eq = payload->indexOf('=');
    // Without '=' the whole payload is the name and value is not written. Name bytes become
    // Latin-1 code points, and a zero byte does not end the name.
    const qsizetype end = eq < 0 ? payload->size() : eq;
    for (qsizetype i = 0; i < end; ++i)
        name.append(QChar(uchar(payload->at(i))));
    if (eq >= 0 && value) {
        QString v;
        for (qsizetype i = eq + 1; i < payload->size(); ++i) {
            // The value is read as a C string: its zero byte ends it.
            if (payload->at(i) == '\0')
                break;
            v.append(QChar(uchar(payload->at(i))));
        }
        *value = v;
    }
    return name;
}

QString QtUtility::GetDragSourceText(QByteArray* payload)
{
    QString text;
    if (!payload)
        return text;
    for (char c : *payload)
        text.append(QChar(uchar(c)));
    return text;
}

QRect QtUtility::FitWithin(const QRect& client, const QMargins& frame, const QRect& available)
{
    const QRect framed = client.marginsAdded(frame);
    const int width = std::min(framed.width(), available.width());
    const int height = std::min(framed.height(), available.height());
    // width is at most the available width, so the clamp range is never inverted. E.g. client
    // (10,10,100,100), margins 5,20,5,5 and available (0,0,1920,1080): framed left 5, top -10,
    // 110x125; top clamps to 0, so the result is (10,20,100,100), moved 10 down.
    const int left = std::clamp(framed.left(), available.left(), available.left() + available.width() - width);
    const int top = std::clamp(framed.top(), available.top(), available.top() + available.height() - height);
    return QRect(left, top, width, height).marginsRemoved(frame);
}

QMargins QtUtility::FrameMargins(const QWidget* window)
{
    auto own = [](const QWidget* w) {
        const QRect outer = w->frameGeometry();
        const QRect inner = w->geometry();
        return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                        outer.bottom() - inner.bottom());
    };
    const QMargins margins = own(window);
    // A child widget, or a window that already has a frame, answers from its own geometry.
    if (!margins.isNull() || !window->isWindow())
        return margins;
    // Not framed yet: the frames of one program's windows are alike.
    for (QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && !(other->windowFlags() & Qt::FramelessWindowHint)
            && (other->windowType() == Qt::Window || other->windowType() == Qt::Dialog)) {
            const QMargins theirs = own(other);
            if (!theirs.isNull())
                return theirs;
        }
    // With no framed window to copy from, the margins are zero.
    return QMargins();
}

void QtUtility::KeepOnScreen(QWidget* window)
{
    if (!window || !window->isWindow())
        return;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return;
    const QMargins frame = FrameMargins(window);
    const QRect client = window->geometry();
    const QPoint centre = client.marginsAdded(frame).center();
    // The screen under the centre, else the one whose area is nearest to it.
    QScreen* chosen = nullptr;
    // The squared distance from the centre to a screen's area is zero inside it; the first screen
    // in the list wins ties, and long long keeps the squares of large offsets from overflowing.
    long long nearest = LLONG_MAX;
    for (QScreen* screen : screens) {
        const QRect area = screen->availableGeometry();
        const long long dx = std::max({0, area.left() - centre.x(), centre.x() - area.right()});
        const long long dy = std::max({0, area.top() - centre.y(), centre.y() - area.bottom()});
        if (dx * dx + dy * dy < nearest) {
            nearest = dx * dx + dy * dy;
            chosen = screen;
        }
    }
    // chosen is set by the first screen, whose distance is below the starting LLONG_MAX.
    const QRect fitted = FitWithin(client, frame, chosen->availableGeometry());
    if (fitted == client)
        return;
    // WA_Moved is unset when the program never positioned the window itself.
    if (!window->testAttribute(Qt::WA_Moved)) {
        // The window system chooses the place; only the size is this program's.
        if (fitted.size() != client.size())
            window->resize(fitted.size());
        return;
    }
    // The window's own area, as the position it was given is one.
    window->setGeometry(fitted);
}

namespace {
class ScreenKeeper : public QObject
{
public:
    ScreenKeeper() { QCoreApplication::instance()->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            QWidget* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow()
                && (widget->windowType() == Qt::Window || widget->windowType() == Qt::Dialog))
                QtUtility::KeepOnScreen(widget);
        }
        // The event is never consumed; the window still shows normally.
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

QObject* QtUtility::InstallScreenKeeper()
{
    // Null when no application object exists yet; the caller owns the keeper.
    return QCoreApplication::instance() ? new ScreenKeeper : nullptr;
}
