// The transformations accept their common points as values, pointers, const pointers and owned
// pointers; every form hands its copies to one constructor, so all four give the same bits.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TransferFixtures.h"
#include "transform/CoordFourParamTransfer.h"
#include "transform/CoordThreeParamTransfer.h"

namespace {

using namespace TransferFixtures;
using Quenor_Engine::CoordFourParamTransfer;
using Quenor_Engine::CoordThreeParamTransfer;

template <class T>
void ExpectSameFit(const T& a, const T& b) {
    EXPECT_EQ(a.DeltX, b.DeltX);
    EXPECT_EQ(a.DeltY, b.DeltY);
    EXPECT_EQ(a.Alfa, b.Alfa);
    EXPECT_EQ(a.PVV, b.PVV);
    EXPECT_EQ(a.Sigma, b.Sigma);
    EXPECT_EQ(a.VX, b.VX);
    EXPECT_EQ(a.VY, b.VY);
    EXPECT_EQ(a.CommonPointCount, b.CommonPointCount);
    ASSERT_EQ(a.OldCoords.size(), b.OldCoords.size());
    for (std::size_t i = 0; i < a.OldCoords.size(); ++i)
        EXPECT_EQ(a.OldCoords[i].PointName, b.OldCoords[i].PointName);
}

template <class T>
void AllFourFormsAgree() {
    auto old = OldPoints();
    auto fresh = Mapped(old, 33 * kDeg, 1.00002, 150.0, -80.0);
    fresh[1].X += 0.004;  // some residuals
    fresh[3].Y -= 0.003;
    std::vector<Point2D*> oldPtr, newPtr;
    std::vector<const Point2D*> oldConst, newConst;
    std::vector<std::unique_ptr<Point2D>> oldOwned, newOwned;
    for (std::size_t i = 0; i < old.size(); ++i) {
        oldPtr.push_back(&old[i]);
        newPtr.push_back(&fresh[i]);
        oldConst.push_back(&old[i]);
        newConst.push_back(&fresh[i]);
        oldOwned.push_back(std::make_unique<Point2D>(old[i]));
        newOwned.push_back(std::make_unique<Point2D>(fresh[i]));
    }
    const T byValue(old, fresh);
    ASSERT_GT(byValue.PVV, 0.0);
    ExpectSameFit(byValue, T(oldPtr, newPtr));
    ExpectSameFit(byValue, T(oldConst, newConst));
    ExpectSameFit(byValue, T(oldOwned, newOwned));

    // A null entry in a pointer form keeps the pairing and makes the estimation refuse the list.
    oldPtr[2] = nullptr;
    const T withNull(oldPtr, newPtr);
    EXPECT_EQ(withNull.DeltX, 0.0);
    EXPECT_TRUE(withNull.VX.empty());
    EXPECT_EQ(withNull.CommonPointCount, 5);
}

TEST(TransferListForms, ThreeParameter) { AllFourFormsAgree<CoordThreeParamTransfer>(); }
TEST(TransferListForms, FourParameter) { AllFourFormsAgree<CoordFourParamTransfer>(); }

}  // namespace
