/*
 * Tests QUTreePathEntry, which turns slash-separated names into a tree of folders and leaves, and
 * QUTreePath, a tree widget that gathers names with AddPath and builds items only when ViewList
 * runs. DumpEntry and DumpView render the model and the view as indented text, so a whole tree is
 * compared in one string. The tests cover the splitting rules, sorted display where only leaves
 * can be selected, and the SelectionHasChanged signal carrying a leaf's whole name.
 */
#include <QHeaderView>
#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "FullnameListItem.h"
#include "QUTreePath.h"
#include "QUTreePathEntry.h"
#include "WidgetTestApp.h"

namespace {

// One line per node, indented by depth: "name=value" for leaves, "name/" for
// folders; children in the order they were created.
void DumpEntry(const QUTreePathEntry& entry, int depth, QString& out)
{
    for (unsigned int i = 0; i < entry.m_l_Children.GetCount(); ++i) {
        const QUTreePathEntry* child = entry.m_l_Children.GetIndex(i);
        out += QString(depth * 2, QLatin1Char(' ')) + "[" + child->m_qs_Name + "]";
        // Kind 1 is printed as a folder; any other kind prints its stored value.
        out += child->m_i_Kind == 1 ? QString("/") : "=" + child->m_qs_Value;
        out += "\n";
        DumpEntry(*child, depth + 1, out);
    }
}

// The view as the user sees it: labels in displayed order, "*" on items that
// can be selected, "+" on expanded items, and the value each item reports.
void DumpItem(const QTreeWidgetItem* item, int depth, QString& out)
{
    // Every item is taken as a FullnameListItem, so GetFullname yields the whole name a selectable
    // item reports.
    const auto* named = static_cast<const FullnameListItem*>(item);
    out += QString(depth * 2, QLatin1Char(' ')) + "[" + item->text(0) + "]";
    if (item->flags() & Qt::ItemIsSelectable)
        out += "* " + named->GetFullname();
    if (item->isExpanded())
        out += "+";
    out += "\n";
    for (int i = 0; i < item->childCount(); ++i)
        DumpItem(item->child(i), depth + 1, out);
}

QString DumpView(const QTreeWidget& view)
{
    QString out;
    for (int i = 0; i < view.topLevelItemCount(); ++i)
        DumpItem(view.topLevelItem(i), 0, out);
    return out;
}

QTreeWidgetItem* FindItem(QTreeWidget& view, const QString& label)
{
    const QList<QTreeWidgetItem*> found = view.findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    // Returns the first match in recursive search order, or null. With duplicate labels such as
    // "max", only the first is reachable.
    return found.isEmpty() ? nullptr : found.first();
}

} // namespace

TEST(QUTreePathTest, NamesBecomeFoldersAndLeavesInOrderOfFirstUse)
{
    struct Case {
        QStringList paths;
        const char* tree;
    };
    const Case cases[] = {
        {{"Edge/Kirsch/max", "Edge/sobel_x", "Blur/gauss", "Edge/Kirsch/min"},
         "[Edge]/\n  [Kirsch]/\n    [max]=Edge/Kirsch/max\n    [min]=Edge/Kirsch/min\n"
         "  [sobel_x]=Edge/sobel_x\n[Blur]/\n  [gauss]=Blur/gauss\n"},
        {{"max", "max"}, "[max]=max\n[max]=max\n"},
        // A leading "/" keeps the whole name as one leaf.
        {{"/abs", "/", "//"}, "[/abs]=/abs\n[/]=/\n[//]=//\n"},
        {{"Edge/"}, "[Edge]/\n  []=Edge/\n"},
        {{""}, "[]=\n"},
        // After the first split the rest starts with "/", so it is one leaf.
        {{"a//b"}, "[a]/\n  [/b]=a//b\n"},
        // A leaf of the same name is reused as the parent.
        {{"max", "max/x"}, "[max]=max\n  [x]=max/x\n"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh root, and each path is passed as both name and value.
        QUTreePathEntry root;
        for (const QString& path : c.paths)
            root.AddPath(path, path);
        QString out;
        DumpEntry(root, 0, out);
        EXPECT_EQ(out.toStdString(), c.tree) << c.paths.join(", ").toStdString();
    }
}

TEST(QUTreePathTest, ViewSortsSiblingsAndOnlyLeavesCanBeSelected)
{
    WidgetTestApp();
    QUTreePath tree(nullptr);
    EXPECT_EQ(tree.columnCount(), 1);
    EXPECT_TRUE(tree.headerItem()->text(0).isEmpty());
    EXPECT_FALSE(tree.header()->isSortIndicatorShown());
    for (const char* path : {"Edge/Kirsch/max", "Edge/sobel_x", "max", "/abs", "Edge/", "Blur/gauss", "Edge/Kirsch/min",
                             "Edge/Kirsch/abs", "max", "max/x"})
        tree.AddPath(path);
    // AddPath alone creates no items; the view stays empty until ViewList.
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    // ViewList adds one expanded root with the given label. Under it, siblings are sorted by
    // label, folders are not selectable, both "max" leaves stay, and the first "max" also holds
    // "max/x".
    tree.ViewList("Filters");
    EXPECT_EQ(DumpView(tree).toStdString(),
              "[Filters]+\n"
              "  [/abs]* /abs\n"
              "  [Blur]\n"
              "    [gauss]* Blur/gauss\n"
              "  [Edge]\n"
              "    []* Edge/\n"
              "    [Kirsch]\n"
              "      [abs]* Edge/Kirsch/abs\n"
              "      [max]* Edge/Kirsch/max\n"
              "      [min]* Edge/Kirsch/min\n"
              "    [sobel_x]* Edge/sobel_x\n"
              "  [max]* max\n"
              "    [x]* max/x\n"
              "  [max]* max\n");
    // A folder shows an expand indicator even while collapsed.
    EXPECT_EQ(FindItem(tree, "Edge")->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);

    // A second build adds a second root and leaves the first alone.
    tree.AddPath("later");
    tree.ViewList("Again");
    ASSERT_EQ(tree.topLevelItemCount(), 2);
    EXPECT_EQ(tree.topLevelItem(0)->text(0), "Again");
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 6);
    EXPECT_EQ(tree.topLevelItem(1)->childCount(), 5);
}

TEST(QUTreePathTest, ClickingALeafReportsItsWholeName)
{
    WidgetTestApp();
    QUTreePath tree(nullptr);
    for (const char* path : {"Edge/Kirsch/max", "Edge/sobel_x", "Edge/"})
        tree.AddPath(path);
    tree.ViewList("Filters");
    tree.expandAll();
    // The tree must be shown and exposed so that visualItemRect gives real viewport coordinates to
    // click at.
    tree.resize(300, 300);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    EXPECT_TRUE(tree.GetSelected().isEmpty());

    QSignalSpy spy(&tree, &QUTreePath::SelectionHasChanged);
    auto click = [&](const QString& label) {
        QTreeWidgetItem* item = FindItem(tree, label);
        ASSERT_NE(item, nullptr) << label.toStdString();
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
    };

    // The root and folders take no selection.
    click("Filters");
    click("Edge");
    click("Kirsch");
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(tree.GetSelected().isEmpty());

    const struct {
        const char* label;
        const char* value;
    } leaves[] = {{"max", "Edge/Kirsch/max"}, {"sobel_x", "Edge/sobel_x"}, {"", "Edge/"}};
    for (const auto& leaf : leaves) {
        spy.clear();
        click(leaf.label);
        ASSERT_EQ(spy.count(), 1) << leaf.label;
        EXPECT_EQ(spy.at(0).at(0).toString(), leaf.value);
        EXPECT_EQ(tree.GetSelected(), leaf.value);
    }

    // Clicking a folder keeps the chosen leaf.
    spy.clear();
    click("Kirsch");
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(tree.GetSelected(), "Edge/");

    spy.clear();
    // Clearing the selection emits once with an empty name.
    tree.clearSelection();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toString().isEmpty());
    EXPECT_TRUE(tree.GetSelected().isEmpty());
}
