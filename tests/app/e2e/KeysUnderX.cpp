// The main window's keys under a real X server: each key is typed with
// xdotool, as a user types it (with Shift where the layout needs it), and
// must reach its command. Offscreen tests cannot show this, because there
// the program itself makes up the key events.
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

#include "ApplicationFrame.h"
#include "FixedRotation.h"
#include "GlobalStorage.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "PanelFactory.h"
#include "PixelBuffer.h"
#include "XDriver.h"
#include "ZoomSteps.h"
#include "ScopedSetting.h"

namespace {
class RecordingPanels : public PanelFactory
{
public:
    class Panel : public QWidget, public FixedRotation, public ZoomSteps
    {
    public:
        explicit Panel(QStringList* calls) : QWidget(nullptr), m_p_Calls(calls) {}
        void RotateFixedAngle(int degrees) override { *m_p_Calls << QString("rotate %1").arg(degrees); }
        void ZoomInOneStep() override { *m_p_Calls << "zoom in"; }
        void ZoomOutOneStep() override { *m_p_Calls << "zoom out"; }

    private:
        QStringList* m_p_Calls;
    };

    QWidget* CreatePanel(PanelKind, MainFrame*, GlobalStorage*) override { return new Panel(&m_l_Calls); }
    QStringList m_l_Calls;
};

void Type(const QString& key)
{
    XdotoolNow({"key", "--clearmodifiers", key});
}

// Counts the releases of keys other than modifiers: once the release of a
// typed key has arrived, everything its press could set off has happened.
class KeyReleases : public QObject
{
public:
    int m_i_Count = 0;

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease && object->isWidgetType()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta)
                ++m_i_Count;
        }
        return false;
    }
};
} // namespace

int main(int argc, char** argv)
{
    UnderXSetup setup(argc, argv);
    QApplication application(argc, argv);
    {
        ApplicationFrame frame(&application);
        frame.SetTerminateHandler([] {});
        RecordingPanels panels;
        ScopedSetting<PanelFactory*> installed(MainFrame::SetPanelFactory, &panels);
        MainFrame* window = new MainFrame(nullptr, &application, &frame);
        frame.AddMainFrame(window);
        window->GetImageFrame()->ReplacePixelbuffer(new PixelBuffer(3000, 3000, 32, true, true, true));
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window, 30000)) {
            Fail("the window never became active");
            return FinishUnderX("");
        }
        const struct { const char* key; const char* call; } keys[] = {
            {"less", "zoom out"},         {"greater", "zoom in"},      // as the layout maps them
            {"shift+comma", "zoom out"},  {"shift+period", "zoom in"}, // as typed on a US keyboard
            {"7", "rotate 270"},          {"8", "rotate 180"},         {"9", "rotate 90"},
        };
        KeyReleases releases;
        application.installEventFilter(&releases);
        for (const auto& k : keys) {
            panels.m_l_Calls.clear();
            const int released = releases.m_i_Count;
            Type(k.key);
            // A second call from the same key would have come by its release.
            WaitFor([&] { return releases.m_i_Count > released; }, k.key);
            if (panels.m_l_Calls.join(",") != k.call) {
                Fail(QString("key %1: expected \"%2\", got \"%3\"").arg(k.key, k.call, panels.m_l_Calls.join(",")));
            }
        }
        QScrollBar* right = window->GetImageFrame()->GetRightScrollbar();
        QScrollBar* bottom = window->GetImageFrame()->GetBottomScrollbar();
        const struct { const char* key; QScrollBar* bar; bool away; } arrows[] = {
            {"Down", right, true}, {"Up", right, false}, {"Right", bottom, true}, {"Left", bottom, false},
        };
        for (const auto& a : arrows) {
            Type(a.key);
            WaitFor([&] { return (a.bar->value() > 0) == a.away; }, a.key);
            if ((a.bar->value() > 0) != a.away) {
                Fail(QString("key %1: scroll bar at %2 (max %3), focus %4")
                         .arg(a.key)
                         .arg(a.bar->value())
                         .arg(a.bar->maximum())
                         .arg(QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                          : "none"));
            }
        }
        frame.RemoveMainFrame(window);
        delete window;
    }
    return FinishUnderX("keys under X");
}
