// A host program with Eigen of its own, built its own way (a debug build, Eigen's 32-byte alignment, AVX
// where the processor has it), that runs the library's sparse solver on a small free leveling network.
// The library made its own instances of the same Eigen templates with other settings; the two sets must
// not be mixed in one process.
#include <Eigen/Dense>
#include <Eigen/Eigenvalues>
#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <quenor/facade/Quenor_Adjust.h>

namespace {

// The host's own use of the templates the sparse solver uses (dense QR, LU, eigenvalues, AMD ordering).
double HostEigen() {
    Eigen::MatrixXd a(4, 4);
    a << 4, 1, 0, 1, 1, 3, 1, 0, 0, 1, 2, 1, 1, 0, 1, 5;
    const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(a);
    const Eigen::FullPivLU<Eigen::MatrixXd> lu(a);
    const Eigen::GeneralizedSelfAdjointEigenSolver<Eigen::MatrixXd> ges(a, a + Eigen::MatrixXd::Identity(4, 4));
    Eigen::SparseMatrix<double, Eigen::ColMajor, int> s(4, 4);
    s.setIdentity();
    Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> p;
    Eigen::AMDOrdering<int> amd;
    amd(s.selfadjointView<Eigen::Lower>(), p);
    return qr.rank() + lu.inverse()(0, 0) + ges.eigenvalues()(0) + p.size();
}

Host::Ref<Quenor_Adjust::MElevationDifference> Line(const char16_t* sp, const char16_t* ep, double dh, double km) {
    auto o = std::make_shared<Quenor_Adjust::MElevationDifference>();
    o->set_SP(std::u16string(sp));
    o->set_EP(std::u16string(ep));
    o->set_DiffValue(dh);
    o->set_Dist(km);
    o->set_StaNum(4);
    return o;
}

}  // namespace

int main() {
    using namespace Quenor_Adjust;
    std::printf("host's own Eigen: %.6f\n", HostEigen());
    auto a = std::make_shared<MKnHeight>();
    a->set_PName(std::u16string(u"A"));
    a->set_H(100.0);
    MFreeNetLevelAdjust adj(std::vector{Line(u"A", u"B", 1.001, 1.0), Line(u"B", u"C", 2.002, 1.2),
                                        Line(u"C", u"D", -0.503, 0.8), Line(u"D", u"E", 0.704, 1.1),
                                        Line(u"E", u"A", -3.2, 1.3), Line(u"B", u"D", 1.501, 1.4)},
                            std::vector{a}, LevelWeightType::LWTDistance);
    adj.set_SolverChoice(MSolverChoice::Sparse);
    if (!adj.LeastSquareAdjust() || !adj.get_UsesSparse()) {
        std::puts("the sparse adjustment failed");
        return 1;
    }
    const auto points = adj.CalLevelPointAccuracy();
    if (!points || points->size() != 5) return 1;
    for (const auto& pt : *points) std::printf("%.4f m  %.2f mm\n", pt->get_H(), pt->get_Mh());
    return 0;
}
