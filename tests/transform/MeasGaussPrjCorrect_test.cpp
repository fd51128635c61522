/*
 * Checks how MeasGaussPrjCorrect builds its point lists, carries heights along measured distances,
 * and reduces distances and directions for height and for the Gauss projection. A Net owns the
 * input records and Make hands plain pointers to them to the object under test, so results are
 * read back from the same records the test created. The height steps have an order: GetTotalPoint,
 * then GetTotalStationPoint and CalApproHeight, then the height reductions, whereas the projection
 * and direction corrections need only observations and coordinates. Observations and known heights
 * are changed in place, so a repeated call works on values already changed. Bad input shows up in
 * the exact text of GetErrorMsg and in values that stay as they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Angle.h"
#include "foundation/CodePage.h"
#include "transform/MeasGaussPrjCorrect.h"

using Quenor_Engine::Angle;
using Quenor_Engine::Gbk;
using Quenor_Engine::KnownHeightPoint;
using Quenor_Engine::MeasGaussPrjCorrect;
using Quenor_Engine::NO_HEIGHT;
using Quenor_Engine::Point2D;
using Quenor_Engine::SurveyDirectData;
using Quenor_Engine::SurveySideData;
using Quenor_Engine::SurveyStationDataInfo;

namespace {

// Besides being bad input, this is what HeightOf returns for an unknown name. NaN compares unequal
// to everything, so an EXPECT_EQ on a misspelt or absent point fails instead of passing by chance.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// The mean radius Make uses by default. The expected figures in the tests were worked out with it,
// so changing it invalidates the literal results.
constexpr double kRm = 6371000.0;

/// A small set of borrowed records: stations with their observations, known heights, coordinates.
struct Net {
    // Records are held through unique_ptr so that the raw pointers handed out by the helpers stay
    // valid when a vector grows. The Net must outlive an object made from it, which works on these
    // same records.
    std::vector<std::unique_ptr<SurveyStationDataInfo>> stations;
    std::vector<std::unique_ptr<KnownHeightPoint>> knowns;
    std::vector<std::unique_ptr<Point2D>> coords;

    /// A new station record (a second record of the same name is a second set-up).
    SurveyStationDataInfo* Station(const std::string& name) {
        stations.push_back(std::make_unique<SurveyStationDataInfo>());
        stations.back()->StationName = name;
        return stations.back().get();
    }
    /// The last station record of that name, made when there is none.
    SurveyStationDataInfo* At(const std::string& name) {
        // Searched from the back so that, after Station() opens a second set-up of a name, later
        // observations go to the new record and not to the first one.
        for (auto it = stations.rbegin(); it != stations.rend(); ++it)
            if ((*it)->StationName == name) return it->get();
        // Adding an observation to an unknown name therefore creates its station record, and the
        // order of these calls in a test fixes the order of the stations.
        return Station(name);
    }
    SurveySideData* Side(const std::string& st, const std::string& to, double s, double dh = 0.0) {
        auto side = std::make_unique<SurveySideData>();
        side->StationName = st;
        side->TargetName = to;
        side->SideValue = s;
        side->DeltaHVal = dh;
        // The pointer is taken before the move, since the record then belongs to the station.
        // Tests keep it to read the reduced value afterwards.
        SurveySideData* raw = side.get();
        At(st)->SideValus.push_back(std::move(side));
        return raw;
    }
    // The angle is packed as degrees.minutes-seconds: 45.3015 means 45°30′15″. A station that gets
    // only directions keeps an empty SideValus, which several tests rely on.
    SurveyDirectData* Dir(const std::string& st, const std::string& to, double dms) {
        auto dir = std::make_unique<SurveyDirectData>();
        dir->StationName = st;
        dir->TargetName = to;
        dir->DirValue = dms;
        SurveyDirectData* raw = dir.get();
        At(st)->DirValues.push_back(std::move(dir));
        return raw;
    }
    KnownHeightPoint* Known(const std::string& name, double h) {
        knowns.push_back(std::make_unique<KnownHeightPoint>());
        knowns.back()->PName = name;
        knowns.back()->H = h;
        return knowns.back().get();
    }
    // The coordinates are given as X then Y, and Y includes the yConst passed to Make. Adding a
    // name again keeps both records, in the order given.
    Point2D* Coord(const std::string& name, double x, double y) {
        coords.push_back(std::make_unique<Point2D>(Point2D{name, x, y}));
        return coords.back().get();
    }
    // Takes the pointers that exist at the moment of the call. A station added to the Net later is
    // unknown to the object, but an observation added to a station already passed is seen, because
    // the record is shared.
    std::unique_ptr<MeasGaussPrjCorrect> Make(double yConst = 0.0, double geoH = 0.0, double anomaly = 0.0,
                                              double rm = kRm) {
        std::vector<SurveyStationDataInfo*> s;
        std::vector<KnownHeightPoint*> k;
        std::vector<Point2D*> c;
        for (auto& p : stations) s.push_back(p.get());
        for (auto& p : knowns) k.push_back(p.get());
        for (auto& p : coords) c.push_back(p.get());
        return std::make_unique<MeasGaussPrjCorrect>(s, k, c, yConst, geoH, anomaly, rm);
    }
};

// Keeps the list order, so comparing the result checks the sequence of the points as well as their
// names.
std::vector<std::string> Names(const std::vector<KnownHeightPoint*>& list) {
    std::vector<std::string> out;
    for (const auto* p : list) out.push_back(p->PName);
    return out;
}

// Reads the first record of that name in TotalPoints, so GetTotalPoint must have been called
// before.
double HeightOf(const MeasGaussPrjCorrect& m, const std::string& name) {
    const auto k = MeasGaussPrjCorrect::FindPoint(m.TotalPoints, name);
    return k < 0 ? kNaN : m.TotalPoints[static_cast<std::size_t>(k)]->H;
}

/// The usual sequence up to the heights.
void Prepare(MeasGaussPrjCorrect& m) {
    // The station points are picked out of TotalPoints, so this order matters. A failing ASSERT
    // leaves only this function, and the calling test carries on.
    m.GetTotalPoint();
    m.GetTotalStationPoint();
    // The message is held as GBK bytes and is converted so that the test log is readable. The
    // comparisons elsewhere convert the expected text to GBK instead and compare byte for byte.
    ASSERT_TRUE(m.CalApproHeight()) << Quenor_Engine::GbkToUtf8(m.GetErrorMsg());
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Point lists

TEST(MeasGaussPrjCorrect, TotalPointsKnownRecordsFirstThenFirstMentions) {
    // K is first although it is mentioned only as the second target of S1. After the known
    // records, the distances are walked station by station, each station before its targets: S1,
    // T1, then S2, T2, with names already listed passed over.
    Net n;
    KnownHeightPoint* k = n.Known("K", 10.0);
    n.Side("S1", "T1", 100.0);
    n.Side("S1", "K", 100.0);
    n.Dir("D", "T9", 1.0);     // a station with directions only is no network point
    n.Side("T1", "S1", 100.0);  // T1 already listed as a target
    n.Side("S2", "T2", 100.0);
    auto m = n.Make();
    m->GetTotalPoint();
    EXPECT_EQ(Names(m->TotalPoints), (std::vector<std::string>{"K", "S1", "T1", "S2", "T2"}));
    EXPECT_EQ(m->TotalPoints[0], k) << "the known record itself, not a copy";
    // Starts at 1 because entry 0 is the known record with 10 m. Points found through observations
    // start with the no-height value.
    for (std::size_t i = 1; i < m->TotalPoints.size(); ++i) EXPECT_EQ(m->TotalPoints[i]->H, NO_HEIGHT);
    EXPECT_EQ(m->GetErrorMsg(), "");
}

TEST(MeasGaussPrjCorrect, TotalPointsEmptySetsMessage) {
    // Directions add no points, so a net with nothing else yields an empty list, and this is
    // reported as a failure.
    Net n;
    n.Dir("D", "T", 1.0);
    auto m = n.Make();
    m->GetTotalPoint();
    EXPECT_TRUE(m->TotalPoints.empty());
    EXPECT_EQ(m->GetErrorMsg(), Gbk("统计高斯改化中三角高程观测网络中的点名信息失败!请检查数据是否正确！"));
}

TEST(MeasGaussPrjCorrect, StationPointsEveryMatchAndStationTwice) {
    // Station points follow the station records that have distances, and each one adds all records
    // of its name in TotalPoints. A adds a1 and a2, B adds none, and the two set-ups of C add the
    // same record twice: 2 + 0 + 2 = 4.
    Net n;
    KnownHeightPoint* a1 = n.Known("A", 10.0);
    KnownHeightPoint* a2 = n.Known("A", 11.0);  // the same name given twice
    n.Side("A", "B", 100.0);
    n.Station("B")->SideValus.clear();  // B occupied without distances: not a station point
    n.Dir("B", "A", 0.0);
    n.Station("C");
    n.Side("C", "A", 100.0);
    n.Station("C");  // C set up a second time
    n.Side("C", "B", 100.0);
    auto m = n.Make();
    m->GetTotalPoint();
    m->GetTotalStationPoint();
    ASSERT_EQ(m->StationPoints.size(), 4u);
    EXPECT_EQ(m->StationPoints[0], a1);
    EXPECT_EQ(m->StationPoints[1], a2);
    EXPECT_EQ(m->StationPoints[2]->PName, "C");
    EXPECT_EQ(m->StationPoints[3], m->StationPoints[2]) << "a station listed twice is appended twice";
}

// Fault mended: rebuilding TotalPoints freed the records StationPoints referred to (use after free, seen by
// the sanitizer build); the station points now follow the new list.
TEST(MeasGaussPrjCorrect, RebuildingTotalPointsKeepsStationPointsValid) {
    Net n;
    n.Known("A", 120.0);
    n.Side("A", "B", 1000.0, -20.0);
    n.Side("B", "A", 1000.0, 20.0);
    auto m = n.Make();
    m->GetTotalPoint();
    m->GetTotalStationPoint();
    m->GetTotalPoint();  // again, e.g. after the host changed its data
    ASSERT_EQ(m->StationPoints.size(), 2u);
    // Compares pointers, not names: a station point must be one of the records now in TotalPoints,
    // since the height reductions read H through it.
    for (const KnownHeightPoint* p : m->StationPoints) {
        bool inList = false;
        for (const KnownHeightPoint* q : m->TotalPoints) inList = inList || p == q;
        EXPECT_TRUE(inList) << p->PName;
    }
    ASSERT_TRUE(m->CalApproHeight());
    m->CalAveHeightPrj();
    // A is 120 m and B gets 120 − 20 = 100 m, so this is the same reduction to the 110 m mean as
    // in the HeightNet tests. It shows that the heights reached the station points of the rebuilt
    // list.
    EXPECT_EQ(n.stations[0]->SideValus[0]->SideValue, 999.9984303876942);
}

TEST(MeasGaussPrjCorrect, CheckKnownPointsInDistanceNetwork) {
    // Being either end of a distance is enough, so S and T pass. Directions do not count, so D is
    // listed with K1 and K2, in the order the known points were given.
    Net n;
    n.Known("K1", 10.0);
    n.Known("S", 10.0);   // a station with distances
    n.Known("K2", 10.0);
    n.Known("T", 10.0);   // a target of a distance
    n.Known("D", 10.0);   // a station with directions only
    n.Side("S", "T", 100.0);
    n.Dir("D", "S", 0.0);
    auto m = n.Make();
    // This check runs on the input records alone, as GetTotalPoint has not been called here.
    EXPECT_FALSE(m->CheckGaussPrjData());
    EXPECT_EQ(m->GetErrorMsg(),
              Gbk("高斯改化中三角高程已知点K1,K2,D,没有进行边长观测！请检查输入的三角高程已知点是否正确！"));

    Net ok;
    ok.Known("S", 1.0);
    ok.Known("T", 2.0);
    ok.Side("S", "T", 100.0);
    auto m2 = ok.Make();
    EXPECT_TRUE(m2->CheckGaussPrjData());
    EXPECT_EQ(m2->GetErrorMsg(), "");
}

TEST(MeasGaussPrjCorrect, CheckKnownPointsOutsideNetworkListsTheirNames) {
    // With no known point in the network, each name is still listed, with the comma after the last
    // one kept as part of the expected text.
    Net n;
    n.Known("K1", 10.0);
    n.Known("K2", 20.0);
    n.Side("A", "B", 100.0);
    auto m = n.Make();
    EXPECT_FALSE(m->CheckGaussPrjData());
    EXPECT_EQ(m->GetErrorMsg(),
              Gbk("高斯改化中三角高程已知点K1,K2,没有进行边长观测！请检查输入的三角高程已知点是否正确！"));
}

// ---------------------------------------------------------------------------------------------------------
// Approximate heights

TEST(MeasGaussPrjCorrect, ApproHeightsAlongTheDistances) {
    // Heights are carried from station to target by adding Δh: B = 10 + 2 = 12, then C = 12 − 1 =
    // 11.
    Net n;
    n.Known("A", 10.0);
    n.Side("A", "B", 100.0, 2.0);
    n.Side("B", "C", 100.0, -1.0);
    auto m = n.Make();
    m->GetTotalPoint();
    EXPECT_TRUE(m->CalApproHeight());
    EXPECT_EQ(HeightOf(*m, "B"), 12.0);
    EXPECT_EQ(HeightOf(*m, "C"), 11.0);
    EXPECT_EQ(m->GetErrorMsg(), "");
}

TEST(MeasGaussPrjCorrect, ApproHeightsBackwardsAndOverSeveralPasses) {
    // The distances are listed so that a single walk cannot finish. The first pass gives only B =
    // 100 − 1.5 = 98.5, the second C = 98.5 − 3 = 95.5 and the third D = 95.5 + 4 = 99.5.
    Net n;
    n.Known("A", 100.0);
    n.Side("C", "D", 100.0, 4.0);   // reached in the third pass
    n.Side("B", "C", 100.0, -3.0);  // reached in the second pass
    n.Side("B", "A", 100.0, 1.5);   // station from target: H(B) = H(A) − Δh
    auto m = n.Make();
    m->GetTotalPoint();
    ASSERT_TRUE(m->CalApproHeight());
    EXPECT_EQ(HeightOf(*m, "B"), 98.5);
    EXPECT_EQ(HeightOf(*m, "C"), 95.5);
    EXPECT_EQ(HeightOf(*m, "D"), 99.5);
}

TEST(MeasGaussPrjCorrect, ApproHeightsUnreachablePairListed) {
    // P and Q are joined only to each other, so no pass can reach them. The passes must end once
    // one brings nothing new, and the call then lists what is left.
    Net n;
    n.Known("A", 10.0);
    n.Side("A", "B", 100.0, 2.0);
    n.Side("P", "Q", 100.0, 1.0);
    auto m = n.Make();
    m->GetTotalPoint();
    EXPECT_FALSE(m->CalApproHeight());
    EXPECT_EQ(m->GetErrorMsg(), Gbk("下列点无法计算出概略高程:\r\n") + "P,Q,");
    EXPECT_EQ(HeightOf(*m, "B"), 12.0) << "the heights found so far remain";
}

// Fault mended: the early return looked only at the last point. Here the last point (B) gets a height in
// a failed call; the second call must still fail while P and Q have none.
TEST(MeasGaussPrjCorrect, ApproHeightsSecondCallAfterFailureStillFails) {
    // The order of the distances matters: TotalPoints becomes A, P, Q, B, which puts the one point
    // that can be reached at the end.
    Net n;
    n.Known("A", 10.0);
    n.Side("P", "Q", 100.0, 1.0);
    n.Side("A", "B", 100.0, 2.0);
    auto m = n.Make();
    m->GetTotalPoint();
    ASSERT_EQ(Names(m->TotalPoints).back(), "B");
    EXPECT_FALSE(m->CalApproHeight());
    EXPECT_FALSE(m->CalApproHeight());
    // The names appear once although two calls failed, so a new call replaces the list and does
    // not add to it.
    EXPECT_EQ(m->GetErrorMsg(), Gbk("下列点无法计算出概略高程:\r\n") + "P,Q,");
}

// Fault mended: without known heights the count started at 1 although nothing was seeded, so one distance
// from a point to itself reported success with no height at all.
TEST(MeasGaussPrjCorrect, ApproHeightsWithoutKnownHeightsFail) {
    // A point joined to itself is the smallest network without a starting height, and the chain
    // A-B-C shows the same for several points.
    struct Case {
        std::vector<std::pair<std::string, std::string>> sides;
        std::string listed;
    } cases[] = {
        {{{"X", "X"}}, "X,"},
        {{{"A", "B"}, {"B", "C"}}, "A,B,C,"},
    };
    for (const auto& c : cases) {
        Net n;
        for (const auto& [s, t] : c.sides) n.Side(s, t, 100.0, 1.0);
        auto m = n.Make();
        m->GetTotalPoint();
        EXPECT_FALSE(m->CalApproHeight()) << c.listed;
        EXPECT_EQ(m->GetErrorMsg(), Gbk("下列点无法计算出概略高程:\r\n") + c.listed);
        for (const KnownHeightPoint* p : m->TotalPoints) EXPECT_EQ(p->H, NO_HEIGHT);
    }
}

TEST(MeasGaussPrjCorrect, ApproHeightsPointListNotBuilt) {
    // Two kinds of empty list are told apart. When observations exist but the list was not built,
    // the call fails and leaves the message alone; when there is nothing to build a list from, it
    // fails with the message about the point names.
    Net n;
    n.Known("A", 10.0);
    n.Side("A", "B", 100.0, 2.0);
    auto m = n.Make();
    EXPECT_FALSE(m->CalApproHeight()) << "GetTotalPoint not called";
    EXPECT_EQ(m->GetErrorMsg(), "") << "the message is left as it was";

    Net none;
    auto m2 = none.Make();
    EXPECT_FALSE(m2->CalApproHeight()) << "no points at all";
    EXPECT_EQ(m2->GetErrorMsg(), Gbk("统计高斯改化中三角高程观测网络中的点名信息失败!请检查数据是否正确！"));
}

TEST(MeasGaussPrjCorrect, ApproHeightsGivesKnownRecordWithoutHeightOne) {
    Net n;
    n.Known("A", 10.0);
    // The no-height value marks a height to be found, even in a known record. B gets 10 + 2 = 12,
    // written into the caller's own record.
    KnownHeightPoint* b = n.Known("B", NO_HEIGHT);  // listed as known, but without a height
    n.Side("A", "B", 100.0, 2.0);
    auto m = n.Make();
    m->GetTotalPoint();
    EXPECT_TRUE(m->CalApproHeight());
    EXPECT_EQ(b->H, 12.0) << "TotalPoints holds the known records themselves";
}

TEST(MeasGaussPrjCorrect, ApproHeightsRefuseNonFiniteInput) {
    {
        // Both NaN and infinity are refused, and all bad known points are named in one message.
        // Without this check a single bad start would spread along the distances.
        Net n;
        n.Known("A", kNaN);
        n.Known("Z", kInf);
        n.Side("A", "B", 100.0, 2.0);
        n.Side("Z", "B", 100.0, 2.0);
        auto m = n.Make();
        m->GetTotalPoint();
        EXPECT_FALSE(m->CalApproHeight());
        EXPECT_EQ(m->GetErrorMsg(), Gbk("下列已知点高程不是有限数:\r\n") + "A,Z,");
        EXPECT_EQ(HeightOf(*m, "B"), NO_HEIGHT);
    }
    {
        // A-B has the bad Δh and is named by station and target. The good distance B-C does not
        // appear in the message.
        Net n;
        n.Known("A", 10.0);
        n.Side("A", "B", 100.0, kNaN);
        n.Side("B", "C", 100.0, 1.0);
        auto m = n.Make();
        m->GetTotalPoint();
        EXPECT_FALSE(m->CalApproHeight());
        EXPECT_EQ(m->GetErrorMsg(), Gbk("下列边长的高差不是有限数:\r\n") + "A-B,");
        EXPECT_EQ(HeightOf(*m, "B"), NO_HEIGHT) << "nothing is assigned";
    }
}

TEST(MeasGaussPrjCorrect, ApproHeightsAlreadyCompleteReturnsAtOnce) {
    Net n;
    n.Known("A", 10.0);
    n.Side("A", "B", 100.0, 2.0);
    auto m = n.Make();
    m->GetTotalPoint();
    ASSERT_TRUE(m->CalApproHeight());
    // A new computation would give B = 10 + 5 = 15. The old value stays because a list in which
    // every point has a height is accepted as it is.
    n.stations[0]->SideValus[0]->DeltaHVal = 5.0;
    EXPECT_TRUE(m->CalApproHeight());
    EXPECT_EQ(HeightOf(*m, "B"), 12.0) << "heights are not computed again";
}

// ---------------------------------------------------------------------------------------------------------
// Geodetic station heights

TEST(MeasGaussPrjCorrect, InstruGeoHeightRaisesStationPointsOnce) {
    // A has two set-ups, so StationPoints holds A, A, B. The anomaly must be added once for each
    // record and not once for each entry, or A would become 105 after the first call.
    Net n;
    KnownHeightPoint* a = n.Known("A", 100.0);
    n.Side("A", "B", 100.0, 5.0);
    n.Station("A");  // A set up a second time: listed twice in StationPoints
    n.Side("A", "C", 100.0, -5.0);
    n.Side("B", "A", 100.0, -5.0);
    auto m = n.Make(0.0, 0.0, 2.5);
    Prepare(*m);
    ASSERT_EQ(m->StationPoints.size(), 3u);
    m->CalInstruGeoHeight();
    EXPECT_EQ(a->H, 102.5) << "the host's known record is raised, and only once";
    // B was carried to 100 + 5 = 105 before the 2.5 m were added, so CalApproHeight has to run
    // first.
    EXPECT_EQ(HeightOf(*m, "B"), 107.5);
    EXPECT_EQ(HeightOf(*m, "C"), 95.0) << "C is no station";
    m->CalInstruGeoHeight();
    EXPECT_EQ(a->H, 105.0) << "every call adds the anomaly again";
    EXPECT_EQ(m->GetErrorMsg(), "");
}

TEST(MeasGaussPrjCorrect, InstruGeoHeightBadInputAndOrder) {
    {
        // A NaN anomaly is refused before any height is touched, as adding it would destroy the
        // known height of A.
        Net n;
        KnownHeightPoint* a = n.Known("A", 100.0);
        n.Side("A", "B", 100.0);
        auto m = n.Make(0.0, 0.0, kNaN);
        Prepare(*m);
        m->CalInstruGeoHeight();
        EXPECT_EQ(a->H, 100.0);
        EXPECT_EQ(m->GetErrorMsg(), Gbk("高斯改化中高程异常不是有限数，测站高程未改化！"));
    }
    {
        // Without station points there is nothing to raise, and the missing step is reported
        // instead of being passed over in silence.
        Net n;
        KnownHeightPoint* a = n.Known("A", 100.0);
        n.Side("A", "B", 100.0);
        auto m = n.Make(0.0, 0.0, 3.0);
        m->GetTotalPoint();
        m->CalInstruGeoHeight();  // GetTotalStationPoint not called
        EXPECT_EQ(a->H, 100.0);
        EXPECT_EQ(m->GetErrorMsg(), Gbk("高斯改化中尚未统计测站点，请先统计观测网络中的点名和测站点！"));
    }
    {
        // Adding 3 m to the no-height value would give a number that no longer equals it. P is
        // therefore left out and named, while A is still raised.
        Net n;
        n.Known("A", 100.0);
        n.Side("A", "B", 100.0);
        n.Side("P", "Q", 100.0);
        auto m = n.Make(0.0, 0.0, 3.0);
        m->GetTotalPoint();
        m->GetTotalStationPoint();
        EXPECT_FALSE(m->CalApproHeight());
        m->CalInstruGeoHeight();
        EXPECT_EQ(HeightOf(*m, "A"), 103.0);
        EXPECT_EQ(HeightOf(*m, "P"), NO_HEIGHT) << "a point without height keeps the no-height value";
        EXPECT_EQ(m->GetErrorMsg(), Gbk("下列测站点没有高程，未加高程异常:\r\n") + "P,");
    }
}

// ---------------------------------------------------------------------------------------------------------
// Distance reductions

namespace {

/// Stations A (H 120) and B (H 100), each measuring S = 1000 to the other, and A measuring to T, which is
/// not a station.
struct HeightNet : Net {
    // Raw pointers into the records owned by the Net base, kept to read the reduced distances.
    SurveySideData* ab;
    SurveySideData* ba;
    SurveySideData* at;
    HeightNet() {
        // Both heights are known, so the mean is 110 m and the difference 20 m. T gets 120 + 1 =
        // 121 m from A, but it never enters StationPoints.
        Known("A", 120.0);
        Known("B", 100.0);
        ab = Side("A", "B", 1000.0, -20.0);
        at = Side("A", "T", 1000.0, 1.0);
        ba = Side("B", "A", 1000.0, 20.0);
    }
};

}  // namespace

TEST(MeasGaussPrjCorrect, AveHeightPrjToMeanHeight) {
    HeightNet n;
    auto m = n.Make(0.0, 50.0, 0.0);
    Prepare(*m);
    // Each distance is scaled by 1 − (H of its station − mean height) / Rm. For A-B this is 1000 ·
    // (1 − 10 / 6371000) = 999.99843, and B-A grows by the same amount because B lies below the
    // mean.
    m->CalAveHeightPrj();
    EXPECT_EQ(n.ab->SideValue, 999.9984303876942);
    EXPECT_EQ(n.ba->SideValue, 1000.0 * (1.0 - (100.0 - 110.0) / kRm));
    EXPECT_EQ(n.at->SideValue, 1000.0) << "a target that is no station is never found";
    m->CalAveHeightPrj();
    // The factor is applied to the value already reduced, so a caller must run this step once for
    // each set of raw distances.
    EXPECT_EQ(n.ab->SideValue, 999.9984303876942 * (1.0 - 10.0 / kRm)) << "reduced again when called again";
}

TEST(MeasGaussPrjCorrect, GaussHeighPrjToReferenceSurface) {
    HeightNet n;
    auto m = n.Make(0.0, 50.0, 0.0);
    Prepare(*m);
    m->CalGaussHeighPrj();
    // With both ends stations, Hm = (120 + 100) / 2 − 50 = 60 and R = Rm + 60. The slope term 20²
    // / (2 · 1000²) takes off 0.2, Hm / R takes off about 0.009418, and S² / 24R² gives back about
    // 0.000001, which leaves 999.790583.
    EXPECT_EQ(n.ab->SideValue, 999.7905834413724);
    // Target that is no station: only the station's height, Hm = 120 − 50.
    const double R = kRm + 70.0;
    // The slope term is missing here because the height of T, though computed, is not looked up.
    // The result is about 999.98901.
    EXPECT_EQ(n.at->SideValue, 1000.0 * (1.0 - 70.0 / R + 1000.0 * 1000.0 / (24.0 * R * R)));
    EXPECT_EQ(m->GetErrorMsg(), "");
}

TEST(MeasGaussPrjCorrect, GaussHeighPrjStationNotFoundUnchanged) {
    HeightNet n;
    SurveyStationDataInfo* t = n.Station("T");  // no distances yet: no station point
    auto m = n.Make(0.0, 50.0, 0.0);
    Prepare(*m);
    // The T record was passed to Make, so the late distance is visited. T is in TotalPoints as a
    // target of A, but not in StationPoints, so the distance stays as measured and is not
    // reported.
    SurveySideData* late = n.Side("T", "B", 500.0);  // measured after the lists were built
    ASSERT_EQ(t->SideValus.size(), 1u);
    m->CalGaussHeighPrj();
    EXPECT_EQ(late->SideValue, 500.0);
    EXPECT_EQ(m->GetErrorMsg(), "");
}

TEST(MeasGaussPrjCorrect, HeightReductionsRefuseBadConstantsAndOrder) {
    // Usual builds both lists, NoStationPoints leaves out the second step, and StationPointsFirst
    // asks for the station points while TotalPoints is still empty, which finds none.
    enum Order { Usual, NoStationPoints, StationPointsFirst };
    struct Case {
        double geoH, rm;
        Order order;
        const char* message;
    } cases[] = {
        {50.0, 0.0, Usual, "高斯改化中平均曲率半径Rm不是大于0的有限数，观测值未改化！"},
        {50.0, -6371000.0, Usual, "高斯改化中平均曲率半径Rm不是大于0的有限数，观测值未改化！"},
        {50.0, kNaN, Usual, "高斯改化中平均曲率半径Rm不是大于0的有限数，观测值未改化！"},
        {50.0, kInf, Usual, "高斯改化中平均曲率半径Rm不是大于0的有限数，观测值未改化！"},
        {kNaN, kRm, Usual, "高斯改化中投影面大地高不是有限数，边长未改化！"},
        {50.0, kRm, NoStationPoints, "高斯改化中尚未统计测站点，请先统计观测网络中的点名和测站点！"},
        {50.0, kRm, StationPointsFirst, "高斯改化中尚未统计测站点，请先统计观测网络中的点名和测站点！"},
    };
    for (const auto& c : cases) {
        // Step 0 runs the mean-height reduction and step 1 the reduction to the reference surface.
        // Each starts from a new Net, as distances are changed in place.
        for (int step = 0; step < 2; ++step) {
            if (step == 0 && std::isnan(c.geoH)) continue;  // the mean-height step does not read it
            HeightNet n;
            auto m = n.Make(0.0, c.geoH, 0.0, c.rm);
            if (c.order == StationPointsFirst) m->GetTotalStationPoint();
            if (c.order != StationPointsFirst) {
                m->GetTotalPoint();
                if (c.order == Usual) m->GetTotalStationPoint();
                ASSERT_TRUE(m->CalApproHeight());
            }
            if (step == 0) m->CalAveHeightPrj(); else m->CalGaussHeighPrj();
            EXPECT_EQ(m->GetErrorMsg(), Gbk(c.message)) << c.message << " step " << step;
            // All distances must still be 1000, so the constants and the order are checked before
            // the first distance is written.
            for (const auto& st : n.stations)
                for (const auto& s : st->SideValus) EXPECT_EQ(s->SideValue, 1000.0) << c.message;
        }
    }
}

TEST(MeasGaussPrjCorrect, HeightReductionsSkipEndsWithoutHeightAndNonFiniteResults) {
    // One run with good and bad distances mixed: A-B and B-A must still be reduced while the
    // others are skipped, each for its own reason.
    Net n;
    n.Known("A", 120.0);
    SurveySideData* ab = n.Side("A", "B", 1000.0, -20.0);
    SurveySideData* ba = n.Side("B", "A", 1000.0, 20.0);
    SurveySideData* pq = n.Side("P", "Q", 1000.0);    // never reached: no heights
    // C is not a station, so only the height of A is used and the slope term does not arise. The
    // result is a finite 0, which is why A-C is not in the message.
    SurveySideData* zero = n.Side("A", "C", 0.0);      // the slope term divides by S²
    SurveySideData* nan = n.Side("B", "D", kNaN);
    auto m = n.Make(0.0, 50.0, 0.0);
    m->GetTotalPoint();
    m->GetTotalStationPoint();
    EXPECT_FALSE(m->CalApproHeight());
    m->CalGaussHeighPrj();
    EXPECT_EQ(pq->SideValue, 1000.0);
    EXPECT_EQ(zero->SideValue, 0.0);
    EXPECT_NE(ab->SideValue, 1000.0);
    EXPECT_NE(ba->SideValue, 1000.0);
    EXPECT_TRUE(std::isnan(nan->SideValue));
    // The two kinds of skipped distance are collected apart and joined by a line break, first the
    // missing heights and then the results that are not finite.
    EXPECT_EQ(m->GetErrorMsg(), Gbk("下列边长的端点没有高程，未作高程改化:\r\n") + "P-Q," + "\r\n" +
                                    Gbk("下列观测值改化后不是有限数，未作改化:\r\n") + "B-D,");
    // S = 0 with both ends stations: Δh²/2S² is infinite.
    Net z;
    z.Known("A", 120.0);
    z.Known("B", 100.0);
    // Here both ends are stations 20 m apart, so the slope term is 400 / 0. The result is not
    // finite, and the stored 0 is kept and reported.
    SurveySideData* zab = z.Side("A", "B", 0.0);
    z.Side("B", "A", 1000.0);
    auto mz = z.Make(0.0, 50.0, 0.0);
    Prepare(*mz);
    mz->CalGaussHeighPrj();
    EXPECT_EQ(zab->SideValue, 0.0);
    EXPECT_EQ(mz->GetErrorMsg(), Gbk("下列观测值改化后不是有限数，未作改化:\r\n") + "A-B,");
}

TEST(MeasGaussPrjCorrect, GaussLenghtPrjScaleOfTheProjection) {
    const double yConst = 500000.0;
    // No point list or height is needed here: this reduction works from the coordinates alone,
    // after taking yConst off Y.
    Net n;
    SurveySideData* s = n.Side("A", "B", 1000.0);
    SurveySideData* west = n.Side("A", "W", 1000.0);
    SurveySideData* missing = n.Side("A", "M", 1000.0);
    n.Coord("A", 3000000.0, yConst + 100000.0);
    n.Coord("B", 3001000.0, yConst + 100000.0);
    // With this record as A, y would be −500000 and not 100000, so both expected lengths would be
    // missed.
    n.Coord("A", 0.0, 0.0);  // a second A: the first one counts
    n.Coord("W", 3000000.0, yConst - 100000.0);
    auto m = n.Make(yConst);
    m->CalGaussLenghtPrj();
    // For ym = 100 km and Δy = 0, ym² / 2Rm² gives 0.000123184 and ym⁴ / 24Rm⁴ about 0.0000000025.
    // Times 1000 this adds 0.123187. The comparison is exact, so even a change in the order of the
    // arithmetic may show up here.
    EXPECT_EQ(s->SideValue, 1000.1231866685752);
    // Across the central meridian: ym = 0, Δy = 200 km.
    EXPECT_EQ(west->SideValue, 1000.0 * (1.0 + 200000.0 * 200000.0 / (24.0 * kRm * kRm)));
    EXPECT_EQ(missing->SideValue, 1000.0);
    EXPECT_EQ(m->GetErrorMsg(), Gbk("下列观测值的测站或目标点没有概略坐标，未作改化:\r\n") + "A-M,");
}

TEST(MeasGaussPrjCorrect, GaussLenghtPrjRefusesBadConstants) {
    struct Case {
        double yConst, rm;
        const char* message;
    } cases[] = {
        {0.0, 0.0, "高斯改化中平均曲率半径Rm不是大于0的有限数，观测值未改化！"},
        {0.0, -1.0, "高斯改化中平均曲率半径Rm不是大于0的有限数，观测值未改化！"},
        {0.0, kNaN, "高斯改化中平均曲率半径Rm不是大于0的有限数，观测值未改化！"},
        {kInf, kRm, "高斯改化中Y坐标常数不是有限数，观测值未改化！"},
    };
    // The projection reduction and both direction corrections must refuse the same constants, so
    // one Net holds a distance and a direction with valid coordinates. Only the constant can then
    // be the reason for the refusal.
    for (const auto& c : cases) {
        Net n;
        SurveySideData* s = n.Side("A", "B", 1000.0);
        SurveyDirectData* d = n.Dir("A", "B", 10.0);
        n.Coord("A", 0.0, 100000.0);
        n.Coord("B", 1000.0, 100000.0);
        auto m = n.Make(c.yConst, 0.0, 0.0, c.rm);
        m->CalGaussLenghtPrj();
        EXPECT_EQ(s->SideValue, 1000.0);
        EXPECT_EQ(m->GetErrorMsg(), Gbk(c.message));
        EXPECT_FALSE(m->CalAngularCorrection());
        EXPECT_FALSE(m->CalAngularPrecisionCorrection());
        EXPECT_EQ(d->DirValue, 10.0);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Direction corrections

TEST(MeasGaussPrjCorrect, AngularCorrectionArcToChord) {
    const double yConst = 500000.0;
    Net n;
    // A lies 1000 m north of B, so Δx = xA − xB is positive and the correction is added. Swapping
    // the two ends would change its sign.
    SurveyDirectData* d = n.Dir("A", "B", 45.3015);
    n.Coord("A", 3001000.0, yConst + 100000.0);
    n.Coord("B", 3000000.0, yConst + 100000.0);
    auto m = n.Make(yConst);
    EXPECT_TRUE(m->CalAngularCorrection());
    // The weights are 2·yA + yB, the station counting twice, with yConst taken off: 1000 · 300000
    // / (6 · Rm²).
    const double delta = 1000.0 * (2.0 * 100000.0 + 100000.0) / (6.0 * kRm * kRm);
    EXPECT_NEAR(delta, 1.2318413951973e-06, 1e-18);
    EXPECT_NEAR(delta * Quenor_Engine::RHO_SECONDS, 0.254, 0.0005) << "about a quarter of a second";
    // The correction is in radians, so the packed angle has to be converted, corrected and packed
    // again. Adding to the packed value directly would be wrong wherever seconds carry into
    // minutes.
    EXPECT_EQ(d->DirValue, Angle::RAD2DMS(Angle::DMS2RAD(45.3015) + 1.231841395197361e-06));
    EXPECT_EQ(m->GetErrorMsg(), "");
}

TEST(MeasGaussPrjCorrect, AngularPrecisionCorrectionExtraTerm) {
    const double yConst = 500000.0;
    Net n;
    SurveyDirectData* d = n.Dir("A", "B", 45.3015);
    n.Coord("A", 3001000.0, yConst + 100000.0);
    n.Coord("B", 3000000.0, yConst + 100000.0);
    auto m = n.Make(yConst);
    EXPECT_TRUE(m->CalAngularPrecisionCorrection());
    // The extra term ym²/Rm² is subtracted from a length (kept as it stands): 1.2318413941857387e-06 rad.
    EXPECT_EQ(d->DirValue, Angle::RAD2DMS(Angle::DMS2RAD(45.3015) + 1.2318413941857387e-06));
}

TEST(MeasGaussPrjCorrect, AngularCorrectionNotWrappedAndMissingCoordinates) {
    Net n;
    // 359°59′59.99″ plus about 25″ gives roughly 360.0025 in packed form.
    SurveyDirectData* nearFull = n.Dir("A", "B", 359.5959999);
    SurveyDirectData* noTarget = n.Dir("A", "M", 12.0);
    SurveyDirectData* nan = n.Dir("A", "C", kNaN);
    n.Coord("A", 100000.0, 100000.0);  // Δx = 100 km at 100 km from the meridian: δ ≈ 25″
    n.Coord("B", 0.0, 100000.0);
    n.Coord("C", 0.0, 100000.0);
    auto m = n.Make();
    // One direction that cannot be corrected makes the result false, yet A-B has been corrected. A
    // false result therefore does not mean that nothing was changed.
    EXPECT_FALSE(m->CalAngularCorrection());
    EXPECT_GT(nearFull->DirValue, 360.0) << "directions are not wrapped to [0, 360)";
    EXPECT_EQ(noTarget->DirValue, 12.0);
    EXPECT_TRUE(std::isnan(nan->DirValue));
    EXPECT_EQ(m->GetErrorMsg(), Gbk("下列观测值的测站或目标点没有概略坐标，未作改化:\r\n") + "A-M," + "\r\n" +
                                    Gbk("下列观测值改化后不是有限数，未作改化:\r\n") + "A-C,");
}

// ---------------------------------------------------------------------------------------------------------
// Look-ups

TEST(MeasGaussPrjCorrect, FindPointFirstMatchAndContains) {
    // The return value is an index from 0, with −1 for no match, so callers must test for a
    // negative value before using it.
    Point2D p1{"A", 1, 1}, p2{"B", 2, 2}, p3{"A", 3, 3}, p4{"a", 4, 4};
    const std::vector<Point2D*> points{&p1, &p2, &p3, &p4};
    EXPECT_EQ(MeasGaussPrjCorrect::FindPoint(points, "A"), 0);
    EXPECT_EQ(MeasGaussPrjCorrect::FindPoint(points, "a"), 3) << "case counts";
    EXPECT_EQ(MeasGaussPrjCorrect::FindPoint(points, "A "), -1) << "a trailing blank counts";
    KnownHeightPoint k1{"K", 1}, k2{"L", 2}, k3{"K", 3};
    const std::vector<KnownHeightPoint*> heights{&k1, &k2, &k3};
    EXPECT_EQ(MeasGaussPrjCorrect::FindPoint(heights, "K"), 0);
    EXPECT_EQ(MeasGaussPrjCorrect::FindPoint(heights, "L"), 1);
    EXPECT_EQ(MeasGaussPrjCorrect::FindPoint(heights, "M"), -1);
    EXPECT_TRUE(MeasGaussPrjCorrect::Contains(heights, "L"));
    EXPECT_FALSE(MeasGaussPrjCorrect::Contains(heights, "M"));
    EXPECT_FALSE(MeasGaussPrjCorrect::Contains({}, "K"));
}

TEST(MeasGaussPrjCorrect, NullRecordsAreDropped) {
    // Nulls are placed among the stations, distances, known heights and coordinates in turn, and
    // then the whole sequence is run to show that no step stumbles on them.
    Net n;
    n.Known("A", 10.0);
    n.Side("A", "B", 100.0, 1.0);
    n.stations[0]->SideValus.push_back(nullptr);
    std::vector<SurveyStationDataInfo*> st{nullptr, n.stations[0].get()};
    std::vector<KnownHeightPoint*> kn{n.knowns[0].get(), nullptr};
    std::vector<Point2D*> cr{nullptr};
    MeasGaussPrjCorrect m(st, kn, cr, 0.0, 0.0, 0.0, kRm);
    m.GetTotalPoint();
    m.GetTotalStationPoint();
    EXPECT_TRUE(m.CheckGaussPrjData());
    EXPECT_TRUE(m.CalApproHeight());
    m.CalInstruGeoHeight();
    m.CalGaussHeighPrj();
    m.CalGaussLenghtPrj();
    // True because there is no direction to correct. The distance A-B without coordinates concerns
    // only the projection reduction before it.
    EXPECT_TRUE(m.CalAngularCorrection());
    EXPECT_EQ(Names(m.TotalPoints), (std::vector<std::string>{"A", "B"}));
}

// Fault mended: the same station record given twice had every distance and direction reduced twice.
TEST(MeasGaussPrjCorrect, StationRecordGivenTwiceIsReducedOnce) {
    Net n;
    SurveySideData* s = n.Side("A", "B", 1000.0);
    SurveyDirectData* d = n.Dir("A", "B", 45.3015);
    n.Coord("A", 1000.0, 100000.0);
    n.Coord("B", 0.0, 100000.0);
    SurveyStationDataInfo* a = n.stations[0].get();
    // The same pointer is given twice, unlike two records of one name, which are two set-ups and
    // are both kept. Without merging, the distance would be scaled twice.
    MeasGaussPrjCorrect m({a, a}, {}, {n.coords[0].get(), n.coords[1].get()}, 0.0, 0.0, 0.0, kRm);
    EXPECT_EQ(m.SurveyStaDataInfos.size(), 1u);
    m.CalGaussLenghtPrj();
    EXPECT_TRUE(m.CalAngularCorrection());
    // Both ends lie 100 km from the meridian with Δx = 1000 m, so the figures equal those of the
    // single-record tests above.
    EXPECT_EQ(s->SideValue, 1000.1231866685752);
    EXPECT_EQ(d->DirValue, Angle::RAD2DMS(Angle::DMS2RAD(45.3015) + 1.231841395197361e-06));
}

// The name indices keep "the first match": with a name given twice among the known heights, the first
// record is the station's height in every reduction, as a scan of the list would find it.
TEST(MeasGaussPrjCorrect, HeightReductionsUseTheFirstRecordOfAName) {
    // Using the second A would give a mean of (50 + 100) / 2 = 75 m and a different result.
    // StationPoints still holds both records of A, followed by B.
    Net n;
    n.Known("A", 120.0);
    n.Known("A", 50.0);
    n.Known("B", 100.0);
    SurveySideData* ab = n.Side("A", "B", 1000.0);
    n.Side("B", "A", 1000.0);
    auto m = n.Make(0.0, 50.0, 0.0);
    Prepare(*m);
    ASSERT_EQ(m->StationPoints.size(), 3u);
    m->CalAveHeightPrj();
    EXPECT_EQ(ab->SideValue, 999.9984303876942);
    // The first reduction overwrote the distance, so the measured value is put back before the
    // second one.
    ab->SideValue = 1000.0;
    m->CalGaussHeighPrj();
    // The distances carry Δh = 0 here, yet the 0.2 m of the slope term is in the result. The
    // height difference is thus taken from the station heights, 120 − 100, and not from DeltaHVal.
    EXPECT_EQ(ab->SideValue, 999.7905834413724);
}

// ---------------------------------------------------------------------------------------------------------
// Stated rules whose literal form was a fault, as decided in the header

TEST(MeasGaussPrjCorrect, HeightLimitItselfIsNoHeight) {
    // A point has a height only when H > −999999.0: a known record at exactly −999999.0 is given one.
    struct Case {
        double h;
        bool isHeight;
        const char* why;
    };
    // The comparison is strict, so the limit itself and the next double above it fall on different
    // sides. B keeps its own height when it has one and otherwise gets 10 + 2 = 12 from A.
    const Case cases[] = {
        {NO_HEIGHT, false, "the sentinel"},
        {-999999.0, false, "the limit itself (counted as a height before)"},
        {std::nextafter(-999999.0, 0.0), true, "the next double above the limit"},
        {-999998.5, true, "half a metre above the limit"},
        {0.0, true, "zero"},
    };
    for (const Case& c : cases) {
        Net n;
        n.Known("A", 10.0);
        KnownHeightPoint* b = n.Known("B", c.h);
        n.Side("A", "B", 100.0, 2.0);
        auto m = n.Make();
        m->GetTotalPoint();
        EXPECT_TRUE(m->CalApproHeight()) << c.why;
        EXPECT_EQ(b->H, c.isHeight ? c.h : 12.0) << c.why;
    }
}

TEST(MeasGaussPrjCorrect, ApproHeightsOnePointNetwork) {
    // One point only (a distance from P to itself). Without a known height the stated count (1 at the
    // start, N = 1) reported success with P still without a height: false, P listed.
    {
        // The distance leads back to P, so it can never supply a first height, and its Δh of 0
        // changes nothing in that.
        Net n;
        n.Side("P", "P", 100.0, 0.0);
        auto m = n.Make();
        m->GetTotalPoint();
        ASSERT_EQ(m->TotalPoints.size(), 1u);
        EXPECT_FALSE(m->CalApproHeight());
        EXPECT_EQ(m->GetErrorMsg(), Gbk("下列点无法计算出概略高程:\r\n") + "P,");
        EXPECT_EQ(HeightOf(*m, "P"), NO_HEIGHT);
    }
    {
        // The same network with a known height is complete from the start, so the call succeeds
        // and P keeps its 5 m.
        Net n;
        n.Known("P", 5.0);
        n.Side("P", "P", 100.0, 0.0);
        auto m = n.Make();
        m->GetTotalPoint();
        EXPECT_TRUE(m->CalApproHeight()) << "the one point is known";
        EXPECT_EQ(HeightOf(*m, "P"), 5.0);
    }
}

TEST(MeasGaussPrjCorrect, ApproHeightsWhenOnlyTheLastPointHasOne) {
    // TotalPoints = B (no height), A (10 m): the stated early return on "the last point has a height"
    // reported success with B unreached; the heights are carried instead.
    Net n;
    // Known records lead the list in the order given, which puts the point without a height first
    // and the one with a height last.
    KnownHeightPoint* b = n.Known("B", NO_HEIGHT);
    n.Known("A", 10.0);
    n.Side("A", "B", 100.0, 2.0);
    auto m = n.Make();
    m->GetTotalPoint();
    ASSERT_EQ(Names(m->TotalPoints), (std::vector<std::string>{"B", "A"}));
    EXPECT_TRUE(m->CalApproHeight());
    EXPECT_EQ(b->H, 12.0);
    // And when the last one has a height but nothing reaches the first: false, the first listed.
    Net cut;
    // The network falls into two parts, A-C and B-D. C gets 10 + 2 = 12, while B and D have no
    // link to A and are listed in TotalPoints order.
    cut.Known("B", NO_HEIGHT);
    cut.Known("A", 10.0);
    cut.Side("A", "C", 100.0, 2.0);
    cut.Side("B", "D", 100.0, 2.0);
    auto m2 = cut.Make();
    m2->GetTotalPoint();
    EXPECT_FALSE(m2->CalApproHeight());
    EXPECT_EQ(m2->GetErrorMsg(), Gbk("下列点无法计算出概略高程:\r\n") + "B,D,");
    EXPECT_EQ(HeightOf(*m2, "C"), 12.0) << "the heights found remain";
}
