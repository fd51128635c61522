/*
 * Pins down the plain record and the enumerations that the joint algorithm builds on. A default
 * record must be blank and read as no joint, copies must not share their strings, and the
 * enumerators must keep their numbers.
 */
#include <gtest/gtest.h>

#include "track/TrackLinearDataInfo.h"
#include "track/TrackLinearJointAlgorithm.h"

using namespace Quenor_Engine;

TEST(TrackLinearDataInfo, DefaultRecordIsEmptyAndCountsAsAbsentJoint) {
    const TrackLinearDataInfo r;
    EXPECT_EQ(r.SleeperName, "");
    EXPECT_EQ(r.SlabName, "");
    for (double v : {r.Chainage, r.DesignCenterX, r.DesignCenterY, r.DesignCenterH, r.MeasCenterX, r.MeasCenterY,
                     r.MeasCenterH, r.CenterHorzOfs, r.CenterVertOfs, r.LeftHoriOfs, r.RightHoriOfs, r.LeftVertOfs,
                     r.RightVertOfs, r.DesignSuperElevation, r.MeasSuperElevation, r.SuperElevationOfs,
                     r.DesignGauge, r.MeasGauge, r.GaugeOFs})
        EXPECT_EQ(v, 0.0);
    // The same default record is passed for both ends, so NONE shows that neither counts as
    // present; presence needs a DesignGauge above 0.
    TrackLinearJointAlgorithm joint({}, r, r, JPMethod::BEFORE);
    EXPECT_EQ(joint.GetJointStatus(), JPStatus::NONE) << "DesignGauge 0 is not a present joint record";
}

TEST(TrackLinearDataInfo, CopiesAreIndependent) {
    TrackLinearDataInfo source;
    source.SlabName = std::string("SB-01");
    source.SleeperName = std::string("S1");
    source.MeasGauge = 1435.5;
    TrackLinearDataInfo copy(source);
    copy.SlabName = std::string("SB-02");
    EXPECT_EQ(source.SlabName, "SB-01");
    EXPECT_EQ(copy.SleeperName, "S1");
    EXPECT_EQ(copy.MeasGauge, 1435.5);
    TrackLinearDataInfo assigned;
    assigned = source;
    // Appending changes the string in place, so storage shared with source would show up in the
    // next check.
    assigned.SlabName += "x";
    EXPECT_EQ(source.SlabName, "SB-01");
}

// Casting to int makes a reordered or inserted enumerator fail here. MIN_AND_MAX is 3, the sum of
// MIN (1) and MAX (2).
TEST(JPEnumerations, EngineValues) {
    EXPECT_EQ(static_cast<int>(JPMethod::DEFAULT), 0);
    EXPECT_EQ(static_cast<int>(JPMethod::REPLACE), 3);
    EXPECT_EQ(static_cast<int>(JPMethod::MIN_REPLACE_MAX_AFTER), 9);
    EXPECT_EQ(static_cast<int>(JPStatus::NONE), 0);
    EXPECT_EQ(static_cast<int>(JPStatus::MIN), 1);
    EXPECT_EQ(static_cast<int>(JPStatus::MAX), 2);
    EXPECT_EQ(static_cast<int>(JPStatus::MIN_AND_MAX), 3);
}
