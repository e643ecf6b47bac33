#include "TestRequests.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QTabBar>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QtMath>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ApplicationFrame.h"
#include "AutosaveHooks.h"
#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "QUToolButton.h"
#include "ScreenSettle.h"
#include "StatusBar.h"

namespace {
void WritePlaces(MainFrame* window, const QString& name)
{
    QFile file(name + ".part");
    if (!file.open(QIODevice::WriteOnly))
        return;
    QTextStream out(&file);
    for (int i = 0; i < 7; ++i)
        if (QUToolButton* button = window->GetToolButton(i)) {
            QPoint c = button->mapToGlobal(button->rect().center());
            out << "button " << i << " " << c.x() << " " << c.y() << "\n";
        }
    QWidget* area = window->GetImageFrame()->GetGlobalStorage()->m_p_DrawingArea;
    QPoint c = area->mapToGlobal(area->rect().center());
    out << "view " << c.x() << " " << c.y() << "\n";
    const QPoint corner = area->mapToGlobal(QPoint(0, 0));
    out << "corner " << corner.x() << " " << corner.y() << "\n";
    QMenuBar* bar = window->menuBar();
    for (QAction* action : bar->actions()) {
        const QPoint m = bar->mapToGlobal(bar->actionGeometry(action).center());
        out << "menu " << action->text().remove('&') << " " << m.x() << " " << m.y() << "\n";
    }
    out.flush();
    file.close();
    QFile::rename(name + ".part", name); // the test sees the file whole or not at all
}

// Writes a file whole or not at all, for a test that polls for it.
void WriteWhole(const QString& name, const QString& text)
{
    QFile file(name + ".part");
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(text.toUtf8());
    file.close();
    // A rename does not replace a file.
    QFile::remove(name);
    QFile::rename(name + ".part", name);
}

QWidget* TopLevel(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title)
            return w;
    return nullptr;
}

// The text of the label just left of a field, on the same row: what names
// the field on the screen.
QString LabelBeside(QWidget* field)
{
    QString text;
    int nearest = INT_MAX;
    const QRect f = field->geometry();
    for (QLabel* label : field->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        const QRect l = label->geometry();
        if (label->isVisible() && l.right() < f.left() && l.top() <= f.center().y() && l.bottom() >= f.center().y()
            && f.left() - l.right() < nearest) {
            nearest = f.left() - l.right();
            text = label->text();
        }
    }
    return text;
}

// What a control is called on the screen: its text, else its tool tip; a
// line edit without either by the label beside it.
QString Label(QWidget* w)
{
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        text = button->text();
    if (text.isEmpty())
        text = w->toolTip();
    if (text.isEmpty() && qobject_cast<QLineEdit*>(w) && w->parentWidget())
        text = LabelBeside(w);
    return text.remove('&').replace(' ', '_');
}

// The screen centres of the tabs of a window's tab bars that show:
// "QTabBar <text> <x> <y>".
QString Tabs(QWidget* top)
{
    QString text;
    for (QTabBar* bar : top->findChildren<QTabBar*>()) {
        if (!bar->isVisible())
            continue;
        for (int i = 0; i < bar->count(); ++i) {
            const QPoint c = bar->mapToGlobal(bar->tabRect(i).center());
            text += QString("QTabBar %1 %2 %3\n").arg(bar->tabText(i).remove('&').replace(' ', '_')).arg(c.x()).arg(c.y());
        }
    }
    return text;
}

// The screen centres of the rows of a window's trees that show, named by
// the texts from the top row down: "QTreeWidgetItem <a/b/c> <x> <y>".
QString TreeRows(QWidget* top)
{
    QString text;
    for (QTreeWidget* tree : top->findChildren<QTreeWidget*>()) {
        if (!tree->isVisible())
            continue;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            const QRect row = tree->visualItemRect(*it);
            if (row.isEmpty() || !tree->viewport()->rect().contains(row.center()))
                continue;
            QString path = (*it)->text(0);
            for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
                path = up->text(0) + "/" + path;
            const QPoint c = tree->viewport()->mapToGlobal(row.center());
            text += QString("QTreeWidgetItem %1 %2 %3\n").arg(path.replace(' ', '_')).arg(c.x()).arg(c.y());
        }
    }
    return text;
}

// The screen centres of the visible labelled controls of a window:
// "<class> <label> <x> <y>".
QString Places(QWidget* top)
{
    QString text;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        const QString label = Label(w);
        if (!w->isVisible() || label.isEmpty())
            continue;
        // A check box or radio button takes clicks only on its mark and text,
        // which sit at its left end.
        auto* button = qobject_cast<QAbstractButton*>(w);
        const bool marked = button && button->isCheckable() && !button->text().isEmpty();
        const QPoint c = w->mapToGlobal(marked ? QPoint(w->height() / 2, w->height() / 2) : w->rect().center());
        text += QString("%1 %2 %3 %4\n").arg(w->metaObject()->className(), label).arg(c.x()).arg(c.y());
    }
    return text + TreeRows(top) + Tabs(top);
}

// The texts of a window's labels that show, one a line: what a message
// box says; then those of its read-only text panes, line by line.
QString Texts(QWidget* top)
{
    QString text;
    for (QLabel* label : top->findChildren<QLabel*>())
        if (label->isVisible() && !label->text().isEmpty())
            text += label->text().replace('\n', ' ') + "\n";
    for (QPlainTextEdit* pane : top->findChildren<QPlainTextEdit*>())
        if (pane->isVisible() && !pane->toPlainText().isEmpty())
            text += pane->toPlainText() + "\n";
    return text;
}

// The values a window's controls show, shown or hidden, in the order the
// window made them.
QString Settings(QWidget* top)
{
    QString text;
    int n = 0;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        const QString name = QString("%1 %2").arg(n++).arg(Label(w));
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->isCheckable())
                text += QString("check %1 %2\n").arg(name).arg(button->isChecked());
        } else if (auto* slider = qobject_cast<QAbstractSlider*>(w))
            text += QString("slider %1 %2\n").arg(name).arg(slider->value());
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            text += QString("combo %1 %2\n").arg(name).arg(combo->currentIndex());
    }
    return text;
}

// Every mouse event that reaches the drawing surface, as it reaches it:
// "<press|move|release> <x> <y>" in surface pixels. A test waits for its
// pointer events here before it looks at the screen.
class EventLog : public QObject
{
public:
    EventLog(QObject* parent, const QString& name) : QObject(parent), m_o_File(name)
    {
        m_o_File.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A second press soon after the first comes as a double click, which
        // the surface takes as a press.
        const char* kind = event->type() == QEvent::MouseButtonPress     ? "press"
                           : event->type() == QEvent::MouseButtonDblClick ? "press"
                           : event->type() == QEvent::MouseMove          ? "move"
                           : event->type() == QEvent::MouseButtonRelease ? "release"
                                                                         : nullptr;
        if (kind && m_o_File.isOpen()) {
            const QPointF p = static_cast<QMouseEvent*>(event)->position();
            m_o_File.write(QString("%1 %2 %3\n").arg(kind).arg(qFloor(p.x())).arg(qFloor(p.y())).toUtf8());
            m_o_File.flush();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QFile m_o_File;
};

// Every mouse release that reaches a control, as the control takes it:
// "release <class> <label> <x> <y>" (a tree row as "QTreeWidgetItem
// <a/b/c>", an unlabelled widget as "-"), at the pointer's screen place. A
// test looks here to learn whether its click arrived.
class ClickLog : public QObject
{
public:
    ClickLog(QObject* parent, const QString& name) : QObject(parent), m_o_File(name)
    {
        m_o_File.open(QIODevice::WriteOnly | QIODevice::Truncate);
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() != QEvent::MouseButtonRelease || !widget || !m_o_File.isOpen())
            return false;
        // A release the control leaves goes on to its parents: the first
        // one to see it is the one under the pointer.
        auto* release = static_cast<QMouseEvent*>(event);
        const QPoint at = release->globalPosition().toPoint();
        if (release->timestamp() == m_u_LastTime && at == m_LastPlace)
            return false;
        m_u_LastTime = release->timestamp();
        m_LastPlace = at;
        QString name = QString("%1 %2").arg(widget->metaObject()->className(), Label(widget));
        if (auto* tree = qobject_cast<QTreeWidget*>(widget->parentWidget());
            tree && tree->viewport() == widget) {
            if (QTreeWidgetItem* item = tree->itemAt(release->position().toPoint())) {
                QString path = item->text(0);
                for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
                    path = up->text(0) + "/" + path;
                name = "QTreeWidgetItem " + path.replace(' ', '_');
            }
        } else if (auto* bar = qobject_cast<QTabBar*>(widget); bar && bar->tabAt(release->position().toPoint()) >= 0) {
            name = "QTabBar " + bar->tabText(bar->tabAt(release->position().toPoint())).remove('&').replace(' ', '_');
        } else if (Label(widget).isEmpty()) {
            name += "-";
        }
        m_o_File.write(QString("release %1 %2 %3\n").arg(name).arg(at.x()).arg(at.y()).toUtf8());
        m_o_File.flush();
        return false;
    }

private:
    QFile m_o_File;
    quint64 m_u_LastTime = 0;
    QPoint m_LastPlace;
};

// Every Return or Enter that reaches the program, once, as it comes:
// "Return list" while the list of a completer is shown (the list takes
// every key then, and a Return only closes it), otherwise "Return". A test
// looks here to learn whether its Return went to the list.
class ReturnLog : public QObject
{
public:
    ReturnLog(QObject* parent, const QString& name) : QObject(parent), m_o_File(name)
    {
        m_o_File.open(QIODevice::WriteOnly | QIODevice::Truncate);
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !m_o_File.isOpen())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // A key the widget leaves goes on to its parents: logged once.
        if (key->timestamp() == m_u_LastTime)
            return false;
        m_u_LastTime = key->timestamp();
        const bool list = qobject_cast<QAbstractItemView*>(QApplication::activePopupWidget());
        // Written once the key was handled: a list shown when it came took
        // it only where the file dialog is still the window in front (with
        // no name chosen in the list, the dialog takes the key too).
        QTimer::singleShot(0, this, [this, list] {
            QWidget* front = QApplication::activeModalWidget();
            const bool taken = list && qobject_cast<QFileDialog*>(front) && front->isVisible();
            m_o_File.write(taken ? "Return list\n" : "Return\n");
            m_o_File.flush();
        });
        return false;
    }

private:
    QFile m_o_File;
    quint64 m_u_LastTime = 0;
};

// Serves one request file at a time; a shot waits for the screen, and the
// request file goes only when all its lines were carried out.
class Server
{
public:
    Server(ApplicationFrame* frame, MainFrame* window, const QString& directory)
        : m_p_Frame(frame), m_p_Window(window), m_qs_Directory(directory)
    {
    }

    void Poll()
    {
        if (m_b_Busy || !m_p_Window)
            return;
        QFile request(m_qs_Directory + "/request");
        if (!request.open(QIODevice::ReadOnly))
            return;
        m_qsl_Lines = QString::fromUtf8(request.readAll()).split('\n', Qt::SkipEmptyParts);
        request.close();
        m_b_Busy = true;
        Next();
    }

private:
    void Next()
    {
        while (!m_qsl_Lines.isEmpty() && m_p_Window) {
            const QString line = m_qsl_Lines.takeFirst();
            if (line.startsWith("shot ")) {
                const QString name = line.mid(5);
                ScreenSettle::WhenShown(m_p_Window, [this, name](const QImage& shot) {
                    if (!shot.save(name, "PNG"))
                        std::fprintf(stderr, "Tessel: cannot write the screenshot %s\n", name.toLocal8Bit().constData());
                    Next();
                });
                return;
            }
            const QString arg = line.section(' ', 1);
            if (line.startsWith("cells "))
                WriteWhole(arg, AutosaveHooks::Cells(m_p_Frame));
            else if (line == "close")
                m_p_Window->ScheduleClose();
            else if (line.startsWith("save "))
                WriteWhole(arg + ".result", QString::number(m_p_Window->SaveFile(arg)) + "\n");
            else if (line.startsWith("told "))
                WriteWhole(arg, m_p_Frame->GetToldTexts().replaceInStrings("\n", " ").join("\n"));
            else if (line.startsWith("status "))
                WriteWhole(arg, m_p_Window->GetImageFrame()->GetGlobalStorage()->m_p_StatusBar->GetOperationText() + "\n");
            else if (line.startsWith("places ") || line.startsWith("settings ") || line.startsWith("window ")
                     || line.startsWith("texts ")) {
                // "places <file> <title>", "settings <file> <title>", "window <file.png> <title>",
                // "texts <file> <title>"
                const QString file = line.section(' ', 1, 1), title = line.section(' ', 2);
                QWidget* top = TopLevel(title);
                if (!top)
                    WriteWhole(file + ".missing", title + "\n");
                else if (line.startsWith("places "))
                    WriteWhole(file, Places(top));
                else if (line.startsWith("settings "))
                    WriteWhole(file, Settings(top));
                else if (line.startsWith("texts "))
                    WriteWhole(file, Texts(top));
                else {
                    // The window as it shows on the screen, frame left out.
                    const QRect r(top->mapToGlobal(QPoint(0, 0)), top->size());
                    top->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).save(file, "PNG");
                }
            }
        }
        QFile::remove(m_qs_Directory + "/request");
        m_b_Busy = false;
    }

    ApplicationFrame* m_p_Frame;
    QPointer<MainFrame> m_p_Window;
    QString m_qs_Directory;
    QStringList m_qsl_Lines;
    bool m_b_Busy = false;
};
} // namespace

void TestRequests::Install(ApplicationFrame* frame)
{
    const char* value = std::getenv("TESSEL_TEST_REQUESTS");
    if (!value || !*value || !frame->GetMainFrame(0))
        return;
    const QString directory = QString::fromLocal8Bit(value);
    MainFrame* window = frame->GetMainFrame(0);
    auto server = std::make_shared<Server>(frame, window, directory);
    // The places are written once the window's drawing is on the screen;
    // from then on the request file is polled.
    window->GetImageFrame()->GetGlobalStorage()->m_p_DrawingArea->installEventFilter(
        new EventLog(window, directory + "/events"));
    new ClickLog(window, directory + "/clicks");
    new ReturnLog(window, directory + "/keys");
    ScreenSettle::WhenShown(window, [window, directory, server](const QImage&) {
        WritePlaces(window, directory + "/places");
        QTimer* poll = new QTimer(window); // ends with the window
        QObject::connect(poll, &QTimer::timeout, [server] { server->Poll(); });
        poll->start(20);
    });
}
