#include "StandardDialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "ApplicationStorage.h"
#include "BaseData.h"
#include "GlobalStorage.h"
#include "MessageServer.h"
#include "QtUtilSpacer.h"

namespace {
// As large as its content, as a plain content widget would be, but never
// taller than the screen's free height: beyond that it scrolls.
class ContentArea : public QScrollArea
{
public:
    explicit ContentArea(QWidget* parent) : QScrollArea(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A content whose layout changed posts its request to the viewport.
        viewport()->installEventFilter(this);
    }
    QSize sizeHint() const override { return Fitted(widget() ? widget()->sizeHint() : QSize()); }
    QSize minimumSizeHint() const override { return Fitted(widget() ? widget()->minimumSizeHint() : QSize()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The content's layout changed (a group shown or hidden): the
        // dialog must learn the new size.
        if ((watched == widget() || watched == viewport()) && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    QSize Fitted(QSize content) const
    {
        const QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
        if (!shown || !content.isValid())
            return content;
        // Room for the window frame, the title and the "Close" row.
        const int tallest = std::max(100, shown->availableGeometry().height() - 120);
        if (content.height() <= tallest)
            return content;
        return QSize(content.width() + verticalScrollBar()->sizeHint().width(), tallest);
    }
};
} // namespace

StandardDialog::StandardDialog(QWidget* parent, GlobalStorage* storage, unsigned int flags)
    : QDialog(parent),
      m_p_GlobalStorage(storage),
      m_p_CloseButton(nullptr),
      m_p_Layout(nullptr),
      m_p_ContentArea(nullptr),
      m_p_Content(nullptr),
      m_ui_Flags(flags)
{
    setObjectName("StandardDialog");
    setModal(false);

    m_p_Layout = new QVBoxLayout(this);
    m_p_Layout->setContentsMargins(1, 1, 1, 1);
    m_p_ContentArea = new ContentArea(this);
    m_p_Content = new QWidget(m_p_ContentArea);
    m_p_ContentArea->setWidget(m_p_Content);
    m_p_Layout->addWidget(m_p_ContentArea, 0);

    QHBoxLayout* row = new QHBoxLayout();
    row->setSpacing(5);
    m_p_Layout->addLayout(row);
    if (!(m_ui_Flags & 1)) {
        m_p_CloseButton = new QPushButton(QCoreApplication::translate("StandardDialog", "Close"), this);
        QtUtilSpacer* spacer = new QtUtilSpacer(true, false, this);
        row->addWidget(spacer);
        row->addWidget(m_p_CloseButton);
        connect(m_p_CloseButton, &QPushButton::clicked, this, &StandardDialog::ClosePressed);
    }
}

StandardDialog::~StandardDialog()
{
    SavePosition();
    // A panel registered with its view's bus must not be called once gone.
    if (m_p_GlobalStorage && m_p_GlobalStorage->m_p_MessageServer)
        m_p_GlobalStorage->m_p_MessageServer->RemoveMessageReceiver(this);
}

void StandardDialog::keyPressEvent(QKeyEvent* event)
{
    // A dialog presses its default button on Return, which here would be
    // "Close" (or whatever button last had the focus): the panel vanished
    // under a user who typed a number. A focused button takes Return itself.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void StandardDialog::ClosePressed()
{
    hide();
}

void* StandardDialog::OnMessageReceiveCB(void* receiver, QString name, void* data)
{
    if (receiver)
        static_cast<StandardDialog*>(receiver)->OnMessageReceive(name, data);
    return nullptr;
}

void StandardDialog::OnMessageReceive(QString, void*)
{
}

void StandardDialog::LoadPosition(QString name)
{
    if (name.isEmpty())
        return;
    m_qs_PositionKey = name;
    if (!g_Application || !g_Application->m_p_BaseData)
        return;
    QString text;
    if (!g_Application->m_p_BaseData->GetValue(m_qs_PositionKey + ".Position", text))
        return;
    // Two numbers separated by a comma, as "%d,%d" reads them, but without
    // its undefined result for numbers beyond int: those are off every screen.
    const QByteArray bytes = text.toLatin1();
    const char* start = bytes.constData();
    char* end = nullptr;
    const long long x = std::strtoll(start, &end, 10);
    if (end == start || *end != ',')
        return;
    start = end + 1;
    const long long y = std::strtoll(start, &end, 10);
    if (end == start)
        return;
    const long long far = 1 << 24;
    m_RestorePosition = ReachablePosition(QPoint(int(std::clamp(x, -far, far)), int(std::clamp(y, -far, far))));
    m_b_RestorePending = true;
    move(m_RestorePosition);
}

void StandardDialog::setVisible(bool visible)
{
    if (visible && m_b_RestorePending) {
        // The kept position is that of the dialog's own area: its frame is
        // not known before the window manager has framed it, and a position
        // read as one kind and restored as the other moves the panel by its
        // frame at every start.
        m_b_RestorePending = false;
        const bool sized = testAttribute(Qt::WA_Resized);
        if (!sized)
            adjustSize();
        setGeometry(QRect(m_RestorePosition, size()));
        // Still sized by its layout, as a dialog never resized is.
        setAttribute(Qt::WA_Resized, sized);
    }
    QDialog::setVisible(visible);
}

QPoint StandardDialog::ReachablePosition(QPoint stored)
{
    // A corner big enough to grab the dialog by must lie on a screen; a
    // position from a screen that is gone is brought onto the primary one.
    const QSize grip(40, 20);
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens)
        if (screen->availableGeometry().intersects(QRect(stored, grip)))
            return stored;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return stored;
    const QRect area = primary->availableGeometry();
    return QPoint(std::clamp(stored.x(), area.left(), std::max(area.left(), area.right() - grip.width())),
                  std::clamp(stored.y(), area.top(), std::max(area.top(), area.bottom() - grip.height())));
}

void StandardDialog::showEvent(QShowEvent* event)
{
    m_b_WasShown = true;
    QDialog::showEvent(event);
}

void StandardDialog::SavePosition()
{
    // A dialog never shown has only the window system's default place, not
    // one the user chose: the stored one stays.
    if (!m_b_WasShown)
        return;
    if (m_qs_PositionKey.isEmpty() || !g_Application || !g_Application->m_p_BaseData)
        return;
    const QPoint place = geometry().topLeft();
    g_Application->m_p_BaseData->SetValue(m_qs_PositionKey + ".Position",
                                          QString::asprintf("%d,%d", place.x(), place.y()));
}

void StandardDialog::ResizeDisplay()
{
    // Groups of the content may just have been shown or hidden: its size
    // first, then its holder's, then the dialog's.
    if (m_p_Content->layout())
        m_p_Content->layout()->activate();
    m_p_ContentArea->updateGeometry();
    resize(1, 1);
    if (layout())
        layout()->activate();
    QCoreApplication::sendPostedEvents();
    resize(1, 1);
}
