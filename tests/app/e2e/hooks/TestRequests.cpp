#include "TestRequests.h"

#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTextStream>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ApplicationFrame.h"
#include "DrawingArea.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "QUToolButton.h"
#include "ScreenSettle.h"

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
    out.flush();
    file.close();
    QFile::rename(name + ".part", name); // the test sees the file whole or not at all
}

// Serves one request file at a time; a shot waits for the screen, and the
// request file goes only when all its lines were carried out.
class Server
{
public:
    Server(MainFrame* window, const QString& directory) : m_p_Window(window), m_qs_Directory(directory) {}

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
            if (line == "close")
                m_p_Window->ScheduleClose();
        }
        QFile::remove(m_qs_Directory + "/request");
        m_b_Busy = false;
    }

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
    auto server = std::make_shared<Server>(window, directory);
    // The places are written once the window's drawing is on the screen;
    // from then on the request file is polled.
    ScreenSettle::WhenShown(window, [window, directory, server](const QImage&) {
        WritePlaces(window, directory + "/places");
        QTimer* poll = new QTimer(window); // ends with the window
        QObject::connect(poll, &QTimer::timeout, [server] { server->Poll(); });
        poll->start(20);
    });
}
