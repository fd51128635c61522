// Fuzz target: the three- and four-parameter plane transformations from common points, and the
// transformation of further points.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "facade/Quenor.h"
#include "FuzzInput.h"

using Quenor_Adjust::MPoint2D;
using QuenorFuzz::FuzzInput;

namespace {

constexpr int kMaxCommon = 12;
constexpr int kMaxTransferred = 4;

Host::Ref<MPoint2D> Point(FuzzInput& in, double scale) {
    return in.Ref<MPoint2D>([&](MPoint2D& p) {
        p.set_PointName(in.Name(false));
        p.set_X(in.Double(scale));
        p.set_Y(in.Double(scale));
    });
}

Host::Array<Host::Ref<MPoint2D>> Points(FuzzInput& in, int maxCount, double scale) {
    return in.Array<Host::Ref<MPoint2D>>(maxCount, [&] { return Point(in, scale); });
}

template <class T>
void Query(T& t, FuzzInput& in) {
    QuenorFuzz::Require(QuenorFuzz::Finite(t.get_DeltX()) && QuenorFuzz::Finite(t.get_DeltY()) &&
                            QuenorFuzz::Finite(t.get_Alfa()) && QuenorFuzz::Finite(t.get_Sigma()) &&
                            QuenorFuzz::Finite(t.get_PVV()),
                        "transformation: a parameter not finite and no error raised");
    (void)t.get_VX(), (void)t.get_VY();
    const int n = in.Count(kMaxTransferred);
    for (int i = 0; i < n; ++i) {
        auto q = t.TransferCoord(Point(in, 50.0));
        (void)q->get_PointName(), (void)q->get_X(), (void)q->get_Y();
    }
    t.Dispose();
    (void)t.get_DeltX();
}

void Run(FuzzInput& in) {
    const int kind = in.Count(2);
    const double scale = in.Flag() ? 50.0 : 5000.0;
    if (kind == 0) {
        const double dx = in.Double(), dy = in.Double(), alfa = in.Double(0.01);
        Quenor::MCoordThreeParamTransfer t(dx, dy, alfa);
        Query(t, in);
        return;
    }
    // Common points: often the new ones near a rotated copy of the old, so that both paths are walked.
    auto oldPts = Points(in, kMaxCommon, scale);
    Host::Array<Host::Ref<MPoint2D>> newPts;
    if (oldPts && in.Flag()) {
        const double c = in.Double(0.01), dx = in.Double(), dy = in.Double();
        std::vector<Host::Ref<MPoint2D>> v;
        for (const auto& p : *oldPts) {
            if (!p) { v.push_back(nullptr); continue; }
            auto q = std::make_shared<MPoint2D>();
            q->set_PointName(p->get_PointName());
            q->set_X(p->get_X() + c * p->get_Y() + dx + in.Double(0.001));
            q->set_Y(p->get_Y() - c * p->get_X() + dy + in.Double(0.001));
            v.push_back(q);
        }
        newPts = v;
    } else {
        newPts = Points(in, kMaxCommon, scale);
    }
    if (kind == 1) {
        Quenor::MCoordThreeParamTransfer t(oldPts, newPts);
        Query(t, in);
    } else {
        Quenor::MCoordFourParamTransfer t(oldPts, newPts);
        (void)t.get_Scale();
        Query(t, in);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    QuenorFuzz::RunCatchingHostErrors([&] { Run(in); });
    return 0;
}
