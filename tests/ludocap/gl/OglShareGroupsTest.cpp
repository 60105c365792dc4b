// The share groups of the game's contexts, as the context creators report them: which living
// context a destroyed one's shared names go to.
#include "ludocap/backends/gl/OglShareGroups.h"

#include <gtest/gtest.h>

namespace {

// Distinct addresses standing for the game's contexts.
char a, b, c, d, e;

class OglShareGroupsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (char* context : {&a, &b, &c, &d, &e})
            noteContextGone(context);
    }
};

TEST_F(OglShareGroupsTest, AGroupReachesThroughEveryShareContextAndEndsWithItsLastMember)
{
    noteContextMade(&b, &a); // b shares a's names
    noteContextMade(&c, &b); // and c b's, so a's too
    noteContextMade(&d, nullptr); // d shares nothing
    EXPECT_EQ(livingShareOf(&c, &a), &a) << "the preferred context, of the group";
    EXPECT_EQ(livingShareOf(&a, &c), &c);
    EXPECT_NE(livingShareOf(&c, &d), nullptr) << "another of the group when the preferred one is not";
    EXPECT_NE(livingShareOf(&c, &d), &d);
    EXPECT_EQ(livingShareOf(&d, &a), nullptr) << "a context made alone shares with none";
    EXPECT_EQ(livingShareOf(&e, &a), nullptr) << "a context the agent never saw made";

    noteContextGone(&b); // the group lives on through a and c
    EXPECT_EQ(livingShareOf(&c, nullptr), &a);
    EXPECT_EQ(livingShareOf(&a, &a), &c) << "never the context itself";
    noteContextGone(&c);
    EXPECT_EQ(livingShareOf(&a, nullptr), nullptr) << "the last of its group";
}

TEST_F(OglShareGroupsTest, SeparateGroupsNeverMeet)
{
    noteContextMade(&b, &a);
    noteContextMade(&d, &c);
    EXPECT_EQ(livingShareOf(&a, &d), &b);
    EXPECT_EQ(livingShareOf(&d, &a), &c);
    // An address used again after its context went starts with no group.
    noteContextGone(&b);
    noteContextMade(&b, &c);
    EXPECT_EQ(livingShareOf(&a, &b), nullptr);
    EXPECT_EQ(livingShareOf(&b, nullptr), &c);
}

} // namespace
