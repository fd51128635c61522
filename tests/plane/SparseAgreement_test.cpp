// The plane adjusters on the dense packed inversion and on the sparse factorisation, forced each way on the
// same networks (the fixture block, test grids of eight neighbours, the benchmarks' generated grid of six
// neighbours and a railway strip of eight nearest): the parametric, free and quasi-stable adjustments
// agree in every figure — coordinates, residuals, unit weight, point, direction and distance accuracy,
// redundancy numbers, the relative accuracy of observed lines, of close target pairs and of given pairs,
// the w-test with its biases and reliability, the outcome of data snooping — within 1e-9 relative (1e-12
// of the largest figure of its kind for figures near zero). Auto keeps small networks on the dense path,
// bit for bit; bad input of a network of thousands of points fails with the message of a small one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PlaneTestNets.h"
#include "bench/PlaneNetworks.h"
#include "foundation/Angle.h"
#include "foundation/CMatrix.h"
#include "foundation/CodePage.h"
#include "plane/FreeNetPlaneAdjust.h"
#include "plane/ParamPlaneAdjust.h"
#include "plane/PlaneObservationTest.h"

namespace {

using namespace Quenor_Engine;

constexpr double kRel = 1e-9;
constexpr double kAbs = 1e-12;
constexpr double kIterLim = 1e-4;  // cm

/// A network: the bundle (shared by the adjusters, which only read it) and the approximate points (each
/// adjuster gets its own copy, which it moves).
struct Network {
    std::unique_ptr<AdjustInitDataInfo> data;
    std::vector<std::unique_ptr<Point2D>> points;
    /// Search radius of the relative accuracy of close target pairs, m.
    double raDist = 0.0;
};

Network FromTest(PlaneTestNets::Net net, double raDist) { return {std::move(net.data), std::move(net.points), raDist}; }
Network FromBench(PlaneBench::GeneratedNetwork net, double raDist) {
    return {std::move(net.data), std::move(net.points), raDist};
}

Network Block() {
    PlaneTestNets::Net net = PlaneTestNets::Block(0.04);
    PlaneTestNets::AddNoise(*net.data, 1.5, 1.5, 11);
    return FromTest(std::move(net), 400.0);
}
Network TestGrid() {
    PlaneTestNets::Net net = PlaneTestNets::Grid(12, 15, 0.04);
    PlaneTestNets::AddNoise(*net.data, 1.0, 1.0, 5);
    return FromTest(std::move(net), 450.0);
}
/// The test grid with a radial station in its middle sighting 40 points by direction and distance (more
/// than the adjuster pairs in advance: its close target pairs enter the factor when they are read).
Network RadialGrid() {
    PlaneTestNets::Net net = PlaneTestNets::Grid(12, 15, 0.04);
    const std::string r = "R";
    net.truth[r] = {3000.0 + 200.0 * 5.5, 5000.0 + 200.0 * 7.5};
    PlaneFixtures::StationPlan plan{r, {}};
    for (const auto& [name, xy] : net.truth)
        if (name != r && std::hypot(xy.first - net.truth[r].first, xy.second - net.truth[r].second) < 700.0 &&
            plan.targets.size() < 40)
            plan.targets.push_back(name);
    EXPECT_GT(plan.targets.size(), 32u);
    net.data->ObserverValues.push_back(PlaneFixtures::Station(net.truth, plan, 0.7));
    auto p = std::make_unique<Point2D>();
    p->PointName = r;
    p->X = net.truth[r].first + 0.03;
    p->Y = net.truth[r].second - 0.02;
    net.points.push_back(std::move(p));
    PlaneTestNets::AddNoise(*net.data, 1.0, 1.0, 8);
    return FromTest(std::move(net), 450.0);
}
Network BenchGrid() { return FromBench(PlaneBench::MakeGridNetwork(20, 20, 150.0, 42), 300.0); }
Network Strip() { return FromBench(PlaneBench::MakeStripNetwork(160, 7), 130.0); }

enum class Kind { Param, Free, QuasiStable };

/// One adjustment with its own points.
struct Adjusted {
    std::vector<std::unique_ptr<Point2D>> points;
    std::unique_ptr<ParamPlaneAdjust> adj;
};

Adjusted Adjust(const Network& net, Kind kind, SolverChoice choice, UnitWeightType uw = UnitWeightType::UWPosterior) {
    Adjusted run;
    std::vector<Point2D*> approx;
    for (const auto& p : net.points) {
        run.points.push_back(std::make_unique<Point2D>(*p));
        approx.push_back(run.points.back().get());
    }
    if (kind == Kind::Param) {
        run.adj = std::make_unique<ParamPlaneAdjust>(net.data.get(), approx, SideMSEType::SMLinear, uw, 20);
    } else {
        auto free = std::make_unique<FreeNetPlaneAdjust>(net.data.get(), approx, SideMSEType::SMLinear, uw, 20);
        // Quasi-stable datum: the first half of the points.
        if (kind == Kind::QuasiStable) free->QusiStablePNum = free->UknPNum / 2;
        run.adj = std::move(free);
    }
    run.adj->SetSolverChoice(choice);
    return run;
}

/// |a − b| within the relative tolerance, or within kAbs of `scale` (the largest figure of the kind).
/// Two NaNs agree (a figure both paths cannot give).
::testing::AssertionResult Agree(double a, double b, double scale) {
    if (std::isnan(a) && std::isnan(b)) return ::testing::AssertionSuccess();
    const double d = std::fabs(a - b);
    if (d <= kRel * std::max(std::fabs(a), std::fabs(b)) || d <= kAbs * scale) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "dense " << a << ", sparse " << b << " (diff " << d << ", scale " << scale
                                         << ")";
}

/// Azimuth of an ellipse's major axis (ddd.mmss, modulo 180°): the tolerance grows as the ellipse becomes
/// a circle (δφ ≈ ε·E²/(E² − F²)); not compared for a circle.
::testing::AssertionResult AgreeAxis(double t1, double t2, double E, double F) {
    const double e2 = E * E, f2 = F * F;
    if (!(e2 - f2 > 1e-6 * e2)) return ::testing::AssertionSuccess();
    double d = std::fabs(Angle::DMS2RAD(t1) - Angle::DMS2RAD(t2));
    d = std::fmod(d, PI);
    d = std::min(d, PI - d);
    const double tol = kRel * e2 / (e2 - f2) + 1e-12;
    if (d <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "axis " << t1 << " vs " << t2 << " (rad diff " << d << ", tol " << tol << ")";
}

/// How a figure is compared.
enum class Form {
    /// The value itself, near zero against the largest of its kind.
    Plain,
    /// A standard error √(c·q) of cofactors q: its square, which is linear in the cofactors, near zero
    /// against the largest square of its kind (1e-12 of the largest cofactor).
    Squared,
    /// A residual, the difference of an observation and its value from the adjusted coordinates: near zero
    /// it cannot agree better than the rounding of those: 1.3e-9 of its unit (1e-15 of a full circle in
    /// arc seconds; in mm or cm for a distance).
    Residual,
};

struct Field {
    const char* name;
    Form form;
};

::testing::AssertionResult AgreeAs(Form form, double a, double b, double scale) {
    switch (form) {
        case Form::Squared: {
            if (std::isnan(a) && std::isnan(b)) return ::testing::AssertionSuccess();
            if (std::fabs(a - b) <= kRel * std::max(std::fabs(a), std::fabs(b))) return ::testing::AssertionSuccess();
            return Agree(a * a, b * b, scale * scale);
        }
        case Form::Residual:
            if (std::fabs(a - b) <= 1.3e-9) return ::testing::AssertionSuccess();
            return Agree(a, b, scale);
        case Form::Plain: break;
    }
    return Agree(a, b, scale);
}

/// Every listed field of two record lists, each within the tolerance of its form against the largest
/// value of that field in the dense list.
template <class R>
void CompareRecords(const std::vector<R*>& dense, const std::vector<R*>& sparse,
                    std::initializer_list<std::pair<Field, double R::*>> fields, const std::string& what) {
    ASSERT_EQ(dense.size(), sparse.size()) << what;
    for (const auto& [f, field] : fields) {
        double scale = 0.0;
        for (const R* r : dense)
            if (std::isfinite(r->*field)) scale = std::max(scale, std::fabs(r->*field));
        for (std::size_t i = 0; i < dense.size(); ++i)
            ASSERT_TRUE(AgreeAs(f.form, dense[i]->*field, sparse[i]->*field, scale))
                << what << " " << i << " field " << f.name;
    }
}

template <class R>
struct Owned {
    std::vector<R*> v;
    ~Owned() {
        for (R* p : v) delete p;
    }
};

void CompareAdjustments(ParamPlaneAdjust& d, ParamPlaneAdjust& s, double raDist, double cofactorTol) {
    ASSERT_FALSE(d.UsesSparse());
    ASSERT_TRUE(s.UsesSparse());
    ASSERT_NE(s.Sparse(), nullptr);
    EXPECT_TRUE(s.BTPB.empty() && s.InvBTPB.empty() && s.BTPBDir.empty() && s.BTPBSid.empty());
    EXPECT_GT(s.BTPBS.NonZeros(), 0);
    // Coordinates (metres): within a nanometre.
    ASSERT_EQ(d.AdjCoords.size(), s.AdjCoords.size());
    for (std::size_t i = 0; i < d.AdjCoords.size(); ++i) {
        EXPECT_NEAR(d.AdjCoords[i]->X, s.AdjCoords[i]->X, 1e-9) << i;
        EXPECT_NEAR(d.AdjCoords[i]->Y, s.AdjCoords[i]->Y, 1e-9) << i;
    }
    auto vectors = [](const std::vector<double>& a, const std::vector<double>& b, const char* what) {
        ASSERT_EQ(a.size(), b.size()) << what;
        double scale = 0.0;
        for (double x : a) scale = std::max(scale, std::fabs(x));
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_TRUE(AgreeAs(Form::Residual, a[i], b[i], scale)) << what << " " << i;
    };
    vectors(d.VDir, s.VDir, "VDir");
    vectors(d.VSid, s.VSid, "VSid");  // cm: 1e-10 cm is the residual floor of 1e-9 mm
    EXPECT_TRUE(Agree(d.PvvDir, s.PvvDir, 0.0));
    EXPECT_TRUE(Agree(d.PvvSid, s.PvvSid, 0.0));
    EXPECT_TRUE(Agree(d.UnitWeight, s.UnitWeight, 0.0));

    auto pd = d.CalParaAcy(), ps = s.CalParaAcy();
    EXPECT_EQ(pd->R, ps->R);
    EXPECT_EQ(pd->Ri, ps->Ri);
    EXPECT_TRUE(Agree(pd->PostUW, ps->PostUW, 0.0));

    {
        Owned<PointAccuracy> a, b;
        d.CalPointAccuracy(a.v);
        s.CalPointAccuracy(b.v);
        CompareRecords<PointAccuracy>(a.v, b.v,
                                      {{{"X", Form::Plain}, &PointAccuracy::X},
                                       {{"Y", Form::Plain}, &PointAccuracy::Y},
                                       {{"Mx", Form::Squared}, &PointAccuracy::Mx},
                                       {{"My", Form::Squared}, &PointAccuracy::My},
                                       {{"Mp", Form::Squared}, &PointAccuracy::Mp},
                                       {{"E", Form::Squared}, &PointAccuracy::E},
                                       {{"F", Form::Squared}, &PointAccuracy::F}},
                                      "point");
        for (std::size_t i = 0; i < a.v.size() && i < b.v.size(); ++i) {
            EXPECT_EQ(a.v[i]->PName, b.v[i]->PName);
            EXPECT_TRUE(AgreeAxis(a.v[i]->T, b.v[i]->T, a.v[i]->E, a.v[i]->F)) << "point " << a.v[i]->PName;
        }
    }
    {
        Owned<DirectAccuaracy> a, b;
        d.CalDirAcy(a.v);
        s.CalDirAcy(b.v);
        CompareRecords<DirectAccuaracy>(a.v, b.v,
                                        {{{"V", Form::Residual}, &DirectAccuaracy::V},
                                         {{"Rlt", Form::Plain}, &DirectAccuaracy::Rlt},
                                         {{"M", Form::Plain}, &DirectAccuaracy::M},
                                         {{"Ri", Form::Plain}, &DirectAccuaracy::Ri}},
                                        "direction");
    }
    {
        Owned<SideAccuracy> a, b;
        d.CalSidAcy(a.v);
        s.CalSidAcy(b.v);
        CompareRecords<SideAccuracy>(a.v, b.v,
                                     {{{"V", Form::Residual}, &SideAccuracy::V},
                                      {{"Rlt", Form::Plain}, &SideAccuracy::Rlt},
                                      {{"M", Form::Plain}, &SideAccuracy::M},
                                      {{"Ri", Form::Plain}, &SideAccuracy::Ri}},
                                     "distance");
    }
    auto relative = [](std::vector<RelativeAccuracy*>& a, std::vector<RelativeAccuracy*>& b, const std::string& what) {
        CompareRecords<RelativeAccuracy>(a, b,
                                         {{{"A", Form::Plain}, &RelativeAccuracy::A},
                                          {{"MA", Form::Squared}, &RelativeAccuracy::MA},
                                          {{"S", Form::Plain}, &RelativeAccuracy::S},
                                          {{"MS", Form::Squared}, &RelativeAccuracy::MS},
                                          {{"M", Form::Squared}, &RelativeAccuracy::M},
                                          {{"E", Form::Squared}, &RelativeAccuracy::E},
                                          {{"F", Form::Squared}, &RelativeAccuracy::F}},
                                         what);
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
            EXPECT_EQ(a[i]->SP, b[i]->SP);
            EXPECT_EQ(a[i]->EP, b[i]->EP);
            // 1/N rounded down: may step by one where the quotient sits on an integer.
            EXPECT_LE(std::abs(static_cast<long long>(a[i]->SDivMS) - b[i]->SDivMS), 1) << what << " " << i;
            EXPECT_TRUE(AgreeAxis(a[i]->T, b[i]->T, a[i]->E, a[i]->F)) << what << " " << i;
        }
    };
    {
        Owned<RelativeAccuracy> a, b;
        d.CalRelAcyByObs(a.v);
        s.CalRelAcyByObs(b.v);
        ASSERT_FALSE(a.v.empty());
        relative(a.v, b.v, "relative by observations");
    }
    {
        Owned<RelativeAccuracy> a, b;
        d.CalRelAcyBySrchDist(raDist, a.v);
        s.CalRelAcyBySrchDist(raDist, b.v);
        ASSERT_FALSE(a.v.empty());
        relative(a.v, b.v, "relative by search distance");
    }
    {
        // Given pairs: an observed line, pairs far apart that no observation joins (their cofactors lie
        // off the normal matrix's pattern), a pair with a known point, a name outside the network.
        std::vector<SPEPName> pairs;
        auto add = [&](const std::string& a, const std::string& b) { pairs.push_back(SPEPName{a, b}); };
        const std::size_t n = d.AdjCoords.size();
        add(d.DirObsList.empty() ? d.SidObsList[0]->StationName : d.DirObsList[0]->StationName,
            d.DirObsList.empty() ? d.SidObsList[0]->TargetName : d.DirObsList[0]->TargetName);
        add(d.AdjCoords[n - 1]->PointName, d.AdjCoords[n / 2]->PointName);
        add(d.AdjCoords[n / 3]->PointName, d.AdjCoords[n - 2]->PointName);
        add(d.AdjCoords[0]->PointName, d.AdjCoords[n - 1]->PointName);
        add("no such point", d.AdjCoords[n - 1]->PointName);
        std::vector<SPEPName*> list;
        for (SPEPName& p : pairs) list.push_back(&p);
        Owned<RelativeAccuracy> a, b;
        d.CalRelAcy(list, a.v);
        s.CalRelAcy(list, b.v);
        EXPECT_EQ(a.v.size(), pairs.size() - 1);
        relative(a.v, b.v, "relative of given pairs");
    }
    // The whole cofactor matrix when asked for: the dense one within 1e-12 of the largest element of its
    // kind (coordinates in cm², orientations in ″², and their products: |Q(i, j)| ≤ √(Q(i, i)·Q(j, j)), so
    // the largest of a kind is √ of the largest variances of the two). The free network's
    // Qxx = Q − Σ(Q·g)(Q·g)ᵀ is a difference of the entries of Q = (N + G0·G0ᵀ)⁻¹: its scale is Q's.
    ASSERT_TRUE(d.CalFullCofactors());
    // More than the memory allowed: refused with the solver's message, nothing formed.
    EXPECT_FALSE(s.CalFullCofactors(1000.0));
    EXPECT_EQ(GbkToUtf8(s.ErrorMsg), "法方程的逆矩阵所需内存超出本机内存");
    EXPECT_TRUE(s.InvBTPB.empty() && s.Qxx.empty());
    ASSERT_TRUE(s.CalFullCofactors()) << GbkToUtf8(s.ErrorMsg);
    ASSERT_EQ(d.Qxx.size(), s.Qxx.size());
    ASSERT_EQ(d.InvBTPB.size(), s.InvBTPB.size());
    const int n = 2 * d.UknPNum + d.DirStaNum;
    const int coords = 2 * d.UknPNum;
    for (const std::vector<double>* q : {&d.Qxx, &d.InvBTPB}) {
        const std::vector<double>& other = q == &d.Qxx ? s.Qxx : s.InvBTPB;
        double largest[2] = {0.0, 0.0};  // the largest variance of the coordinates, of the orientations
        for (int i = 0; i < n; ++i) {
            double& l = largest[i < coords ? 0 : 1];
            const std::size_t at = static_cast<std::size_t>(ParamPlaneAdjust::GetIndex(i, i));
            l = std::max({l, std::fabs((*q)[at]), std::fabs(d.InvBTPB[at])});
        }
        for (int i = 0; i < n; ++i)
            for (int j = 0; j <= i; ++j) {
                const std::size_t at = static_cast<std::size_t>(ParamPlaneAdjust::GetIndex(i, j));
                const double scale = std::sqrt(largest[i < coords ? 0 : 1] * largest[j < coords ? 0 : 1]);
                ASSERT_TRUE(Agree((*q)[at], other[at], scale * cofactorTol / kAbs))
                    << (q == &d.Qxx ? "Qxx " : "InvBTPB ") << i << ", " << j;
            }
    }
}

void CompareTests(const std::vector<std::unique_ptr<PlaneObservationTestInfo>>& a,
                  const std::vector<std::unique_ptr<PlaneObservationTestInfo>>& b, const std::string& what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    double scale[6] = {0, 0, 0, 0, 0, 0};
    for (const auto& t : a) {
        const double f[6] = {t->V, t->Qvv, t->Ri, t->W, t->MDB, t->ExtReliability};
        for (int k = 0; k < 6; ++k) scale[k] = std::max(scale[k], std::fabs(f[k]));
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto& x = *a[i];
        const auto& y = *b[i];
        ASSERT_EQ(x.Type, y.Type);
        ASSERT_EQ(x.SP, y.SP);
        ASSERT_EQ(x.EP, y.EP);
        ASSERT_EQ(x.ObsIndex, y.ObsIndex);
        const double f[6] = {x.V, x.Qvv, x.Ri, x.W, x.MDB, x.ExtReliability};
        const double g[6] = {y.V, y.Qvv, y.Ri, y.W, y.MDB, y.ExtReliability};
        const char* names[6] = {"V", "Qvv", "Ri", "W", "MDB", "ExtReliability"};
        for (int k = 0; k < 6; ++k) {
            if (k == 0) {
                ASSERT_TRUE(AgreeAs(Form::Residual, f[k], g[k], scale[k])) << what << " " << i << " V";
            } else if (k == 3 && x.V != 0.0) {
                // w = v/(σ√q_vv): the residual's floor carried over.
                const double floor = 1.3e-9 * std::fabs(x.W / x.V);
                if (std::fabs(f[k] - g[k]) > floor) {
                    ASSERT_TRUE(Agree(f[k], g[k], scale[k])) << what << " " << i << " W";
                }
            } else {
                ASSERT_TRUE(Agree(f[k], g[k], scale[k])) << what << " " << i << " " << names[k];
            }
        }
        EXPECT_EQ(x.Flagged, y.Flagged) << what << " " << i;
        EXPECT_EQ(x.Uncontrolled, y.Uncontrolled) << what << " " << i;
        EXPECT_EQ(x.ExtPoint, y.ExtPoint) << what << " " << i;
    }
}

struct AgreementCase {
    const char* name;
    std::function<Network()> make;
    Kind kind;
    /// Tolerance of the whole cofactor matrix against the largest element of a kind.
    double cofactorTol = kAbs;
};

class SparseAgreement : public ::testing::TestWithParam<AgreementCase> {};

TEST_P(SparseAgreement, EveryFigureAgreesWithTheDensePath) {
    const AgreementCase& c = GetParam();
    const Network net = c.make();
    Adjusted d = Adjust(net, c.kind, SolverChoice::Dense);
    Adjusted s = Adjust(net, c.kind, SolverChoice::Sparse);
    ASSERT_TRUE(d.adj->LeastSquareAdjust(kIterLim)) << GbkToUtf8(d.adj->ErrorMsg);
    ASSERT_TRUE(s.adj->LeastSquareAdjust(kIterLim)) << GbkToUtf8(s.adj->ErrorMsg);
    CompareAdjustments(*d.adj, *s.adj, net.raDist, c.cofactorTol);

    PlaneObservationTest td, ts;
    std::vector<std::unique_ptr<PlaneObservationTestInfo>> a, b;
    ASSERT_TRUE(td.CalObservationTest(*d.adj, a));
    ASSERT_TRUE(ts.CalObservationTest(*s.adj, b));
    CompareTests(a, b, "w-test");
    // The solves of the reliability spread over threads: the same bits on one thread.
    const int threads = CMatrix::GetThreadCount();
    CMatrix::SetThreadCount(1);
    std::vector<std::unique_ptr<PlaneObservationTestInfo>> one;
    ASSERT_TRUE(ts.CalObservationTest(*s.adj, one));
    CMatrix::SetThreadCount(threads);
    ASSERT_EQ(one.size(), b.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
        ASSERT_EQ(one[i]->ExtReliability, b[i]->ExtReliability) << i;
        ASSERT_EQ(one[i]->ExtPoint, b[i]->ExtPoint) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Networks, SparseAgreement,
    ::testing::Values(AgreementCase{"BlockParam", Block, Kind::Param}, AgreementCase{"BlockFree", Block, Kind::Free},
                      AgreementCase{"BlockQuasiStable", Block, Kind::QuasiStable},
                      AgreementCase{"TestGridParam", TestGrid, Kind::Param},
                      AgreementCase{"TestGridFree", TestGrid, Kind::Free},
                      AgreementCase{"TestGridQuasiStable", TestGrid, Kind::QuasiStable},
                      AgreementCase{"RadialGridParam", RadialGrid, Kind::Param},
                      AgreementCase{"BenchGridParam", BenchGrid, Kind::Param},
                      AgreementCase{"BenchGridFree", BenchGrid, Kind::Free},
                      // A strip 10 m wide and 4.8 km long is conditioned far worse than a block: the
                      // inverses leave |N·Q − I| of 6e-12 (dense) and 2e-11 (sparse), and the cofactors of
                      // orientations with coordinates agree to 3.4e-12 of the largest of their kind.
                      AgreementCase{"StripParam", Strip, Kind::Param, 5e-12},
                      // Its free network: the sparse solver's Woodbury datum term leaves |A·Q − I| of 8e-9
                      // (the packed inversion 8e-11), the far cofactors agree to 1.1e-11 of the largest;
                      // every reported figure still within 1e-9.
                      AgreementCase{"StripFree", Strip, Kind::Free, 2e-11}),
    [](const ::testing::TestParamInfo<AgreementCase>& info) { return std::string(info.param.name); });

// Data snooping finds the same planted blunders and ends the same way on either path.
TEST(SparseAgreementSnooping, SameRejectionsAndFinalTests) {
    for (const Kind kind : {Kind::Param, Kind::Free}) {
        Network net = TestGrid();
        // A 12″ direction and a 15 mm distance blunder.
        auto& st = net.data->ObserverValues[40];
        st->DirValues[2]->DirValue = Angle::RAD2DMS(Angle::DMS2RAD(st->DirValues[2]->DirValue) + Angle::SEC2RAD(12.0));
        net.data->ObserverValues[95]->SideValus[3]->SideValue += 0.015;
        Adjusted d = Adjust(net, kind, SolverChoice::Dense);
        Adjusted s = Adjust(net, kind, SolverChoice::Sparse);
        PlaneDataSnooping sd(0.001, 0.8, 5), ss(0.001, 0.8, 5);
        ASSERT_TRUE(sd.CalDataSnooping(*d.adj, kIterLim));
        ASSERT_TRUE(ss.CalDataSnooping(*s.adj, kIterLim));
        ASSERT_FALSE(sd.FinalAdjust->UsesSparse());
        ASSERT_TRUE(ss.FinalAdjust->UsesSparse());
        ASSERT_GE(sd.Rejected.size(), 2u);
        ASSERT_EQ(sd.Rejected.size(), ss.Rejected.size());
        for (std::size_t i = 0; i < sd.Rejected.size(); ++i) {
            const auto& x = *sd.Rejected[i];
            const auto& y = *ss.Rejected[i];
            EXPECT_EQ(x.Type, y.Type);
            EXPECT_EQ(x.SP, y.SP);
            EXPECT_EQ(x.EP, y.EP);
            EXPECT_EQ(x.Round, y.Round);
            EXPECT_EQ(x.ObsIndex, y.ObsIndex);
            EXPECT_TRUE(Agree(x.V, y.V, 0.0));
            EXPECT_TRUE(Agree(x.W, y.W, 0.0));
            EXPECT_TRUE(Agree(x.Ri, y.Ri, 0.0));
            EXPECT_TRUE(Agree(x.MDB, y.MDB, 0.0));
        }
        EXPECT_EQ(sd.LimitReached, ss.LimitReached);
        CompareTests(sd.FinalTests, ss.FinalTests, "final tests");
        for (std::size_t i = 0; i < sd.FinalPoints.size(); ++i) {
            EXPECT_NEAR(sd.FinalPoints[i]->X, ss.FinalPoints[i]->X, 1e-9);
            EXPECT_NEAR(sd.FinalPoints[i]->Y, ss.FinalPoints[i]->Y, 1e-9);
        }
    }
}

// Auto: below the threshold the dense path with its bits; from it on the sparse one.
TEST(SparseAgreementAuto, SmallNetworksStayDenseBitForBitLargeOnesGoSparse) {
    const Network net = Block();
    for (const Kind kind : {Kind::Param, Kind::Free}) {
        Adjusted a = Adjust(net, kind, SolverChoice::Auto);
        Adjusted d = Adjust(net, kind, SolverChoice::Dense);
        EXPECT_FALSE(a.adj->CalFullCofactors()) << "no adjustment yet";
        EXPECT_EQ(GbkToUtf8(a.adj->ErrorMsg), "平面网尚未成功平差，没有协因数阵");
        EXPECT_EQ(a.adj->InverseEntry(0, 0), 0.0);
        EXPECT_EQ(a.adj->GetSolverChoice(), SolverChoice::Auto);
        ASSERT_TRUE(a.adj->LeastSquareAdjust(kIterLim));
        ASSERT_TRUE(d.adj->LeastSquareAdjust(kIterLim));
        EXPECT_FALSE(a.adj->UsesSparse());
        EXPECT_EQ(a.adj->Sparse(), nullptr);
        a.adj->CalQxx();
        d.adj->CalQxx();
        ASSERT_EQ(a.adj->InvBTPB, d.adj->InvBTPB);  // == on doubles: same bits here (no NaN)
        ASSERT_EQ(a.adj->Qxx, d.adj->Qxx);
        for (std::size_t i = 0; i < a.points.size(); ++i) {
            EXPECT_EQ(a.points[i]->X, d.points[i]->X);
            EXPECT_EQ(a.points[i]->Y, d.points[i]->Y);
        }
        // The accessors read the packed arrays as they stand.
        const int n = 2 * a.adj->UknPNum + a.adj->DirStaNum;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) {
                ASSERT_EQ(a.adj->InverseEntry(i, j), a.adj->InvBTPB[static_cast<std::size_t>(ParamPlaneAdjust::GetIndex(i, j))]);
                ASSERT_EQ(a.adj->QxxEntry(i, j), a.adj->Qxx[static_cast<std::size_t>(ParamPlaneAdjust::GetIndex(i, j))]);
            }
        EXPECT_EQ(a.adj->InverseEntry(-1, 0), 0.0);
        EXPECT_EQ(a.adj->QxxEntry(0, n), 0.0);
    }
    // 20 × 20 points: 2·396 + 400 = 1,192 unknowns, above the threshold.
    const Network big = BenchGrid();
    Adjusted a = Adjust(big, Kind::Param, SolverChoice::Auto);
    ASSERT_TRUE(a.adj->LeastSquareAdjust(kIterLim));
    EXPECT_TRUE(a.adj->UsesSparse());
    EXPECT_TRUE(a.adj->BTPB.empty());
    EXPECT_EQ(a.adj->Qxx.size(), 0u);
}

// Bad input of a network of thousands of points fails before any factorisation, or at the factorisation's
// pivot test, with the message of the same fault in the small block.
TEST(SparseAgreementFailures, LargeNetworksFailWithTheMessagesOfSmallOnes) {
    struct Fault {
        const char* what;
        Kind kind;
        /// Plants the fault; returns the expected message (UTF-8).
        std::function<std::string(Network&)> plant;
    };
    auto unconnected = [](Network& net) {
        auto p = std::make_unique<Point2D>();
        p->PointName = "ZZ1";
        p->X = net.points.back()->X + 5000.0;
        p->Y = net.points.back()->Y;
        net.points.push_back(std::move(p));
        return std::string("下列点所在的网中不重合的已知点少于两个，无法进行约束平差，请使用自由网平差:\r\nZZ1,");
    };
    auto notFinite = [](Network& net) {
        auto& d = net.data->ObserverValues[0]->DirValues[0];
        d->DirValue = std::nan("");
        return "下列观测值不是有限数:\r\n" + d->StationName + "->" + d->TargetName + ",";
    };
    // A new point fixed by one distance only: it may turn about its station, N is singular.
    auto hanging = [](Network& net) {
        auto p = std::make_unique<Point2D>();
        p->PointName = "ZZ2";
        p->X = net.points.back()->X + 50.0;
        p->Y = net.points.back()->Y + 30.0;
        auto& st = net.data->ObserverValues.back();
        auto s = std::make_unique<SurveySideData>();
        s->StationName = st->StationName;
        s->TargetName = "ZZ2";
        s->SideValue = 0.0;
        for (const auto& q : net.points)
            if (q->PointName == st->StationName) s->SideValue = std::hypot(p->X - q->X, p->Y - q->Y);
        s->FixedErr = 1.0;
        s->ScaledErr = 1.0;
        st->SideValus.push_back(std::move(s));
        net.points.push_back(std::move(p));
        return std::string("法方程奇异，网中有未被观测值确定的未知数，请检查观测值与已知点");
    };
    const Fault faults[] = {
        {"unconnected point", Kind::Param, unconnected},
        {"non-finite reading", Kind::Param, notFinite},
        {"non-finite reading, free network", Kind::Free, notFinite},
        {"point on one distance", Kind::Param, hanging},
        {"point on one distance, free network", Kind::Free, hanging},
    };
    for (const Fault& f : faults) {
        Network small = Block();
        const std::string smallMsg = f.plant(small);
        Adjusted rs = Adjust(small, f.kind, SolverChoice::Dense);
        EXPECT_FALSE(rs.adj->LeastSquareAdjust(kIterLim)) << f.what;
        EXPECT_EQ(GbkToUtf8(rs.adj->ErrorMsg), smallMsg) << f.what;
        // 60 × 50 points: 8,996 unknowns (Auto: the sparse path).
        Network large = FromBench(PlaneBench::MakeGridNetwork(60, 50, 150.0, 3), 300.0);
        const std::string largeMsg = f.plant(large);
        Adjusted rl = Adjust(large, f.kind, SolverChoice::Auto);
        EXPECT_FALSE(rl.adj->LeastSquareAdjust(kIterLim)) << f.what;
        EXPECT_TRUE(rl.adj->UsesSparse()) << f.what;
        EXPECT_EQ(GbkToUtf8(rl.adj->ErrorMsg), largeMsg) << f.what;
        EXPECT_FALSE(rl.adj->IsAdjusted());
    }
}

}  // namespace
