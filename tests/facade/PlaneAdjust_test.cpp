// The four plane adjusters through the facade: borrowed host records and their lifetime, results as
// independent objects, the decisions at the edges (queries before success, Helmert getters, Dispose), and
// bad input ending in false with a message and the host's points unchanged.
#include "facade/adjust/PlaneAdjust.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "facade/Quenor_Adjust.h"
#include "foundation/CodePage.h"
#include "plane/DerivedFixtures.h"

using namespace Quenor_Adjust;
using namespace DerivedFixtures;

namespace {

/// A network as the host holds it: the bundle object and one MPoint2D per approximate point.
struct HostNet {
    Host::Ref<MAdjInitDataInfo> bundle;
    std::vector<Host::Ref<MPoint2D>> points;
    Truth truth;
    Host::Array<Host::Ref<MPoint2D>> Array() const { return points; }
};

HostNet Adopt(Net net) {
    HostNet h;
    h.truth = net.truth;
    h.bundle = std::make_shared<MAdjInitDataInfo>(std::move(net.data));
    for (auto& p : net.points) h.points.push_back(std::make_shared<MPoint2D>(std::move(p)));
    return h;
}

const Truth kBlock = PlaneFixtures::Block();

HostNet Noisy(const std::vector<std::string>& known = {"A", "K"}, Options o = {}) {
    if (o.dirNoise == 0.0) {
        o.dirNoise = 2.0;
        o.sideNoise = 5.0;
    }
    return Adopt(Make(kBlock, BlockPlans(kBlock), known, o));
}

enum class Kind { Param, Free, Helmert, HelmertFree };
const Kind kKinds[] = {Kind::Param, Kind::Free, Kind::Helmert, Kind::HelmertFree};
const char* Name(Kind k) {
    switch (k) {
    case Kind::Param: return "MParamPlaneAdjust";
    case Kind::Free: return "MFreeNetPlaneAdjust";
    case Kind::Helmert: return "MHelmertPlaneVarianceEstimation";
    default: return "MHelmertFreeNetPlaneAdjust";
    }
}

std::unique_ptr<detail::PlaneAdjusterFacade> Build(Kind k, const Host::Ref<MAdjInitDataInfo>& bundle,
                                                   const Host::Array<Host::Ref<MPoint2D>>& pts, int limit = 20,
                                                   bool rigorous = true) {
    const auto se = MSideMSEType::MSMLinear;
    const auto uw = MUnitWeightType::Posterior;
    switch (k) {
    case Kind::Param: return std::make_unique<MParamPlaneAdjust>(bundle, pts, se, uw, limit);
    case Kind::Free: return std::make_unique<MFreeNetPlaneAdjust>(bundle, pts, se, uw, limit);
    case Kind::Helmert: return std::make_unique<MHelmertPlaneVarianceEstimation>(bundle, pts, se, uw, limit, rigorous);
    default: return std::make_unique<MHelmertFreeNetPlaneAdjust>(bundle, pts, se, uw, limit, rigorous);
    }
}

bool IsFree(Kind k) { return k == Kind::Free || k == Kind::HelmertFree; }

std::u16string Text(const char* utf8) { return *Quenor_Engine::GbkToUtf16(Quenor_Engine::Gbk(utf8)); }

}  // namespace

TEST(PlaneAdjustFacade, FreshAdjusterHasNoMessageAndNoResults) {
    for (Kind k : kKinds) {
        HostNet h = Noisy();
        auto adj = Build(k, h.bundle, h.Array());
        EXPECT_EQ(adj->GetErrorMsg(), Host::String(u"")) << Name(k);
        EXPECT_FALSE(adj->CalPointAccuracy()) << Name(k);
        EXPECT_FALSE(adj->CalDirAcy());
        EXPECT_FALSE(adj->CalSidAcy());
        EXPECT_FALSE(adj->CalRelAcyByObs());
        EXPECT_FALSE(adj->CalRelAcyBySrchDist(1000.0));
        EXPECT_EQ(adj->CalParaAcy(), nullptr);
        if (auto* hf = dynamic_cast<detail::HelmertFacade*>(adj.get())) {
            EXPECT_TRUE(std::isnan(hf->GetDeltaDir()));
            EXPECT_TRUE(std::isnan(hf->GetDeltaDis()));
            EXPECT_FALSE(hf->GetWcita());
            EXPECT_EQ(hf->GetIterTimes(), 0);
            ASSERT_TRUE(hf->GetTS());
            EXPECT_TRUE(hf->GetTS()->empty());
        }
    }
}

TEST(PlaneAdjustFacade, AdjustedHostPointsMatchThePointAccuracyAndKnownPointsStay) {
    for (Kind k : kKinds) {
        HostNet h = Noisy();
        const double kx = h.points[0]->get_X(), ky = h.points[0]->get_Y();
        auto adj = Build(k, h.bundle, h.Array());
        ASSERT_TRUE(adj->LSAdjust(1e-3)) << Name(k) << Quenor_Engine::GbkToUtf8(Quenor_Engine::Utf16ToGbk(*adj->GetErrorMsg()));
        const auto pts = adj->CalPointAccuracy();
        ASSERT_TRUE(pts);
        ASSERT_EQ(pts->size(), h.points.size());
        for (std::size_t i = 0; i < pts->size(); ++i) {
            const auto& rec = (*pts)[i];
            EXPECT_EQ(rec->get_PName(), h.points[i]->get_PointName());
            EXPECT_EQ(rec->get_X(), h.points[i]->get_X());
            EXPECT_EQ(rec->get_Y(), h.points[i]->get_Y());
            const bool known = i < 2;
            if (known && !IsFree(k))
                EXPECT_EQ(rec->get_Mp(), 0.0) << Name(k) << i;
            else
                EXPECT_GT(rec->get_Mp(), 0.0) << Name(k) << i;
        }
        if (!IsFree(k)) {
            EXPECT_EQ(h.points[0]->get_X(), kx);
            EXPECT_EQ(h.points[0]->get_Y(), ky);
        }
        EXPECT_LT(ShapeError([&] {
                      std::vector<Quenor_Engine::Point2D*> v;
                      for (auto& p : h.points) v.push_back(p->GetData());
                      return v;
                  }(), h.truth), 0.02);
        EXPECT_EQ(static_cast<int>(adj->CalDirAcy()->size()), adj->GetData()->DirNum);
        EXPECT_EQ(static_cast<int>(adj->CalSidAcy()->size()), adj->GetData()->SidNum);
        EXPECT_GT(adj->GetData()->DirNum, 0);
        EXPECT_FALSE(adj->CalRelAcyByObs()->empty());
        auto acy = adj->CalParaAcy();
        ASSERT_NE(acy, nullptr);
        EXPECT_EQ(acy->get_KnPNum(), 2);
        EXPECT_EQ(acy->get_UknPNum(), 7);
        EXPECT_GT(acy->get_PostUW(), 0.0);
        if (auto* hf = dynamic_cast<detail::HelmertFacade*>(adj.get())) {
            const auto ts = hf->GetTS();
            ASSERT_TRUE(ts);
            EXPECT_EQ(static_cast<int>(ts->size()), hf->GetIterTimes());
            const auto w = hf->GetWcita();
            ASSERT_TRUE(w);
            ASSERT_EQ(w->size(), 2u);
            EXPECT_EQ((*w)[0], acy->get_Pvv1());
            EXPECT_EQ((*w)[1], acy->get_Pvv2());
            EXPECT_GT(hf->GetDeltaDir(), 0.0);
            EXPECT_LE(std::fabs(hf->GetDeltaDir() / hf->GetDeltaDis() - 1.0), 0.01);
        }
        // Two calls give independent objects.
        auto again = adj->CalPointAccuracy();
        (*again)[3]->set_X(0.0);
        EXPECT_NE((*pts)[3]->get_X(), 0.0);
    }
}

// The SolverChoice property: Auto by default, the choice passed to the engine and kept; the parametric and
// free adjusters forced onto the sparse path give the dense figures to rounding; out-of-range values and
// calls after Dispose() are refused.
TEST(PlaneAdjustFacade, SolverChoiceReachesTheEngine) {
    for (Kind k : {Kind::Param, Kind::Free}) {
        HostNet hd = Noisy(), hs = Noisy();
        auto dense = Build(k, hd.bundle, hd.Array());
        auto sparse = Build(k, hs.bundle, hs.Array());
        EXPECT_EQ(dense->get_SolverChoice(), MSolverChoice::Auto) << Name(k);
        dense->set_SolverChoice(MSolverChoice::Dense);
        sparse->set_SolverChoice(MSolverChoice::Sparse);
        EXPECT_EQ(sparse->get_SolverChoice(), MSolverChoice::Sparse);
        EXPECT_EQ(sparse->GetData()->GetSolverChoice(), Quenor_Engine::SolverChoice::Sparse);
        ASSERT_TRUE(dense->LSAdjust(1e-4)) << Name(k);
        ASSERT_TRUE(sparse->LSAdjust(1e-4)) << Name(k);
        EXPECT_FALSE(dense->GetData()->UsesSparse());
        EXPECT_TRUE(sparse->GetData()->UsesSparse());
        const auto a = dense->CalPointAccuracy(), b = sparse->CalPointAccuracy();
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->size(), b->size());
        for (std::size_t i = 0; i < a->size(); ++i) {
            EXPECT_NEAR((*a)[i]->get_X(), (*b)[i]->get_X(), 1e-9) << Name(k) << i;
            EXPECT_NEAR((*a)[i]->get_Mp(), (*b)[i]->get_Mp(), 1e-9 * (*a)[i]->get_Mp() + 1e-12) << Name(k) << i;
        }
        EXPECT_THROW(sparse->set_SolverChoice(static_cast<MSolverChoice>(7)), Host::ArgumentError);
        EXPECT_EQ(sparse->get_SolverChoice(), MSolverChoice::Sparse) << "a refused value changes nothing";
        sparse->Dispose();
        EXPECT_THROW(sparse->get_SolverChoice(), Host::InvalidOperationError);
        EXPECT_THROW(sparse->set_SolverChoice(MSolverChoice::Dense), Host::InvalidOperationError);
    }
}

// The host may drop every reference of its own at once: the adjuster keeps the objects alive (run under
// AddressSanitizer, a freed record would be reported).
TEST(PlaneAdjustFacade, HostDroppingItsReferencesLeavesNoDanglingRecords) {
    for (Kind k : kKinds) {
        std::unique_ptr<detail::PlaneAdjusterFacade> adj;
        std::weak_ptr<MPoint2D> watch;
        {
            HostNet h = Noisy();
            watch = h.points[4];
            adj = Build(k, h.bundle, h.Array());
        }
        EXPECT_FALSE(watch.expired()) << "kept alive by the adjuster";
        ASSERT_TRUE(adj->LSAdjust(1e-3)) << Name(k);
        EXPECT_EQ(adj->CalPointAccuracy()->size(), 9u);
        auto results = adj->CalRelAcyBySrchDist(800.0);
        adj->Dispose();
        EXPECT_TRUE(watch.expired()) << "released by Dispose";
        ASSERT_TRUE(results);
        if (!results->empty()) {
            EXPECT_GT((*results)[0]->get_S(), 0.0) << "results outlive the adjuster";
        }
    }
}

TEST(PlaneAdjustFacade, DisposeLeavesTheHostObjectsUsableAndRefusesEveryCall) {
    for (Kind k : kKinds) {
        HostNet h = Noisy();
        auto adj = Build(k, h.bundle, h.Array());
        ASSERT_TRUE(adj->LSAdjust(1e-3));
        const auto acy = adj->CalParaAcy();
        adj->Dispose();
        adj->Dispose();
        EXPECT_THROW(adj->LSAdjust(1e-3), Host::InvalidOperationError) << Name(k);
        EXPECT_THROW(adj->CalPointAccuracy(), Host::InvalidOperationError);
        EXPECT_THROW(adj->CalDirAcy(), Host::InvalidOperationError);
        EXPECT_THROW(adj->CalSidAcy(), Host::InvalidOperationError);
        EXPECT_THROW(adj->CalRelAcyByObs(), Host::InvalidOperationError);
        EXPECT_THROW(adj->CalRelAcyBySrchDist(100.0), Host::InvalidOperationError);
        EXPECT_THROW(adj->CalParaAcy(), Host::InvalidOperationError);
        EXPECT_THROW(adj->GetErrorMsg(), Host::InvalidOperationError);
        EXPECT_THROW(adj->GetData(), Host::InvalidOperationError);
        if (auto* hf = dynamic_cast<detail::HelmertFacade*>(adj.get())) {
            EXPECT_THROW(hf->GetDeltaDir(), Host::InvalidOperationError);
            EXPECT_THROW(hf->GetDeltaDis(), Host::InvalidOperationError);
            EXPECT_THROW(hf->GetWcita(), Host::InvalidOperationError);
            EXPECT_THROW(hf->GetIterTimes(), Host::InvalidOperationError);
            EXPECT_THROW(hf->GetTS(), Host::InvalidOperationError);
        }
        EXPECT_GT(acy->get_R(), 0) << "results stay readable";
        // The host's objects are intact: a second adjuster runs on them.
        EXPECT_EQ(h.bundle->get_ObserverValues()->size(), 9u);
        auto second = Build(k, h.bundle, h.Array());
        EXPECT_TRUE(second->LSAdjust(1e-3)) << Name(k);
    }
}

TEST(PlaneAdjustFacade, InputDisposedOrReplacedByTheHostIsRefused) {
    for (Kind k : kKinds) {
        HostNet h = Noisy();
        auto adj = Build(k, h.bundle, h.Array());
        h.points[5]->Dispose();
        EXPECT_THROW(adj->LSAdjust(1e-3), Host::InvalidOperationError) << Name(k);
        EXPECT_EQ(adj->GetErrorMsg(), Host::String(u"")) << "the engine still answers what it holds";

        HostNet g = Noisy();
        auto adj2 = Build(k, g.bundle, g.Array());
        ASSERT_TRUE(adj2->LSAdjust(1e-3));
        g.bundle->set_ObserverValues(g.bundle->get_ObserverValues());  // new copies of every record
        EXPECT_THROW(adj2->CalDirAcy(), Host::InvalidOperationError) << Name(k);
        EXPECT_THROW(adj2->LSAdjust(1e-3), Host::InvalidOperationError);

        HostNet b = Noisy();
        auto adj3 = Build(k, b.bundle, b.Array());
        b.bundle->Dispose();
        EXPECT_THROW(adj3->LSAdjust(1e-3), Host::InvalidOperationError);
    }
}

TEST(PlaneAdjustFacade, NullInputs) {
    HostNet h = Noisy();
    for (Kind k : kKinds) {
        EXPECT_THROW(Build(k, nullptr, h.Array()), Host::NullReferenceError) << Name(k);
        auto withNull = h.points;
        withNull[3] = nullptr;
        EXPECT_THROW(Build(k, h.bundle, withNull), Host::NullReferenceError);
        // A null array is an empty list: the known points are not listed first (fixed networks), no point
        // has an approximate coordinate (free networks).
        auto adj = Build(k, h.bundle, std::nullopt);
        EXPECT_FALSE(adj->LSAdjust(1e-3));
        const std::u16string msg = *adj->GetErrorMsg();
        EXPECT_EQ(msg.rfind(Text(IsFree(k) ? "下列点没有近似坐标" : "近似坐标列表须先列出全部已知点"), 0), 0u)
            << Name(k) << Quenor_Engine::GbkToUtf8(Quenor_Engine::Utf16ToGbk(msg));
    }
}

TEST(PlaneAdjustFacade, NonConvergenceIsReportedWithTheStatedMessage) {
    for (Kind k : kKinds) {
        HostNet h = Noisy();
        auto adj = Build(k, h.bundle, h.Array(), 1);
        EXPECT_FALSE(adj->LSAdjust(1e-6)) << Name(k);
        EXPECT_EQ(adj->GetErrorMsg(), Host::String(Text("最小二乘平差迭代不收敛！")));
        EXPECT_FALSE(adj->CalPointAccuracy());
        if (auto* hf = dynamic_cast<detail::HelmertFacade*>(adj.get())) {
            EXPECT_TRUE(std::isnan(hf->GetDeltaDir()));
            EXPECT_FALSE(hf->GetWcita());
            EXPECT_LE(hf->GetTS()->size(), 1u);
        }
    }
}

// Too many estimation cycles: GetIterTimes is one more than the ratios stored, GetTS returns the stored
// ones.
TEST(PlaneAdjustFacade, GetTSAfterTooManyCycles) {
    for (Kind k : {Kind::Helmert, Kind::HelmertFree}) {
        HostNet h = Noisy();
        auto adj = Build(k, h.bundle, h.Array(), 2, false);
        auto* hf = dynamic_cast<detail::HelmertFacade*>(adj.get());
        EXPECT_FALSE(adj->LSAdjust(1e-3));
        EXPECT_EQ(adj->GetErrorMsg(), Host::String(Text("最小二乘平差迭代不收敛！")));
        EXPECT_EQ(hf->GetIterTimes(), 3);
        const auto ts = hf->GetTS();
        ASSERT_TRUE(ts);
        ASSERT_EQ(ts->size(), 2u);
        EXPECT_GT((*ts)[1], 0.0);
    }
}

namespace {

struct BadCase {
    const char* why;
    std::function<void(Net&)> spoil;
    /// Message (UTF-8) that GetErrorMsg starts with, per kind; null: the adjustment succeeds.
    const char* message[4];
};

}  // namespace

// Bad input: false and a clear message from every adjuster, the host's points unchanged.
TEST(PlaneAdjustFacade, BadInputGivesFalseAndAMessageAndMovesNothing) {
    const char* notFinite = "下列观测值不是有限数";
    const char* oneGroup = "方差分量估计需要方向和边长两类观测值！";
    const BadCase cases[] = {
        {"NaN reading", [](Net& n) { n.data->ObserverValues[2]->DirValues[1]->DirValue = std::nan(""); },
         {notFinite, notFinite, notFinite, notFinite}},
        {"infinite reading", [](Net& n) { n.data->ObserverValues[0]->DirValues[0]->DirValue = INFINITY; },
         {notFinite, notFinite, notFinite, notFinite}},
        {"NaN distance", [](Net& n) { n.data->ObserverValues[3]->SideValus[0]->SideValue = std::nan(""); },
         {notFinite, notFinite, notFinite, notFinite}},
        {"infinite distance", [](Net& n) { n.data->ObserverValues[4]->SideValus[1]->SideValue = -INFINITY; },
         {notFinite, notFinite, notFinite, notFinite}},
        {"target not in the network",
         [](Net& n) { n.data->ObserverValues[1]->DirValues[0]->TargetName = "Z9"; },
         {"下列点没有近似坐标", "下列点没有近似坐标", "下列点没有近似坐标", "下列点没有近似坐标"}},
        {"station sighting itself",
         [](Net& n) {
             auto& st = n.data->ObserverValues[1];
             st->SideValus[0]->TargetName = st->StationName;
         },
         {"下列观测值的测站与照准点重合", "下列观测值的测站与照准点重合", "下列观测值的测站与照准点重合",
          "下列观测值的测站与照准点重合"}},
        {"empty network", [](Net& n) { n.data->ObserverValues.clear(); },
         {"平面网中没有观测值", "平面网中没有观测值", oneGroup, oneGroup}},
        {"directions only",
         [](Net& n) {
             for (auto& st : n.data->ObserverValues) st->SideValus.clear();
         },
         {nullptr, nullptr, oneGroup, oneGroup}},
        {"distances only",
         [](Net& n) {
             for (auto& st : n.data->ObserverValues) st->DirValues.clear();
         },
         {nullptr, nullptr, oneGroup, oneGroup}},
        {"a single known point", [](Net& n) { n.data->KnownPoints.resize(1); },
         {"下列点所在的网中不重合的已知点少于两个", nullptr, "下列点所在的网中不重合的已知点少于两个", nullptr}},
    };
    for (const BadCase& c : cases)
        for (int ki = 0; ki < 4; ++ki) {
            const Kind k = kKinds[ki];
            Options o;
            o.dirNoise = 2.0;
            o.sideNoise = 5.0;
            Net net = Make(kBlock, BlockPlans(kBlock), {"A", "K"}, o);
            c.spoil(net);
            HostNet h = Adopt(std::move(net));
            std::vector<std::pair<double, double>> before;
            for (const auto& p : h.points) before.emplace_back(p->get_X(), p->get_Y());
            auto adj = Build(k, h.bundle, h.Array());
            const bool ok = adj->LSAdjust(1e-3);
            if (!c.message[ki]) {
                EXPECT_TRUE(ok) << c.why << " / " << Name(k);
                if (std::string(c.why) == "distances only") {
                    ASSERT_TRUE(adj->CalDirAcy());
                    EXPECT_TRUE(adj->CalDirAcy()->empty()) << "no directions: an empty array";
                }
                continue;
            }
            EXPECT_FALSE(ok) << c.why << " / " << Name(k);
            const std::u16string msg = *adj->GetErrorMsg();
            EXPECT_EQ(msg.rfind(Text(c.message[ki]), 0), 0u)
                << c.why << " / " << Name(k) << ": " << Quenor_Engine::GbkToUtf8(Quenor_Engine::Utf16ToGbk(msg));
            for (std::size_t i = 0; i < h.points.size(); ++i) {
                EXPECT_EQ(h.points[i]->get_X(), before[i].first) << c.why << " / " << Name(k);
                EXPECT_EQ(h.points[i]->get_Y(), before[i].second);
            }
            EXPECT_FALSE(adj->CalPointAccuracy());
        }
}

// Distance errors already in the right proportion: the first cycle agrees, GetIterTimes and GetTS give one.
TEST(PlaneAdjustFacade, FirstCycleAgreementGivesOneRatio) {
    for (Kind k : {Kind::Helmert, Kind::HelmertFree}) {
        HostNet first = Noisy();
        auto probe = Build(k, first.bundle, first.Array());
        ASSERT_TRUE(probe->LSAdjust(1e-3));
        auto* engine = probe->GetData();
        const double factor =
            engine->PSid[0] / engine->CalDistanceWeight(2.0, 2.0, 2.0, engine->SidObsList[0]->SideValue);
        HostNet again = Noisy();
        for (auto& st : again.bundle->GetData()->ObserverValues)
            for (auto& s : st->SideValus) {
                s->FixedErr = 2.0 / std::sqrt(factor);
                s->ScaledErr = 2.0 / std::sqrt(factor);
            }
        auto adj = Build(k, again.bundle, again.Array());
        auto* hf = dynamic_cast<detail::HelmertFacade*>(adj.get());
        ASSERT_TRUE(adj->LSAdjust(1e-3)) << Name(k);
        EXPECT_EQ(hf->GetIterTimes(), 1);
        ASSERT_EQ(hf->GetTS()->size(), 1u);
        EXPECT_NEAR((*hf->GetTS())[0], 1.0, 0.0101);
        EXPECT_EQ(hf->GetWcita()->size(), 2u);
    }
}

// Pairs chosen by the host get the figures the library's own search gives them: the pairs of
// CalRelAcyBySrchDist handed back (reversed order of the list, one unknown name added) give the same
// records, bit for bit.
TEST(PlaneAdjustFacade, ChosenPairsGetTheFiguresOfTheSearch) {
    for (Kind k : kKinds) {
        HostNet h = Noisy();
        auto adj = Build(k, h.bundle, h.Array());
        EXPECT_FALSE(adj->CalRelAcyByPairs(std::vector<Host::String>{u"P1"}, std::vector<Host::String>{u"P2"}))
            << "null before the adjustment";
        ASSERT_TRUE(adj->LSAdjust(1e-3)) << Name(k);
        const auto found = *adj->CalRelAcyBySrchDist(800.0);
        ASSERT_FALSE(found.empty()) << Name(k);
        std::vector<Host::String> from, to;
        for (auto it = found.rbegin(); it != found.rend(); ++it) {
            from.push_back((*it)->get_SP());
            to.push_back((*it)->get_EP());
        }
        from.push_back(u"no such point");
        to.push_back(found[0]->get_EP());
        const auto chosen = *adj->CalRelAcyByPairs(from, to);
        ASSERT_EQ(chosen.size(), found.size()) << "the unknown point gives no record";
        for (std::size_t i = 0; i < found.size(); ++i) {
            const auto& a = found[found.size() - 1 - i];
            const auto& b = chosen[i];
            EXPECT_EQ(a->get_SP(), b->get_SP());
            EXPECT_EQ(a->get_EP(), b->get_EP());
            for (auto get : {&MRelativeAccuracy::get_A, &MRelativeAccuracy::get_MA, &MRelativeAccuracy::get_S,
                             &MRelativeAccuracy::get_MS, &MRelativeAccuracy::get_M, &MRelativeAccuracy::get_E,
                             &MRelativeAccuracy::get_F, &MRelativeAccuracy::get_T})
                EXPECT_EQ(((*a).*get)(), ((*b).*get)()) << Name(k) << " pair " << i;
            EXPECT_EQ(a->get_SDivMS(), b->get_SDivMS());
        }
        EXPECT_TRUE(adj->CalRelAcyByPairs(std::nullopt, std::nullopt)->empty());
        EXPECT_THROW(adj->CalRelAcyByPairs(std::vector<Host::String>{u"P1"}, std::nullopt), Host::ArgumentError);
        EXPECT_THROW(adj->CalRelAcyByPairs(std::vector<Host::String>{std::nullopt}, std::vector<Host::String>{u"P2"}),
                     Host::NullReferenceError);
    }
}
