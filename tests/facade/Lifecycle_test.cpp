// The lifecycle every facade class shares: one base for classes over an engine object, one for classes
// over a record, and no class that redeclares GetData()/Data/Dispose() so that a call through its base
// would take a different path.
#include <gtest/gtest.h>

#include <type_traits>

#include "facade/Quenor.h"
#include "facade/Quenor_Adjust.h"
#include "facade/Quenor_TrackLinear.h"

namespace {

using namespace Quenor_Adjust;
using Quenor_Base::EngineFacade;
using Quenor_Base::RecordFacade;

// Dispose() of a class is the base's own when &T::Dispose names the base's member: a redeclared
// Dispose() in the class would give a pointer to a member of the class instead.
template <class T, class Base>
constexpr bool DisposesThroughBase = std::is_same_v<decltype(&T::Dispose), void (Base::*)() noexcept>;

// Deriving from the base is not enough: a class that hides Dispose() still derives from it, but
// then &T::Dispose has the type of a member of T and the second condition fails at compile time.
// An indirect base also passes the first condition.
template <class T, class Engine>
constexpr bool IsEngineFacade =
    std::is_base_of_v<EngineFacade<Engine>, T> && DisposesThroughBase<T, EngineFacade<Engine>>;

// Base is worked out from T's own record type, so an assertion names the facade class alone.
// GetData() must be the base's member here too; the engine check has no such condition, so a class
// over an engine object may declare its own GetData().
template <class T, class Base = RecordFacade<Quenor_Base::RecordOf<T>>>
constexpr bool IsRecordFacade = std::is_base_of_v<Base, T> && DisposesThroughBase<T, Base> &&
                                std::is_same_v<decltype(&T::GetData), Quenor_Base::RecordOf<T>* (Base::*)()>;

static_assert(IsEngineFacade<MParamLevelAdjust, Quenor_Engine::ParamLevelAdjust>);
// The free network adjuster is checked against the same engine type as MParamLevelAdjust, which is
// why the test further down can dispose both through one base type.
static_assert(IsEngineFacade<MFreeNetLevelAdjust, Quenor_Engine::ParamLevelAdjust>);
static_assert(IsEngineFacade<MLevelAdjustFileIO, Quenor_Engine::LevelAdjustFileIO>);
static_assert(IsEngineFacade<MApproxCoordinateCal, Quenor_Engine::ApproxCoordinateCal>);
static_assert(IsEngineFacade<Quenor::MFreeStation, Quenor_Engine::FreeStation>);
static_assert(IsEngineFacade<Quenor::MCoordThreeParamTransfer, Quenor_Engine::CoordThreeParamTransfer>);
static_assert(IsEngineFacade<Quenor::MCoordFourParamTransfer, Quenor_Engine::CoordFourParamTransfer>);
static_assert(IsEngineFacade<Quenor::MGaussProjection, Quenor_Engine::GeoGaussProjection>);
static_assert(IsEngineFacade<Quenor::GeoCoordTransferConverter, Quenor_Engine::GeoCoordTransfer>);
static_assert(IsEngineFacade<Quenor_TrackLinear::MTrackLinearJointAlgorithm,
                             Quenor_Engine::TrackLinearJointAlgorithm>);

static_assert(IsRecordFacade<MPoint2D>);
static_assert(IsRecordFacade<MElevationDifference>);
static_assert(IsRecordFacade<MOppositeLevelDiff>);
static_assert(IsRecordFacade<MKnHeight>);
static_assert(IsRecordFacade<MLevelAjustResult>);
static_assert(IsRecordFacade<MCommonCoord>);
static_assert(IsRecordFacade<MAdjInitDataInfo>);
static_assert(IsRecordFacade<MSurveyStationDataInfo>);
static_assert(IsRecordFacade<Quenor_TrackLinear::MTrackLDataInfo>);

// Every call makes a separate observation from A to B over distance 1.0, so changing or disposing
// one leaves the others alone. Only the height difference varies.
Host::Ref<MElevationDifference> Obs(double diff) {
    auto o = std::make_shared<MElevationDifference>();
    o->set_SP(u"A");
    o->set_EP(u"B");
    o->set_DiffValue(diff);
    o->set_Dist(1.0);
    return o;
}

TEST(FacadeLifecycle, ElevationDifferenceRefreshesThroughItsBase) {
    // Reached through its record base, the object used to hand out its own record: a host (or a helper
    // written against the base) that changed the handed-out record changed the observation itself.
    auto o = Obs(1.25);
    // Calls made through this reference see only what the base declares, as in a helper that knows
    // nothing of the derived class.
    RecordFacade<Quenor_Engine::ElevationDifference>& base = *o;
    Quenor_Engine::ElevationDifference* first = base.GetData();
    first->DiffValue = 99.0;
    EXPECT_EQ(o->get_DiffValue(), 1.25) << "the handed-out record is a copy";
    // The earlier pointer is not used after this call. The test relies on the value found through
    // the new pointer, not on the two addresses being different.
    Quenor_Engine::ElevationDifference* second = base.GetData();
    EXPECT_EQ(second->DiffValue, 1.25) << "each call hands out a fresh copy";
    EXPECT_EQ(base.get_Data().DiffValue, 1.25);
    EXPECT_EQ(o->GetData()->DiffValue, 1.25);

    // Disposing through the base must end the object for its derived view as well: IsLive() turns
    // false, and both record accessors throw instead of returning null or an empty record.
    base.Dispose();
    EXPECT_FALSE(o->IsLive());
    EXPECT_THROW(o->GetData(), Host::InvalidOperationError);
    EXPECT_THROW(o->get_Data(), Host::InvalidOperationError);
    o->Dispose();  // harmless when repeated
}

// This record holds pointers to its two measurements, so the copy has to go deep. A copy of the
// pointers alone would share the measurements, and the 7.0 written below would show up in the pair
// in place of 1.0.
TEST(FacadeLifecycle, OppositePairRefreshesThroughItsBase) {
    MOppositeLevelDiff pair;
    pair.set_OppositeLevelDiffs(std::vector{Obs(1.0), Obs(-1.002)});
    RecordFacade<Quenor_Engine::OppositeElevationDifference>& base = pair;
    Quenor_Engine::OppositeElevationDifference* out = base.GetData();
    ASSERT_EQ(out->OppositeLevelDiffs.size(), 2u);
    out->OppositeLevelDiffs[0]->DiffValue = 7.0;  // the copy's own measurement
    EXPECT_EQ((*pair.get_OppositeLevelDiffs())[0]->get_DiffValue(), 1.0);
    EXPECT_EQ(base.get_Data().OppositeLevelDiffs[1]->DiffValue, -1.002);
    // The list getter must refuse as well, not just the two record accessors.
    base.Dispose();
    EXPECT_THROW(pair.get_OppositeLevelDiffs(), Host::InvalidOperationError);
}

TEST(FacadeLifecycle, EveryEngineFacadeRefusesCallsAfterDispose) {
    // One call of each class after Dispose(), reached through the shared base.
    auto a = std::make_shared<MKnHeight>();
    a->set_PName(u"A");
    auto station = std::make_shared<MSurveyStationDataInfo>();
    station->set_StationName(u"S");
    auto bundle = std::make_shared<MAdjInitDataInfo>();

    // Both level adjusters share the one known height but get their own observations. Everything
    // is built before anything is disposed, so a throw further down belongs to the call under test
    // and not to a constructor.
    MParamLevelAdjust param(std::vector{Obs(1.0)}, std::vector{a}, LevelWeightType::LWTDistance);
    MFreeNetLevelAdjust free(std::vector{Obs(1.0)}, std::vector{a}, LevelWeightType::LWTDistance);
    MLevelAdjustFileIO io;
    MApproxCoordinateCal approx(bundle);
    Quenor::MFreeStation fs(station);
    Quenor::MCoordThreeParamTransfer three(1.0, 2.0, 0.0);
    Quenor::MGaussProjection gauss(Quenor::MEllipsoidType::MCGCS2000, 117.0);
    using Quenor_TrackLinear::MJPMethod;
    using Quenor_TrackLinear::MTrackLDataInfo;
    // An empty list and two null references are enough here, because the joint calculation must be
    // refused before it looks at its input.
    Quenor_TrackLinear::MTrackLinearJointAlgorithm joint(std::vector<Host::Ref<MTrackLDataInfo>>{}, nullptr, nullptr,
                                                         MJPMethod::MDEFAULT);

    // The casts spell out the path through the base. The calls without a cast reach the same base
    // member, which the assertions at the top guarantee.
    static_cast<EngineFacade<Quenor_Engine::ParamLevelAdjust>&>(param).Dispose();
    static_cast<EngineFacade<Quenor_Engine::ParamLevelAdjust>&>(free).Dispose();
    io.Dispose();
    approx.Dispose();
    fs.Dispose();
    three.Dispose();
    gauss.Dispose();
    joint.Dispose();

    // Left uninitialised on purpose: the call that receives them must throw, and nothing reads
    // them afterwards.
    double x, y;
    EXPECT_THROW(param.LeastSquareAdjust(), Host::InvalidOperationError);
    EXPECT_THROW(free.GetErrorMsg(), Host::InvalidOperationError);
    // The result object passed in is new and live, so the refusal can only come from the disposed
    // file object.
    EXPECT_THROW(io.SaveAdjustResultInfo(std::make_shared<MLevelAjustResult>(), std::u16string(u"x.txt")),
                 Host::InvalidOperationError);
    EXPECT_THROW(approx.CalApproxCoords(), Host::InvalidOperationError);
    EXPECT_THROW(fs.GetPoints(), Host::InvalidOperationError);
    EXPECT_THROW(fs.GetData(), Host::InvalidOperationError);
    EXPECT_THROW(three.get_DeltX(), Host::InvalidOperationError);
    EXPECT_THROW(gauss.BLToXY(30.0, 117.0, x, y), Host::InvalidOperationError);
    EXPECT_THROW(joint.CalJoint(), Host::InvalidOperationError);
    // IsLive() has to keep answering after Dispose(), unlike the calls above.
    for (bool live : {param.IsLive(), free.IsLive(), io.IsLive(), approx.IsLive(), fs.IsLive(),
                      three.IsLive(), gauss.IsLive(), joint.IsLive()})
        EXPECT_FALSE(live);
}

TEST(FacadeLifecycle, FreeStationKeepsItsDataAccess) {
    auto station = std::make_shared<MSurveyStationDataInfo>();
    station->set_StationName(u"S");
    Quenor::MFreeStation fs(station);
    // A station with a name and no sightings still yields one point, the station itself.
    ASSERT_EQ(fs.GetData()->Points.size(), 1u);
    EXPECT_EQ(fs.get_Data().Points[0]->PointName, "S");
}

}  // namespace
