// The leveling classes as a host uses them: hand-over of inputs, independence of returned objects,
// null arrays, Dispose, and the reports through the facade.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "facade/Quenor_Adjust.h"
#include "foundation/CodePage.h"

namespace {

using namespace Quenor_Adjust;

/// The elements of a returned host array (none for a null array), held by value for a range-for.
template <class T>
std::vector<T> All(Host::Array<T> array) {
    return array ? std::move(*array) : std::vector<T>{};
}

Host::Ref<MElevationDifference> Obs(const char16_t* sp, const char16_t* ep, double h, double dist, int sta = 10) {
    auto o = std::make_shared<MElevationDifference>();
    o->set_SP(std::u16string(sp));
    o->set_EP(std::u16string(ep));
    o->set_DiffValue(h);
    o->set_Dist(dist);
    o->set_StaNum(sta);
    return o;
}

Host::Ref<MKnHeight> Kn(const char16_t* name, double h) {
    auto k = std::make_shared<MKnHeight>();
    k->set_PName(std::u16string(name));
    k->set_H(h);
    return k;
}

// A known at 100 m; A->B 1.000 m (1 km), B->C 2.000 m (1 km), A->C 3.006 m (2 km).
std::vector<Host::Ref<MElevationDifference>> WorkedObs() {
    return {Obs(u"A", u"B", 1.000, 1), Obs(u"B", u"C", 2.000, 1), Obs(u"A", u"C", 3.006, 2)};
}

void ExpectRel(double expected, double actual) {
    EXPECT_NEAR(actual, expected, std::fabs(expected) * 1e-9) << "expected " << expected;
}

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::u16string OutPath(const std::string& name) {
    const std::string path = std::string(QUENOR_TEST_OUT) + "/" + name;
    return std::u16string(path.begin(), path.end());
}

TEST(LevelingFacade, WorkedNetworkFigures) {
    MParamLevelAdjust adj(WorkedObs(), std::vector{Kn(u"A", 100.0)}, LevelWeightType::LWTDistance);
    ASSERT_TRUE(adj.LeastSquareAdjust());
    EXPECT_EQ(adj.GetErrorMsg(), std::nullopt) << "no message while nothing failed";
    const auto acy = adj.CalParaAcy();
    ASSERT_TRUE(acy);
    ExpectRel(3.0, acy->get_Sigma());
    EXPECT_EQ(acy->get_R(), 1);
    EXPECT_EQ(acy->get_LuNumber(), 3);
    const auto points = adj.CalLevelPointAccuracy();
    ASSERT_TRUE(points);
    ASSERT_EQ(points->size(), 3u);
    EXPECT_EQ((*points)[0]->get_PName(), std::u16string(u"A"));
    EXPECT_EQ((*points)[0]->get_Mh(), 0.0);
    ExpectRel(101.0015, (*points)[1]->get_H());
    ExpectRel(2.598076211353222, (*points)[1]->get_Mh());
    ExpectRel(3.0, (*points)[2]->get_Mh());
    const auto diffs = adj.CalLevelDiffAccuracy();
    ASSERT_TRUE(diffs);
    ASSERT_EQ(diffs->size(), 3u);
    ExpectRel(-3.0, (*diffs)[2]->get_V());
    EXPECT_EQ((*diffs)[2]->get_P(), 0.5);
}

// Everything an adjustment yields, as plain numbers, for comparing two adjusters.
std::vector<double> Figures(detail::LevelAdjusterFacade& adj) {
    std::vector<double> out;
    for (const auto& p : All(adj.CalLevelPointAccuracy())) {
        out.push_back(p->get_H());
        out.push_back(p->get_Mh());
    }
    for (const auto& d : All(adj.CalLevelDiffAccuracy())) {
        out.push_back(d->get_V());
        out.push_back(d->get_M());
    }
    out.push_back(adj.CalParaAcy()->get_PVV());
    return out;
}

TEST(LevelingFacade, DisposingInputsAfterConstructionChangesNothing) {
    const auto keptObs = WorkedObs();
    const std::vector keptKn{Kn(u"A", 100.0)};
    MParamLevelAdjust reference(keptObs, keptKn, LevelWeightType::LWTDistance);

    auto obs = WorkedObs();
    std::vector kn{Kn(u"A", 100.0)};
    MParamLevelAdjust adj(obs, kn, LevelWeightType::LWTDistance);
    MFreeNetLevelAdjust freeAdj(obs, kn, LevelWeightType::LWTDistance);
    for (auto& o : obs) o->Dispose();
    for (auto& k : kn) k->Dispose();
    obs.clear();
    kn.clear();

    ASSERT_TRUE(reference.LeastSquareAdjust());
    ASSERT_TRUE(adj.LeastSquareAdjust());
    EXPECT_EQ(Figures(adj), Figures(reference)) << "bit-identical results";
    ASSERT_TRUE(freeAdj.LeastSquareAdjust());
    EXPECT_EQ(freeAdj.CalLevelPointAccuracy()->size(), 3u);
}

TEST(LevelingFacade, ReturnedObjectsAndAdjusterAreIndependent) {
    auto adj = std::make_unique<MParamLevelAdjust>(
        std::vector{Obs(u"A", u"B", 1.000, 1), Obs(u"B", u"A", -1.003, 1), Obs(u"B", u"C", 2.000, 1),
                    Obs(u"A", u"C", 3.006, 2)},
        std::vector{Kn(u"A", 100.0)}, LevelWeightType::LWTDistance);
    ASSERT_TRUE(adj->LeastSquareAdjust());
    adj->CalMd();
    const std::vector<double> before = Figures(*adj);

    // Dispose everything the adjuster returned; the adjuster answers as before.
    for (auto& p : All(adj->CalLevelPointAccuracy())) p->Dispose();
    for (auto& d : All(adj->CalLevelDiffAccuracy())) d->Dispose();
    for (auto& h : All(adj->CalApproxHeight())) h->Dispose();
    for (auto& o : All(adj->GetLevelDiffObs())) o->Dispose();
    for (auto& o : All(adj->GetOppsiteDiffObs())) o->Dispose();
    for (auto& c : All(adj->LoopClosure())) c->Dispose();
    adj->CalParaAcy()->Dispose();
    EXPECT_EQ(Figures(*adj), before);

    // Dispose the adjuster; what it returned stays readable.
    const auto points = adj->CalLevelPointAccuracy();
    const auto approx = adj->CalApproxHeight();
    const auto combined = adj->GetLevelDiffObs();
    const auto pairs = adj->GetOppsiteDiffObs();
    const auto loops = adj->LoopClosure();
    const double md = adj->GetMd();
    adj->Dispose();
    adj.reset();
    ASSERT_EQ(points->size(), 3u);
    EXPECT_EQ((*points)[2]->get_H(), before[4]);
    EXPECT_EQ((*points)[2]->get_Mh(), before[5]);
    ExpectRel(101.0015, (*approx)[1]->get_H());
    ASSERT_EQ(combined->size(), 3u) << "A->B and B->A combine into one observation";
    ExpectRel(1.0015, (*combined)[0]->get_DiffValue());
    ASSERT_EQ(pairs->size(), 1u);
    ExpectRel(-3.0, (*pairs)[0]->get_DiffValue());
    ExpectRel(1.5, md);
    const auto measurements = (*pairs)[0]->get_OppositeLevelDiffs();
    ASSERT_EQ(measurements->size(), 2u) << "the pair owns copies of its measurements";
    EXPECT_EQ((*measurements)[1]->get_SP(), std::u16string(u"B"));
    EXPECT_EQ((*measurements)[1]->get_DiffValue(), -1.003);
    EXPECT_EQ((*pairs)[0]->get_Data().OppositeLevelDiffs.at(0)->DiffValue, 1.0);
    ASSERT_EQ(loops->size(), 1u);
    EXPECT_EQ((*loops)[0]->get_Points()->size(), 4u);
}

TEST(LevelingFacade, NullArraysAreEmpty) {
    MParamLevelAdjust none(std::nullopt, std::nullopt, LevelWeightType::LWTDistance);
    EXPECT_FALSE(none.LeastSquareAdjust()) << "an empty network has nothing to adjust";
    EXPECT_TRUE(none.GetErrorMsg().has_value());
    EXPECT_TRUE(none.CalApproxHeight()->empty());
    EXPECT_TRUE(none.LoopClosure()->empty());
    EXPECT_TRUE(none.LineClosure()->empty());
    EXPECT_TRUE(none.GetOppsiteDiffObs()->empty());
    EXPECT_FALSE(none.CalLevelPointAccuracy().has_value());

    // A null benchmark array is the same as an empty one.
    MFreeNetLevelAdjust a(WorkedObs(), std::nullopt, LevelWeightType::LWTDistance);
    MFreeNetLevelAdjust b(WorkedObs(), std::vector<Host::Ref<MKnHeight>>{}, LevelWeightType::LWTDistance);
    ASSERT_TRUE(a.LeastSquareAdjust());
    ASSERT_TRUE(b.LeastSquareAdjust());
    EXPECT_EQ(Figures(a), Figures(b));

    // A null element is a host error.
    auto obs = WorkedObs();
    obs.push_back(nullptr);
    EXPECT_THROW(MParamLevelAdjust(obs, std::nullopt, LevelWeightType::LWTDistance), Host::NullReferenceError);
    EXPECT_THROW(MFreeNetLevelAdjust(WorkedObs(), std::vector<Host::Ref<MKnHeight>>{nullptr},
                                     LevelWeightType::LWTDistance),
                 Host::NullReferenceError);
}

TEST(LevelingFacade, SameObservationObjectTwiceInTheInput) {
    // GetData() of an observation frees its previous copy; handing the same object twice must still
    // give two measurements of the line.
    const auto ab = Obs(u"A", u"B", 1.000, 1);
    MParamLevelAdjust adj(std::vector{ab, ab, Obs(u"B", u"A", -1.003, 1)}, std::vector{Kn(u"A", 100.0)},
                          LevelWeightType::LWTDistance);
    adj.CalMd();
    const auto pairs = adj.GetOppsiteDiffObs();
    ASSERT_EQ(pairs->size(), 1u);
    EXPECT_EQ((*pairs)[0]->get_OppositeLevelDiffs()->size(), 3u);
}

TEST(LevelingFacade, ElevationDifferenceHandsOutFreshCopies) {
    auto o = Obs(u"A", u"B", 1.25, 2.0, 12);
    Quenor_Engine::ElevationDifference* first = o->GetData();
    first->DiffValue = 99.0;  // changes the handed-out copy only
    Quenor_Engine::ElevationDifference* second = o->GetData();
    EXPECT_EQ(second->DiffValue, 1.25);
    EXPECT_EQ(o->get_DiffValue(), 1.25);
    EXPECT_EQ(o->get_Data().StaNum, 12);
    EXPECT_EQ(o->get_SP(), std::u16string(u"A"));
}

TEST(LevelingFacade, OppositeLevelDiffsSetter) {
    MOppositeLevelDiff pair;
    EXPECT_TRUE(pair.get_OppositeLevelDiffs()->empty());
    pair.set_OppositeLevelDiffs(std::vector{Obs(u"A", u"B", 1.0, 1), Obs(u"B", u"A", -1.002, 1)});
    EXPECT_EQ(pair.get_OppositeLevelDiffs()->size(), 2u);
    pair.set_OppositeLevelDiffs(std::vector<Host::Ref<MElevationDifference>>{});
    EXPECT_EQ(pair.get_OppositeLevelDiffs()->size(), 2u) << "an empty array keeps the list";
    pair.set_OppositeLevelDiffs(std::nullopt);
    EXPECT_EQ(pair.get_OppositeLevelDiffs()->size(), 2u) << "a null array keeps the list";
    EXPECT_THROW(pair.set_OppositeLevelDiffs(std::vector<Host::Ref<MElevationDifference>>{nullptr}),
                 Host::NullReferenceError);
    EXPECT_EQ(pair.get_OppositeLevelDiffs()->size(), 2u);
    auto c = Obs(u"C", u"D", 0.5, 3);
    pair.set_OppositeLevelDiffs(std::vector{c});
    c->Dispose();
    const auto list = pair.get_OppositeLevelDiffs();
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0]->get_Dist(), 3.0) << "the pair keeps its own copy";
    const auto data = pair.get_Data();
    ASSERT_EQ(data.OppositeLevelDiffs.size(), 1u);
    EXPECT_EQ(data.OppositeLevelDiffs[0]->EP, "D");
}

TEST(LevelingFacade, ParameterlessAdjusterAndDisposedObjects) {
    MParamLevelAdjust empty;
    EXPECT_THROW(empty.LeastSquareAdjust(), Host::InvalidOperationError);
    EXPECT_THROW(empty.CalParaAcy(), Host::InvalidOperationError);
    EXPECT_THROW(empty.CalApproxHeight(), Host::InvalidOperationError);
    EXPECT_THROW(empty.LoopClosure(), Host::InvalidOperationError);
    EXPECT_THROW(empty.CalMd(), Host::InvalidOperationError);
    EXPECT_THROW(empty.GetMd(), Host::InvalidOperationError);
    EXPECT_THROW(empty.GetErrorMsg(), Host::InvalidOperationError);
    empty.Dispose();
    empty.Dispose();

    MParamLevelAdjust adj(WorkedObs(), std::vector{Kn(u"A", 100.0)}, LevelWeightType::LWTDistance);
    adj.Dispose();
    adj.Dispose();
    EXPECT_THROW(adj.LeastSquareAdjust(), Host::InvalidOperationError);
    EXPECT_THROW(adj.GetLevelDiffObs(), Host::InvalidOperationError);
    MFreeNetLevelAdjust freeAdj(WorkedObs(), std::nullopt, LevelWeightType::LWTDistance);
    freeAdj.Dispose();
    EXPECT_THROW(freeAdj.CalLevelDiffAccuracy(), Host::InvalidOperationError);

    auto o = Obs(u"A", u"B", 1.0, 1);
    o->Dispose();
    o->Dispose();
    EXPECT_THROW(o->GetData(), Host::InvalidOperationError);
    EXPECT_THROW(o->get_SP(), Host::InvalidOperationError);
    EXPECT_THROW(MParamLevelAdjust(std::vector{o}, std::nullopt, LevelWeightType::LWTDistance),
                 Host::InvalidOperationError)
        << "a disposed input object is a host error, not an empty record";
    MOppositeLevelDiff pair;
    pair.Dispose();
    pair.Dispose();
    EXPECT_THROW(pair.get_OppositeLevelDiffs(), Host::InvalidOperationError);
    MLevelAjustResult result;
    result.Dispose();
    EXPECT_THROW(result.get_LevelParamAcy(), Host::InvalidOperationError);
    MLevelAdjustFileIO io;
    io.Dispose();
    io.Dispose();
    EXPECT_THROW(io.SaveAdjustResultInfo(std::make_shared<MLevelAjustResult>(), OutPath("x.txt")),
                 Host::InvalidOperationError);
}

TEST(LevelingFacade, AccuracyBeforeAdjustmentIsNull) {
    MParamLevelAdjust adj(WorkedObs(), std::vector{Kn(u"A", 100.0)}, LevelWeightType::LWTDistance);
    EXPECT_EQ(adj.CalParaAcy(), nullptr);
    EXPECT_FALSE(adj.CalLevelPointAccuracy().has_value());
    EXPECT_FALSE(adj.CalLevelDiffAccuracy().has_value());
    EXPECT_EQ(adj.GetErrorMsg(), std::nullopt);

    // A failed adjustment: the unconnected points are named, the queries stay null.
    MParamLevelAdjust broken(std::vector{Obs(u"A", u"B", 1.0, 1), Obs(u"X", u"Y", 2.0, 1)},
                             std::vector{Kn(u"A", 100.0)}, LevelWeightType::LWTDistance);
    EXPECT_FALSE(broken.LeastSquareAdjust());
    EXPECT_EQ(broken.GetErrorMsg(), std::u16string(u"下列点无法计算出概略高程:\r\nX,Y,"));
    EXPECT_EQ(broken.CalParaAcy(), nullptr);
    EXPECT_FALSE(broken.CalLevelDiffAccuracy().has_value());
}

TEST(LevelingFacade, ApproxHeights) {
    // An unconnected part keeps the "no height" mark.
    MParamLevelAdjust part(std::vector{Obs(u"A", u"B", 1.0, 1), Obs(u"X", u"Y", 2.0, 1)},
                           std::vector{Kn(u"A", 100.0)}, LevelWeightType::LWTDistance);
    const auto h = part.CalApproxHeight();
    ASSERT_EQ(h->size(), 4u);
    EXPECT_EQ((*h)[1]->get_H(), 101.0);
    EXPECT_EQ((*h)[2]->get_H(), -10000000.0);
    EXPECT_EQ((*h)[3]->get_H(), -10000000.0);

    // Without benchmarks the seeded start point Z sorts last; Y must still get its height.
    MFreeNetLevelAdjust zy(std::vector{Obs(u"Z", u"Y", 2.5, 1)}, std::nullopt, LevelWeightType::LWTDistance);
    const auto zyHeights = zy.CalApproxHeight();
    ASSERT_EQ(zyHeights->size(), 2u);
    EXPECT_EQ((*zyHeights)[0]->get_PName(), std::u16string(u"Y"));
    EXPECT_EQ((*zyHeights)[0]->get_H(), 2.5);
    EXPECT_EQ((*zyHeights)[1]->get_H(), 0.0);
}

TEST(LevelingFacade, FreeNetworkAgreesWithTheFixedOne) {
    // The same network, fixed at A and free: the residuals agree; the free corrections sum to zero.
    const std::vector obs{Obs(u"A", u"B", 1.000, 1), Obs(u"B", u"C", 2.000, 1), Obs(u"A", u"C", 3.006, 2),
                          Obs(u"C", u"D", 0.500, 1), Obs(u"B", u"D", 2.497, 1)};
    const std::vector kn{Kn(u"A", 100.0)};
    MParamLevelAdjust fixedAdj(obs, kn, LevelWeightType::LWTDistance);
    MFreeNetLevelAdjust freeAdj(obs, kn, LevelWeightType::LWTDistance);
    ASSERT_TRUE(fixedAdj.LeastSquareAdjust());
    ASSERT_TRUE(freeAdj.LeastSquareAdjust());
    const auto vf = fixedAdj.CalLevelDiffAccuracy();
    const auto vn = freeAdj.CalLevelDiffAccuracy();
    ASSERT_EQ(vf->size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR((*vn)[k]->get_V(), (*vf)[k]->get_V(), 1e-9);
    EXPECT_EQ(freeAdj.CalParaAcy()->get_R(), 2);
    double sum = 0.0;
    const auto approx = freeAdj.CalApproxHeight();
    const auto adjusted = freeAdj.CalLevelPointAccuracy();
    for (std::size_t p = 0; p < 4; ++p) sum += (*adjusted)[p]->get_H() - (*approx)[p]->get_H();
    EXPECT_NEAR(sum, 0.0, 1e-12);
}

TEST(LevelingFacade, ResultBundle) {
    MLevelAjustResult r;
    EXPECT_EQ(r.get_LevelParamAcy(), nullptr);
    EXPECT_EQ(r.get_AdjustType(), 0);
    EXPECT_TRUE(r.get_LevelPointAcys()->empty());

    std::vector<Host::Ref<MLevelPointAccuracy>> five;
    for (int i = 0; i < 5; ++i) {
        five.push_back(std::make_shared<MLevelPointAccuracy>());
        five.back()->set_H(i);
    }
    r.set_KnPtHeight(std::vector{Kn(u"A", 100.0)});
    r.set_LevelPointAcys(five);
    for (auto& p : five) p->Dispose();
    const auto back = r.get_LevelPointAcys();
    ASSERT_EQ(back->size(), 5u) << "whatever the number of benchmarks";
    EXPECT_EQ((*back)[4]->get_H(), 4.0);
    r.set_LevelPointAcys(std::nullopt);
    r.set_LevelPointAcys(std::vector<Host::Ref<MLevelPointAccuracy>>{});
    EXPECT_EQ(r.get_LevelPointAcys()->size(), 5u) << "null and empty arrays keep the list";
    (*back)[0]->Dispose();
    EXPECT_EQ(r.get_LevelPointAcys()->size(), 5u) << "returned objects are copies";

    auto acy = std::make_shared<MLevelParameterAccuracy>();
    acy->set_Sigma(1.5);
    r.set_LevelParamAcy(acy);
    acy->set_Sigma(9.0);
    EXPECT_EQ(r.get_LevelParamAcy()->get_Sigma(), 1.5) << "the bundle stores a copy";
    r.set_LevelParamAcy(nullptr);
    EXPECT_EQ(r.get_LevelParamAcy(), nullptr) << "null removes the stored accuracy";
}

TEST(LevelingFacade, PlainHolders) {
    const MLevelPointAccuracyStat empty;
    EXPECT_FALSE(empty.LevelPointAcys.has_value());
    EXPECT_EQ(empty.MaxErrorPoint, nullptr);
    EXPECT_EQ(empty.AvgeMh, 0.0);
    auto p = std::make_shared<MLevelPointAccuracy>();
    const MLevelPointAccuracyStat stat(std::vector{p}, 1.25, p);
    EXPECT_EQ(stat.MaxErrorPoint, p) << "stored as given, not copied";
    EXPECT_EQ((*stat.LevelPointAcys)[0], p);
    EXPECT_EQ(stat.AvgeMh, 1.25);
    const MLoopAndLineClouser closures;
    EXPECT_FALSE(closures.LineClouser.has_value());
    EXPECT_FALSE(closures.LoopClouser.has_value());
}

// The facade's reports of the worked network equal the expected files of the engine's report tests.
TEST(LevelingFacade, ReportsThroughTheFacade) {
    const std::string expectedDir =
        (std::filesystem::path(QUENOR_TEST_DATA).parent_path().parent_path() / "leveling" / "data").string() + "/";
    const std::vector kn{Kn(u"A", 100.0)};
    MParamLevelAdjust adj(WorkedObs(), kn, LevelWeightType::LWTDistance);
    ASSERT_TRUE(adj.LeastSquareAdjust());
    auto result = std::make_shared<MLevelAjustResult>();
    result->set_ApproxHeight(adj.CalApproxHeight());
    result->set_KnPtHeight(kn);
    result->set_LevelParamAcy(adj.CalParaAcy());
    result->set_LevelPointAcys(adj.CalLevelPointAccuracy());
    result->set_LevelDiffAcys(adj.CalLevelDiffAccuracy());
    adj.Dispose();

    MLevelAdjustFileIO io;
    ASSERT_TRUE(io.SaveAdjustResultInfo(result, OutPath("facade_fixed.txt")));
    EXPECT_EQ(ReadBytes(std::string(QUENOR_TEST_OUT) + "/facade_fixed.txt"), ReadBytes(expectedDir + "adjust_fixed.txt"));
    result->set_AdjustType(1);
    ASSERT_TRUE(io.SaveAdjustResultInfo(result, OutPath("facade_free.txt")));
    EXPECT_EQ(ReadBytes(std::string(QUENOR_TEST_OUT) + "/facade_free.txt"), ReadBytes(expectedDir + "adjust_free.txt"));

    // Closure report: a pair given twice is written twice (each element's record in array order).
    MParamLevelAdjust net(std::vector{Obs(u"A", u"B", 1.000, 1), Obs(u"B", u"A", -1.003, 1), Obs(u"B", u"C", 2.000, 1),
                                      Obs(u"A", u"C", 3.006, 2)},
                          kn, LevelWeightType::LWTDistance);
    net.CalMd();
    const auto pairs = net.GetOppsiteDiffObs();
    ASSERT_EQ(pairs->size(), 1u);
    ASSERT_TRUE(io.SaveLoopAndLineCloseInfo(std::nullopt, net.LoopClosure(), OutPath("facade_close.txt"), 2.0,
                                            std::vector{(*pairs)[0], (*pairs)[0]}));
    const std::string close = ReadBytes(std::string(QUENOR_TEST_OUT) + "/facade_close.txt");
    EXPECT_NE(close.find(Quenor_Engine::Gbk("用于统计偶然中误差的往返高差值个数：2\r\n")), std::string::npos);
    EXPECT_NE(close.find(Quenor_Engine::Gbk("闭合环号：1\r\n")), std::string::npos);

    testing::internal::CaptureStdout();
    EXPECT_FALSE(io.SaveAdjustResultInfo(result, OutPath("no such folder/r.txt")));
    EXPECT_FALSE(io.SaveLoopAndLineCloseInfo(std::nullopt, std::nullopt, OutPath("no such folder/c.txt"), 2.0,
                                             std::nullopt));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: print - Error opening file\nError: print - Error opening file\n");
    EXPECT_THROW(io.SaveAdjustResultInfo(result, std::nullopt), Host::NullReferenceError);
    EXPECT_THROW(io.SaveAdjustResultInfo(nullptr, OutPath("n.txt")), Host::NullReferenceError);
}

}  // namespace

namespace {

// Absurd figures reach the host as a failure with the engine's message, not as heights.
TEST(LevelingFacade, AbsurdInputIsAFailureWithItsMessage) {
    struct Case {
        const char* why;
        std::vector<Host::Ref<MElevationDifference>> obs;
        std::vector<Host::Ref<MKnHeight>> kn;
        std::u16string message;
    };
    const Case cases[] = {
        {"a line of 1e-20 km",
         {Obs(u"A", u"B", 1.000, 1), Obs(u"B", u"C", 2.000, 1e-20), Obs(u"A", u"C", 3.006, 2)},
         {Kn(u"A", 100.0)},
         u"下列高差观测值的路线长度小于0.000001km(1mm):\r\nB->C,"},
        {"a height difference of 1e308 m",
         {Obs(u"A", u"B", 1e308, 1), Obs(u"B", u"C", 2.000, 1), Obs(u"A", u"C", 3.006, 2)},
         {Kn(u"A", 100.0)},
         u"下列高差观测值的绝对值大于100000m:\r\nA->B,"},
        {"one benchmark, two heights", WorkedObs(), {Kn(u"A", 100.0), Kn(u"A", 101.0)},
         u"下列已知点名称重复且高程不同:\r\nA,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        MParamLevelAdjust adj(c.obs, c.kn, LevelWeightType::LWTDistance);
        EXPECT_FALSE(adj.LeastSquareAdjust());
        EXPECT_EQ(adj.GetErrorMsg().value_or(u""), c.message);
        EXPECT_EQ(adj.CalParaAcy(), nullptr);
    }
}

}  // namespace

namespace {

// The solver choice: Auto by default, a forced sparse factorisation agrees with the dense figures,
// the snooping keeps it, and a value outside the enumeration or a disposed adjuster is an error.
TEST(LevelingFacade, SolverChoiceProperty) {
    const std::vector<Host::Ref<MKnHeight>> kn{Kn(u"A", 100.0)};
    MParamLevelAdjust dense(WorkedObs(), kn, LevelWeightType::LWTDistance);
    MFreeNetLevelAdjust sparse(WorkedObs(), kn, LevelWeightType::LWTDistance);
    MParamLevelAdjust fixedSparse(WorkedObs(), kn, LevelWeightType::LWTDistance);
    EXPECT_EQ(dense.get_SolverChoice(), MSolverChoice::Auto);
    sparse.set_SolverChoice(MSolverChoice::Sparse);
    fixedSparse.set_SolverChoice(MSolverChoice::Sparse);
    EXPECT_EQ(sparse.get_SolverChoice(), MSolverChoice::Sparse);
    ASSERT_TRUE(dense.LeastSquareAdjust() && sparse.LeastSquareAdjust() && fixedSparse.LeastSquareAdjust());
    EXPECT_FALSE(dense.get_UsesSparse());
    EXPECT_TRUE(sparse.get_UsesSparse() && fixedSparse.get_UsesSparse());
    const auto a = All(dense.CalLevelPointAccuracy());
    const auto b = All(fixedSparse.CalLevelPointAccuracy());
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t p = 0; p < a.size(); ++p) {
        ExpectRel(a[p]->get_H(), b[p]->get_H());
        ExpectRel(a[p]->get_Mh(), b[p]->get_Mh());
    }
    EXPECT_THROW(dense.set_SolverChoice(static_cast<MSolverChoice>(3)), Host::ArgumentError);
    EXPECT_EQ(dense.get_SolverChoice(), MSolverChoice::Auto);
    dense.Dispose();
    EXPECT_THROW(dense.get_SolverChoice(), Host::InvalidOperationError);
    EXPECT_THROW(dense.set_SolverChoice(MSolverChoice::Dense), Host::InvalidOperationError);
}

}  // namespace
