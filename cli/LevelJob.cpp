#include "LevelJob.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <unordered_set>


#include "GamaLocal.h"
#include "HtmlReport.h"
#include "JobCommon.h"
#include "foundation/CMatrix.h"
#include "Json.h"
#include "Output.h"
#include "facade/Quenor_Base.h"

namespace QuenorCli {

namespace fs = std::filesystem;
using namespace Quenor_Adjust;

namespace {

using namespace JobCommon;

const char* WeightName(LevelWeightType w) { return w == LevelWeightType::LWTStationNumber ? "stations" : "distance"; }

/// One loop or line of the JSON result.
Json Closure(const MLevelCloseInfo& c, double limit) {
    Json points = Json::array();
    for (const auto& n : All(c.get_Points())) points.push_back(FromHost(n));
    const double lim = std::sqrt(c.get_LineLength()) * limit;
    return Json{{"points", std::move(points)},
                {"length_km", c.get_LineLength()},
                {"closure_mm", c.get_ClosedError()},
                {"limit_mm", lim},
                {"over_limit", std::fabs(c.get_ClosedError()) > lim}};
}

/// Per-kilometre total error from loop closures, M_W = √([WW/F] / N), in the closure report's order of
/// summation; null without loops.
Json LoopError(const Host::Array<Host::Ref<MLevelCloseInfo>>& loops) {
    const auto list = All(loops);
    if (list.empty()) return nullptr;
    double sum = 0.0;
    for (const auto& c : list) sum += c->get_ClosedError() * c->get_ClosedError() / c->get_LineLength();
    return std::sqrt(sum / static_cast<double>(list.size()));
}

std::size_t OverLimit(const Host::Array<Host::Ref<MLevelCloseInfo>>& list, double limit) {
    std::size_t n = 0;
    for (const auto& c : All(list))
        if (std::fabs(c->get_ClosedError()) > std::sqrt(c->get_LineLength()) * limit) ++n;
    return n;
}

bool Finite(double v) { return std::isfinite(v); }

/// How many of a list the summary names one by one; the JSON holds them all.
constexpr std::size_t kSummaryListed = 10;

/// The independent loops over their limit, one line each (the first kSummaryListed).
std::string OverLimitLoops(const std::vector<Host::Ref<MLevelCloseInfo>>& loops, double limit) {
    std::string s;
    std::size_t n = 0;
    for (const auto& c : loops) {
        const double lim = std::sqrt(c->get_LineLength()) * limit;
        if (!(std::fabs(c->get_ClosedError()) > lim)) continue;
        if (++n > kSummaryListed) continue;
        const auto names = All(c->get_Points());
        std::string path;
        for (std::size_t i = 0; i < names.size() && i < 6; ++i) path += (i ? "-" : "") + FromHost(names[i]);
        if (names.size() > 6) path += "-...";
        s += "  loop over the limit: " + Format("%.2f", c->get_ClosedError()) + " mm, limit " + Format("%.2f", lim) +
             " mm, " + Format("%.3f", c->get_LineLength()) + " km: " + path + "\n";
    }
    if (n > kSummaryListed) s += "  ... and " + std::to_string(n - kSummaryListed) + " more (see the JSON result)\n";
    return s;
}

/// The forth-and-back discrepancies over their limit, one line each (the first kSummaryListed).
std::string OverLimitPairs(const std::vector<Host::Ref<MOppositeLevelDiff>>& pairs, double limit) {
    std::string s;
    std::size_t n = 0;
    for (const auto& p : pairs) {
        const double lim = std::sqrt(p->get_Dist()) * limit;
        if (!(std::fabs(p->get_DiffValue()) > lim)) continue;
        if (++n > kSummaryListed) continue;
        s += "  forth and back over the limit: " + FromHost(p->get_SP()) + " -> " + FromHost(p->get_EP()) + " " +
             Format("%.2f", p->get_DiffValue()) + " mm, limit " + Format("%.2f", lim) + " mm\n";
    }
    if (n > kSummaryListed) s += "  ... and " + std::to_string(n - kSummaryListed) + " more (see the JSON result)\n";
    return s;
}

/// "1 point", "3 points".
/// The w-test of the adjustment and the data snooping of the network; fills the JSON section and returns
/// the blunder table for the summary. ComputeError with the library's message when either fails.
std::string Snoop(detail::LevelAdjusterFacade& adj, const LevelSettings& settings, Json& j,
                  const std::vector<Host::Ref<MLevelPointAccuracy>>& points, double sigma0,
                  std::vector<std::pair<std::string, std::string>>& rejectedPairs) {
    const SnoopSettings& sn = settings.snoop;
    const double sigma = sn.sigma.value_or(0.0);
    // The facade takes shared references; the adjuster lives on the caller's stack.
    const Host::Ref<detail::LevelAdjusterFacade> ref(std::shared_ptr<void>(), &adj);
    MLevelObservationTest test(sigma, sn.alpha, sn.power);
    const auto tests = test.CalObservationTest(ref);
    if (!tests) {
        std::string msg = LibraryMessage(test.GetErrorMsg());
        throw ComputeError(msg.empty() ? "the w-test failed" : msg);
    }
    MLevelDataSnooping snoop(sigma, sn.alpha, sn.power, sn.maxReject);
    if (!snoop.CalDataSnooping(ref)) {
        std::string msg = LibraryMessage(snoop.GetErrorMsg());
        throw ComputeError(msg.empty() ? "the data snooping failed" : msg);
    }
    const auto rejected = All(snoop.GetRejectedObs());
    const char* sigmaUnit = settings.weight == LevelWeightType::LWTStationNumber ? "mm per station" : "mm per sqrt(km)";

    Json js;
    js["sigma_mm"] = sigma;
    js["sigma_per"] = settings.weight == LevelWeightType::LWTStationNumber ? "station" : "sqrt_km";
    js["alpha"] = sn.alpha;
    js["power"] = sn.power;
    js["max_rejections"] = sn.maxReject;
    js["critical_value"] = test.get_CriticalValue();
    js["delta0"] = test.get_Delta0();
    js["limit_reached"] = snoop.get_LimitReached();
    Json jr = Json::array();
    for (const auto& r : rejected)
        jr.push_back(Json{{"round", r->get_Round()},
                          {"from", FromHost(r->get_SP())},
                          {"to", FromHost(r->get_EP())},
                          {"observation_index", r->get_ObsIndex()},
                          {"v_mm", r->get_V()},
                          {"w", r->get_W()},
                          {"redundancy", r->get_Ri()},
                          {"mdb_mm", r->get_MDB()}});
    js["rejected"] = std::move(jr);
    for (const auto& r : rejected) rejectedPairs.emplace_back(FromHost(r->get_SP()), FromHost(r->get_EP()));
    // The adjustment without the rejected observations, beside that of all: its σ0 and how far each
    // height moved.
    std::string beside;
    if (!rejected.empty()) {
        const auto facc = snoop.CalFinalParaAcy();
        const auto fpts = All(snoop.CalFinalPointAccuracy());
        std::map<std::string, double> before;
        for (const auto& p : points) before[FromHost(p->get_PName())] = p->get_H();
        Json jp = Json::array();
        std::string worst;
        double change = -1;
        for (const auto& p : fpts) {
            const std::string name = FromHost(p->get_PName());
            const auto it = before.find(name);
            const double d = it == before.end() ? std::nan("") : (p->get_H() - it->second) * 1000.0;
            jp.push_back(Json{{"name", name}, {"h_m", p->get_H()}, {"mh_mm", p->get_Mh()}, {"change_mm", d}});
            if (std::isfinite(d) && std::fabs(d) > change) change = std::fabs(d), worst = name;
        }
        if (facc) {
            js["without_rejected"] = Json{{"sigma0_mm", facc->get_Sigma()},
                                          {"redundancy", facc->get_R()},
                                          {"observations", facc->get_LuNumber()},
                                          {"largest_change_mm", change >= 0 ? Json(change) : Json(nullptr)},
                                          {"largest_change_at", worst},
                                          {"points", std::move(jp)}};
            beside = "without the " + Count(rejected.size(), "rejected observation") + ": sigma0 " +
                     Format("%.3f", facc->get_Sigma()) + " mm (all observations " + Format("%.3f", sigma0) +
                     " mm), redundancy " + std::to_string(facc->get_R()) +
                     (change >= 0 ? ", largest height change " + Format("%.3f", change) + " mm at " + worst : std::string()) +
                     "\n";
        }
    }
    Json jt = Json::array();
    for (const auto& t : *tests)
        jt.push_back(Json{{"from", FromHost(t->get_SP())},
                          {"to", FromHost(t->get_EP())},
                          {"v_mm", t->get_V()},
                          {"qvv", t->get_Qvv()},
                          {"redundancy", t->get_Ri()},
                          {"w", t->get_W()},
                          {"flagged", t->get_Flagged()},
                          {"uncontrolled", t->get_Uncontrolled()},
                          {"mdb_mm", t->get_MDB()},
                          {"external_mm", t->get_ExtReliability()},
                          {"external_point", FromHost(t->get_ExtPoint())}});
    js["tests"] = std::move(jt);
    j["snooping"] = std::move(js);

    std::string s = "data snooping: sigma " + Format("%g", sigma) + " " + sigmaUnit + ", alpha " +
                    Format("%g", sn.alpha) + ", power " + Format("%g", sn.power) + ", critical value " +
                    Format("%.3f", test.get_CriticalValue()) + "\n";
    std::size_t flagged = 0;
    for (const auto& t : *tests)
        if (t->get_Flagged()) ++flagged;
    s += "w-test of all observations: " + std::to_string(flagged) + " of " + std::to_string(tests->size()) +
         " above the critical value\n";
    const std::string limit =
        snoop.get_LimitReached()
            ? "the limit of " + std::to_string(sn.maxReject) + " rejections was reached with an observation still flagged\n"
            : std::string();
    if (rejected.empty()) return s + "no observation rejected\n" + limit;
    std::size_t wf = 4, wt = 2;
    for (const auto& r : rejected) {
        wf = std::max(wf, DisplayWidth(FromHost(r->get_SP())));
        wt = std::max(wt, DisplayWidth(FromHost(r->get_EP())));
    }
    s += SnoopCell("round", 5) + SnoopCell("from", wf) + SnoopCell("to", wt) + SnoopCell("v mm", 10) +
         SnoopCell("w", 8) + "MDB mm\n";
    for (const auto& r : rejected)
        s += SnoopCell(std::to_string(r->get_Round()), 5) + SnoopCell(FromHost(r->get_SP()), wf) +
             SnoopCell(FromHost(r->get_EP()), wt) + SnoopCell(Format("%.3f", r->get_V()), 10) +
             SnoopCell(Format("%.2f", r->get_W()), 8) + Format("%.3f", r->get_MDB()) + "\n";
    return s + limit + beside;
}

/// The w-test of every observation for the HTML report's histogram when there is no data snooping, with
/// the unit-weight error sigma (--sigma, or else the adjustment's own σ0); null when it cannot be made.
Json LevelResidualTests(detail::LevelAdjusterFacade& adj, const LevelSettings& settings, double sigma) {
    if (!(sigma > 0) || !std::isfinite(sigma)) return nullptr;
    const Host::Ref<detail::LevelAdjusterFacade> ref(std::shared_ptr<void>(), &adj);
    MLevelObservationTest test(sigma, settings.snoop.alpha, settings.snoop.power);
    const auto tests = test.CalObservationTest(ref);
    if (!tests) return nullptr;
    Json jt = Json::array();
    for (const auto& t : *tests)
        jt.push_back(Json{{"from", FromHost(t->get_SP())},
                          {"to", FromHost(t->get_EP())},
                          {"v_mm", t->get_V()},
                          {"redundancy", t->get_Ri()},
                          {"w", t->get_W()},
                          {"flagged", t->get_Flagged()},
                          {"mdb_mm", t->get_MDB()}});
    return Json{{"sigma_mm", sigma},
                {"sigma_source", settings.snoop.sigma ? "the a-priori unit-weight error --sigma"
                                                      : "the adjustment's a-posteriori unit-weight error (no --sigma)"},
                {"alpha", settings.snoop.alpha},
                {"critical_value", test.get_CriticalValue()},
                {"tests", std::move(jt)}};
}

}  // namespace

LevelNetwork ReadLevelNetwork(const DataFile& file, const LevelSettings& settings) {
    LevelNetwork net;
    net.label = file.Label();
    net.encoding = file.EncodingName();
    std::map<std::string, const Record*> benchmarks;
    std::vector<const Record*> benchmarkOrder;
    const Record* limitRecord = nullptr;
    Parts parts;  // every observed point
    std::unordered_set<std::uint64_t> pairs;  // the pairs of points observed, by their numbers in parts

    for (const Record& r : file.Records()) {
        const std::string kind = Upper(r.Kind());
        if (kind == "BM") {
            file.Expect(r, 2, "BM <name> <height m>");
            const std::string& name = file.Name(r, 1, "benchmark");
            const double h = file.Number(r, 2, "height");
            if (std::fabs(h) > kMaxHeight) file.Fail(r, "height " + r.fields[2] + " m is beyond 100000 m");
            if (const auto it = benchmarks.find(name); it != benchmarks.end())
                file.Fail(r, "benchmark " + Quote(name) + " is given twice (first on line " +
                                 std::to_string(it->second->line) + ")");
            benchmarks.emplace(name, &r);
            benchmarkOrder.push_back(&r);
            auto k = std::make_shared<MKnHeight>();
            k->set_PName(ToHost(name));
            k->set_H(h);
            net.known.push_back(std::move(k));
        } else if (kind == "OBS") {
            file.Expect(r, 5, "OBS <from> <to> <height difference m> <length km> <stations>");
            const std::string& from = file.Name(r, 1, "point");
            const std::string& to = file.Name(r, 2, "point");
            const double dh = file.Number(r, 3, "height difference");
            const double length = file.Number(r, 4, "length");
            const long long stations = file.Integer(r, 5, "station count");
            if (std::fabs(dh) > kMaxHeight)
                file.Fail(r, "height difference " + r.fields[3] + " m is beyond 100000 m");
            if (from == to) file.Fail(r, "the line runs from " + Quote(from) + " to itself");
            if (!(length > 0)) file.Fail(r, "length " + r.fields[4] + " km: a line length must be positive");
            if (stations < 0 || stations > INT_MAX) file.Fail(r, "station count " + r.fields[5] + " is out of range");
            if (stations == 0 && settings.weight == LevelWeightType::LWTStationNumber)
                file.Fail(r, "station count 0: weights by stations need at least one station a line");
            const std::size_t a = parts.Add(from), b = parts.Add(to);
            parts.Join(a, b);
            pairs.insert(static_cast<std::uint64_t>(std::min(a, b)) << 32 | static_cast<std::uint64_t>(std::max(a, b)));
            auto o = std::make_shared<MElevationDifference>();
            o->set_SP(ToHost(from));
            o->set_EP(ToHost(to));
            o->set_DiffValue(dh);
            o->set_Dist(length);
            o->set_StaNum(static_cast<int>(stations));
            net.obs.push_back(std::move(o));
        } else if (kind == "LIMIT") {
            file.Expect(r, 1, "LIMIT <closure limit factor, mm per square root of km>");
            const double limit = file.Number(r, 1, "closure limit factor");
            if (limitRecord) file.Fail(r, "LIMIT is given twice (first on line " + std::to_string(limitRecord->line) + ")");
            if (!(limit > 0)) file.Fail(r, "closure limit factor " + r.fields[1] + " must be positive (mm per √km)");
            limitRecord = &r;
            net.limit = limit;
            net.limitSource = "LIMIT record";
        } else {
            file.Fail(r, "unknown record " + Quote(r.Kind()) + " (a leveling file has BM, OBS and LIMIT records)");
        }
    }

    if (net.obs.empty()) file.Fail("no OBS record: there is nothing to adjust");
    for (const Record* r : benchmarkOrder)
        if (!parts.Has(r->fields[1]))
            file.Fail(*r, "benchmark " + Quote(r->fields[1]) + " is not in any observation");
    if (!settings.free && net.known.empty())
        file.Fail("no BM record: an adjustment with fixed benchmarks needs at least one (or use --free)");
    if (settings.free) {
        const auto reps = parts.Representatives();
        if (reps.size() > 1) {
            std::string list;
            for (std::size_t i = 0; i < reps.size() && i < 4; ++i) list += (i ? ", " : "") + Quote(reps[i]);
            if (reps.size() > 4) list += ", ...";
            file.Fail("the network falls into " + std::to_string(reps.size()) + " unconnected parts (with " + list +
                      "): a free-network adjustment needs one connected network");
        }
    }
    if (settings.limit) {
        net.limit = *settings.limit;
        net.limitSource = "--limit";
    }
    net.points = parts.Size();
    net.pairs = pairs.size();
    return net;
}

LevelNetwork ReadLevelFile(const std::string& path, LevelSettings& settings, Encoding encoding) {
    const std::string bytes = ReadFileBytes(path);
    if (IsGamaLocal(bytes)) return ReadGamaLocalLevel(bytes, path, settings);
    return ReadLevelNetwork(DataFile::FromText(bytes, path, encoding), settings);
}

std::string CheckLevelMemory(const LevelNetwork& net, const LevelSettings& settings) {
    // The library's own estimate for the path its solver choice takes, against the library's budget.
    const std::size_t unknowns = settings.free ? net.points : net.points - net.known.size();
    const double need = MParamLevelAdjust::MemoryEstimate(static_cast<std::int64_t>(net.pairs),
                                                          static_cast<std::int64_t>(unknowns), settings.solver);
    const double budget = Quenor_Base::MResources::GetMemoryBudget();
    const auto size = [](double bytes) {
        char text[40];
        if (!std::isfinite(bytes)) return std::string("unlimited");
        std::snprintf(text, sizeof text, bytes < 1e9 ? "%.1f MB" : "%.1f GB", bytes < 1e9 ? bytes / 1e6 : bytes / 1e9);
        return std::string(text);
    };
    const std::string counts = std::to_string(net.pairs) + " observations and " + std::to_string(unknowns) + " unknowns";
    if (!(need <= budget))
        throw ComputeError("the adjustment of " + counts + " needs " + size(need) +
                           " for its arrays, more than the memory budget of " + size(budget) +
                           " (80 % of this machine's or container's memory, or --memory-budget)");
    return "the adjustment of " + counts + " needs " + size(need) + ", within the memory budget of " + size(budget) + "\n";
}

std::string RunLevelJob(const LevelNetwork& net, const LevelSettings& settings, const LevelOutputs& outputs,
                        const Context& ctx) {
    ctx.Progress("adjusting " + std::to_string(net.points) + " points, " + std::to_string(net.obs.size()) +
                 " measured lines");

    CheckLevelMemory(net, settings);

    // The parametric adjuster also finds the closures and the forth-and-back pairs: they belong to the
    // measurements, whatever the datum of the adjustment.
    MParamLevelAdjust fixedAdj(net.obs, net.known, settings.weight);
    std::unique_ptr<MFreeNetLevelAdjust> freeAdj;
    if (settings.free) freeAdj = std::make_unique<MFreeNetLevelAdjust>(net.obs, net.known, settings.weight);
    detail::LevelAdjusterFacade& adj = settings.free ? static_cast<detail::LevelAdjusterFacade&>(*freeAdj) : fixedAdj;
    adj.set_SolverChoice(settings.solver);

    Json j;
    j["program"] = "quenor";
    j["version"] = QUENOR_VERSION;
    j["job"] = "level";
    j["input"] = net.label;
    j["encoding"] = net.encoding;
    j["adjustment"] = settings.free ? "free" : "fixed";
    j["weight"] = WeightName(settings.weight);
    j["status"] = "ok";
    j["messages"] = Json::array();
    j["closure_limit_mm_per_sqrt_km"] = net.limit;
    j["input_format"] = net.format;
    j["lengths_from_stdev"] = net.lengthsFromStdev;

    OutputSet files;
    files.Protect(net.label);
    JsonArrays arrays;
    const auto writeJson = [&](const Json& doc) {
        if (!outputs.json) return;
        const auto produce = [&](const std::function<void(std::string_view)>& sink) {
            arrays.Write(doc, sink, Quenor_Engine::CMatrix::GetThreadCount());
        };
        if (*outputs.json == "-") {
            WriteStdout(produce);
        } else {
            const fs::path target(*outputs.json);
            // A JSON result inside the report folder gets the folder even when the job failed.
            if (outputs.reportFolder && InFolder(target, *outputs.reportFolder)) files.MakeFolder(*outputs.reportFolder);
            files.Write(files.Reserve(target), produce);
        }
    };

    if (!adj.LeastSquareAdjust()) {
        std::string msg = LibraryMessage(adj.GetErrorMsg());
        if (msg.empty()) msg = "the adjustment failed";
        j["status"] = "failed";
        j["messages"].push_back(msg);
        j["messages_en"] = ExplainMessages(j["messages"]);
        FailComputation(msg, [&] {
            writeJson(j);
            files.Commit();
        });
    }

    j["solver_used"] = adj.get_UsesSparse() ? "sparse" : "dense";
    const auto acy = adj.CalParaAcy();
    const auto pointsArr = adj.CalLevelPointAccuracy();
    const auto diffsArr = adj.CalLevelDiffAccuracy();
    if (!acy || !pointsArr || !diffsArr) throw ComputeError("the adjustment gave no results");
    const auto points = *pointsArr;
    const auto diffs = *diffsArr;
    const auto approx = All(adj.CalApproxHeight());
    const auto loops = fixedAdj.LoopClosure();
    const auto independent = fixedAdj.IndependentLoops();
    const auto independentList = All(independent);
    const auto lines = fixedAdj.LineClosure();
    fixedAdj.CalMd();
    const auto pairs = fixedAdj.GetOppsiteDiffObs();
    const auto pairList = All(pairs);
    const auto loopList = All(loops);
    const auto lineList = All(lines);

    // Numbers that are not finite would be silent nonsense in the reports.
    bool finite = Finite(acy->get_Sigma()) && Finite(acy->get_PVV());
    for (const auto& p : points) finite = finite && Finite(p->get_H()) && Finite(p->get_Mh());
    for (const auto& d : diffs) finite = finite && Finite(d->get_V()) && Finite(d->get_Rlt()) && Finite(d->get_M());
    if (!finite) throw ComputeError("the adjustment gave numbers that are not finite");

    // JSON result.
    j["statistics"] = Json{{"sigma0_mm", acy->get_Sigma()},
                           {"pvv_mm2", acy->get_PVV()},
                           {"redundancy", acy->get_R()},
                           {"mean_redundancy", acy->get_Ri()},
                           {"benchmarks", acy->get_KnPNum()},
                           {"other_points", acy->get_UknPNum()},
                           {"observations", acy->get_LuNumber()},
                           {"measured_lines", net.obs.size()},
                           {"total_length_km", acy->get_SumDist()}};
    const std::size_t fixedCount = settings.free ? 0 : net.known.size();
    // The arrays of points, observations, loops, lines and forth-and-back pairs are written element by
    // element (JsonArrays): a national network's would not fit in memory as JSON.
    j["points"] = Json::array();
    arrays.Add("points", points.size(), [&](std::size_t i) {
        const auto& p = points[i];
        Json e{{"name", FromHost(p->get_PName())}};
        e["approx_h_m"] = i < approx.size() ? Json(approx[i]->get_H()) : Json(nullptr);
        e["h_m"] = p->get_H();
        e["mh_mm"] = p->get_Mh();
        e["fixed"] = i < fixedCount;
        return e;
    });
    Json jb = Json::array();
    for (const auto& k : net.known) jb.push_back(Json{{"name", FromHost(k->get_PName())}, {"h_m", k->get_H()}});
    j["benchmarks"] = std::move(jb);
    j["observations"] = Json::array();
    arrays.Add("observations", diffs.size(), [&](std::size_t i) {
        const auto& d = diffs[i];
        return Json{{"from", FromHost(d->get_SP())},
                    {"to", FromHost(d->get_EP())},
                    {"dh_m", d->get_L()},
                    {"v_mm", d->get_V()},
                    {"adjusted_dh_m", d->get_Rlt()},
                    {"m_mm", d->get_M()},
                    {"length_km", d->get_Dist()},
                    {"stations", d->get_StaNum()},
                    {"weight", d->get_P()}};
    });
    j["loops"] = Json::array();
    arrays.Add("loops", loopList.size(), [&](std::size_t i) { return Closure(*loopList[i], net.limit); });
    j["loop_error_mm_per_km"] = LoopError(loops);
    // Every independent loop (m − n + c, shortest first), beside the stated loop search's list.
    j["independent_loops"] = Json::array();
    arrays.Add("independent_loops", independentList.size(),
               [&](std::size_t i) { return Closure(*independentList[i], net.limit); });
    j["lines"] = Json::array();
    arrays.Add("lines", lineList.size(), [&](std::size_t i) { return Closure(*lineList[i], net.limit); });
    j["forth_back"] = Json::array();
    arrays.Add("forth_back", pairList.size(), [&](std::size_t i) {
        const auto& p = pairList[i];
        Json measured = Json::array();
        for (const auto& m : All(p->get_OppositeLevelDiffs()))
            measured.push_back(Json{{"from", FromHost(m->get_SP())},
                                    {"to", FromHost(m->get_EP())},
                                    {"dh_m", m->get_DiffValue()},
                                    {"length_km", m->get_Dist()},
                                    {"stations", m->get_StaNum()}});
        const double lim = std::sqrt(p->get_Dist()) * net.limit;
        return Json{{"from", FromHost(p->get_SP())},
                    {"to", FromHost(p->get_EP())},
                    {"length_km", p->get_Dist()},
                    {"discrepancy_mm", p->get_DiffValue()},
                    {"limit_mm", lim},
                    {"over_limit", std::fabs(p->get_DiffValue()) > lim},
                    {"measurements", std::move(measured)}};
    });
    j["md_mm_per_km"] = pairList.empty() ? Json(nullptr) : Json(fixedAdj.GetMd());
    std::string blunders;
    std::vector<std::pair<std::string, std::string>> rejectedPairs;
    if (settings.snoop.on) {
        ctx.Progress("testing the observations for blunders");
        try {
            blunders = Snoop(adj, settings, j, points, acy->get_Sigma(), rejectedPairs);
        } catch (const ComputeError& e) {
            j["status"] = "failed";
            j["messages"].push_back(e.what());
            j["messages_en"] = ExplainMessages(j["messages"]);
            j["snooping"] = nullptr;
            FailComputation(e.what(), [&] {
                writeJson(j);
                files.Commit();
            });
        }
    } else {
        j["snooping"] = nullptr;
    }
    if (settings.snoop.apply && !rejectedPairs.empty()) {
        // --snoop-apply: the network without the rejected lines (every measurement of each rejected pair)
        // is adjusted again and reported instead; nothing of this adjustment is written.
        LevelNetwork reduced = net;
        reduced.obs.clear();
        std::set<std::pair<std::string, std::string>> out;
        for (const auto& [a, b] : rejectedPairs) out.insert({a, b}), out.insert({b, a});
        for (const auto& o : net.obs)
            if (!out.count({FromHost(o->get_SP()), FromHost(o->get_EP())})) reduced.obs.push_back(o);
        LevelSettings next = settings;
        next.snoop.on = false;
        next.snoop.apply = false;
        std::string summary = blunders;
        next.applied = AppliedSnooping{j["snooping"].dump(), std::move(summary)};
        ctx.Progress("adjusting again without the " + Count(rejectedPairs.size(), "rejected observation"));
        return RunLevelJob(reduced, next, outputs, ctx);
    }
    if (settings.applied) {
        j["snoop_applied"] = true;
        j["snooping_of_all_observations"] = Json::parse(settings.applied->json);
    }

    // Reports: written under temporary names, renamed with the JSON file once everything is written.
    std::vector<std::string> written;
    if (outputs.reportFolder) {
        ctx.Progress("writing the reports");
        files.MakeFolder(*outputs.reportFolder);
        const fs::path adjustPath = *outputs.reportFolder / (outputs.stem + "_adjust.txt");
        const fs::path closurePath = *outputs.reportFolder / (outputs.stem + "_closure.txt");
        const fs::path adjustTemp = files.Reserve(adjustPath);
        const fs::path closureTemp = files.Reserve(closurePath);
        auto result = std::make_shared<MLevelAjustResult>();
        result->set_ApproxHeight(approx);
        result->set_KnPtHeight(net.known);
        result->set_LevelParamAcy(acy);
        result->set_LevelPointAcys(points);
        result->set_LevelDiffAcys(diffs);
        result->set_AdjustType(settings.free ? 1 : 0);
        MLevelAdjustFileIO io;
        if (!io.SaveAdjustResultInfo(result, files.HostPathOf(adjustTemp)))
            throw OutputError(adjustPath.string() + ": cannot write the report");
        if (!io.SaveLoopAndLineCloseInfo(lines, loops, files.HostPathOf(closureTemp), net.limit, pairs))
            throw OutputError(closurePath.string() + ": cannot write the report");
        written = {adjustPath.string(), closurePath.string()};
    }
    std::string extraStdout;
    if (outputs.extra.Any()) {
        if (outputs.extra.html && !settings.snoop.on)
            j["residual_tests"] = LevelResidualTests(adj, settings, settings.snoop.sigma.value_or(acy->get_Sigma()));
        Json view = j;
        for (const char* key : {"points", "observations", "loops", "independent_loops", "lines", "forth_back"})
            view[key] = arrays.Collect(key, std::string(key) == "points" ? SIZE_MAX : kHtmlRows);
        extraStdout = WriteExtraOutputs(view, std::string(), PlotInfo{}, outputs.extra, files, written);
    }
    if (outputs.json && *outputs.json != "-") written.push_back(*outputs.json);
    j["files"] = written;
    writeJson(j);
    files.Commit();
    if (!extraStdout.empty()) WriteStdout(extraStdout);

    // Summary for the terminal.
    std::string s;
    s += net.label + ": " + Count(net.obs.size(), "measured line") + " -> " + Count(diffs.size(), "observation") +
         ", " + Count(points.size(), "point") + ", " + Count(net.known.size(), "benchmark") + " (" + net.encoding +
         ")\n";
    s += std::string("adjustment: ") + (settings.free ? "free network" : "fixed benchmarks") + ", weights " +
         (settings.weight == LevelWeightType::LWTStationNumber ? "1/stations" : "1/length") + "\n";
    s += "sigma0 " + Format("%.3f", acy->get_Sigma()) + " mm, [pvv] " + Format("%.3f", acy->get_PVV()) +
         " mm2, redundancy " + std::to_string(acy->get_R()) + "\n";
    Host::Ref<MLevelPointAccuracy> worst;
    for (std::size_t i = fixedCount; i < points.size(); ++i)
        if (!worst || std::fabs(points[i]->get_Mh()) > std::fabs(worst->get_Mh())) worst = points[i];
    if (worst)
        s += "largest height error " + Format("%.3f", worst->get_Mh()) + " mm at " + FromHost(worst->get_PName()) + "\n";
    Host::Ref<MLevelDiffAccuracy> largest;
    for (const auto& d : diffs)
        if (!largest || std::fabs(d->get_V()) > std::fabs(largest->get_V())) largest = d;
    if (largest)
        s += "largest correction " + Format("%.3f", largest->get_V()) + " mm on " + FromHost(largest->get_SP()) +
             " -> " + FromHost(largest->get_EP()) + "\n";
    const std::string limitText = Format("%g", net.limit) + " mm x sqrt(L km), " + net.limitSource;
    s += "loops " + std::to_string(All(loops).size()) + ", over the limit " + std::to_string(OverLimit(loops, net.limit)) +
         "; lines between benchmarks " + std::to_string(All(lines).size()) + ", over the limit " +
         std::to_string(OverLimit(lines, net.limit)) + " (limit " + limitText + ")\n";
    s += "independent loops " + std::to_string(independentList.size()) + " (m - n + c), over the limit " +
         std::to_string(OverLimit(independent, net.limit)) + "\n";
    s += OverLimitLoops(independentList, net.limit);
    if (!pairList.empty()) {
        s += "measured forth and back " + Count(pairList.size(), "line") + ", accidental error " +
             Format("%.2f", fixedAdj.GetMd()) + " mm/km\n";
        s += OverLimitPairs(pairList, net.limit);
    }
    s += blunders;
    if (settings.applied)
        s += settings.applied->summary + "reported: the adjustment without the observations rejected by data snooping "
             "(--snoop-apply)\n";
    for (const auto& w : written) s += "wrote " + w + "\n";
    return s;
}

}  // namespace QuenorCli
