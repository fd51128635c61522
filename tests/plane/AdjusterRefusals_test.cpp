// Refusals that every plane adjuster shares (the parametric, free-network, Helmert, quasi-stable, Helmert
// quasi-stable and constrained ones run the same input checks): a known point given twice at two places,
// a-priori errors that are negative. Each case runs against all seven adjusters; a refused adjustment
// leaves the approximate points as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "PlaneTestNets.h"
#include "foundation/CodePage.h"
#include "plane/FreeNetPlaneAdjust.h"
#include "plane/HelmertFreeNetPlaneAdjust.h"
#include "plane/HelmertPlaneVarianceEstimation.h"
#include "plane/ParamPlaneAdjust.h"
#include "plane/QuasiStablePlaneAdjust.h"

namespace {

using namespace Quenor_Engine;
using PlaneTestNets::Net;

/// One adjuster: its name, whether its known points stay fixed, and a run that returns the result and the
/// message.
struct Adjuster {
    const char* name;
    bool fixesKnownPoints;
    std::function<bool(Net&, std::string&)> run;
};

template <class A, class... Extra>
std::function<bool(Net&, std::string&)> Plain(Extra... extra) {
    return [=](Net& n, std::string& msg) {
        A adj(n.data.get(), n.Approx(), extra..., SideMSEType::SMLinear, UnitWeightType::UWPriori, 10);
        const bool ok = adj.LeastSquareAdjust(0.01);
        msg = GbkToUtf8(adj.ErrorMsg);
        return ok;
    };
}

template <class A, class... Extra>
std::function<bool(Net&, std::string&)> Helmert(Extra... extra) {
    return [=](Net& n, std::string& msg) {
        A adj(n.data.get(), n.Approx(), extra..., SideMSEType::SMLinear, UnitWeightType::UWPriori, 10, false);
        const bool ok = adj.LSAdjust(0.01);
        msg = GbkToUtf8(adj.ErrorMsg);
        return ok;
    };
}

const std::vector<Adjuster>& Adjusters() {
    static const std::vector<Adjuster> all = {
        {"parametric", true, Plain<ParamPlaneAdjust>()},
        {"free network", false, Plain<FreeNetPlaneAdjust>()},
        {"Helmert", true, Helmert<HelmertPlaneVarianceEstimation>()},
        {"Helmert free network", false, Helmert<HelmertFreeNetPlaneAdjust>()},
        {"quasi-stable", false, Plain<QuasiStablePlaneAdjust>(4)},
        {"Helmert quasi-stable", false, Helmert<HelmertQuasiStablePlaneAdjust>(4)},
        {"constrained", true, Plain<ConstrainedPlaneAdjust>(0)},
    };
    return all;
}

/// The block of the fixtures with noisy readings and distances (the Helmert estimation needs residuals).
Net Block() {
    Net net = PlaneTestNets::Block(0.02);
    PlaneTestNets::AddNoise(*net.data, 1.5, 2.0, 7);
    return net;
}

/// The block with a second record of known point A at (dx, dy) from the first, in the bundle and at the
/// head of the approximate list (after the known points, as a host that lists the bundle's known points
/// first would give it).
Net BlockWithSecondA(double dx, double dy) {
    Net net = Block();
    auto a = std::make_unique<Point2D>(*net.data->KnownPoints[0]);
    a->X += dx;
    a->Y += dy;
    net.points.insert(net.points.begin() + static_cast<std::ptrdiff_t>(net.data->KnownPoints.size()),
                      std::make_unique<Point2D>(*a));
    net.data->KnownPoints.push_back(std::move(a));
    return net;
}

void ExpectRefused(const Adjuster& a, Net& net, const std::string& message, const char* why) {
    const auto before = net.CopyPoints();
    std::string msg;
    EXPECT_FALSE(a.run(net, msg)) << a.name << ", " << why;
    EXPECT_EQ(msg, message) << a.name << ", " << why;
    ASSERT_EQ(net.points.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(net.points[i]->X, before[i]->X) << a.name << ", " << why << ": the points are untouched";
        EXPECT_EQ(net.points[i]->Y, before[i]->Y) << a.name << ", " << why;
    }
}

}  // namespace

TEST(PlaneAdjusterRefusals, EveryAdjusterRunsOnTheCleanBlock) {
    for (const Adjuster& a : Adjusters()) {
        Net net = Block();
        std::string msg;
        EXPECT_TRUE(a.run(net, msg)) << a.name << ": " << msg;
    }
}

TEST(PlaneAdjusterRefusals, KnownPointAtTwoPlacesIsRefused) {
    struct Case {
        double dx, dy;
        const char* why;
    };
    const Case cases[] = {
        {0.5, 0.0, "half a metre north"},
        {0.0, -1e-9, "a nanometre apart: which record holds cannot be told"},
        {1000.0, 1000.0, "a kilometre away"},
    };
    for (const Case& c : cases)
        for (const Adjuster& a : Adjusters()) {
            Net net = BlockWithSecondA(c.dx, c.dy);
            ExpectRefused(a, net, "下列已知点名称重复且坐标不同:\r\nA,", c.why);
        }
}

TEST(PlaneAdjusterRefusals, KnownPointAtTwoPlacesInTheApproximateListOnly) {
    // The bundle names A once and K twice at one place; the approximate list gives A's place and K's twice,
    // the second K moved: the fixed coordinates come from the approximate list, so this is refused too.
    for (const Adjuster& a : Adjusters()) {
        Net net = BlockWithSecondA(0.0, 0.0);
        net.data->KnownPoints[2]->PointName = "K";
        *net.data->KnownPoints[2] = *net.data->KnownPoints[1];
        *net.points[2] = *net.points[1];
        net.points[2]->X += 0.25;
        ExpectRefused(a, net, "下列已知点名称重复且坐标不同:\r\nK,", "second K moved in the approximate list");
    }
}

TEST(PlaneAdjusterRefusals, KnownPointTwiceAtOnePlace) {
    // Adjusters that hold the known points fixed take the two records as one point: the same adjusted
    // coordinates as the block with A once. The free-network kinds make every listed point an unknown, and
    // a second unknown of one name would be observed by nothing: refused with the duplicate message.
    for (const Adjuster& a : Adjusters()) {
        Net once = Block();
        std::string msg;
        Net twice = BlockWithSecondA(0.0, 0.0);
        if (a.fixesKnownPoints) {
            ASSERT_TRUE(a.run(once, msg)) << a.name << ": " << msg;
            ASSERT_TRUE(a.run(twice, msg)) << a.name << ": " << msg;
            ASSERT_EQ(twice.points.size(), once.points.size() + 1);
            EXPECT_EQ(twice.points[2]->X, twice.points[0]->X) << a.name;
            for (std::size_t i = 2; i < once.points.size(); ++i) {
                EXPECT_EQ(twice.points[i + 1]->PointName, once.points[i]->PointName);
                EXPECT_NEAR(twice.points[i + 1]->X, once.points[i]->X, 1e-9) << a.name << " " << once.points[i]->PointName;
                EXPECT_NEAR(twice.points[i + 1]->Y, once.points[i]->Y, 1e-9) << a.name << " " << once.points[i]->PointName;
            }
        } else {
            ExpectRefused(a, twice, "下列点在近似坐标列表中出现不止一次:\r\nA,", "one place, every point an unknown");
        }
    }
}

TEST(PlaneAdjusterRefusals, PointListedTwiceAmongTheNewPoints) {
    // A new point given twice in the approximate list: the second entry would be an unknown that no
    // observation reaches (a singular normal matrix); named instead.
    for (const Adjuster& a : Adjusters()) {
        Net net = Block();
        net.points.push_back(std::make_unique<Point2D>(*net.points[4]));
        const std::string name = net.points[4]->PointName;
        ExpectRefused(a, net, "下列点在近似坐标列表中出现不止一次:\r\n" + name + ",", "a new point twice");
    }
}

TEST(PlaneAdjusterRefusals, NegativeAPrioriErrorsAreRefused) {
    const std::string message = "下列观测值的权不是正的有限数，请检查先验中误差:\r\n";
    struct Case {
        const char* why;
        std::function<void(Net&)> spoil;
        std::string labels;  // "" when every observation is named (the unit weight concerns all)
    };
    const Case cases[] = {
        {"negative MSError", [](Net& n) { n.data->MSError = -1.5; }, ""},
        {"NaN MSError", [](Net& n) { n.data->MSError = std::nan(""); }, ""},
        {"infinite MSError", [](Net& n) { n.data->MSError = INFINITY; }, ""},
        {"negative direction error", [](Net& n) { n.data->ObserverValues[1]->DirValues[0]->MSErr = -2.0; }, "B->A,"},
        {"negative fixed distance error",
         [](Net& n) { n.data->ObserverValues[0]->SideValus[1]->FixedErr = -1.0; }, "A->D,"},
        {"negative proportional distance error",
         [](Net& n) { n.data->ObserverValues[0]->SideValus[2]->ScaledErr = -2.0; }, "A->E,"},
        {"negative fixed part that the proportional part outweighs",
         [](Net& n) {
             auto& s = *n.data->ObserverValues[0]->SideValus[0];
             s.FixedErr = -0.1;
             s.ScaledErr = 50.0;
         },
         "A->B,"},
        {"NaN proportional distance error",
         [](Net& n) { n.data->ObserverValues[1]->SideValus[1]->ScaledErr = std::nan(""); }, "B->C,"},
    };
    for (const Case& c : cases)
        for (const Adjuster& a : Adjusters()) {
            Net net = Block();
            c.spoil(net);
            const auto before = net.CopyPoints();
            std::string msg;
            EXPECT_FALSE(a.run(net, msg)) << a.name << ", " << c.why;
            if (c.labels.empty()) {
                EXPECT_EQ(msg.rfind(message, 0), 0u) << a.name << ", " << c.why << ": " << msg;
                EXPECT_NE(msg.find("A->B,"), std::string::npos) << a.name << ", " << c.why << ": " << msg;
            } else {
                EXPECT_EQ(msg, message + c.labels) << a.name << ", " << c.why;
            }
            for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(net.points[i]->X, before[i]->X) << a.name;
        }
}

TEST(PlaneAdjusterRefusals, ZeroPartsOfADistanceErrorPass) {
    // A distance error of its fixed part alone, or of its proportional part alone, is a positive error.
    for (const Adjuster& a : Adjusters()) {
        Net net = Block();
        net.data->ObserverValues[0]->SideValus[0]->ScaledErr = 0.0;
        net.data->ObserverValues[0]->SideValus[1]->FixedErr = 0.0;
        std::string msg;
        EXPECT_TRUE(a.run(net, msg)) << a.name << ": " << msg;
    }
}

namespace {

/// A parametric adjuster whose normal matrix throws a standard exception with the given text.
class ThrowingPlaneAdjust : public ParamPlaneAdjust {
public:
    using ParamPlaneAdjust::ParamPlaneAdjust;
    std::string text;
    bool CalBTPB() override { throw std::runtime_error(text); }
};

}  // namespace

TEST(PlaneAdjusterRefusals, AnExceptionWithoutTextReadsUnknownException) {
    struct Case {
        const char* text;
        const char* message;
    };
    for (const Case& c : {Case{"boom", "发生异常错误boom"}, Case{"", "发生异常错误Unknown exception"}}) {
        Net net = Block();
        ThrowingPlaneAdjust adj(net.data.get(), net.Approx(), SideMSEType::SMLinear, UnitWeightType::UWPriori, 10);
        adj.text = c.text;
        EXPECT_FALSE(adj.LeastSquareAdjust(0.01));
        EXPECT_EQ(GbkToUtf8(adj.ErrorMsg), c.message);
    }
}
