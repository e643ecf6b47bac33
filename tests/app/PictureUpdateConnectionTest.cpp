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
// A parent as the paint panel is one: it clears the child side on code 1.
struct Parent
{
    Parent() : m_Link(Callback(EventCB, this)) {}
    static void* EventCB(void* self, void* message)
    {
        auto* parent = static_cast<Parent*>(self);
        auto* update = static_cast<PictureUpdateMessage*>(message);
        parent->m_l_Codes.push_back(update->m_i_Code);
        if (update->m_i_Code == 1)
            parent->m_Link.CleanChild();
        if (update->m_i_Code == 3)
            parent->m_i_Width = update->m_p_Picture->GetWidth();
        return nullptr;
    }
    PictureUpdateConnection m_Link;
    std::vector<int> m_l_Codes;
    int m_i_Width = 0;
};

QAction* UpdateAction(MainFrame* window)
{
    for (QAction* action : window->GetFileMenu()->actions())
        if (action->text() == "Update Parent")
            return action;
    return nullptr;
}

// Closed as the user closes it: deleted from the event loop.
void Close(MainFrame* window)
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
    ASSERT_NE(UpdateAction(child), nullptr);
    EXPECT_TRUE(UpdateAction(child)->isVisible());
    child->UpdateParentPressed();
    EXPECT_EQ(parent.m_l_Codes, std::vector<int>{3});
    EXPECT_EQ(parent.m_i_Width, 7);

    Close(child);
    EXPECT_EQ(parent.m_l_Codes, (std::vector<int>{3, 1}));
    EXPECT_FALSE(parent.m_Link.HasChild());
}

TEST(PictureUpdateConnectionTest, ParentEndingFirstLeavesAnOrdinaryWindow)
{
    ShellFixture shell;
    auto parent = std::make_unique<Parent>();
    MainFrame* child = OpenChild(*parent, 3);
    parent.reset();
    EXPECT_FALSE(UpdateAction(child)->isVisible());
    child->UpdateParentPressed(); // reaches nothing
    Close(child);
}

TEST(PictureUpdateConnectionTest, SecondChildTakesTheLinkAndTheFirstIsLetGo)
{
    ShellFixture shell;
    Parent parent;
    MainFrame* first = OpenChild(parent, 3);
    MainFrame* second = OpenChild(parent, 4);
    EXPECT_FALSE(UpdateAction(first)->isVisible());
    first->UpdateParentPressed();
    EXPECT_TRUE(parent.m_l_Codes.empty());
    Close(first); // no longer linked: tells nobody
    EXPECT_TRUE(parent.m_l_Codes.empty());
    second->UpdateParentPressed();
    EXPECT_EQ(parent.m_i_Width, 4);
    Close(second);
    EXPECT_EQ(parent.m_l_Codes, (std::vector<int>{3, 1}));
}
