// Demo section: the plane network of data/plane_network.txt adjusted on its known points and as a free
// network through the facade, and the three plane files of each (adjustment report, map export file,
// over-limit report) written to the output folder beside the leveling reports.
#include <cstdio>
#include <filesystem>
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

// UTF-8 text of the data file -> host string.
std::u16string Wide(const std::string& utf8) {
    return Quenor_Engine::GbkToUtf16(Quenor_Engine::Gbk(utf8)).value_or(std::u16string());
}

/// Reads the network file (APRIORI, KNOWN, STATION, DIR and DIST lines; see its header) into a new bundle;
/// null when it cannot be read.
Host::Ref<MAdjInitDataInfo> ReadBundle(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return nullptr;
    auto bundle = std::make_shared<MAdjInitDataInfo>();
    std::vector<Host::Ref<MPoint2D>> known;
    std::vector<Host::Ref<MSurveyStationDataInfo>> stations;
    std::vector<Host::Ref<MSurveyDirectData>> dirs;
    std::vector<Host::Ref<MSurveySideData>> sides;
    std::u16string station;
    auto closeStation = [&] {
        if (station.empty()) return;
        auto st = std::make_shared<MSurveyStationDataInfo>();
        st->set_StationName(station);
        st->set_DirValues(dirs);
        st->set_SideValus(sides);
        stations.push_back(st);
        dirs.clear();
        sides.clear();
    };
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string tag, name;
        if (!(ls >> tag) || tag[0] == '#') continue;
        if (tag == "APRIORI") {
            double ms = 0, fixed = 0, scaled = 0;
            ls >> ms >> fixed >> scaled;
            bundle->set_MSError(ms);
            bundle->set_FixedError(fixed);
            bundle->set_ScaledError(scaled);
        } else if (tag == "KNOWN") {
            double x = 0, y = 0;
            ls >> name >> x >> y;
            auto p = std::make_shared<MPoint2D>();
            p->set_PointName(Wide(name));
            p->set_X(x);
            p->set_Y(y);
            known.push_back(p);
        } else if (tag == "STATION") {
            closeStation();
            ls >> name;
            station = Wide(name);
        } else if (tag == "DIR") {
            double reading = 0, mserr = 0;
            int sets = 0;
            ls >> name >> reading >> mserr >> sets;
            auto d = std::make_shared<MSurveyDirectData>();
            d->set_StationName(station);
            d->set_TargetName(Wide(name));
            d->set_DirValue(reading);
            d->set_MSErr(mserr);
            d->set_PcsNum(sets);
            dirs.push_back(d);
        } else if (tag == "DIST") {
            double s = 0, dh = 0, fixed = 0, scaled = 0;
            int sets = 0, reciprocal = 0;
            ls >> name >> s >> dh >> fixed >> scaled >> sets >> reciprocal;
            auto d = std::make_shared<MSurveySideData>();
            d->set_StationName(station);
            d->set_TargetName(Wide(name));
            d->set_SideValue(s);
            d->set_DeltaHVal(dh);
            d->set_FixedErr(fixed);
            d->set_ScaledErr(scaled);
            d->set_PcsNum(sets);
            d->set_IsReciprocalSid(reciprocal != 0);
            sides.push_back(d);
        }
        if (ls.fail()) {
            std::printf("bad line in %s: %s\n", file.filename().string().c_str(), line.c_str());
            return nullptr;
        }
    }
    closeStation();
    bundle->set_KnownPoints(known);
    bundle->set_ObserverValues(stations);
    return bundle;
}

/// Tolerances of a second-order network: residuals 5 mm and 3″, point and relative errors 10 mm.
Host::Ref<MPlaneAdjustLimitErrorInfo> Tolerances() {
    auto l = std::make_shared<MPlaneAdjustLimitErrorInfo>();
    l->set_FreeNetDisLimitValue(5.0);
    l->set_FreeNetDirLimitValue(3.0);
    l->set_ConsNetKnDisLimitValue(5.0);
    l->set_ConsNetKnDirLimitValue(3.0);
    l->set_ConsNetUnKnDisLimitValue(5.0);
    l->set_ConsNetUnKnDirLimitValue(3.0);
    l->set_ConsNetDPointErrorLimitValue(10.0);
    l->set_ConsNetDRefAccErrorLimitValue(10.0);
    return l;
}

/// Approximate coordinates, the adjustment (constrained: fixed known points, AdjustType 0; free:
/// AdjustType 2), the result bundle and its three files named <prefix>_report/_map/_limits.txt.
bool AdjustAndWrite(const Host::Ref<MAdjInitDataInfo>& bundle, bool free, const std::filesystem::path& out,
                    const std::string& prefix) {
    MApproxCoordinateCal cal(bundle);
    if (!cal.CalApproxCoords()) {
        std::printf("approximate coordinates failed: %s\n", Demo::Utf8(cal.GetErrorMsg().value_or(u"")).c_str());
        return false;
    }
    const auto approx = cal.GetApproxCoords();
    std::vector<Host::Ref<MPoint2D>> used;  // the adjusters move the points; the report lists them as given
    for (const auto& p : *approx) used.push_back(std::make_shared<MPoint2D>(std::make_unique<Quenor_Engine::Point2D>(p->get_Data())));

    std::unique_ptr<detail::PlaneAdjusterFacade> adj;
    if (free)
        adj = std::make_unique<MFreeNetPlaneAdjust>(bundle, approx, MSideMSEType::MSMLinear, MUnitWeightType::Posterior, 20);
    else
        adj = std::make_unique<MParamPlaneAdjust>(bundle, approx, MSideMSEType::MSMLinear, MUnitWeightType::Posterior, 20);
    if (!adj->LSAdjust(0.001)) {
        std::printf("%s adjustment failed: %s\n", prefix.c_str(), Demo::Utf8(adj->GetErrorMsg().value_or(u"")).c_str());
        return false;
    }
    auto result = std::make_shared<MPlaneAjustResult>();
    result->set_ApproxCoords(used);
    result->set_KnownPoints(bundle->get_KnownPoints());
    result->set_PointAcys(adj->CalPointAccuracy());
    result->set_DirAcys(adj->CalDirAcy());
    result->set_SidAcys(adj->CalSidAcy());
    result->set_RelativeAcys(adj->CalRelAcyByObs());
    result->set_NeighborRelAcys(adj->CalRelAcyBySrchDist(1000.0));
    const auto param = adj->CalParaAcy();
    result->set_ParamAcy(param);
    result->set_AdjustType(free ? 2 : 0);
    std::printf("%s: sigma0 %.2f\", redundancy %d, %zu points, %zu point pairs\n", free ? "free network" : "constrained",
                param->get_PostUW(), param->get_R(), result->get_PointAcys()->size(),
                result->get_RelativeAcys()->size());

    MPlaneAdjustFileIO io;
    const std::filesystem::path report = out / (prefix + "_report.txt");
    const std::filesystem::path map = out / (prefix + "_map.txt");
    const std::filesystem::path limits = out / (prefix + "_limits.txt");
    bool ok = true;
    const auto show = [&ok, &io](bool written, const std::filesystem::path& file) {
        std::printf("  %s %s\n", written ? "wrote" : "could not write", file.string().c_str());
        if (!written) std::printf("  (%s)\n", Demo::Utf8(io.GetErrorMsg().value_or(u"")).c_str());
        ok = ok && written;
    };
    show(io.SaveAdjustResultInfo(result, report.u16string()), report);
    show(io.SaveAdjustToMapFile(result, map.u16string()), map);
    show(io.SaveLimitOverRunInfo(result, limits.u16string(), Tolerances()), limits);
    return ok;
}

bool Run(const std::filesystem::path& out) {
    const auto file = Demo::DataDir() / "plane_network.txt";
    const auto constrained = ReadBundle(file);
    const auto free = ReadBundle(file);  // each adjuster borrows a bundle of its own
    if (!constrained || !free) {
        std::printf("cannot read %s\n", file.string().c_str());
        return false;
    }
    bool ok = AdjustAndWrite(constrained, false, out, "plane_constrained");
    ok = AdjustAndWrite(free, true, out, "plane_free") && ok;
    return ok;
}

const Demo::DemoSection section("36-plane-report", "Plane network: adjustment report, map file, over-limit report", Run);

}  // namespace
