// Fuzz target: plane network input (MAdjInitDataInfo and its records), approximate coordinates
// (MApproxCoordinateCal) and free stations (MFreeStation).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "facade/Quenor.h"
#include "facade/Quenor_Adjust.h"
#include "FuzzInput.h"

using namespace Quenor_Adjust;
using QuenorFuzz::FuzzInput;

namespace {

constexpr int kMaxStations = 6;
constexpr int kMaxPerStation = 6;
constexpr int kMaxKnown = 4;

Host::Ref<MSurveyDirectData> Direction(FuzzInput& in, const Host::String& station) {
    return in.Ref<MSurveyDirectData>([&](MSurveyDirectData& d) {
        d.set_StationName(station);
        d.set_TargetName(in.Name(false));
        d.set_DirValue(in.Double(3.0));
        d.set_MSErr(in.Double());
        d.set_PcsNum(in.Int());
    });
}

Host::Ref<MSurveySideData> Side(FuzzInput& in, const Host::String& station) {
    return in.Ref<MSurveySideData>([&](MSurveySideData& s) {
        s.set_StationName(station);
        s.set_TargetName(in.Name(false));
        s.set_SideValue(in.Double(20.0));
        s.set_DeltaHVal(in.Double());
        s.set_FixedErr(in.Double());
        s.set_ScaledErr(in.Double());
        s.set_PcsNum(in.Int());
        s.set_IsReciprocalSid(in.Flag());
    });
}

Host::Ref<MSurveyStationDataInfo> Station(FuzzInput& in) {
    return in.Ref<MSurveyStationDataInfo>([&](MSurveyStationDataInfo& st) {
        const Host::String name = in.Name(false);
        st.set_StationName(name);
        // Now and then an observation names another station than the one it is filed under.
        st.set_DirValues(in.Array<Host::Ref<MSurveyDirectData>>(
            kMaxPerStation, [&] { return Direction(in, in.Flag() ? name : in.Name(false)); }));
        st.set_SideValus(in.Array<Host::Ref<MSurveySideData>>(
            kMaxPerStation, [&] { return Side(in, in.Flag() ? name : in.Name(false)); }));
    });
}

Host::Ref<MPoint2D> Point(FuzzInput& in) {
    return in.Ref<MPoint2D>([&](MPoint2D& p) {
        p.set_PointName(in.Name(false));
        p.set_X(in.Double(50.0));
        p.set_Y(in.Double(50.0));
    });
}

void Run(FuzzInput& in) {
    auto bundle = std::make_shared<MAdjInitDataInfo>();
    auto stations = in.Array<Host::Ref<MSurveyStationDataInfo>>(kMaxStations, [&] { return Station(in); });
    bundle->set_ObserverValues(stations);
    bundle->set_KnownPoints(in.Array<Host::Ref<MPoint2D>>(kMaxKnown, [&] { return Point(in); }));
    if (in.Flag()) bundle->set_BaseLines(in.Array<Host::Ref<MSurveySideData>>(2, [&] { return Side(in, in.Name(false)); }));
    if (in.Flag())
        bundle->set_Anzimuths(in.Array<Host::Ref<MSurveyDirectData>>(2, [&] { return Direction(in, in.Name(false)); }));
    if (in.Flag()) bundle->set_QuasiStablePoint(in.Array<Host::String>(3, [&] { return in.Name(); }));
    bundle->set_MSError(in.Double());
    bundle->set_FixedError(in.Double());
    bundle->set_ScaledError(in.Double());
    (void)bundle->get_ObserverValues();
    (void)bundle->get_KnownPoints();
    (void)bundle->get_QuasiStablePoint();

    MApproxCoordinateCal cal(bundle);
    if (in.Flag()) bundle->Dispose();  // the calculator works on its own copy
    (void)cal.GetApproxCoords();
    const bool ok = cal.CalApproxCoords();
    (void)cal.GetErrorMsg();
    if (auto coords = cal.GetApproxCoords())
        for (const auto& p : *coords) {
            (void)p->get_PointName();
            if (ok) QuenorFuzz::Require(QuenorFuzz::Finite(p->get_X()) && QuenorFuzz::Finite(p->get_Y()),
                                        "approximate coordinates: success with a coordinate not finite");
        }
    (void)cal.CalApproxCoords();  // again, on the results of the first run

    if (stations)
        for (const auto& st : *stations) {
            if (!st) continue;
            Quenor::MFreeStation fs(st);
            if (auto pts = fs.GetPoints())
                for (const auto& p : *pts) {
                    (void)p->get_PointName();
                    QuenorFuzz::Require(QuenorFuzz::Finite(p->get_X()) && QuenorFuzz::Finite(p->get_Y()),
                                        "free station: a point not finite and no error raised");
                }
        }
    cal.Dispose();
    (void)cal.CalApproxCoords();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    QuenorFuzz::RunCatchingHostErrors([&] { Run(in); });
    return 0;
}
