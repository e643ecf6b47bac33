#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "StrokeStepper.h"

namespace {

using Walk = std::vector<std::pair<int, int>>;

// Records every stamp; each changes the one pixel at its corner.
struct Recorder
{
    Walk stamps;
    StrokeStepper::Stamp Stamp()
    {
        return [this](int x, int y) {
            stamps.push_back({x, y});
            return RectRegion(x, y, 1, 1);
        };
    }
};

// The points of the line from (px, py) towards (x, y), worked out directly:
// one per step along the longer axis (y on a tie), the other coordinate
// moved by the exact slope and cut towards the start (integer division
// truncates towards zero); the end is left out.
Walk ExpectedLine(int px, int py, int x, int y)
{
    Walk walk;
    const long long dx = (long long)x - px, dy = (long long)y - py;
    const bool xMajor = std::llabs(dx) > std::llabs(dy);
    const long long steps = xMajor ? std::llabs(dx) : std::llabs(dy);
    for (long long i = 0; i < steps; ++i) {
        const long long major = xMajor ? px + (dx < 0 ? -i : i) : py + (dy < 0 ? -i : i);
        const long long minor = xMajor ? py + dy * i / steps : px + dx * i / steps;
        walk.push_back(xMajor ? std::make_pair((int)major, (int)minor) : std::make_pair((int)minor, (int)major));
    }
    return walk;
}

RectRegion Bounds(const Walk& walk)
{
    RectRegion r;
    r.SetEmpty();
    for (auto [x, y] : walk)
        r.AddRegion(RectRegion(x, y, 1, 1));
    return r;
}

void ExpectSameRegion(const RectRegion& a, const RectRegion& b)
{
    ASSERT_EQ(a.IsEmpty(), b.IsEmpty());
    if (a.IsEmpty())
        return;
    EXPECT_EQ(a.GetStartX(), b.GetStartX());
    EXPECT_EQ(a.GetStartY(), b.GetStartY());
    EXPECT_EQ(a.GetEndX(), b.GetEndX());
    EXPECT_EQ(a.GetEndY(), b.GetEndY());
}

} // namespace

TEST(StrokeStepper, LineStampsFromThePreviousPointUpToTheCurrentOne)
{
    const struct
    {
        int px, py, x, y;
        Walk walk;
    } cases[] = {
        {18, 18, 28, 18, {{18, 18}, {19, 18}, {20, 18}, {21, 18}, {22, 18}, {23, 18}, {24, 18}, {25, 18}, {26, 18},
                          {27, 18}}},
        {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {3, 3, 0, 0, {{3, 3}, {2, 2}, {1, 1}}},
        {5, 5, 5, 5, {}},
        {0, 0, 0, -2, {{0, 0}, {0, -1}}},
    };
    for (const auto& c : cases) {
        Recorder r;
        const RectRegion region = StrokeStepper::Line(c.px, c.py, c.x, c.y, r.Stamp());
        EXPECT_EQ(r.stamps, c.walk) << c.px << "," << c.py << " -> " << c.x << "," << c.y;
        ExpectSameRegion(region, Bounds(c.walk));
    }
}

TEST(StrokeStepper, LineFollowsTheDirectFormOnRandomPairs)
{
    std::mt19937 random(28);
    std::uniform_int_distribution<int> near(-50, 50);
    for (int i = 0; i < 2000; ++i) {
        const int px = near(random), py = near(random), x = near(random), y = near(random);
        Recorder r;
        const RectRegion region = StrokeStepper::Line(px, py, x, y, r.Stamp());
        ASSERT_EQ(r.stamps, ExpectedLine(px, py, x, y)) << px << "," << py << " -> " << x << "," << y;
        ExpectSameRegion(region, Bounds(r.stamps));
    }
}

// One event of a stroke: the brush centred on the pointer, a single stamp
// unless a continuous stroke moved since its previous event.
TEST(StrokeStepper, StepStampsOnceOrAlongTheGap)
{
    struct Case
    {
        const char* what;
        bool previous;
        bool continuous;
        int x, y;
        Walk walk;
    };
    // Previous pointer at (20, 20), brush 5 x 3: corners at (18, 19) and on.
    const Case cases[] = {
        {"press", false, true, 30, 20, {{28, 19}}},
        {"not continuous", true, false, 23, 20, {{21, 19}}},
        {"same corner", true, true, 20, 20, {{18, 19}}},
        {"drag", true, true, 23, 21, {{18, 19}, {19, 19}, {20, 19}}},
    };
    for (const Case& c : cases) {
        StrokeStepper stepper;
        stepper.Remember(20, 20);
        if (!c.previous)
            stepper.Forget();
        Recorder r;
        const RectRegion region = stepper.Step(c.x, c.y, 5, 3, c.continuous, r.Stamp());
        EXPECT_EQ(r.stamps, c.walk) << c.what;
        ExpectSameRegion(region, Bounds(c.walk));
    }
    // An even brush centres on the pixel right and below the middle; a
    // brush of size 0 stamps at the pointer.
    int x = 10, y = 10;
    StrokeStepper::Centre(x, y, 4, 0);
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(8, 10));
}
