#include <gtest/gtest.h>

#include "ServicesTestSupport.h"
#include "Tracer.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

// Built during static initialisation, before main and before any test: the
// registry must already be usable.
static Tracer s_EarlyTracer("Early");

namespace {

std::vector<std::string> ModuleNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < Tracer::GetNumberOfModules(); i++)
        names.push_back(Tracer::GetEntry(i).m_qs_Name.toStdString());
    return names;
}

// The names the registry held, with the given ones added, in the order the
// registry keeps: by their characters' codes, capitals first.
std::vector<std::string> With(std::vector<std::string> names, std::initializer_list<const char*> added)
{
    for (const char* name : added)
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
}

int IndexOf(const char* name)
{
    return TraceModuleIndex(name);
}

std::string Traced(Tracer& t)
{
    testing::internal::CaptureStderr();
    t << 3 << 2.5 << true << "x\n";
    t << 7u << false << -1 << QString("\xc3\xa4") << "\n";
    return testing::internal::GetCapturedStderr();
}

} // namespace

// One test: the registry is process-wide, so its order is checked as a whole.
// Run alone it holds only the early tracer; run after the subsystem's other
// tests, also the modules those made (the program's own objects among them).
TEST(Tracer, RegistryStaysSortedAndKeepsFlagsAsEntriesMove)
{
    const std::vector<std::string> before = ModuleNames();
    EXPECT_EQ(before, With(before, {"Early"}));

    Tracer zoom("Zoom"), blend("Blend"), bus("MessageServer");
    const std::vector<std::string> four = With(before, {"Blend", "Early", "MessageServer", "Zoom"});
    EXPECT_EQ(ModuleNames(), four);

    Tracer zoom2("Zoom");
    EXPECT_EQ(Tracer::GetNumberOfModules(), (int)four.size());

    // Upper case sorts before lower case.
    Tracer lower("alpha");
    EXPECT_EQ(ModuleNames(), With(four, {"alpha"}));

    int z = IndexOf("Zoom");
    int marker = 0;
    Tracer::SetActive(z, true);
    Tracer::SetDataPointer(z, &marker);
    Tracer first("Aardvark");
    EXPECT_EQ(IndexOf("Zoom"), z + 1);
    TracerEntry moved = Tracer::GetEntry(z + 1);
    EXPECT_EQ(moved.m_i_Enabled, 1);
    EXPECT_EQ(moved.m_p_Data, &marker);
    EXPECT_EQ(Tracer::GetEntry(0).m_i_Enabled, 0);
    EXPECT_EQ(Tracer::GetEntry(0).m_p_Data, nullptr);

    // Out of range: a default entry, and setters change nothing.
    int count = Tracer::GetNumberOfModules();
    for (int i : {-1, count, count + 5}) {
        TracerEntry e = Tracer::GetEntry(i);
        EXPECT_TRUE(e.m_qs_Name.isEmpty());
        EXPECT_EQ(e.m_i_Enabled, 0);
        EXPECT_EQ(e.m_p_Data, nullptr);
        Tracer::SetActive(i, true);
        Tracer::SetDataPointer(i, &marker);
    }
    EXPECT_EQ(Tracer::GetNumberOfModules(), count);
    for (int i = 0; i < count; i++)
        if (i != IndexOf("Zoom")) {
            EXPECT_EQ(Tracer::GetEntry(i).m_i_Enabled, 0) << i;
            EXPECT_EQ(Tracer::GetEntry(i).m_p_Data, nullptr) << i;
        }
    Tracer::SetActive(IndexOf("Zoom"), false);
}

TEST(Tracer, WritesOnlyWhileItsModuleIsOn)
{
    Tracer t("Selection"), sameModule("Selection"), other("GraphicObjectMain");
    EXPECT_FALSE(t.TraceActive());
    EXPECT_EQ(Traced(t), "");

    Tracer::SetActive(IndexOf("Selection"), true);
    EXPECT_TRUE(t.TraceActive());
    EXPECT_TRUE(sameModule.TraceActive());
    Tracer copy(t);
    EXPECT_TRUE(copy.TraceActive());
    EXPECT_EQ(Traced(t), "3 2.500000 true x\n7 false -1 \xc3\xa4\n");
    EXPECT_EQ(Traced(other), "");

    Tracer::SetActive(IndexOf("Selection"), false);
    EXPECT_EQ(Traced(t), "");
}

TEST(Tracer, NumbersUseAPointWhateverTheLocale)
{
    CommaLocale comma;
    ASSERT_TRUE(comma.IsActive()) << "no locale with a decimal comma could be made";
    char plain[16];
    snprintf(plain, sizeof(plain), "%.1f", 2.5);
    ASSERT_STREQ(plain, "2,5");
    Tracer t("DrawingArea");
    Tracer::SetActive(IndexOf("DrawingArea"), true);
    EXPECT_EQ(Traced(t), "3 2.500000 true x\n7 false -1 \xc3\xa4\n");
    Tracer::SetActive(IndexOf("DrawingArea"), false);
}

