// Demo section: a leveling network from a data file, adjusted with its two benchmarks fixed and as a
// free network through the facade; both reports of each written to the output folder.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Demo.h"
#include "facade/Quenor_Adjust.h"
#include "foundation/CodePage.h"

namespace {

using namespace Quenor_Adjust;

// Reads a leveling network from a text file, adjusts it twice, then prints and saves the results.
// ReadNetwork fills one Network that both adjusters take as input: the first holds the benchmarks
// fixed, the second treats them as unknowns too. Run calls LeastSquareAdjust on each adjuster
// before asking it for accuracies, and a failure in either ends the section before any report is
// saved. Loop and line closures are taken from the fixed adjuster alone. The section succeeds only
// if all four saves do.
struct Network {
    std::vector<Host::Ref<MElevationDifference>> obs;
    std::vector<Host::Ref<MKnHeight>> known;
    // Stays at this default when the file has no LIMIT record.
    double limit = 12.0;  // mm per √km
};

// UTF-8 text of the data file -> host string.
std::u16string Wide(const std::string& utf8) {
    // Text that cannot be converted becomes an empty name instead of an error, so a bad name does
    // not stop the reading.
    return Quenor_Engine::GbkToUtf16(Quenor_Engine::Gbk(utf8)).value_or(std::u16string());
}

// A null host string prints as "(none)", which lets names and error messages go to printf without
// a check at each call.
std::string Text(const Host::String& s) { return s ? Demo::Utf8(*s) : std::string("(none)"); }

// Reads the network file: BM, OBS and LIMIT records (see the file's header).
bool ReadNetwork(const std::filesystem::path& file, Network& net) {
    std::ifstream in(file);
    if (!in) {
        std::printf("cannot read %s\n", file.string().c_str());
        return false;
    }
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number in the error message
        // matches the line in the file.
        ++lineNo;
        // Everything from the first '#' is cut, including a remark after a record; the error
        // message below therefore shows the line without it.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        std::string kind;
        if (!(fields >> kind)) continue;
        // Stays false for an unknown record kind, so a misspelt keyword stops the reading just as
        // a missing or malformed field does.
        bool ok = false;
        if (kind == "BM") {
            std::string name;
            double h = 0;
            // All fields must parse before a benchmark is added, so a bad record leaves no
            // half-filled entry. Extra fields at the end of the line are ignored.
            if ((ok = static_cast<bool>(fields >> name >> h))) {
                auto k = std::make_shared<MKnHeight>();
                k->set_PName(Wide(name));
                k->set_H(h);
                net.known.push_back(k);
            }
        } else if (kind == "OBS") {
            std::string from, to;
            double h = 0, dist = 0;
            int stations = 0;
            // Field order is from, to, height difference, distance, number of stations. The
            // station count is an int, so a text there rejects the record.
            if ((ok = static_cast<bool>(fields >> from >> to >> h >> dist >> stations))) {
                auto o = std::make_shared<MElevationDifference>();
                o->set_SP(Wide(from));
                o->set_EP(Wide(to));
                o->set_DiffValue(h);
                o->set_Dist(dist);
                o->set_StaNum(stations);
                net.obs.push_back(o);
            }
        } else if (kind == "LIMIT") {
            // Overwrites the default; with several LIMIT records the last one counts.
            ok = static_cast<bool>(fields >> net.limit);
        }
        if (!ok) {
            std::printf("%s line %d: cannot read \"%s\"\n", file.filename().string().c_str(), lineNo, line.c_str());
            return false;
        }
    }
    return true;
}

template <class T>
std::vector<T> All(Host::Array<T> array) {
    return array ? std::move(*array) : std::vector<T>{};
}

// Gathers what the adjustment report prints.
Host::Ref<MLevelAjustResult> Gather(detail::LevelAdjusterFacade& adj, const Network& net, int adjustType) {
    auto r = std::make_shared<MLevelAjustResult>();
    r->set_ApproxHeight(adj.CalApproxHeight());
    r->set_KnPtHeight(net.known);
    r->set_LevelParamAcy(adj.CalParaAcy());
    r->set_LevelPointAcys(adj.CalLevelPointAccuracy());
    r->set_LevelDiffAcys(adj.CalLevelDiffAccuracy());
    // The type is not derived from the adjuster: the caller must pass the matching value, 0 for
    // the fixed adjustment and 1 for the free network, as Run does.
    r->set_AdjustType(adjustType);
    return r;
}

void PrintAccuracy(const char* title, detail::LevelAdjusterFacade& adj) {
    const auto acy = adj.CalParaAcy();
    const auto points = All(adj.CalLevelPointAccuracy());
    Host::Ref<MLevelPointAccuracy> worst;
    // The strict comparison keeps the first of equal errors: with 1.2, 1.5 and 1.5 mm the second
    // point is named. Without points worst stays null, and the line shows 0.00 mm at "-".
    for (const auto& p : points)
        if (!worst || p->get_Mh() > worst->get_Mh()) worst = p;
    std::printf("%s: sigma0 %.2f mm, [pvv] %.2f mm2, redundancy %d; largest height error %.2f mm at %s\n", title,
                acy->get_Sigma(), acy->get_PVV(), acy->get_R(), worst ? worst->get_Mh() : 0.0,
                worst ? Text(worst->get_PName()).c_str() : "-");
}

bool Save(MLevelAdjustFileIO& io, const Host::Ref<MLevelAjustResult>& result, const std::filesystem::path& file) {
    const bool ok = io.SaveAdjustResultInfo(result, file.u16string());
    std::printf("  %s %s\n", ok ? "wrote" : "could not write", file.string().c_str());
    return ok;
}

bool SaveClosures(MLevelAdjustFileIO& io, const Host::Array<Host::Ref<MLevelCloseInfo>>& lines,
                  const Host::Array<Host::Ref<MLevelCloseInfo>>& loops, const Network& net,
                  const Host::Array<Host::Ref<MOppositeLevelDiff>>& pairs, const std::filesystem::path& file) {
    // Lines come before loops here and in the parameter list. Both have the same type, so swapping
    // them would still compile.
    const bool ok = io.SaveLoopAndLineCloseInfo(lines, loops, file.u16string(), net.limit, pairs);
    std::printf("  %s %s\n", ok ? "wrote" : "could not write", file.string().c_str());
    return ok;
}

bool Run(const std::filesystem::path& out) {
    Network net;
    if (!ReadNetwork(Demo::DataDir() / "leveling_network.txt", net)) return false;

    // Parametric adjustment with both benchmarks fixed. The adjuster copies the inputs.
    MParamLevelAdjust fixedAdj(net.obs, net.known, LevelWeightType::LWTDistance);
    const auto combined = All(fixedAdj.GetLevelDiffObs());
    std::printf("network: %zu measured lines -> %zu combined, %zu points, %zu benchmarks\n", net.obs.size(),
                combined.size(), All(fixedAdj.CalApproxHeight()).size(), net.known.size());
    // Accuracies are requested only after this succeeds; the combined lines and approximate
    // heights above are read before it.
    if (!fixedAdj.LeastSquareAdjust()) {
        std::printf("fixed adjustment failed: %s\n", Text(fixedAdj.GetErrorMsg()).c_str());
        return false;
    }
    PrintAccuracy("fixed benchmarks", fixedAdj);

    // Closures and forth-and-back discrepancies (properties of the measurements, not of the datum).
    fixedAdj.CalMd();
    const auto loops = fixedAdj.LoopClosure();
    const auto lines = fixedAdj.LineClosure();
    const auto pairs = fixedAdj.GetOppsiteDiffObs();
    for (const auto& c : All(loops)) {
        // The tolerance grows with the square root of the length in km: a 4 km loop at 12 mm per
        // √km may close within 2 * 12 = 24 mm. The closure is signed, hence the absolute value in
        // the comparison.
        const double lim = std::sqrt(c->get_LineLength()) * net.limit;
        std::string route;
        for (const auto& n : All(c->get_Points())) route += (route.empty() ? "" : "-") + Text(n);
        std::printf("  loop %-28s %6.2f km  closure %6.2f mm  limit %5.2f mm%s\n", route.c_str(),
                    c->get_LineLength(), c->get_ClosedError(), lim,
                    std::fabs(c->get_ClosedError()) > lim ? "  OVER LIMIT" : "");
    }
    for (const auto& c : All(lines)) {
        const auto names = All(c->get_Points());
        std::printf("  line %s..%s %6.2f km  closure %6.2f mm  limit %5.2f mm\n", Text(names.front()).c_str(),
                    Text(names.back()).c_str(), c->get_LineLength(), c->get_ClosedError(),
                    std::sqrt(c->get_LineLength()) * net.limit);
    }
    std::printf("  %zu lines measured forth and back: accidental error %.2f mm/km\n", All(pairs).size(),
                fixedAdj.GetMd());

    // Free network: every point unknown, the benchmarks only give approximate heights.
    MFreeNetLevelAdjust freeAdj(net.obs, net.known, LevelWeightType::LWTDistance);
    if (!freeAdj.LeastSquareAdjust()) {
        std::printf("free-network adjustment failed: %s\n", Text(freeAdj.GetErrorMsg()).c_str());
        return false;
    }
    PrintAccuracy("free network    ", freeAdj);
    const auto fixedPoints = All(fixedAdj.CalLevelPointAccuracy());
    const auto freePoints = All(freeAdj.CalLevelPointAccuracy());
    std::printf("%-6s %12s %9s %12s %9s\n", "point", "fixed H (m)", "Mh (mm)", "free H (m)", "Mh (mm)");
    // Rows are paired by index and named from the fixed list, so both adjusters must list the
    // points in the same order. The loop ends with the shorter list.
    for (std::size_t p = 0; p < fixedPoints.size() && p < freePoints.size(); ++p)
        std::printf("%-6s %12.5f %9.2f %12.5f %9.2f\n", Text(fixedPoints[p]->get_PName()).c_str(),
                    fixedPoints[p]->get_H(), fixedPoints[p]->get_Mh(), freePoints[p]->get_H(), freePoints[p]->get_Mh());

    MLevelAdjustFileIO io;
    bool ok = Save(io, Gather(fixedAdj, net, 0), out / "leveling_fixed_adjust.txt");
    // The call stands before "&& ok" so that it still runs after an earlier save failed; the other
    // way round, short-circuiting would skip the remaining files.
    ok = SaveClosures(io, lines, loops, net, pairs, out / "leveling_fixed_closure.txt") && ok;
    ok = Save(io, Gather(freeAdj, net, 1), out / "leveling_free_adjust.txt") && ok;
    // The free adjuster finds no closures of its own; the measurements' closures are the same.
    ok = SaveClosures(io, lines, loops, net, pairs, out / "leveling_free_closure.txt") && ok;
    return ok;
}

// Constructing this object registers the section; the key prefix places it after "10-geometry" and
// before "30-plane".
Demo::DemoSection section("20-leveling", "Leveling network", Run);

}  // namespace
