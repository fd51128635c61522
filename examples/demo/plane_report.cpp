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

namespace {

using namespace Quenor_Adjust;

/// The demo network's bundle; null when the file cannot be read.
Host::Ref<MAdjInitDataInfo> ReadBundle(const std::filesystem::path& file) {
    Demo::PlaneNetwork net;
    return Demo::ReadPlaneNetwork(file, net) ? net.bundle : nullptr;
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
