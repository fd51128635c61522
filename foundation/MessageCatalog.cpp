#include "foundation/MessageCatalog.h"

#include <string_view>

namespace Quenor_Engine {

namespace {

struct Entry {
    std::string_view message;  // the fixed text the message starts with (UTF-8)
    std::string_view english;
};

constexpr Entry kCatalog[] = {
    {"下列点无法计算出概略高程", "These points cannot be given approximate heights: they are not connected to a "
                                  "benchmark by observations."},
    {"水准网中没有已知高程点，无法进行固定基准平差，请使用自由网平差",
     "The leveling network has no benchmark, so it cannot be adjusted on fixed benchmarks; adjust it as a "
     "free network."},
    {"自由网平差要求水准网连通", "A free-network adjustment needs a connected leveling network: these points are "
                                  "not connected to the rest of it."},
    {"水准网中没有高差观测值", "The leveling network holds no height difference observation."},
    {"没有基础观测数据", "There are no observations to adjust."},
    {"最小二乘平差迭代不收敛！", "The least-squares iteration did not converge."},
    {"平差计算结果不是有限数，请检查观测值", "The adjustment gave non-finite results; check the observations."},
    {"法方程奇异，网中有未被观测值确定的未知数，请检查观测值与已知点",
     "The normal equations are singular: some unknowns are not fixed by the observations; check the "
     "observations and the known points."},
    {"没有测站观测数据，无法计算近似坐标",
     "There are no station observations, so no approximate coordinates can be computed."},
    {"平面网过大，法方程所需内存超出本机内存",
     "The plane network is too large: its normal equations need more memory than the machine has."},
    {"自由网平差计算附加矩阵GT失败！", "The free network's datum matrix G could not be computed."},
};

}  // namespace

std::string ExplainMessage(const std::string& utf8Message) {
    const std::string_view m(utf8Message);
    for (const Entry& e : kCatalog)
        if (m.substr(0, e.message.size()) == e.message) return std::string(e.english);
    return {};
}

}  // namespace Quenor_Engine
