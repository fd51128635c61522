#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "facade/Quenor_Adjust.h"
#include "facade/Quenor_Gauss.h"
#include "foundation/Angle.h"
#include "foundation/SurveyBaseAlogorithm.h"
#include "transform/MeasGaussPrjCorrect.h"

using Quenor_Adjust::MAdjInitDataInfo;
using Quenor_Adjust::MApproxCoordinateCal;
using Quenor_Adjust::MKnHeight;
using Quenor_Adjust::MPoint2D;
using Quenor_Adjust::MSurveyDirectData;
using Quenor_Adjust::MSurveySideData;
using Quenor_Adjust::MSurveyStationDataInfo;
using Quenor_Gauss::MMeasGaussPrjCorrect;

namespace {

constexpr double kRm = 6371000.0;
constexpr double kYConst = 500000.0;

struct Obs {
    const char16_t* target;
    double dir;    // ddd.mmss
    double side;   // metres, 0 = no distance
    double dh;     // target minus station, metres
};

Host::Ref<MSurveyStationDataInfo> MakeStation(const char16_t* name, const std::vector<Obs>& obs) {
    std::vector<Host::Ref<MSurveyDirectData>> dirs;
    std::vector<Host::Ref<MSurveySideData>> sides;
    for (const Obs& o : obs) {
        auto d = std::make_shared<MSurveyDirectData>();
        d->set_StationName(std::u16string(name));
        d->set_TargetName(std::u16string(o.target));
        d->set_DirValue(o.dir);
        d->set_MSErr(1.0);
        dirs.push_back(d);
        if (o.side == 0.0) continue;
        auto s = std::make_shared<MSurveySideData>();
        s->set_StationName(std::u16string(name));
        s->set_TargetName(std::u16string(o.target));
        s->set_SideValue(o.side);
        s->set_DeltaHVal(o.dh);
        s->set_FixedErr(1.0);
        s->set_ScaledErr(1.0);
        sides.push_back(s);
    }
    auto st = std::make_shared<MSurveyStationDataInfo>();
    st->set_StationName(std::u16string(name));
    st->set_DirValues(dirs);
    st->set_SideValus(sides);
    return st;
}

Host::Ref<MKnHeight> MakeHeight(const char16_t* name, double h) {
    auto k = std::make_shared<MKnHeight>();
    k->set_PName(std::u16string(name));
    k->set_H(h);
    return k;
}

Host::Ref<MPoint2D> MakePoint(const char16_t* name, double x, double y) {
    auto p = std::make_shared<MPoint2D>();
    p->set_PointName(std::u16string(name));
    p->set_X(x);
    p->set_Y(y);
    return p;
}

/// A small network 100 km east of the central meridian: known height at 控1, three stations.
struct HostNet {
    std::vector<Host::Ref<MSurveyStationDataInfo>> stations{
        MakeStation(u"控1", {{u"P2", 0.0, 1000.0, 20.0}, {u"P3", 60.0, 1000.0, -5.0}}),
        MakeStation(u"P2", {{u"控1", 0.0, 1000.0, -20.0}, {u"P3", 59.5959, 1000.0, -25.0}}),
        MakeStation(u"P3", {{u"控1", 0.0, 0.0, 0.0}, {u"P2", 300.0001, 0.0, 0.0}}),
    };
    std::vector<Host::Ref<MKnHeight>> heights{MakeHeight(u"控1", 350.0)};
    std::vector<Host::Ref<MPoint2D>> points{MakePoint(u"控1", 3300000.0, kYConst + 100000.0),
                                            MakePoint(u"P2", 3301000.0, kYConst + 100000.0),
                                            MakePoint(u"P3", 3300500.0, kYConst + 100866.0254)};
};

void RunAll(MMeasGaussPrjCorrect& m) {
    m.GetTotalPoint();
    m.GetTotalStationPoint();
    ASSERT_TRUE(m.CheckGaussPrjData());
    ASSERT_TRUE(m.CalApproHeight());
    m.CalInstruGeoHeight();
    m.CalGaussHeighPrj();
    m.CalGaussLenghtPrj();
    ASSERT_TRUE(m.CalAngularCorrection());
    EXPECT_EQ(m.GetErrorMsg(), std::u16string());
}

}  // namespace

TEST(MMeasGaussPrjCorrect, MessageEmptyBeforeAnyFailure) {
    HostNet n;
    MMeasGaussPrjCorrect m(n.stations, n.heights, n.points, kYConst, 300.0, -10.0, kRm);
    EXPECT_EQ(m.GetErrorMsg(), std::u16string()) << "empty, never null";
}

// The host's own station records are reduced, bit for bit as the engine reduces copies of them.
TEST(MMeasGaussPrjCorrect, ReducesTheHostRecordsInPlaceAsTheEngineDoes) {
    HostNet n;
    // The engine over copies of the same records, as the reference.
    std::vector<std::unique_ptr<Quenor_Engine::SurveyStationDataInfo>> copies;
    std::vector<Quenor_Engine::SurveyStationDataInfo*> st;
    for (auto& s : n.stations) {
        copies.push_back(std::make_unique<Quenor_Engine::SurveyStationDataInfo>(*s->GetData()));
        st.push_back(copies.back().get());
    }
    Quenor_Engine::KnownHeightPoint known = *n.heights[0]->GetData();
    std::vector<Quenor_Engine::Point2D*> crd;
    for (auto& p : n.points) crd.push_back(p->GetData());
    Quenor_Engine::MeasGaussPrjCorrect engine(st, {&known}, crd, kYConst, 300.0, -10.0, kRm);
    engine.GetTotalPoint();
    engine.GetTotalStationPoint();
    ASSERT_TRUE(engine.CalApproHeight());
    engine.CalInstruGeoHeight();
    engine.CalGaussHeighPrj();
    engine.CalGaussLenghtPrj();
    ASSERT_TRUE(engine.CalAngularCorrection());

    MMeasGaussPrjCorrect m(n.stations, n.heights, n.points, kYConst, 300.0, -10.0, kRm);
    RunAll(m);
    EXPECT_EQ(n.heights[0]->get_H(), 340.0) << "the known point is a station: its height got the anomaly";
    const auto returned = m.get_SurveyStaDataInfos();
    ASSERT_EQ(returned->size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto hostSides = n.stations[i]->get_SideValus();
        const auto hostDirs = n.stations[i]->get_DirValues();
        const auto retSides = (*returned)[i]->get_SideValus();
        ASSERT_EQ(hostSides->size(), copies[i]->SideValus.size());
        for (std::size_t k = 0; k < hostSides->size(); ++k) {
            EXPECT_EQ((*hostSides)[k]->get_SideValue(), copies[i]->SideValus[k]->SideValue);
            EXPECT_EQ((*retSides)[k]->get_SideValue(), copies[i]->SideValus[k]->SideValue);
            EXPECT_NE((*hostSides)[k]->get_SideValue(), 1000.0);
        }
        for (std::size_t k = 0; k < hostDirs->size(); ++k)
            EXPECT_EQ((*hostDirs)[k]->get_DirValue(), copies[i]->DirValues[k]->DirValue);
    }
    // The returned stations are copies: changing or disposing them leaves the host's records alone.
    (*returned)[0]->set_StationName(std::u16string(u"X"));
    for (auto& r : *returned) r->Dispose();
    EXPECT_EQ(n.stations[0]->get_StationName(), std::u16string(u"控1"));
    EXPECT_EQ(m.get_SurveyStaDataInfos()->size(), 3u);
}

TEST(MMeasGaussPrjCorrect, ProjectionScaleFigureThroughTheFacade) {
    auto st = MakeStation(u"A", {{u"B", 0.0, 1000.0, 0.0}});
    MMeasGaussPrjCorrect m(std::vector{st}, std::nullopt,
                           std::vector{MakePoint(u"A", 0.0, kYConst + 100000.0),
                                       MakePoint(u"B", 1000.0, kYConst + 100000.0)},
                           kYConst, 0.0, 0.0, kRm);
    m.CalGaussLenghtPrj();
    EXPECT_EQ((*st->get_SideValus())[0]->get_SideValue(), 1000.1231866685752);
    EXPECT_TRUE(m.CalAngularCorrection());
    EXPECT_EQ((*st->get_DirValues())[0]->get_DirValue(),
              Quenor_Engine::Angle::RAD2DMS(Quenor_Engine::Angle::DMS2RAD(0.0) + -1000.0 * 300000.0 / (6.0 * kRm * kRm)))
        << "station south of the target: δ negative, no wrapping";
}

// The host lets go of every object it handed over right after construction: the reduction keeps them
// alive until Dispose() (the sanitizer build sees any use after free), then lets them go.
TEST(MMeasGaussPrjCorrect, HostDroppingItsReferencesLeavesNothingDangling) {
    std::unique_ptr<MMeasGaussPrjCorrect> m;
    std::weak_ptr<MSurveyStationDataInfo> station;
    std::weak_ptr<MKnHeight> height;
    std::weak_ptr<MPoint2D> point;
    {
        HostNet n;
        station = n.stations[0];
        height = n.heights[0];
        point = n.points[0];
        m = std::make_unique<MMeasGaussPrjCorrect>(n.stations, n.heights, n.points, kYConst, 300.0, -10.0, kRm);
    }
    EXPECT_FALSE(station.expired());
    RunAll(*m);
    const auto reduced = m->get_SurveyStaDataInfos();
    EXPECT_NE((*(*reduced)[0]->get_SideValus())[0]->get_SideValue(), 1000.0);
    EXPECT_EQ(height.lock()->get_H(), 340.0);
    m->Dispose();
    EXPECT_TRUE(station.expired());
    EXPECT_TRUE(height.expired());
    EXPECT_TRUE(point.expired());
    EXPECT_EQ((*(*reduced)[0]->get_SideValus())[0]->get_StationName(), std::u16string(u"控1"))
        << "the returned copies outlive everything";
}

TEST(MMeasGaussPrjCorrect, HostDisposingALentObjectStopsTheReduction) {
    struct Case {
        const char* what;
        void (*dispose)(HostNet&);
    } cases[] = {
        {"station", [](HostNet& n) { n.stations[1]->Dispose(); }},
        {"known height", [](HostNet& n) { n.heights[0]->Dispose(); }},
        {"point", [](HostNet& n) { n.points[2]->Dispose(); }},
    };
    for (const auto& c : cases) {
        HostNet n;
        MMeasGaussPrjCorrect m(n.stations, n.heights, n.points, kYConst, 300.0, -10.0, kRm);
        m.GetTotalPoint();
        c.dispose(n);
        EXPECT_THROW(m.GetTotalStationPoint(), Host::InvalidOperationError) << c.what;
        EXPECT_THROW(m.CalGaussLenghtPrj(), Host::InvalidOperationError) << c.what;
        EXPECT_THROW(m.get_SurveyStaDataInfos(), Host::InvalidOperationError) << c.what;
        EXPECT_THROW(m.GetErrorMsg(), Host::InvalidOperationError) << c.what;
        m.Dispose();
    }
}

TEST(MMeasGaussPrjCorrect, ConstructionInputs) {
    HostNet n;
    std::vector<Host::Ref<MKnHeight>> withNull{n.heights[0], nullptr};
    EXPECT_THROW(MMeasGaussPrjCorrect(n.stations, withNull, n.points, kYConst, 0.0, 0.0, kRm),
                 Host::NullReferenceError);
    n.points[1]->Dispose();
    EXPECT_THROW(MMeasGaussPrjCorrect(n.stations, n.heights, n.points, kYConst, 0.0, 0.0, kRm),
                 Host::InvalidOperationError);

    // Null arrays mean none: no points to collect.
    MMeasGaussPrjCorrect empty(std::nullopt, std::nullopt, std::nullopt, 0.0, 0.0, 0.0, kRm);
    empty.GetTotalPoint();
    EXPECT_EQ(empty.GetErrorMsg(),
              std::u16string(u"统计高斯改化中三角高程观测网络中的点名信息失败!请检查数据是否正确！"));
    EXPECT_TRUE(empty.CheckGaussPrjData());
    EXPECT_EQ(empty.get_SurveyStaDataInfos()->size(), 0u);
}

TEST(MMeasGaussPrjCorrect, FailuresReadAsHostText) {
    HostNet n;
    n.stations.push_back(MakeStation(u"P", {{u"Q", 0.0, 500.0, 1.0}}));
    MMeasGaussPrjCorrect m(n.stations, n.heights, n.points, kYConst, 300.0, -10.0, kRm);
    m.GetTotalPoint();
    m.GetTotalStationPoint();
    EXPECT_FALSE(m.CalApproHeight());
    EXPECT_EQ(m.GetErrorMsg(), std::u16string(u"下列点无法计算出概略高程:\r\nP,Q,"));

    MMeasGaussPrjCorrect bad(n.stations, n.heights, n.points, kYConst, 300.0, -10.0, 0.0);
    EXPECT_FALSE(bad.CalAngularCorrection());
    EXPECT_EQ(bad.GetErrorMsg(), std::u16string(u"高斯改化中平均曲率半径Rm不是大于0的有限数，观测值未改化！"));
    EXPECT_EQ((*n.stations[1]->get_DirValues())[1]->get_DirValue(), 59.5959) << "nothing written";
}

TEST(MMeasGaussPrjCorrect, DisposedObjectRaises) {
    HostNet n;
    MMeasGaussPrjCorrect m(n.stations, n.heights, n.points, kYConst, 300.0, -10.0, kRm);
    m.Dispose();
    m.Dispose();
    EXPECT_THROW(m.GetTotalPoint(), Host::InvalidOperationError);
    EXPECT_THROW(m.CalApproHeight(), Host::InvalidOperationError);
    EXPECT_THROW(m.GetErrorMsg(), Host::InvalidOperationError);
    EXPECT_EQ(n.stations[0]->get_StationName(), std::u16string(u"控1")) << "the host's objects stay usable";
}

// ---------------------------------------------------------------------------------------------------------
// End to end: observations made on the ground go through the reduction and straight into the plane
// network bundle and its adjustment.

namespace {

/// A network 180 km east of the central meridian, with height differences of up to 320 m: the true grid
/// coordinates, heights above sea level, and the ground observations that reduce exactly to them.
struct GroundNet {
    struct Mark {
        const char16_t* name;
        double x, y, h;
    };
    static constexpr double kAnomaly = 15.0;
    std::vector<Mark> marks{
        {u"K1", 3401000.000, kYConst + 180000.000, 320.0},
        {u"K2", 3402350.000, kYConst + 181420.000, 615.0},
        {u"P1", 3400420.000, kYConst + 181640.000, 410.0},
        {u"P2", 3401900.000, kYConst + 182700.000, 530.0},
        {u"P3", 3399800.000, kYConst + 180900.000, 295.0},
    };

    static double Azimuth(const Mark& a, const Mark& b) {
        return Quenor_Engine::SurveyBaseAlogorithm::CalculteAzimuth(a.x, a.y, b.x, b.y);
    }
    /// The first target of each station is the zero of its circle.
    const Mark& Zero(const Mark& a) const { return &a == &marks[0] ? marks[1] : marks[0]; }
    const Mark& ByName(const std::u16string& name) const {
        for (const Mark& m : marks)
            if (name == m.name) return m;
        return marks[0];
    }

    /// The grid observations carried back to the ground: the arc-to-chord correction taken off the
    /// reading (kept in [0°, 360°) as an instrument reads), the projection scale and the reduction to the
    /// ellipsoid undone (fixed-point iteration of S1 = S0·(1 − Δh²/2S0² − Hm/R + S0²/24R²)).
    std::vector<Host::Ref<MSurveyStationDataInfo>> Observe() const {
        std::vector<Host::Ref<MSurveyStationDataInfo>> stations;
        for (const Mark& a : marks) {
            std::vector<Host::Ref<MSurveyDirectData>> dirs;
            std::vector<Host::Ref<MSurveySideData>> sides;
            const double zero = Azimuth(a, Zero(a));
            std::vector<const Mark*> targets{&Zero(a)};
            for (const Mark& b : marks)
                if (&b != &a && &b != &Zero(a)) targets.push_back(&b);
            for (const Mark* b : targets) {
                const double y1 = a.y - kYConst, y2 = b->y - kYConst;
                const double delta = (a.x - b->x) * (2.0 * y1 + y2) / (6.0 * kRm * kRm);
                double reading = Azimuth(a, *b) - zero - delta;
                if (reading < 0) reading += Quenor_Engine::TWO_PI;
                if (reading >= Quenor_Engine::TWO_PI) reading -= Quenor_Engine::TWO_PI;
                auto d = std::make_shared<MSurveyDirectData>();
                d->set_StationName(std::u16string(a.name));
                d->set_TargetName(std::u16string(b->name));
                d->set_DirValue(Quenor_Engine::Angle::RAD2DMS(reading));
                d->set_MSErr(1.0);
                dirs.push_back(d);

                const double grid = std::hypot(a.x - b->x, a.y - b->y);
                const double ym = (y1 + y2) / 2.0, dy = y1 - y2;
                const double s1 = grid / (1.0 + ym * ym / (2.0 * kRm * kRm) + dy * dy / (24.0 * kRm * kRm) +
                                          ym * ym * ym * ym / (24.0 * kRm * kRm * kRm * kRm));
                const double dh = a.h - b->h;
                const double hm = (a.h + b->h) / 2.0 + kAnomaly;
                const double r = kRm + hm;
                double s0 = s1;
                for (int i = 0; i < 50; ++i) s0 = s1 + dh * dh / (2.0 * s0) + s0 * hm / r - s0 * s0 * s0 / (24.0 * r * r);
                auto s = std::make_shared<MSurveySideData>();
                s->set_StationName(std::u16string(a.name));
                s->set_TargetName(std::u16string(b->name));
                s->set_SideValue(s0);
                s->set_DeltaHVal(b->h - a.h);
                s->set_FixedErr(1.0);
                s->set_ScaledErr(1.0);
                sides.push_back(s);
            }
            auto st = std::make_shared<MSurveyStationDataInfo>();
            st->set_StationName(std::u16string(a.name));
            st->set_DirValues(dirs);
            st->set_SideValus(sides);
            stations.push_back(st);
        }
        return stations;
    }

    std::vector<Host::Ref<MPoint2D>> Points(std::size_t count) const {
        std::vector<Host::Ref<MPoint2D>> out;
        for (std::size_t i = 0; i < count; ++i) out.push_back(MakePoint(marks[i].name, marks[i].x, marks[i].y));
        return out;
    }

    /// The network bundle over these stations; K1 and K2 are the known points.
    Host::Ref<MAdjInitDataInfo> Bundle(const std::vector<Host::Ref<MSurveyStationDataInfo>>& stations) const {
        auto bundle = std::make_shared<MAdjInitDataInfo>();
        bundle->set_KnownPoints(Points(2));
        bundle->set_ObserverValues(stations);
        bundle->set_MSError(1.0);
        bundle->set_FixedError(1.0);
        bundle->set_ScaledError(1.0);
        return bundle;
    }

    /// Approximate coordinates from the bundle over these stations (known points first).
    std::vector<Host::Ref<MPoint2D>> Approximate(const std::vector<Host::Ref<MSurveyStationDataInfo>>& stations) const {
        MApproxCoordinateCal approx(Bundle(stations));
        EXPECT_TRUE(approx.CalApproxCoords()) << Ascii(approx.GetErrorMsg());
        auto coords = approx.GetApproxCoords();
        EXPECT_EQ(coords->size(), marks.size());
        return *coords;
    }

    /// Largest distance (m) between the points and the true grid coordinates.
    double Error(const std::vector<Host::Ref<MPoint2D>>& points) const {
        double worst = 0.0;
        for (const auto& p : points) {
            const Mark& m = ByName(*p->get_PointName());
            worst = std::max(worst, std::hypot(p->get_X() - m.x, p->get_Y() - m.y));
        }
        return worst;
    }

    /// Parametric adjustment of the bundle over these stations from the approximate points, which it
    /// moves to the adjusted positions; CalPointAccuracy reports the same coordinates. Returns Error().
    double Adjust(const std::vector<Host::Ref<MSurveyStationDataInfo>>& stations,
                  const std::vector<Host::Ref<MPoint2D>>& approx) const {
        Quenor_Adjust::MParamPlaneAdjust adjust(Bundle(stations), approx, Quenor_Adjust::MSideMSEType::MSMLinear,
                                                Quenor_Adjust::MUnitWeightType::Priori, 20);
        EXPECT_TRUE(adjust.LSAdjust(0.001)) << Ascii(adjust.GetErrorMsg());
        const auto accuracy = adjust.CalPointAccuracy();
        EXPECT_TRUE(accuracy.has_value());
        if (accuracy) {
            EXPECT_EQ(accuracy->size(), approx.size());
            for (std::size_t i = 0; i < accuracy->size() && i < approx.size(); ++i) {
                EXPECT_EQ((*accuracy)[i]->get_X(), approx[i]->get_X());
                EXPECT_EQ((*accuracy)[i]->get_Y(), approx[i]->get_Y());
            }
        }
        return Error(approx);
    }

    static std::vector<Host::Ref<MPoint2D>> Copy(const std::vector<Host::Ref<MPoint2D>>& points) {
        std::vector<Host::Ref<MPoint2D>> out;
        for (const auto& p : points) out.push_back(MakePoint(p->get_PointName()->c_str(), p->get_X(), p->get_Y()));
        return out;
    }

    static std::string Ascii(const Host::String& s) {
        std::string out;
        for (char16_t c : s.value_or(u"")) out += c < 0x80 ? static_cast<char>(c) : '?';
        return out;
    }
};

}  // namespace

// The reduction turns the ground observations into the grid's own distances and angles, in the host's
// station objects and in the returned copies alike.
TEST(MMeasGaussPrjCorrectEndToEnd, GroundObservationsReduceToTheGrid) {
    const GroundNet net;
    auto stations = net.Observe();
    MMeasGaussPrjCorrect m(stations, std::vector{MakeHeight(u"K1", 320.0)}, net.Points(net.marks.size()), kYConst,
                           0.0, GroundNet::kAnomaly, kRm);
    RunAll(m);
    const auto returned = m.get_SurveyStaDataInfos();
    ASSERT_EQ(returned->size(), stations.size());
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const GroundNet::Mark& a = net.ByName(*stations[i]->get_StationName());
        const auto sides = stations[i]->get_SideValus();
        const auto copies = (*returned)[i]->get_SideValus();
        for (std::size_t k = 0; k < sides->size(); ++k) {
            const GroundNet::Mark& b = net.ByName(*(*sides)[k]->get_TargetName());
            EXPECT_NEAR((*sides)[k]->get_SideValue(), std::hypot(a.x - b.x, a.y - b.y), 1e-8);
            EXPECT_EQ((*copies)[k]->get_SideValue(), (*sides)[k]->get_SideValue());
        }
        const auto dirs = stations[i]->get_DirValues();
        const double zero = GroundNet::Azimuth(a, net.Zero(a));
        for (const auto& d : *dirs) {
            const GroundNet::Mark& b = net.ByName(*d->get_TargetName());
            double diff = Quenor_Engine::Angle::DMS2RAD(d->get_DirValue()) - (GroundNet::Azimuth(a, b) - zero);
            diff -= Quenor_Engine::TWO_PI * std::round(diff / Quenor_Engine::TWO_PI);
            EXPECT_NEAR(diff * Quenor_Engine::RHO_SECONDS, 0.0, 1e-5) << "arc seconds";
        }
    }
}

// The host's sequence: approximate coordinates from the ground observations, the reduction over them,
// then the parametric adjustment of the bundle made of the same, now reduced, station objects. The
// adjusted points fall on the grid; adjusting the ground observations as they are leaves them metres off.
TEST(MMeasGaussPrjCorrectEndToEnd, ReducedNetworkAdjustsOntoTheGrid) {
    const GroundNet net;
    auto stations = net.Observe();
    const auto approx = net.Approximate(stations);
    EXPECT_GT(net.Error(approx), 1.0) << "the ground observations do not fit the grid";
    const double rawError = net.Adjust(stations, GroundNet::Copy(approx));

    MMeasGaussPrjCorrect m(stations, std::vector{MakeHeight(u"K1", 320.0)}, approx, kYConst, 0.0,
                           GroundNet::kAnomaly, kRm);
    RunAll(m);
    m.Dispose();
    // The reduction used approximate coordinates tens of metres off: its corrections are off by parts in
    // 10⁷ at most, well under a millimetre over these 2 km.
    EXPECT_LT(net.Adjust(stations, approx), 0.001);
    EXPECT_GT(rawError, 0.1);
}
