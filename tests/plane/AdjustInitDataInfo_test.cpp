/*
 * Checks that the plane adjustment's input bundle behaves as a plain value: a new one starts with
 * empty lists and zero errors, and a copy owns its records down to the single sighting, so
 * changing or destroying the source cannot reach it.
 */
#include "plane/AdjustInitDataInfo.h"

#include <gtest/gtest.h>

#include "NetworkFixtures.h"

using namespace Quenor_Engine;
using namespace PlaneFixtures;

TEST(AdjustInitDataInfo, DefaultIsEmptyWithZeroErrors) {
    AdjustInitDataInfo d;
    EXPECT_TRUE(d.KnownPoints.empty());
    EXPECT_TRUE(d.BaseLines.empty());
    EXPECT_TRUE(d.Anzimuths.empty());
    EXPECT_TRUE(d.ObserverValues.empty());
    EXPECT_TRUE(d.QuasiStablePoint.empty());
    EXPECT_EQ(d.MSError, 0.0);
    EXPECT_EQ(d.FixedError, 0.0);
    EXPECT_EQ(d.ScaledError, 0.0);
    SPEPName pair;
    EXPECT_TRUE(pair.SPName.empty());
    EXPECT_TRUE(pair.EPName.empty());
    // Pins the enumerators' numbers, since reordering them would still compile wherever they are
    // used by name.
    EXPECT_EQ(static_cast<int>(SideMSEType::SMLinear), 0);
    EXPECT_EQ(static_cast<int>(SideMSEType::SMSQRT), 1);
    EXPECT_EQ(static_cast<int>(UnitWeightType::UWPriori), 0);
    EXPECT_EQ(static_cast<int>(UnitWeightType::UWPosterior), 1);
}

TEST(AdjustInitDataInfo, CopySharesNothingWithItsSource) {
    // Station A sights B and D, which gives the two directions and two distances counted below; A
    // is also the first known point, with X = 1000.
    auto src = Network(Block(), {{"A", {"B", "D"}}}, {"A", "B"});
    src->BaseLines.push_back(Side("A", "B", 350.0));
    src->Anzimuths.push_back(Dir("A", "B", 90.0));
    src->QuasiStablePoint = {"A"};
    src->MSError = 1.5;
    src->FixedError = 3.0;
    src->ScaledError = 4.0;

    AdjustInitDataInfo copy(*src);
    AdjustInitDataInfo assigned;
    assigned = *src;
    // Copy construction and assignment are separate functions, so both results go through the same
    // checks.
    for (const AdjustInitDataInfo* c : {&copy, &assigned}) {
        ASSERT_EQ(c->ObserverValues.size(), 1u);
        ASSERT_EQ(c->ObserverValues[0]->SideValus.size(), 2u);
        // Equal sizes would also hold for shared records; only differing addresses show that
        // stations, sightings and known points were each cloned.
        EXPECT_NE(c->ObserverValues[0].get(), src->ObserverValues[0].get());
        EXPECT_NE(c->ObserverValues[0]->SideValus[0].get(), src->ObserverValues[0]->SideValus[0].get());
        EXPECT_NE(c->KnownPoints[0].get(), src->KnownPoints[0].get());
        EXPECT_EQ(c->BaseLines.size(), 1u);
        EXPECT_EQ(c->Anzimuths.size(), 1u);
        EXPECT_EQ(c->QuasiStablePoint, std::vector<std::string>{"A"});
        EXPECT_EQ(c->MSError, 1.5);
        EXPECT_EQ(c->FixedError, 3.0);
        EXPECT_EQ(c->ScaledError, 4.0);
    }
    // Read before the overwrite, because the expected distance comes from the fixture's geometry
    // and not from a literal here.
    const double before = src->ObserverValues[0]->SideValus[0]->SideValue;
    src->ObserverValues[0]->SideValus[0]->SideValue = 1.0;
    src->KnownPoints[0]->X = -1.0;
    src.reset();  // destroying the source leaves the copies whole
    EXPECT_EQ(copy.ObserverValues[0]->SideValus[0]->SideValue, before);
    EXPECT_EQ(assigned.ObserverValues[0]->SideValus[0]->SideValue, before);
    EXPECT_EQ(copy.KnownPoints[0]->X, 1000.0);
    EXPECT_EQ(copy.ObserverValues[0]->DirValues.size(), 2u);
}
