// Fuzz target: leveling networks through MParamLevelAdjust and MFreeNetLevelAdjust, with the accuracy
// queries, the closures, the per-kilometre error and both reports (written to /dev/null).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "facade/Quenor_Adjust.h"
#include "FuzzInput.h"

using namespace Quenor_Adjust;
using QuenorFuzz::FuzzInput;

namespace {

constexpr int kMaxObservations = 24;
constexpr int kMaxBenchmarks = 4;
const Host::String kReportFile = std::u16string(u"/dev/null");

Host::Ref<MElevationDifference> Observation(FuzzInput& in) {
    return in.Ref<MElevationDifference>([&](MElevationDifference& o) {
        o.set_SP(in.Name(false));
        o.set_EP(in.Name(false));
        o.set_DiffValue(in.Double());
        o.set_Dist(in.Double(0.05));
        o.set_StaNum(in.Int());
    });
}

Host::Ref<MKnHeight> Benchmark(FuzzInput& in) {
    return in.Ref<MKnHeight>([&](MKnHeight& k) {
        k.set_PName(in.Name(false));
        k.set_H(in.Double(10.0));
    });
}

void Touch(const Host::Array<Host::Ref<MLevelCloseInfo>>& closures) {
    if (!closures) return;
    for (const auto& c : *closures) {
        (void)c->get_Points();
        (void)c->get_LineLength();
        (void)c->get_ClosedError();
    }
}

void Run(FuzzInput& in) {
    const bool freeNet = in.Flag();
    const auto weight = in.Flag() ? LevelWeightType::LWTStationNumber : LevelWeightType::LWTDistance;
    auto observations = in.Array<Host::Ref<MElevationDifference>>(kMaxObservations, [&] { return Observation(in); });
    auto benchmarks = in.Array<Host::Ref<MKnHeight>>(kMaxBenchmarks, [&] { return Benchmark(in); });

    std::unique_ptr<detail::LevelAdjusterFacade> adj;
    MParamLevelAdjust* param = nullptr;
    if (freeNet) {
        adj = std::make_unique<MFreeNetLevelAdjust>(observations, benchmarks, weight);
    } else {
        auto p = std::make_unique<MParamLevelAdjust>(observations, benchmarks, weight);
        param = p.get();
        adj = std::move(p);
    }
    // The host may dispose its input at once.
    if (in.Flag() && observations)
        for (auto& o : *observations) if (o) o->Dispose();

    if (param) {
        Touch(param->LoopClosure());
        Touch(param->LineClosure());
        param->CalMd();
        (void)param->GetMd();
    }
    (void)adj->CalApproxHeight();
    const bool ok = adj->LeastSquareAdjust();
    (void)adj->GetErrorMsg();
    auto paraAcy = adj->CalParaAcy();
    auto points = adj->CalLevelPointAccuracy();
    auto diffs = adj->CalLevelDiffAccuracy();
    auto approx = adj->CalApproxHeight();
    auto opposite = adj->GetOppsiteDiffObs();
    if (ok) {
        using QuenorFuzz::Finite;
        using QuenorFuzz::Require;
        Require(paraAcy && Finite(paraAcy->get_Sigma()) && Finite(paraAcy->get_PVV()), "leveling: sigma0 not finite");
        if (points)
            for (const auto& p : *points) Require(Finite(p->get_H()) && Finite(p->get_Mh()), "leveling: height or error not finite");
        if (diffs)
            for (const auto& d : *diffs)
                Require(Finite(d->get_V()) && Finite(d->get_Rlt()) && Finite(d->get_M()), "leveling: residual not finite");
    }
    (void)adj->GetLevelDiffObs();

    MLevelAdjustFileIO io;
    if (ok || in.Flag()) {
        auto result = std::make_shared<MLevelAjustResult>();
        result->set_AdjustType(freeNet ? 1 : 0);
        result->set_LevelParamAcy(paraAcy);
        result->set_LevelPointAcys(points);
        result->set_LevelDiffAcys(diffs);
        result->set_ApproxHeight(approx);
        result->set_KnPtHeight(benchmarks);
        (void)io.SaveAdjustResultInfo(result, kReportFile);
    }
    if (param) {
        auto lines = param->LineClosure();
        auto loops = param->LoopClosure();
        (void)io.SaveLoopAndLineCloseInfo(lines, loops, kReportFile, in.Double(), opposite);
    }
    // Results outlive the adjuster; any call after Dispose raises InvalidOperationError.
    adj->Dispose();
    if (points)
        for (const auto& p : *points) (void)p->get_PName();
    (void)adj->LeastSquareAdjust();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    QuenorFuzz::RunCatchingHostErrors([&] { Run(in); });
    return 0;
}
