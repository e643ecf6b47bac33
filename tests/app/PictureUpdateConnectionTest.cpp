#include <QAction>
#include <QApplication>
#include <QMenu>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AppTestSupport.h"
#include "ApplicationFrame.h"
#include "ImageFrame.h"
#include "MainFrame.h"
#include "PictureUpdateConnection.h"
#include "PixelBuffer.h"

namespace {
// A parent as the paint panel is one: it clears the child side on code 1
// (unless told to leave it, as a parent may).
struct Parent
{
    explicit Parent(bool cleansOnEnd = true) : m_Link(Callback(EventCB, this)), m_b_CleansOnEnd(cleansOnEnd) {}
    static void* EventCB(void* self, void* message)
    {
        auto* parent = static_cast<Parent*>(self);
        auto* update = static_cast<PictureUpdateMessage*>(message);
        parent->m_l_Codes.push_back(update->m_i_Code);
        if (update->m_i_Code == 1 && parent->m_b_CleansOnEnd)
            parent->m_Link.CleanChild();
        if (update->m_i_Code == 3)
            parent->m_i_Width = update->m_p_Picture->GetWidth();
        return nullptr;
    }
    PictureUpdateConnection m_Link;
    bool m_b_CleansOnEnd;
    std::vector<int> m_l_Codes;
    int m_i_Width = 0;
};

QAction* UpdateParentAction(MainFrame* window)
{
    for (QAction* action : window->GetFileMenu()->actions())
        if (action->text() == "Update Parent")
            return action;
    return nullptr;
}

// Closed as the user closes it: deleted from the event loop.
void CloseWindow(MainFrame* window)
{
    window->CloseFile();
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

MainFrame* OpenChild(Parent& parent, int width)
{
    PixelBuffer image(width, 2, 32, true, true, true);
    MainFrame* window = MainFrame::NewPicture(&image);
    window->SetParentPicture(&parent.m_Link);
    return window;
}
} // namespace

TEST(PictureUpdateConnectionTest, ChildHandsItsImageBackAndTellsItsEnd)
{
    ShellFixture shell;
    Parent parent;
    MainFrame* child = OpenChild(parent, 7);
    ASSERT_NE(UpdateParentAction(child), nullptr);
    EXPECT_TRUE(UpdateParentAction(child)->isVisible());
    child->UpdateParentPressed();
    EXPECT_EQ(parent.m_l_Codes, std::vector<int>{3});
    EXPECT_EQ(parent.m_i_Width, 7);

    CloseWindow(child);
    EXPECT_EQ(parent.m_l_Codes, (std::vector<int>{3, 1}));
    EXPECT_FALSE(parent.m_Link.HasChild());
}

TEST(PictureUpdateConnectionTest, ParentEndingFirstLeavesAnOrdinaryWindow)
{
    ShellFixture shell;
    auto parent = std::make_unique<Parent>();
    MainFrame* child = OpenChild(*parent, 3);
    parent.reset();
    EXPECT_FALSE(UpdateParentAction(child)->isVisible());
    child->UpdateParentPressed(); // reaches nothing
    CloseWindow(child);
}

TEST(PictureUpdateConnectionTest, SecondChildTakesTheLinkAndTheFirstIsLetGo)
{
    ShellFixture shell;
    Parent parent;
    MainFrame* first = OpenChild(parent, 3);
    MainFrame* second = OpenChild(parent, 4);
    EXPECT_FALSE(UpdateParentAction(first)->isVisible());
    first->UpdateParentPressed();
    EXPECT_TRUE(parent.m_l_Codes.empty());
    CloseWindow(first); // no longer linked: tells nobody
    EXPECT_TRUE(parent.m_l_Codes.empty());
    second->UpdateParentPressed();
    EXPECT_EQ(parent.m_i_Width, 4);
    CloseWindow(second);
    EXPECT_EQ(parent.m_l_Codes, (std::vector<int>{3, 1}));
}

// A window linked again lets go of its first parent: that parent hears the
// window end, keeps no pointer to it and is never called by it again, even
// when it outlives the window or the window outlives it.
TEST(PictureUpdateConnectionTest, RelinkedWindowLetsGoOfItsFirstParent)
{
    for (bool cleans : {true, false}) {
        SCOPED_TRACE(cleans ? "parent clears the child on code 1" : "parent leaves the child set");
        ShellFixture shell;
        auto first = std::make_unique<Parent>(cleans);
        Parent second;
        MainFrame* window = OpenChild(*first, 5);
        window->SetParentPicture(&second.m_Link);
        EXPECT_EQ(first->m_l_Codes, std::vector<int>{1});
        EXPECT_FALSE(first->m_Link.HasChild());
        EXPECT_TRUE(second.m_Link.HasChild());
        ASSERT_NE(UpdateParentAction(window), nullptr);
        EXPECT_TRUE(UpdateParentAction(window)->isVisible());

        window->UpdateParentPressed();
        EXPECT_EQ(first->m_l_Codes, std::vector<int>{1});
        EXPECT_EQ(second.m_l_Codes, std::vector<int>{3});
        EXPECT_EQ(second.m_i_Width, 5);

        // The first parent ending reaches nothing (the window would be told a
        // second time, and hide its item, if the link still held it).
        first.reset();
        EXPECT_TRUE(UpdateParentAction(window)->isVisible());
        CloseWindow(window);
        EXPECT_EQ(second.m_l_Codes, (std::vector<int>{3, 1}));
    }

    // Unlinked by a null link: the parent is told, the item hides, and the
    // parent may end after the window.
    ShellFixture shell;
    Parent parent;
    MainFrame* window = OpenChild(parent, 2);
    window->SetParentPicture(nullptr);
    EXPECT_EQ(parent.m_l_Codes, std::vector<int>{1});
    EXPECT_FALSE(parent.m_Link.HasChild());
    EXPECT_FALSE(UpdateParentAction(window)->isVisible());
    window->UpdateParentPressed();
    EXPECT_EQ(parent.m_l_Codes, std::vector<int>{1});
    CloseWindow(window);
    EXPECT_EQ(parent.m_l_Codes, std::vector<int>{1});
}

// Linked to the link it already has: nothing changes, nobody is told.
TEST(PictureUpdateConnectionTest, LinkingTheSameLinkAgainChangesNothing)
{
    ShellFixture shell;
    Parent parent;
    MainFrame* window = OpenChild(parent, 6);
    window->SetParentPicture(&parent.m_Link);
    EXPECT_TRUE(parent.m_l_Codes.empty());
    EXPECT_TRUE(UpdateParentAction(window)->isVisible());
    window->UpdateParentPressed();
    EXPECT_EQ(parent.m_l_Codes, std::vector<int>{3});
    CloseWindow(window);
    EXPECT_EQ(parent.m_l_Codes, (std::vector<int>{3, 1}));
}
