#include <QApplication>
#include <QPushButton>
#include <QTemporaryFile>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

#include "AppTestSupport.h"
#include "ApplicationFrame.h"
#include "MainFrame.h"
#include "Tracer.h"
#include "TracerBox.h"

namespace {
// Registered out of name order: the registry keeps them sorted.
Tracer g_Zebra("TracerBoxTestZebra");
Tracer g_Apple("TracerBoxTestApple");
Tracer g_Mango("TracerBoxTestMango");

// What the three modules print to the standard error stream.
QByteArray TraceOutput()
{
    QTemporaryFile capture;
    EXPECT_TRUE(capture.open());
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(capture.handle(), STDERR_FILENO);
    g_Apple << "apple;";
    g_Mango << "mango;";
    g_Zebra << "zebra;";
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    ::close(saved);
    capture.seek(0);
    return capture.readAll();
}

int ModuleIndex(const QString& name)
{
    for (int i = 0; i < Tracer::GetNumberOfModules(); ++i)
        if (Tracer::GetEntry(i).m_qs_Name == name)
            return i;
    return -1;
}

// "name:1" for a ticked item, "name:0" for one not ticked, in list order.
QStringList Marks(TracerBox* box)
{
    QStringList marks;
    QTreeWidget* list = box->GetListView();
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        marks << list->topLevelItem(i)->text(0) + ":" + (list->topLevelItem(i)->checkState(0) == Qt::Checked ? "1" : "0");
    return marks;
}

QTreeWidgetItem* Item(TracerBox* box, const QString& name)
{
    const QList<QTreeWidgetItem*> found = box->GetListView()->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found[0];
}

// Toggles the item's check mark from the keyboard, as the user does.
void Toggle(TracerBox* box, const QString& name)
{
    QTreeWidgetItem* item = Item(box, name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    box->GetListView()->setCurrentItem(item);
    QTest::keyClick(box->GetListView(), Qt::Key_Space);
}

class TracerBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < Tracer::GetNumberOfModules(); ++i)
            Tracer::SetActive(i, false);
    }
    MainFrame* NewWindow()
    {
        MainFrame* window = new MainFrame(nullptr, TestApplication(), m_Shell.Frame());
        m_Shell.Frame()->AddMainFrame(window);
        return window;
    }
    static TracerBox* BoxOf(MainFrame* window) { return window->findChild<TracerBox*>(); }

    ShellFixture m_Shell;
};

TEST_F(TracerBoxTest, ListsTheModulesInNameOrderWithTheirSwitches)
{
    Tracer::SetActive(ModuleIndex("TracerBoxTestMango"), true);
    MainFrame* window = NewWindow();
    TracerBox* box = BoxOf(window);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "TracerBox");
    EXPECT_EQ(box->GetListView()->headerItem()->text(0), "Module");
    EXPECT_EQ(box->GetListView()->columnWidth(0), 200);

    // The window's command lists the registry afresh and shows the dialog.
    window->TracerBoxMenu();
    EXPECT_TRUE(box->isVisible());
    QStringList expected;
    for (int i = 0; i < Tracer::GetNumberOfModules(); ++i)
        expected << Tracer::GetEntry(i).m_qs_Name + ":" + (Tracer::GetEntry(i).m_i_Enabled ? "1" : "0");
    EXPECT_EQ(Marks(box), expected);
    const QStringList ours = Marks(box).filter("TracerBoxTest");
    EXPECT_EQ(ours, (QStringList{"TracerBoxTestApple:0", "TracerBoxTestMango:1", "TracerBoxTestZebra:0"}));
}

TEST_F(TracerBoxTest, ButtonsAndCheckMarksSwitchTheOutput)
{
    MainFrame* window = NewWindow();
    TracerBox* box = BoxOf(window);
    window->TracerBoxMenu();
    EXPECT_EQ(TraceOutput(), "");

    QTest::mouseClick(box->GetEnableAllButton(), Qt::LeftButton);
    EXPECT_TRUE(Marks(box).filter(":0").isEmpty()) << Marks(box).join(" ").toStdString();
    EXPECT_EQ(TraceOutput(), "apple;mango;zebra;");

    // Unticking one silences only that one; ticking it again brings it back.
    Toggle(box, "TracerBoxTestMango");
    EXPECT_EQ(TraceOutput(), "apple;zebra;");
    EXPECT_EQ(Marks(box).filter(":0"), QStringList{"TracerBoxTestMango:0"});
    Toggle(box, "TracerBoxTestMango");
    EXPECT_EQ(TraceOutput(), "apple;mango;zebra;");

    QTest::mouseClick(box->GetNoOutputButton(), Qt::LeftButton);
    EXPECT_TRUE(Marks(box).filter(":1").isEmpty()) << Marks(box).join(" ").toStdString();
    EXPECT_EQ(TraceOutput(), "");
    Toggle(box, "TracerBoxTestZebra");
    EXPECT_EQ(TraceOutput(), "zebra;");
    box->ListViewClicked(nullptr); // a click beside every item
    EXPECT_EQ(TraceOutput(), "zebra;");
}

TEST_F(TracerBoxTest, EachWindowsSwitchesWorkAfterAnotherListedTheModules)
{
    MainFrame* first = NewWindow();
    MainFrame* second = NewWindow();
    TracerBox* firstBox = BoxOf(first);
    first->TracerBoxMenu();
    second->TracerBoxMenu(); // the registry now points at the second window's items
    Toggle(firstBox, "TracerBoxTestApple");
    EXPECT_EQ(TraceOutput(), "apple;");

    // A dialog that goes leaves no pointer to its items in the registry.
    const int apple = ModuleIndex("TracerBoxTestApple");
    ASSERT_NE(Tracer::GetEntry(apple).m_p_Data, nullptr);
    m_Shell.Frame()->RemoveMainFrame(second);
    delete second;
    EXPECT_EQ(Tracer::GetEntry(apple).m_p_Data, nullptr);
    Toggle(firstBox, "TracerBoxTestApple");
    EXPECT_EQ(TraceOutput(), "");
}
} // namespace
