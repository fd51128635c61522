// The parametric plane adjustment: bit for bit against the dense transcription, back to the truth on
// error-free data, ellipses consistent with the errors on noisy data, the stated figures and edge cases,
// and the refusals of bad input.
#include "plane/ParamPlaneAdjust.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

#include "DenseReference.h"
#include "PlaneTestNets.h"
#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"

using namespace Quenor_Engine;
using PlaneTestNets::Net;

namespace {

// Compares representations, not values: +0.0 and −0.0 count as different, and a NaN equals a NaN
// of the same pattern. The operator == would answer the other way in both cases.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

// Ends in a stream expression, so a caller can append its own text with <<. It is non-fatal, so
// one run reports every differing figure.
#define EXPECT_BITS(a, b) EXPECT_TRUE(SameBits((a), (b))) << #a << " = " << (a) << " vs " << (b)

// Deletes the records that the accuracy and search methods put into a plain pointer vector.
// Because the destructor does it, they are freed even when a failing ASSERT leaves the test early.
// Keep one owner per list: a copied Owned would delete the same pointers again.
template <class T>
struct Owned {
    std::vector<T*> v;
    ~Owned() {
        for (T* p : v) delete p;
    }
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Bit for bit against the dense transcription

struct DenseCase {
    // Becomes the test's name suffix, so it must be unique and consist of letters, digits or
    // underscores, as GoogleTest requires.
    const char* name;
    int rows, cols;  // 0: the block network
    // Zero dirNoise means that no noise is added at all; sideNoise is then not used.
    double dirNoise, sideNoise;
    SideMSEType side;
    UnitWeightType uw;
};

// Has no state of its own; it only carries the DenseCase parameter to the test body.
class DenseVersusFast : public ::testing::TestWithParam<DenseCase> {};

// Runs the adjuster and a dense reference on the same observations and equal starting points, then
// compares stage by stage: coordinates, per-observation arrays, normal equations, and finally the
// accuracy records. The first stage that differs shows where a change in the arithmetic entered.
TEST_P(DenseVersusFast, EveryArrayAndFigure) {
    const DenseCase c = GetParam();
    Net net = c.rows ? PlaneTestNets::Grid(c.rows, c.cols, 0.05) : PlaneTestNets::Block();
    if (c.dirNoise > 0) PlaneTestNets::AddNoise(*net.data, c.dirNoise, c.sideNoise, 17);
    // The copy must be made before either run. LeastSquareAdjust writes the result into the points
    // it was given, so with shared points the second run would start from adjusted coordinates and
    // give other bits.
    auto densePts = net.CopyPoints();
    std::vector<Point2D*> dense;
    for (auto& p : densePts) dense.push_back(p.get());

    ParamPlaneAdjust fast(net.data.get(), net.Approx(), c.side, c.uw, 10);
    DenseReference::DenseParamPlaneAdjust ref(net.data.get(), dense, c.side, c.uw, 10);
    ASSERT_TRUE(fast.LeastSquareAdjust(0.001)) << GbkToUtf8(fast.ErrorMsg);
    ASSERT_GT(ref.LeastSquareAdjust(0.001), 0);

    const int n = ref.N();
    // Two coordinates for each new point plus one orientation for each station with directions.
    // This must agree first, because n bounds every column index below.
    ASSERT_EQ(2 * fast.UknPNum + fast.DirStaNum, n);
    for (std::size_t i = 0; i < net.points.size(); ++i) {
        EXPECT_BITS(net.points[i]->X, densePts[i]->X);
        EXPECT_BITS(net.points[i]->Y, densePts[i]->Y);
    }
    for (int k = 0; k < fast.DirNum; ++k) {
        // The adjuster keeps weights as a plain vector, while the reference holds a full matrix,
        // so its diagonal element is the counterpart.
        EXPECT_BITS(fast.PDir[k], ref.PDir[k][k]);
        EXPECT_BITS(fast.LDir[k], ref.LDir[k]);
        EXPECT_BITS(fast.VDir[k], ref.VDir[k]);
        for (int j = 0; j < n; ++j) {
            ASSERT_TRUE(SameBits(fast.BDir.Get(k, j), ref.BDir[k][j])) << k << "," << j;
            // The indices are swapped on purpose: the adjuster stores this product by observation,
            // the reference by unknown. ASSERT is used inside the double loop so that one wrong
            // matrix does not print thousands of failures.
            ASSERT_TRUE(SameBits(fast.BTPDir.Get(k, j), ref.BTPDir[j][k])) << k << "," << j;
        }
    }
    for (int k = 0; k < fast.SidNum; ++k) {
        EXPECT_BITS(fast.PSid[k], ref.PSid[k][k]);
        EXPECT_BITS(fast.LSid[k], ref.LSid[k]);
        EXPECT_BITS(fast.VSid[k], ref.VSid[k]);
        for (int j = 0; j < n; ++j) {
            ASSERT_TRUE(SameBits(fast.BSid.Get(k, j), ref.BSid[k][j])) << k << "," << j;
            ASSERT_TRUE(SameBits(fast.BTPSid.Get(k, j), ref.BTPSid[j][k])) << k << "," << j;
        }
    }
    // An ASSERT inside a lambda leaves only the lambda, so a mismatch in one array still lets the
    // following arrays be compared. The size check comes first because it guards the element
    // access after it.
    auto samePacked = [](const std::vector<double>& a, const std::vector<double>& b, const char* what) {
        ASSERT_EQ(a.size(), b.size()) << what;
        for (std::size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(SameBits(a[i], b[i])) << what << " at " << i;
    };
    samePacked(fast.BTPBDir, ref.BTPBDir, "BTPBDir");
    samePacked(fast.BTPBSid, ref.BTPBSid, "BTPBSid");
    samePacked(fast.BTPB, ref.BTPB, "BTPB");
    samePacked(fast.InvBTPB, ref.InvBTPB, "InvBTPB");
    samePacked(fast.BTPLDir, ref.BTPLDir, "BTPLDir");
    samePacked(fast.BTPLSid, ref.BTPLSid, "BTPLSid");
    samePacked(fast.BTPL, ref.BTPL, "BTPL");
    samePacked(fast.DX, ref.DX, "DX");
    EXPECT_BITS(fast.PvvDir, ref.PvvDir);
    EXPECT_BITS(fast.PvvSid, ref.PvvSid);
    EXPECT_BITS(fast.UnitWeight, ref.UnitWeight);

    Owned<PointAccuracy> pts;
    fast.CalPointAccuracy(pts.v);
    const auto rpts = ref.CalPointAccuracy();
    samePacked(fast.Qxx, ref.Qxx, "Qxx");
    ASSERT_EQ(pts.v.size(), rpts.size());
    for (std::size_t i = 0; i < rpts.size(); ++i) {
        EXPECT_EQ(pts.v[i]->PName, rpts[i].PName);
        // Only the first element names std::pair; the braces after it take their type from that
        // one. Each pair holds the adjuster's figure and the reference's.
        for (auto [a, b] : {std::pair{pts.v[i]->X, rpts[i].X}, {pts.v[i]->Y, rpts[i].Y}, {pts.v[i]->Mx, rpts[i].Mx},
                            {pts.v[i]->My, rpts[i].My}, {pts.v[i]->Mp, rpts[i].Mp}, {pts.v[i]->E, rpts[i].E},
                            {pts.v[i]->F, rpts[i].F}, {pts.v[i]->T, rpts[i].T}})
            EXPECT_BITS(a, b) << " point " << rpts[i].PName;
    }
    Owned<DirectAccuaracy> dirs;
    fast.CalDirAcy(dirs.v);
    const auto rdirs = ref.CalDirAcy();
    ASSERT_EQ(dirs.v.size(), rdirs.size());
    for (std::size_t i = 0; i < rdirs.size(); ++i) {
        EXPECT_EQ(dirs.v[i]->SP, rdirs[i].SP);
        EXPECT_EQ(dirs.v[i]->EP, rdirs[i].EP);
        EXPECT_EQ(dirs.v[i]->Type, "L");
        for (auto [a, b] : {std::pair{dirs.v[i]->L, rdirs[i].L}, {dirs.v[i]->V, rdirs[i].V}, {dirs.v[i]->Rlt, rdirs[i].Rlt},
                            {dirs.v[i]->M, rdirs[i].M}, {dirs.v[i]->Ri, rdirs[i].Ri}})
            EXPECT_BITS(a, b) << " direction " << i;
    }
    Owned<SideAccuracy> sids;
    fast.CalSidAcy(sids.v);
    const auto rsids = ref.CalSidAcy();
    ASSERT_EQ(sids.v.size(), rsids.size());
    for (std::size_t i = 0; i < rsids.size(); ++i) {
        EXPECT_EQ(sids.v[i]->Type, "S");
        for (auto [a, b] : {std::pair{sids.v[i]->S, rsids[i].S}, {sids.v[i]->V, rsids[i].V}, {sids.v[i]->Rlt, rsids[i].Rlt},
                            {sids.v[i]->M, rsids[i].M}, {sids.v[i]->Ri, rsids[i].Ri}})
            EXPECT_BITS(a, b) << " distance " << i;
    }
    // Here 0.0 is a marker and not a distance: it selects the observed lines. The other two values
    // search for neighbours, 250 m giving a limited choice and 1e9 m every pair a station offers.
    for (double radius : {0.0, 250.0, 1e9}) {
        Owned<RelativeAccuracy> rel;
        std::vector<std::pair<std::string, std::string>> pairs;
        if (radius == 0.0) {
            fast.CalRelAcyByObs(rel.v);
            Owned<SPEPName> names;
            // The search is repeated to learn the names, which the reference then uses for its own
            // figures. This part therefore checks the figures of each pair and their order, not
            // which pairs are chosen; the RelativeAccuracy tests cover the choice.
            names.v = fast.SrchRelAcyPName();
            for (const SPEPName* p : names.v) pairs.emplace_back(p->SPName, p->EPName);
        } else {
            fast.CalRelAcyBySrchDist(radius, rel.v);
            Owned<SPEPName> names;
            names.v = fast.SrchRelAcyStaObs(radius);
            for (const SPEPName* p : names.v) pairs.emplace_back(p->SPName, p->EPName);
        }
        const auto rrel = ref.CalRelAcy(pairs);
        ASSERT_EQ(rel.v.size(), rrel.size());
        for (std::size_t i = 0; i < rrel.size(); ++i) {
            EXPECT_EQ(rel.v[i]->SP, rrel[i].SP);
            EXPECT_EQ(rel.v[i]->EP, rrel[i].EP);
            // SDivMS is an integer, so ordinary equality is already exact.
            EXPECT_EQ(rel.v[i]->SDivMS, rrel[i].SDivMS);
            for (auto [a, b] : {std::pair{rel.v[i]->A, rrel[i].A}, {rel.v[i]->MA, rrel[i].MA}, {rel.v[i]->S, rrel[i].S},
                                {rel.v[i]->MS, rrel[i].MS}, {rel.v[i]->M, rrel[i].M}, {rel.v[i]->E, rrel[i].E},
                                {rel.v[i]->F, rrel[i].F}, {rel.v[i]->T, rrel[i].T}})
                EXPECT_BITS(a, b) << " pair " << rrel[i].SP << "-" << rrel[i].EP;
        }
    }
}

// The four rows use both distance error types and both unit weight types twice, on error-free and
// noisy data. Zero rows selects the block network.
INSTANTIATE_TEST_SUITE_P(
    SmallNetworks, DenseVersusFast,
    ::testing::Values(DenseCase{"BlockExact", 0, 0, 0, 0, SideMSEType::SMLinear, UnitWeightType::UWPriori},
                      DenseCase{"BlockNoisy", 0, 0, 1.5, 2.0, SideMSEType::SMLinear, UnitWeightType::UWPosterior},
                      DenseCase{"BlockNoisySqrt", 0, 0, 2.0, 3.0, SideMSEType::SMSQRT, UnitWeightType::UWPosterior},
                      DenseCase{"Grid5x6Noisy", 5, 6, 1.0, 2.0, SideMSEType::SMSQRT, UnitWeightType::UWPriori}),
    [](const ::testing::TestParamInfo<DenseCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------------------
// Geometry

TEST(ParamPlaneAdjust, ErrorFreeNetworksAdjustBackToTheTruth) {
    // The first pass uses the irregular block, the second a regular 6 × 7 grid. Both start with
    // displaced approximate coordinates, so the adjustment has to bring them back.
    for (int which = 0; which < 2; ++which) {
        Net net = which == 0 ? PlaneTestNets::Block(0.05) : PlaneTestNets::Grid(6, 7, 0.05);
        ParamPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPosterior, 10);
        ASSERT_TRUE(adj.LeastSquareAdjust(1e-4)) << GbkToUtf8(adj.ErrorMsg);
        for (const auto& p : net.points) {
            EXPECT_NEAR(p->X, net.truth.at(p->PointName).first, 1e-6) << p->PointName;
            EXPECT_NEAR(p->Y, net.truth.at(p->PointName).second, 1e-6) << p->PointName;
        }
        // With exact observations the residuals hold only rounding and what is left of the
        // linearisation after the last correction, so they must be close to zero, though not
        // exactly zero.
        for (double v : adj.VDir) EXPECT_LT(std::fabs(v), 1e-3);
        for (double v : adj.VSid) EXPECT_LT(std::fabs(v), 1e-4);
        ASSERT_EQ(adj.AdjCoords.size(), net.points.size());
        // Compares addresses: the adjusted coordinates are the caller's own Point2D objects, so
        // those must outlive the adjuster.
        EXPECT_EQ(adj.AdjCoords[0], net.points[0].get()) << "AdjCoords are the borrowed points themselves";
    }
}

TEST(ParamPlaneAdjust, NoisyNetworkErrorsAgreeWithTheirEllipses) {
    // Observations with exactly the a-priori errors (2″, 2 mm + 2 mm/km): the normalised squared
    // coordinate errors dᵀQ⁻¹d/σ0² are χ² with 2 degrees of freedom per point, mean 2.
    double sum = 0.0;
    // Both counters run over the new points of all six networks together, which gives the mean and
    // the share a larger sample than one network would.
    int count = 0, inside = 0;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        Net net = PlaneTestNets::Grid(6, 6, 0.05, seed);
        std::mt19937 rng(seed * 7);
        std::normal_distribution<double> nd(0.0, 1.0);
        for (auto& st : net.data->ObserverValues) {
            // Readings are written as ddd.mmss, where adding seconds as a decimal fraction would
            // go wrong at a full minute. The noise is therefore added in radians and the sum
            // converted back.
            for (auto& d : st->DirValues) d->DirValue = Angle::RAD2DMS(Angle::DMS2RAD(d->DirValue) + Angle::SEC2RAD(2.0 * nd(rng)));
            // The spread is a fixed part plus a part per kilometre, in millimetres, and 0.001
            // turns it into metres. For 500 m it is (2 + 1) · 0.001 = 0.003 m.
            for (auto& s : st->SideValus) s->SideValue += (2.0 + 2.0 * s->SideValue / 1000.0) * 0.001 * nd(rng);
        }
        // The a-priori unit weight is needed here: the χ² distribution with 2 degrees of freedom
        // holds for a known σ0, not for one estimated from the same residuals.
        ParamPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPriori, 10);
        ASSERT_TRUE(adj.LeastSquareAdjust(1e-4)) << GbkToUtf8(adj.ErrorMsg);
        Owned<PointAccuracy> acc;
        adj.CalPointAccuracy(acc.v);
        // Known points lead the list and have axes of length zero, so starting at KnPNum also
        // avoids a division by zero below.
        for (std::size_t i = static_cast<std::size_t>(adj.KnPNum); i < acc.v.size(); ++i) {
            const PointAccuracy& a = *acc.v[i];
            // Coordinates are in metres and the ellipse axes in millimetres, hence the factor
            // 1000.
            const double dx = (a.X - net.truth.at(a.PName).first) * 1000.0, dy = (a.Y - net.truth.at(a.PName).second) * 1000.0;
            // Error along the ellipse axes (T is the azimuth of the major axis).
            const double t = Angle::DMS2RAD(a.T);
            // Turning the error into the axes of the ellipse removes the correlation between its
            // two parts. Each can then be divided by its own axis, and the squares may simply be
            // added.
            const double along = dx * std::cos(t) + dy * std::sin(t), across = -dx * std::sin(t) + dy * std::cos(t);
            const double chi2 = along * along / (a.E * a.E) + across * across / (a.F * a.F);
            sum += chi2;
            ++count;
            if (chi2 < 5.991) ++inside;  // the 95 % ellipse
        }
    }
    // Errors of neighbouring points in one network are correlated, so the mean scatters more than
    // it would for independent samples. The limits therefore leave room on both sides of 2.
    const double mean = sum / count;
    EXPECT_GT(mean, 1.4) << "errors much smaller than the ellipses say";
    EXPECT_LT(mean, 2.8) << "errors larger than the ellipses say";
    // Integer arithmetic: at least about 85 % must lie inside, where 95 % are expected.
    EXPECT_GT(inside, count * 85 / 100);
}

// T1 has azimuth 0.001 rad and reads 2π − 0.001, so azimuth minus reading is 0.002 − 2π. Lifted by
// 2π it becomes 0.002, the same value the other three targets give. Without the lift, one value
// near −2π would spoil the mean of the four.
TEST(ParamPlaneAdjust, TwoPiLiftGivesOneOrientation) {
    // Station S reads target T1 just below 360° while the azimuth from the approximate coordinates is
    // just above 0°: its αᵢ − Lᵢ is close to −2π and is lifted, so the misclosures are seconds, not 360°.
    PlaneFixtures::Truth truth = {{"K1", {0.0, 0.0}}, {"K2", {0.0, 1000.0}}, {"S", {500.0, 300.0}}, {"T1", {1500.0, 301.0}},
                                  {"T2", {500.0, 1300.0}}};
    auto data = std::make_unique<AdjustInitDataInfo>();
    data->MSError = 2.0;
    data->KnownPoints.push_back(PlaneFixtures::Pt("K1", 0.0, 0.0));
    data->KnownPoints.push_back(PlaneFixtures::Pt("K2", 0.0, 1000.0));
    auto st = std::make_unique<SurveyStationDataInfo>();
    st->StationName = "S";
    const double zero = 0.002;  // the circle's zero lies 0.002 rad past north: T1 (azimuth 0.001) reads 359°…
    for (const char* t : {"T1", "T2", "K1", "K2"}) {
        st->DirValues.push_back(PlaneFixtures::Dir("S", t, PlaneFixtures::Reading(truth, "S", t, zero)));
        st->SideValus.push_back(PlaneFixtures::Side("S", t, PlaneFixtures::Distance(truth, "S", t)));
    }
    // Guards the test itself: if T1 did not read just below 360°, the lift would never be
    // exercised. It must stand before the move, after which st is empty.
    ASSERT_GT(st->DirValues[0]->DirValue, 359.0);
    data->ObserverValues.push_back(std::move(st));
    auto pts = PlaneTestNets::ApproxOf(truth, *data, 0.0);
    std::vector<Point2D*> approx;
    for (auto& p : pts) approx.push_back(p.get());
    ParamPlaneAdjust adj(data.get(), approx, SideMSEType::SMLinear, UnitWeightType::UWPriori, 5);
    // CalApproxZ0 writes one misclosure per direction through this pointer, so the buffer needs as
    // many elements as the station has directions, here four.
    std::vector<double> l(4);
    // Can be called straight after construction, since the station list is already built and the
    // points hold their approximate coordinates.
    const double z = adj.CalApproxZ0(adj.DirStaList[0], l.data());
    EXPECT_NEAR(z, zero, 1e-9);
    for (double v : l) EXPECT_LT(std::fabs(v), 1e-3) << "misclosures of a few thousandths of a second at most";
    ASSERT_TRUE(adj.LeastSquareAdjust(1e-4)) << GbkToUtf8(adj.ErrorMsg);
    for (double v : adj.VDir) EXPECT_LT(std::fabs(v), 1e-3);
    // A NaN reading fails the orientation's check, with the station's name.
    adj.DirStaList[0]->DirValues[1]->DirValue = kNaN;
    // DirStaList points at the caller's station data, so the changed reading is seen without
    // building a new adjuster. Failure is reported by a NaN result together with ErrorMsg.
    EXPECT_TRUE(std::isnan(adj.CalApproxZ0(adj.DirStaList[0], l.data())));
    EXPECT_EQ(adj.ErrorMsg, Gbk("计算S测站的定向角近似值失败！"));
}

TEST(ParamPlaneAdjust, SingleDirectionStationDistanceOnlyStationAndKnownToKnownDistance) {
    Net net = PlaneTestNets::Block();
    PlaneTestNets::AddNoise(*net.data, 1.5, 2.0, 5);
    ParamPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPosterior, 10);
    // Stations with directions: A B E H D F G; C has distances only and no orientation unknown.
    EXPECT_EQ(adj.DirStaNum, 7);
    // Nine points less the two known ones. With seven orientations this makes n = 2 · 7 + 7 = 21
    // unknowns.
    EXPECT_EQ(adj.UknPNum, 7);
    ASSERT_TRUE(adj.LeastSquareAdjust(0.001)) << GbkToUtf8(adj.ErrorMsg);
    const int n = 2 * adj.UknPNum + adj.DirStaNum;
    // G's single direction: misclosure 0, residual 0.
    const int g = adj.DirNum - 1;
    // Observations are listed in station order, and G is the last station that has directions, so
    // its only one is at the end.
    EXPECT_EQ(adj.DirObsList[static_cast<std::size_t>(g)]->StationName, "G");
    // The orientation is the mean over the station's directions. With a single direction the mean
    // equals that one value, so the difference is exactly zero and not merely small.
    EXPECT_EQ(adj.LDir[static_cast<std::size_t>(g)], 0.0);
    EXPECT_NEAR(adj.VDir[static_cast<std::size_t>(g)], 0.0, 1e-9);
    // C's distances are in the distance group (the last two) and move C.
    EXPECT_EQ(adj.SidObsList.back()->StationName, "C");
    EXPECT_EQ(adj.SidNum, 23 + 1 + 2);
    // A→K joins two known points: a row of zeros, residual −LSid.
    for (int k = 0; k < adj.SidNum; ++k) {
        // The line is looked up by its names instead of a fixed index, so the check does not
        // depend on where it stands in the list.
        const SurveySideData* s = adj.SidObsList[static_cast<std::size_t>(k)];
        if (s->StationName == "A" && s->TargetName == "K") {
            for (int j = 0; j < n; ++j) EXPECT_EQ(adj.BSid.Get(k, j), 0.0);
            // The residual is the row times the corrections, minus the misclosure. A row of zeros
            // leaves the negative misclosure, with no rounding, so exact equality is right.
            EXPECT_EQ(adj.VSid[static_cast<std::size_t>(k)], -adj.LSid[static_cast<std::size_t>(k)]);
        }
    }
    // After success the new points of ApproxCoords are moved, the known points unchanged.
    EXPECT_EQ(net.points[0]->X, net.truth.at("A").first);
    EXPECT_EQ(net.points[1]->Y, net.truth.at("K").second);
    // Unit weight: posterior √([pvv]/r), r = observations − unknowns.
    const int r = adj.DirNum + adj.SidNum - n;
    // Directions and distances enter one common sum, and r counts the observations of both kinds
    // less all unknowns, orientations included.
    EXPECT_DOUBLE_EQ(adj.UnitWeight, std::sqrt((adj.PvvDir + adj.PvvSid) / r));
    auto acy = adj.CalParaAcy();
    EXPECT_EQ(acy->R, r);
    // The mean redundancy per observation; the cast prevents an integer division, which would give
    // 0.
    EXPECT_EQ(acy->Ri, static_cast<double>(r) / (adj.DirNum + adj.SidNum));
    EXPECT_EQ(acy->KnPNum, 2);
    EXPECT_EQ(acy->UknPNum, 7);
    // Eight, although DirStaNum is seven: C counts as a station although it measured distances
    // only. K is sighted but observes nothing.
    EXPECT_EQ(acy->StaNum, 8);
    // The network holds only directions and distances, so the other two observation counts remain
    // zero.
    EXPECT_EQ(acy->AziNum, 0);
    EXPECT_EQ(acy->BslNum, 0);
    EXPECT_EQ(acy->PostUW, adj.UnitWeight);
    EXPECT_EQ(acy->PrioUW, 2.0);
    // Pvv1 belongs to the directions and Pvv2 to the distances; the two together are the numerator
    // of the posterior unit weight.
    EXPECT_EQ(acy->Pvv1, adj.PvvDir);
    EXPECT_EQ(acy->Pvv2, adj.PvvSid);
}

TEST(ParamPlaneAdjust, PrioriUnitWeightIgnoresTheResiduals) {
    Net net = PlaneTestNets::Block();
    // The noise is well above the a-priori errors, so a unit weight taken from the residuals would
    // clearly differ from 2.
    PlaneTestNets::AddNoise(*net.data, 5.0, 8.0, 9);
    ParamPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPriori, 10);
    ASSERT_TRUE(adj.LeastSquareAdjust(0.001));
    EXPECT_EQ(adj.UnitWeight, 2.0);
    EXPECT_EQ(adj.CalParaAcy()->PostUW, adj.CalParaAcy()->PrioUW);
    Owned<DirectAccuaracy> d;
    adj.CalDirAcy(d.v);
    // The error of a direction is the unit weight divided by the root of its weight. Here the
    // a-priori error equals MSError, the weight is 1, and 2 / √1 = 2.
    for (const DirectAccuaracy* r : d.v) EXPECT_EQ(r->M, 2.0);
}

TEST(ParamPlaneAdjust, IterationLimit) {
    struct Case {
        int limit;
        bool ok;
        const char* why;
    };
    // Approximate coordinates 5 cm off with a limit of 0.01 cm need at least two solutions.
    const Case cases[] = {{0, false, "0: fails after the first solution"},
                          {1, false, "1: the second solution is not allowed"},
                          {5, true, "enough"}};
    for (const auto& c : cases) {
        Net net = PlaneTestNets::Block(0.05);
        ParamPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPriori, c.limit);
        // The argument is the largest correction still accepted as converged. The first solution
        // removes the 5 cm displacement and so can never meet it; at least one more is needed to
        // confirm the result.
        EXPECT_EQ(adj.LeastSquareAdjust(0.01), c.ok) << c.why;
        if (!c.ok) {
            EXPECT_EQ(adj.ErrorMsg, Gbk("最小二乘平差迭代不收敛！")) << c.why;
            Owned<PointAccuracy> p;
            adj.CalPointAccuracy(p.v);
            // A run that fails also withholds its accuracy figures, although a solution had been
            // computed by then.
            EXPECT_TRUE(p.v.empty()) << "no accuracy after a failure";
        }
    }
    // Exact approximate coordinates converge at once: iterLimitTimes 1 suffices.
    Net exact = PlaneTestNets::Block(0.0);
    // Limit 1 failed above because of the displaced start. Here the first corrections are already
    // below the limit, so no second solution is asked for.
    ParamPlaneAdjust once(exact.data.get(), exact.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPriori, 1);
    EXPECT_TRUE(once.LeastSquareAdjust(0.01)) << GbkToUtf8(once.ErrorMsg);
}

// ---------------------------------------------------------------------------------------------------------
// Accuracy figures

namespace {
/// An adjusted block whose Qxx and UnitWeight a test then overrides.
struct Adjusted {
    // Must be declared before adj, which holds pointers into it: members are built in this order
    // and destroyed in the reverse one.
    Net net = PlaneTestNets::Block(0.0);
    ParamPlaneAdjust adj{net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPriori, 5};
    // EXPECT and not ASSERT, because the fatal form contains a return statement that a constructor
    // does not accept.
    Adjusted() { EXPECT_TRUE(adj.LeastSquareAdjust(0.01)); }
};
}  // namespace

// With σ0 = 1 each figure is 10 · √cofactor. For (4, 1, 0): Mx = 20, My = 10, Mp = 10 · √5. For
// (2, 2, 1) the root term is √(0² + 4 · 1²) = 2, so E² = (4 + 2) / 2 = 3 and F² = (4 − 2) / 2 = 1,
// which gives 17.32 and 10 with the major axis at 45°. In the last row the ellipse is a circle,
// which has no major axis; the answer is fixed at 135.
TEST(PlaneAccuracy, ErrorEllipseFigures) {
    struct Case {
        double qxx, qyy, qxy;
        double Mx, My, Mp, E, F, T;
    };
    const Case cases[] = {
        {4, 1, 0, 20, 10, 22.360679774997898, 20, 10, 0},
        {1, 4, 0, 10, 20, 22.360679774997898, 20, 10, 90},
        {2, 2, 1, 14.142135623730951, 14.142135623730951, 20, 17.32050807568877, 10, 45},
        {3, 3, 0, 17.320508075688775, 17.320508075688775, 24.494897427831784, 17.320508075688775, 17.320508075688775, 135},
    };
    Adjusted a;
    a.adj.UnitWeight = 1.0;
    // Fills Qxx first, so that the elements exist before they are overwritten. CalPointAccuracy
    // then works from the planted values.
    a.adj.CalQxx();
    const int u = 0;  // the first new point
    for (const auto& c : cases) {
        // Unknown 2u is the X and 2u + 1 the Y of new point u. The matrix is symmetric and packed,
        // so the mixed element exists once and is set once.
        a.adj.Qxx[ParamPlaneAdjust::GetIndex(2 * u, 2 * u)] = c.qxx;
        a.adj.Qxx[ParamPlaneAdjust::GetIndex(2 * u + 1, 2 * u + 1)] = c.qyy;
        a.adj.Qxx[ParamPlaneAdjust::GetIndex(2 * u, 2 * u + 1)] = c.qxy;
        Owned<PointAccuracy> p;
        a.adj.CalPointAccuracy(p.v);
        // New points follow the known ones in the list, so the index is shifted by KnPNum.
        const PointAccuracy& r = *p.v[static_cast<std::size_t>(a.adj.KnPNum + u)];
        EXPECT_DOUBLE_EQ(r.Mx, c.Mx);
        EXPECT_DOUBLE_EQ(r.My, c.My);
        EXPECT_DOUBLE_EQ(r.Mp, c.Mp);
        EXPECT_DOUBLE_EQ(r.E, c.E);
        EXPECT_DOUBLE_EQ(r.F, c.F);
        EXPECT_NEAR(r.T, c.T, 1e-9);
        // Known points: listed with their coordinates, accuracy 0.
        EXPECT_EQ(p.v[0]->PName, "A");
        EXPECT_EQ(p.v[0]->X, 1000.0);
        EXPECT_EQ(p.v[0]->Mp, 0.0);
        EXPECT_EQ(p.v[0]->E, 0.0);
    }
}

// The residual is in seconds and the result in ddd.mmss. It is not brought back into one circle: 0
// with −1.5″ stays negative, and 359°59′59″ with +2″ gives 360°00′01″. The expected values are
// 1e-11 above the plain sums.
TEST(PlaneAccuracy, AdjustedDirectionFigures) {
    struct Case {
        double L, V, Rlt;
    };
    const Case cases[] = {{0.0, -1.5, -0.00014999999}, {359.5959, 2.0, 360.00010000001}, {45.3015, 1.2, 45.30162000001}};
    Adjusted a;
    for (const auto& c : cases) {
        // Reading and residual are replaced after the adjustment; CalDirAcy takes both afresh on
        // each call, so one adjusted network serves all rows.
        a.adj.DirObsList[0]->DirValue = c.L;
        a.adj.VDir[0] = c.V;
        Owned<DirectAccuaracy> d;
        a.adj.CalDirAcy(d.v);
        EXPECT_NEAR(d.v[0]->Rlt, c.Rlt, 1e-11) << c.L;
        EXPECT_EQ(d.v[0]->L, c.L);
        EXPECT_EQ(d.v[0]->SP, "A");
    }
}

TEST(PlaneAccuracy, DistanceOfWeightOneAndRedundancyNumbers) {
    Adjusted a;
    a.adj.PSid[0] = 1.0;
    a.adj.UnitWeight = 1.7;
    Owned<SideAccuracy> s;
    a.adj.CalSidAcy(s.v);
    // 1.7 / √1 · 10 = 17, where the factor 10 converts centimetres to millimetres.
    EXPECT_DOUBLE_EQ(s.v[0]->M, 17.0);
    // Redundancy numbers lie in [0, 1] and sum to the redundancy (each observation once here, except the
    // same-target rule: every line is observed once per kind in this network).
    Net net = PlaneTestNets::Block(0.0);
    // A fresh adjustment is needed, because the weight and unit weight of the first one have been
    // overwritten.
    ParamPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPosterior, 5);
    ASSERT_TRUE(adj.LeastSquareAdjust(0.01));
    Owned<DirectAccuaracy> d;
    adj.CalDirAcy(d.v);
    Owned<SideAccuracy> sd;
    adj.CalSidAcy(sd.v);
    double sum = 0.0;
    for (const DirectAccuaracy* r : d.v) {
        // The small margin allows for rounding; in exact arithmetic the bounds are 0 and 1.
        EXPECT_GE(r->Ri, -1e-9);
        EXPECT_LE(r->Ri, 1.0 + 1e-9);
        sum += r->Ri;
    }
    for (const SideAccuracy* r : sd.v) {
        EXPECT_GE(r->Ri, -1e-9);
        EXPECT_LE(r->Ri, 1.0 + 1e-9);
        sum += r->Ri;
    }
    // The redundancy numbers are the diagonal of a matrix whose trace equals observations minus
    // unknowns. The sum thus checks all of them at once against R.
    EXPECT_NEAR(sum, adj.CalParaAcy()->R, 1e-6);
    // The single direction of G has no redundancy; the distance between two known points is all redundancy.
    EXPECT_NEAR(d.v.back()->Ri, 0.0, 1e-9);
    for (const SideAccuracy* r : sd.v) {
        if (r->SP == "A" && r->EP == "K") {
            // Exact equality holds because the row of this line is all zeros: the solution takes
            // nothing from the observation, so nothing is subtracted from 1.
            EXPECT_EQ(r->Ri, 1.0);
        }
    }
}

TEST(PlaneAccuracy, SameTargetTwiceSharesTheFirstWeight) {
    Net net = PlaneTestNets::Block(0.0);
    // A reads B a second time with a different a-priori error.
    auto& a = net.data->ObserverValues[0];
    // The copy is made before the adjuster is constructed, since the adjuster builds its
    // observation list and counts in the constructor.
    auto again = std::make_unique<SurveyDirectData>(*a->DirValues[0]);
    again->MSErr = 4.0;
    a->DirValues.push_back(std::move(again));
    ParamPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPriori, 5);
    ASSERT_TRUE(adj.LeastSquareAdjust(0.01));
    EXPECT_EQ(adj.PDir[0], 1.0);
    // (2 / 4)² = 0.25. A had four directions, at 0 to 3, so the repeated one comes at index 4.
    EXPECT_EQ(adj.PDir[4], 0.25);
    EXPECT_EQ(adj.GetDirSeriNum(adj.GetPointNumber("A"), adj.GetPointNumber("B")), 0);
    Owned<DirectAccuaracy> d;
    adj.CalDirAcy(d.v);
    // The redundancy number is looked up by station and target, and the lookup returns the first
    // match. Both readings therefore report the value of direction 0, in spite of their different
    // weights.
    EXPECT_EQ(d.v[0]->Ri, d.v[4]->Ri);
}

// ---------------------------------------------------------------------------------------------------------
// Relative accuracy

TEST(RelativeAccuracy, ObservedLinesOnceInTheOrientationOfTheirFirstOccurrence) {
    Net net = PlaneTestNets::Block(0.0);
    ParamPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPriori, 5);
    ASSERT_TRUE(adj.LeastSquareAdjust(0.01));
    Owned<SPEPName> lines;
    lines.v = adj.SrchRelAcyPName();
    std::set<std::pair<std::string, std::string>> seen;
    for (const SPEPName* p : lines.v) {
        // minmax puts the two names in alphabetical order, so A–B and B–A become the same key and
        // a line listed in both orientations would fail the insert.
        EXPECT_TRUE(seen.insert(std::minmax(p->SPName, p->EPName)).second) << p->SPName << p->EPName;
    }
    // A→B by direction comes first; B→A (direction and distance) and C→B (distance) add nothing new.
    EXPECT_EQ(lines.v[0]->SPName, "A");
    EXPECT_EQ(lines.v[0]->EPName, "B");
    SPEPName ba;
    ba.SPName = "B";
    ba.EPName = "A";
    // ba is a separate object with reversed names, so finding it shows that Contains compares
    // names, not addresses, and ignores the orientation.
    EXPECT_TRUE(ParamPlaneAdjust::Contains(lines.v, &ba));
    // The last new line is F→K (F's last direction); every distance line was already a direction line
    // (G→H as H→G).
    EXPECT_EQ(lines.v.back()->SPName, "F");
    EXPECT_EQ(lines.v.back()->EPName, "K");
}

TEST(RelativeAccuracy, NeighbouringPairsBySearchDistance) {
    Net net = PlaneTestNets::Block(0.0);
    ParamPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPriori, 5);
    ASSERT_TRUE(adj.LeastSquareAdjust(0.01));
    // A radius that is zero, negative or not a number admits no pair; the answer is an empty list
    // and not an error.
    for (double r : {0.0, -5.0, kNaN}) {
        Owned<SPEPName> none;
        none.v = adj.SrchRelAcyStaObs(r);
        EXPECT_TRUE(none.v.empty()) << r;
    }
    Owned<SPEPName> all;
    all.v = adj.SrchRelAcyStaObs(1e9);
    // Every two targets of one station that are not known points (A, K), once each, in station order.
    std::vector<std::pair<std::string, std::string>> expected;
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& st : net.data->ObserverValues) {
        // Directions and distances are separate passes, so a pair is never formed from a direction
        // target and a distance target. A pair met in the first pass is not listed again in the
        // second.
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<std::string> t;
            if (pass == 0)
                for (const auto& d : st->DirValues) t.push_back(d->TargetName);
            else
                for (const auto& s : st->SideValus) t.push_back(s->TargetName);
            // Written as i + 1 < size because size() is unsigned: size() − 1 would wrap to a huge
            // number for a station without targets in this pass.
            for (std::size_t i = 0; i + 1 < t.size(); ++i)
                for (std::size_t j = i + 1; j < t.size(); ++j) {
                    if (t[i] == "A" || t[i] == "K" || t[j] == "A" || t[j] == "K") continue;
                    if (seen.insert(std::minmax(t[i], t[j])).second) expected.emplace_back(t[i], t[j]);
                }
        }
    }
    ASSERT_EQ(all.v.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(all.v[i]->SPName, expected[i].first);
        EXPECT_EQ(all.v[i]->EPName, expected[i].second);
    }
    // C's two distance targets B and F form a pair, though C has no directions.
    SPEPName bf;
    bf.SPName = "B";
    bf.EPName = "F";
    EXPECT_TRUE(ParamPlaneAdjust::Contains(all.v, &bf));
}

TEST(RelativeAccuracy, SpatialIndexFindsTheSamePairsAsTestingAll) {
    // One station sighting 60 targets scattered in a 1 km square: the grid path (more than 16 targets)
    // must list exactly the pairs closer than the radius, in the stated order.
    PlaneFixtures::Truth truth;
    truth["K1"] = {0.0, 0.0};
    truth["K2"] = {0.0, 50.0};
    truth["S"] = {500.0, 500.0};
    // The seed is fixed, but the test needs no particular positions: the expected pairs are
    // computed from the same coordinates.
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    std::vector<std::string> targets;
    for (int i = 0; i < 60; ++i) {
        targets.push_back(PlaneFixtures::Numbered("T", i));
        truth[targets.back()] = {u(rng), u(rng)};
    }
    // A known point among the targets, which the search must leave out even when it lies within
    // the radius.
    targets.push_back("K2");
    // K1 ties S to the known points but adds no pair of its own, since one of its two targets is
    // the known K2.
    auto data = PlaneFixtures::Network(truth, {{"S", targets}, {"K1", {"S", "K2"}}}, {"K1", "K2"});
    auto pts = PlaneTestNets::ApproxOf(truth, *data, 0.0);
    std::vector<Point2D*> approx;
    for (auto& p : pts) approx.push_back(p.get());
    ParamPlaneAdjust adj(data.get(), approx, SideMSEType::SMLinear, UnitWeightType::UWPriori, 5);
    for (double radius : {35.0, 120.0, 400.0}) {
        Owned<SPEPName> found;
        // The search needs no adjustment before it: it works on the current coordinates, which are
        // the true ones here because the displacement is zero.
        found.v = adj.SrchRelAcyStaObs(radius);
        std::vector<std::pair<std::string, std::string>> expected;
        std::set<std::pair<std::string, std::string>> seen;
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t i = 0; i + 1 < targets.size(); ++i)
                for (std::size_t j = i + 1; j < targets.size(); ++j) {
                    if (targets[i] == "K2" || targets[j] == "K2") continue;
                    const auto& a = truth.at(targets[i]);
                    const auto& b = truth.at(targets[j]);
                    // The comparison is strict and comes first, so only a pair within the radius
                    // is entered in seen. The second pass finds the same targets again and adds
                    // nothing.
                    if (std::hypot(a.first - b.first, a.second - b.second) < radius &&
                        seen.insert(std::minmax(targets[i], targets[j])).second)
                        expected.emplace_back(targets[i], targets[j]);
                }
        ASSERT_EQ(found.v.size(), expected.size()) << radius;
        ASSERT_GT(expected.size(), 0u);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(found.v[i]->SPName, expected[i].first) << radius << " #" << i;
            EXPECT_EQ(found.v[i]->EPName, expected[i].second) << radius << " #" << i;
        }
    }
}

TEST(RelativeAccuracy, FiguresOfPairs) {
    Net net = PlaneTestNets::Block(0.0);
    PlaneTestNets::AddNoise(*net.data, 1.0, 1.0, 3);
    ParamPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPriori, 5);
    ASSERT_TRUE(adj.LeastSquareAdjust(0.001));
    Owned<PointAccuracy> pts;
    adj.CalPointAccuracy(pts.v);
    // GetPointNumber and the point accuracy list share one numbering. The name must exist in the
    // network, since an unknown one gives −1, which is no valid index here.
    auto point = [&](const std::string& n) -> const PointAccuracy& { return *pts.v[static_cast<std::size_t>(adj.GetPointNumber(n))]; };
    // Makes each record with new; the Owned list that receives it deletes it at the end.
    auto pair = [](const char* a, const char* b) {
        auto p = new SPEPName;
        p->SPName = a;
        p->EPName = b;
        return p;
    };
    Owned<SPEPName> list;
    // One pair of each kind: known to new, new to new, known to known, and one with a name that
    // the network does not have.
    list.v = {pair("A", "B"), pair("E", "H"), pair("A", "K"), pair("A", "Nowhere")};
    Owned<RelativeAccuracy> rel;
    adj.CalRelAcy(list.v, rel.v);
    ASSERT_EQ(rel.v.size(), 3u) << "a pair naming no network point gives no record";
    // A known station to a new point: the relative ellipse is the point's own.
    EXPECT_NEAR(rel.v[0]->E, point("B").E, 1e-9);
    // A is known and has no error, so the error of the difference B − A is that of B alone.
    EXPECT_NEAR(rel.v[0]->F, point("B").F, 1e-9);
    EXPECT_NEAR(rel.v[0]->T, point("B").T, 1e-9);
    // Two new points: the cross cofactors make the relative ellipse smaller than the sum of the two.
    EXPECT_LT(rel.v[1]->E * rel.v[1]->E, point("E").E * point("E").E + point("H").E * point("H").E);
    // M joins the error along the line with the one across it, so it cannot be smaller than the
    // error along the line.
    for (const RelativeAccuracy* r : rel.v) EXPECT_GE(r->M, r->MS);
    EXPECT_NEAR(rel.v[0]->S, std::hypot(point("B").X - 1000.0, point("B").Y - 2000.0), 1e-9);
    // S is in metres and MS in millimetres; the quotient is rounded down, so the denominator of
    // the relative error is never overstated.
    EXPECT_EQ(rel.v[0]->SDivMS, static_cast<int>(std::floor(rel.v[0]->S * 1000 / rel.v[0]->MS)));
    // Two known points: MS at its floor √1e-14·σ0·10; S/MS beyond int32 saturates.
    EXPECT_DOUBLE_EQ(rel.v[2]->MS, std::sqrt(1e-14) * 2.0 * 10.0);
    // MS is 1e-7 · 2 · 10 = 2e-6 mm, while A–K is about 1012 m long. The quotient is about 5e11,
    // far beyond the largest int, so it is held at INT_MAX.
    EXPECT_EQ(rel.v[2]->SDivMS, INT_MAX);
    EXPECT_DOUBLE_EQ(rel.v[2]->E, std::sqrt(2.0 * 0.5 * 2.0 * 1e-14) * 10.0);
}

// Converting a NaN to int is undefined in C++, so this case needs an answer of its own before the
// conversion.
TEST(RelativeAccuracy, SDivMSOfANaNQuotientIsZero) {
    Adjusted a;
    a.adj.UnitWeight = kNaN;  // MS = NaN
    Owned<SPEPName> list;
    auto p = new SPEPName;
    p->SPName = "A";
    p->EPName = "B";
    list.v = {p};
    Owned<RelativeAccuracy> rel;
    a.adj.CalRelAcy(list.v, rel.v);
    ASSERT_EQ(rel.v.size(), 1u);
    EXPECT_EQ(rel.v[0]->SDivMS, 0);
}

// ---------------------------------------------------------------------------------------------------------
// Bad input and datum

TEST(ParamPlaneAdjust, RefusesBadInputWithAClearMessage) {
    struct Case {
        const char* why;
        // A plain function pointer, so the lambdas in the table cannot capture anything; each
        // works only on the network it is given.
        void (*spoil)(Net&);
        const char* message;  // UTF-8 start of the expected message
    };
    const Case cases[] = {
        {"NaN reading", [](Net& n) { n.data->ObserverValues[1]->DirValues[2]->DirValue = std::nan(""); },
         "下列观测值不是有限数:\r\nB->E,"},
        {"infinite distance", [](Net& n) { n.data->ObserverValues[0]->SideValus[1]->SideValue = INFINITY; },
         "下列观测值不是有限数:\r\nA->D,"},
        {"NaN approximate coordinate", [](Net& n) { n.points[3]->Y = std::nan(""); }, "下列点的近似坐标不是有限数:\r\n"},
        {"target not in the network", [](Net& n) { n.data->ObserverValues[1]->DirValues[1]->TargetName = "Z9"; },
         "下列点没有近似坐标:\r\nZ9,"},
        {"station sighting itself",
         [](Net& n) {
             // Both the direction and the distance are redirected, so the message names B->B
             // twice, once for each observation.
             n.data->ObserverValues[1]->DirValues[1]->TargetName = "B";
             n.data->ObserverValues[1]->SideValus[1]->TargetName = "B";
         },
         "下列观测值的测站与照准点重合:\r\nB->B,B->B,"},
        {"observation naming another station", [](Net& n) { n.data->ObserverValues[1]->DirValues[0]->StationName.assign(1, 'E'); },
         "下列观测值的测站名与所在测站不符:\r\nE->A,"},
        {"zero a-priori direction error", [](Net& n) { n.data->ObserverValues[0]->DirValues[0]->MSErr = 0.0; },
         "下列观测值的权不是正的有限数，请检查先验中误差:\r\nA->B,"},
        {"zero MSError", [](Net& n) { n.data->MSError = 0.0; }, "下列观测值的权不是正的有限数，请检查先验中误差:\r\n"},
        {"single known point",
         [](Net& n) {
             // Removing K from the known points changes which points must lead the approximate
             // list, so that list is built again; otherwise the check on its order would answer
             // first.
             n.data->KnownPoints.pop_back();
             n.points = PlaneTestNets::ApproxOf(n.truth, *n.data, 0.02);
         },
         "下列点所在的网中不重合的已知点少于两个，无法进行约束平差，请使用自由网平差:\r\nB,C,D,E,F,G,H,K,"},
        {"no known point",
         [](Net& n) {
             n.data->KnownPoints.clear();
             n.points = PlaneTestNets::ApproxOf(n.truth, *n.data, 0.02);
         },
         "下列点所在的网中不重合的已知点少于两个，无法进行约束平差，请使用自由网平差:\r\nA,B,"},
        {"coincident known points",
         [](Net& n) {
             // (A→K no longer observed: that observation would be refused as a zero-length line first)
             n.data->ObserverValues[0]->DirValues.pop_back();
             n.data->ObserverValues[0]->SideValus.pop_back();
             // K is moved onto A in both lists, so that the known and the approximate coordinates
             // still agree and only the coincidence remains to be refused.
             n.data->KnownPoints[1]->X = n.data->KnownPoints[0]->X;
             n.data->KnownPoints[1]->Y = n.data->KnownPoints[0]->Y;
             n.points[1]->X = n.points[0]->X;
             n.points[1]->Y = n.points[0]->Y;
         },
         "下列点所在的网中不重合的已知点少于两个"},
        {"known points out of place", [](Net& n) { std::swap(n.points[1], n.points[4]); },
         "近似坐标列表须先列出全部已知点，下列点不是已知点:\r\n"},
        {"empty network",
         [](Net& n) {
             n.data->ObserverValues.clear();
         },
         "平面网中没有观测值"},
    };
    for (const auto& c : cases) {
        Net net = PlaneTestNets::Block(0.02);
        c.spoil(net);
        // Copied after the spoiling, because the points must keep the state in which the adjuster
        // received them, bad values included.
        const auto before = net.CopyPoints();
        ParamPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPriori, 10);
        EXPECT_FALSE(adj.LeastSquareAdjust(0.01)) << c.why;
        // rfind with position 0 tests for a prefix: it can only match at the start of the text.
        // The table can so leave out the tail of a long point list.
        EXPECT_EQ(GbkToUtf8(adj.ErrorMsg).rfind(c.message, 0), 0u) << c.why << ": " << GbkToUtf8(adj.ErrorMsg);
        for (std::size_t i = 0; i < before.size(); ++i) {
            // A NaN never equals itself, so the point that was spoiled with one cannot be
            // compared.
            if (std::isnan(before[i]->Y)) continue;
            EXPECT_EQ(net.points[i]->X, before[i]->X) << c.why << ": the points are untouched";
            EXPECT_EQ(net.points[i]->Y, before[i]->Y) << c.why;
        }
        // Accuracy queries after the refusal answer without results.
        Owned<PointAccuracy> p;
        adj.CalPointAccuracy(p.v);
        EXPECT_TRUE(p.v.empty()) << c.why;
        Owned<RelativeAccuracy> r;
        adj.CalRelAcyByObs(r.v);
        EXPECT_TRUE(r.v.empty()) << c.why;
        EXPECT_EQ(adj.Cal_DirRi(0, 1), 0.0);
    }
}

TEST(ParamPlaneAdjust, NaNIterationLimitIsRefused) {
    // NaN > maxCorr is false: a NaN limit would count the first solution as converged.
    Net net = PlaneTestNets::Block(0.05);
    ParamPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPriori, 10);
    EXPECT_FALSE(adj.LeastSquareAdjust(kNaN));
    EXPECT_EQ(GbkToUtf8(adj.ErrorMsg), "平差迭代限差不是数值");
    // The refusal leaves the points and the adjuster usable, so a caller may correct the limit and
    // call again without building a new one.
    EXPECT_TRUE(adj.LeastSquareAdjust(0.01)) << "the same adjuster runs once given a limit";
}

TEST(ParamPlaneAdjust, PartNotTiedToTheKnownPointsIsRefused) {
    // The block, and a second group of points far away observed only among themselves.
    Net net = PlaneTestNets::Block(0.0);
    PlaneFixtures::Truth far = {{"X1", {9000.0, 9000.0}}, {"X2", {9000.0, 9400.0}}, {"X3", {9350.0, 9200.0}}};
    // The new points enter truth first, because the stations and the approximate coordinates are
    // both derived from it.
    for (const auto& [k, v] : far) net.truth[k] = v;
    net.data->ObserverValues.push_back(PlaneFixtures::Station(net.truth, {"X1", {"X2", "X3"}}, 0.4));
    net.data->ObserverValues.push_back(PlaneFixtures::Station(net.truth, {"X2", {"X3", "X1"}}, 0.9));
    net.points = PlaneTestNets::ApproxOf(net.truth, *net.data, 0.0);
    ParamPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPriori, 10);
    EXPECT_FALSE(adj.LeastSquareAdjust(0.01));
    // The whole text is compared: only the three far points are named, so the block, which has its
    // two known points, is not blamed with them.
    EXPECT_EQ(GbkToUtf8(adj.ErrorMsg),
              "下列点所在的网中不重合的已知点少于两个，无法进行约束平差，请使用自由网平差:\r\nX1,X2,X3,");
}

TEST(ParamPlaneAdjust, SingularNormalMatrixIsRefusedNotHiddenByThePivotRule) {
    // H is sighted by one direction only (from E) and nothing else: its position along the line is free.
    Net net = PlaneTestNets::Block(0.0);
    PlaneFixtures::Truth extra = {{"Q", {1500.0, 3100.0}}};
    net.truth["Q"] = extra["Q"];
    // Q gets a single direction from A and nothing else. It is joined to the known points and so
    // passes the datum check, yet it can slide along the line A–Q. Only the solver can notice
    // this, from the pivots of the normal matrix.
    net.data->ObserverValues[0]->DirValues.push_back(PlaneFixtures::Dir("A", "Q", PlaneFixtures::Reading(net.truth, "A", "Q", 0.3)));
    net.points = PlaneTestNets::ApproxOf(net.truth, *net.data, 0.0);
    ParamPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPriori, 10);
    EXPECT_FALSE(adj.LeastSquareAdjust(0.01));
    EXPECT_EQ(GbkToUtf8(adj.ErrorMsg), "法方程奇异，网中有未被观测值确定的未知数，请检查观测值与已知点");
}

TEST(ParamPlaneAdjust, PosteriorUnitWeightWithoutRedundancyIsZero) {
    // Two known points and one new point fixed by two distances: r = 2 − 2 = 0.
    PlaneFixtures::Truth truth = {{"K1", {0.0, 0.0}}, {"K2", {0.0, 1000.0}}, {"P", {800.0, 400.0}}};
    auto data = std::make_unique<AdjustInitDataInfo>();
    data->MSError = 2.0;
    data->KnownPoints.push_back(PlaneFixtures::Pt("K1", 0.0, 0.0));
    data->KnownPoints.push_back(PlaneFixtures::Pt("K2", 0.0, 1000.0));
    for (const char* k : {"K1", "K2"}) {
        auto st = std::make_unique<SurveyStationDataInfo>();
        st->StationName = k;
        // Both distances are 3 mm too long. Two unknowns can fit two distances completely, so the
        // error moves P and leaves nothing in the residuals.
        st->SideValus.push_back(PlaneFixtures::Side(k, "P", PlaneFixtures::Distance(truth, k, "P") + 0.003));
        data->ObserverValues.push_back(std::move(st));
    }
    auto pts = PlaneTestNets::ApproxOf(truth, *data, 0.03);
    std::vector<Point2D*> approx;
    for (auto& p : pts) approx.push_back(p.get());
    ParamPlaneAdjust adj(data.get(), approx, SideMSEType::SMLinear, UnitWeightType::UWPosterior, 10);
    ASSERT_TRUE(adj.LeastSquareAdjust(0.0001)) << GbkToUtf8(adj.ErrorMsg);
    // With r = 0 the formula √([pvv]/r) would divide by zero; the answer is defined as 0.
    EXPECT_EQ(adj.UnitWeight, 0.0);
    EXPECT_EQ(adj.CalParaAcy()->R, 0);
    Owned<PointAccuracy> p;
    adj.CalPointAccuracy(p.v);
    // P is the only new point and so the last in the list. Its error is a multiple of the unit
    // weight and becomes 0 with it.
    EXPECT_EQ(p.v.back()->Mp, 0.0);
}

TEST(ParamPlaneAdjust, NonFiniteCorrectionEndsInFalse) {
    // A solver that hands back NaN corrections: the adjustment must not count NaN as converged.
    class NaNSolver : public NormalSolver {
    public:
        // Reports success although the corrections are NaN, so the adjuster's own check is the
        // only thing that can stop the run. The inverse has the packed size n(n + 1) / 2, for n =
        // 21 that is 231 elements, to keep every cofactor access within range.
        bool Solve(const std::vector<double>&, int n, const std::vector<double>&, std::vector<double>& inverse,
                   std::vector<double>& x, std::string&) override {
            inverse.assign(static_cast<std::size_t>(n) * (n + 1) / 2, 1.0);
            x.assign(static_cast<std::size_t>(n), std::nan(""));
            return true;
        }
        double Cofactor(const std::vector<double>& inverse, int i, int j) const override {
            return inverse[static_cast<std::size_t>(CMatrix::GetIndex(i, j))];
        }
    };
    Net net = PlaneTestNets::Block(0.02);
    const auto before = net.CopyPoints();
    ParamPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPriori, 10);
    // The adjuster takes ownership of the solver, which must be set before the adjustment starts.
    adj.SetSolver(std::make_unique<NaNSolver>());
    EXPECT_FALSE(adj.LeastSquareAdjust(0.01));
    EXPECT_EQ(GbkToUtf8(adj.ErrorMsg), "平差计算结果不是有限数，请检查观测值");
    // The corrections are checked before they are added, so the caller's coordinates stay as they
    // were.
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(net.points[i]->X, before[i]->X) << "no NaN written";
}

TEST(ParamPlaneAdjust, AccuracyBeforeAdjustmentAnswersEmpty) {
    Net net = PlaneTestNets::Block();
    ParamPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPriori, 10);
    Owned<PointAccuracy> p;
    adj.CalPointAccuracy(p.v);
    Owned<DirectAccuaracy> d;
    adj.CalDirAcy(d.v);
    Owned<SideAccuracy> s;
    adj.CalSidAcy(s.v);
    Owned<RelativeAccuracy> r;
    adj.CalRelAcyBySrchDist(500.0, r.v);
    EXPECT_TRUE(p.v.empty() && d.v.empty() && s.v.empty() && r.v.empty());
    EXPECT_EQ(adj.Cal_SidRi(0, 2), 0.0);
    auto acy = adj.CalParaAcy();
    // The counts are known from construction, while figures that come from a solution, such as
    // PostUW, are still 0.
    EXPECT_EQ(acy->DirNum, adj.DirNum);
    EXPECT_EQ(acy->PostUW, 0.0);
    // Lookups work from construction: first match.
    EXPECT_EQ(adj.GetPointNumber("A"), 0);
    EXPECT_EQ(adj.GetPointNumber("nope"), -1);
    EXPECT_EQ(adj.GetSidSeriNum(adj.GetPointNumber("A"), adj.GetPointNumber("B")), 0);
    // The lookup depends on the orientation: A→B is distance 0, while B→A comes after the four
    // distances of A.
    EXPECT_EQ(adj.GetSidSeriNum(adj.GetPointNumber("B"), adj.GetPointNumber("A")), 4) << "B's first distance";
    EXPECT_EQ(adj.GetDirSeriNum(adj.GetPointNumber("K"), adj.GetPointNumber("A")), -1) << "K is no station";
}

TEST(ParamPlaneAdjust, OneAndManyThreadsGiveTheSameBits) {
    Net a = PlaneTestNets::Grid(10, 10, 0.05);
    PlaneTestNets::AddNoise(*a.data, 1.0, 2.0, 21);
    // Copied before the first run, so that both adjustments start from the same coordinates. They
    // share the observations, which an adjustment does not change.
    auto pointsB = a.CopyPoints();
    std::vector<Point2D*> approxB;
    for (auto& p : pointsB) approxB.push_back(p.get());
    // The thread count is static and applies to every CMatrix, so it is set just before each run
    // and set to 0 afterwards; otherwise later tests would inherit the 6.
    CMatrix::SetThreadCount(1);
    ParamPlaneAdjust one(a.data.get(), a.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPosterior, 10);
    ASSERT_TRUE(one.LeastSquareAdjust(0.001));
    ASSERT_GE(2 * one.UknPNum + one.DirStaNum, 192) << "large enough for the threaded inversion";
    CMatrix::SetThreadCount(6);
    ParamPlaneAdjust many(a.data.get(), approxB, SideMSEType::SMLinear, UnitWeightType::UWPosterior, 10);
    ASSERT_TRUE(many.LeastSquareAdjust(0.001));
    CMatrix::SetThreadCount(0);
    ASSERT_EQ(one.InvBTPB.size(), many.InvBTPB.size());
    // Floating-point sums depend on their order. Equal bits mean that splitting the work among
    // threads does not change the order in which any element is accumulated.
    for (std::size_t i = 0; i < one.InvBTPB.size(); ++i) ASSERT_TRUE(SameBits(one.InvBTPB[i], many.InvBTPB[i])) << i;
    for (std::size_t i = 0; i < one.DX.size(); ++i) ASSERT_TRUE(SameBits(one.DX[i], many.DX[i])) << i;
    for (std::size_t i = 0; i < a.points.size(); ++i) {
        EXPECT_BITS(a.points[i]->X, pointsB[i]->X);
        EXPECT_BITS(a.points[i]->Y, pointsB[i]->Y);
    }
    EXPECT_BITS(one.UnitWeight, many.UnitWeight);
}
