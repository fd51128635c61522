#include "foundation/MessageCatalog.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace Quenor_Engine {

namespace {

struct Entry {
    const char* text;     // the fixed part of the message, UTF-8
    const char* english;  // what it says
};

// Every message of the engine and the facade: the fixed part of its text and its meaning. Report captions
// are not messages and are not listed.
const Entry kMessages[] = {
    // Leveling: input and adjustment.
    {"水准网中没有高差观测值", "The leveling network has no height-difference observation."},
    {"水准网中没有已知高程点，无法进行固定基准平差，请使用自由网平差",
     "The leveling network has no benchmark, so it cannot be adjusted with fixed benchmarks; use the free-network adjustment."},
    {"下列点无法计算出概略高程", "These points cannot be given approximate heights (they are not connected to a benchmark):"},
    {"下列已知点名称重复且高程不同", "These benchmarks are given twice with different heights:"},
    {"下列已知点高程不是有限数", "The heights of these benchmarks are not finite numbers:"},
    {"下列已知点高程不高于-999999m，不能作为已知高程",
     "These benchmark heights are not above -999999 m (the value that marks a point without a height) and cannot be used:"},
    {"下列已知点高程高于999999m，不能作为已知高程", "These benchmark heights are above 999999 m and cannot be used:"},
    {"下列高差观测值不是有限数", "These height differences are not finite numbers:"},
    {"下列高差观测值的测站数不是正数", "These lines have a station count that is not positive (needed by station weights):"},
    {"下列高差观测值的绝对值大于100000m", "These height differences exceed 100000 m in magnitude:"},
    {"下列高差观测值的起点与终点相同", "These lines run from a point to itself:"},
    {"下列高差观测值的路线长度不是正数", "These lines have a length that is not positive (needed by distance weights):"},
    {"下列高差观测值的路线长度为负数或不是有限数", "These lines have a negative or non-finite length:"},
    {"下列高差观测值的路线长度大于100000km", "These lines are longer than 100000 km:"},
    {"下列高差观测值的路线长度小于0.000001km(1mm)", "These lines are shorter than 0.000001 km (1 mm):"},
    {"自由网平差要求水准网连通，下列点与网中其余点不连通",
     "A free-network adjustment needs a connected network; these points are not connected to the rest:"},
    {"平差法方程病态，解算结果不可靠，请检查路线长度、测站数与高差观测值",
     "The normal equations are ill-conditioned and the solution is unreliable; check the line lengths, station counts and height differences."},
    {"平差中间数组与水准网的大小不一致，请按顺序运行平差的各个步骤",
     "The adjustment's work arrays do not match the network; run the adjustment steps in order."},
    {"水准网的观测值、已知点或点列表在平差对象建立后被修改，与其点号索引不一致，请重新建立平差对象",
     "The observations, benchmarks or point list were changed after the adjuster was built; build the adjuster again."},
    {"水准网规模过大（", "The leveling network is too large ("},
    {"个观测值、", "observations, "},
    {"个未知数），平差数组需要约", "unknowns): the adjustment's arrays need about"},
    {"MB内存，超过上限", "MB of memory, more than the limit"},
    {"水准网尚未成功平差，无法形成协因数阵", "The leveling network has not been adjusted successfully, so there is no cofactor matrix."},
    {"水准网尚未成功平差，无法进行粗差检验", "The leveling network has not been adjusted successfully, so it cannot be tested for blunders."},
    {"往返测高差较差中有无效的路线长度或高差，无法计算每公里偶然中误差",
     "A line measured forth and back has an invalid length or height difference, so the accidental error per km cannot be computed."},
    // Blunder tests and data snooping.
    {"先验单位权中误差必须是正的有限数", "The a-priori unit-weight standard error must be a positive finite number."},
    {"显著性水平必须在1e-10与0.5之间", "The significance level must lie between 1e-10 and 0.5."},
    {"检验功效必须在0.5与0.9999999999之间", "The power of the test must lie between 0.5 and 0.9999999999."},
    {"粗差剔除个数上限不能为负数", "The largest number of rejected observations cannot be negative."},
    {"内存不足，粗差检验未能完成", "Not enough memory: the blunder test could not be completed."},
    {"剔除粗差观测值后重新平差失败", "The adjustment without the rejected observations failed:"},
    // Normal equations (both solvers).
    {"法方程奇异，网中有未被观测值确定的未知数，请检查观测值与已知点",
     "The normal equations are singular: some unknowns are not determined by the observations; check the observations and the known points."},
    {"法方程含有非有限的数值（NaN 或无穷大），请检查观测值与近似坐标",
     "The normal equations hold non-finite numbers (NaN or infinity); check the observations and the approximate coordinates."},
    {"法方程的稀疏结构无效", "The sparsity structure of the normal equations is invalid."},
    {"基准条件的行数或长度与法方程不符，或含有非有限的数值",
     "The datum conditions do not match the normal equations in number or length, or hold non-finite numbers."},
    {"法方程分解所需内存超出本机内存", "Factorising the normal equations needs more memory than this machine has."},
    {"法方程分解失败", "The factorisation of the normal equations failed."},
    {"法方程的逆矩阵所需内存超出本机内存", "The inverse of the normal matrix needs more memory than this machine has."},
    {"法方程尚未成功解算，没有协因数", "The normal equations have not been solved, so there are no cofactors."},
    {"法方程的大小与未知数个数不符", "The size of the normal equations does not match the number of unknowns."},
    // Plane network: input.
    {"平面网中没有观测值", "The plane network has no observation."},
    {"平面网没有观测数据或近似坐标", "The plane network has no observations or no approximate coordinates."},
    {"平面网先验单位权中误差必须是正的有限数", "The plane network's a-priori unit-weight error must be a positive finite number."},
    {"平面网过大，法方程所需内存超出本机内存", "The plane network is too large: its normal equations need more memory than this machine has."},
    {"平面网尚未成功平差，无法进行粗差检验", "The plane network has not been adjusted successfully, so it cannot be tested for blunders."},
    {"平面网尚未成功平差，没有协因数阵", "The plane network has not been adjusted successfully, so there is no cofactor matrix."},
    {"下列已知点名称重复", "These known points are given twice:"},
    {"下列点没有近似坐标", "These points have no approximate coordinates:"},
    {"下列点的坐标不是有限数", "The coordinates of these points are not finite numbers:"},
    {"下列点的近似坐标不是有限数", "The approximate coordinates of these points are not finite numbers:"},
    {"下列点的近似坐标给定了不止一次", "These points are given approximate coordinates more than once:"},
    {"下列给定近似坐标的点不在观测值中", "These points with given approximate coordinates are in no observation:"},
    {"下列观测值不是有限数", "These observations are not finite numbers:"},
    {"下列观测值的权不是正的有限数，请检查先验中误差",
     "The weights of these observations are not positive finite numbers; check the a-priori errors:"},
    {"下列观测值的测站与照准点重合", "These observations sight from a station to itself:"},
    {"下列观测值的测站名与所在测站不符", "These observations name a station other than the one they belong to:"},
    {"下列角度观测值的后视与前视为同一点", "These angles have the same point as backsight and foresight:"},
    {"下列点所在的网中不重合的已知点少于两个，无法进行约束平差，请使用自由网平差",
     "The parts of the network holding these points have fewer than two distinct known points, so a constrained adjustment is impossible; use a free-network adjustment:"},
    {"近似坐标列表须先列出全部已知点，下列点不是已知点:",
     "The approximate coordinates must list all known points first; these points are not known points:"},
    {"近似坐标列表须先列出全部已知点，再列出其余各点",
     "The approximate coordinates must list all known points first, then the other points."},
    {"已知点列表中有空记录", "The list of known points has an empty entry."},
    {"测站列表中有空记录", "The list of stations has an empty entry."},
    {"角度观测列表中有空记录", "The list of angles has an empty entry."},
    {"方位角观测列表中有空记录", "The list of azimuths has an empty entry."},
    {"的方向观测中有空记录", "has an empty entry among its directions."},
    {"的距离观测中有空记录", "has an empty entry among its distances."},
    {"的方向观测值不是有效的ddd.mmss角度值（度数绝对值不大于360，分、秒须小于60）",
     "has a direction that is no valid ddd.mmss angle (degrees at most 360, minutes and seconds below 60)."},
    {"的方向观测值不是有效数值", "has a direction that is not a valid number."},
    {"的距离观测值不是有效数值", "has a distance that is not a valid number."},
    {"的距离观测值必须大于零", "has a distance that is not greater than zero."},
    {"的方向观测目标与测站同名", "has a direction to itself (target named as the station)."},
    {"的距离观测目标与测站同名", "has a distance to itself (target named as the station)."},
    {"的照准点与测站同名或两照准点同名", "has a target named as the station, or two targets with the same name."},
    {"的照准点与测站同名", "has a target named as the station."},
    {"的坐标不是有效数值", "has coordinates that are not valid numbers."},
    {"的坐标绝对值大于100000000m", "has a coordinate beyond 100000000 m in magnitude."},
    {"下列点在近似坐标列表中出现不止一次", "These points are listed more than once among the approximate coordinates:"},
    {"重名，已知点名不能重复", "is given twice: known point names must be unique."},
    // Plane network: approximate coordinates.
    {"下列点无法计算出近似坐标", "Approximate coordinates cannot be computed for these points:"},
    {"没有测站观测数据，无法计算近似坐标", "There are no station observations, so approximate coordinates cannot be computed."},
    {"计算近似坐标失败！！！", "The approximate coordinates could not be computed."},
    {"近似坐标计算结果不是有效数值", "The computed approximate coordinates are not valid numbers."},
    {"测站的定向角近似值失败！", "The approximate orientation of a station could not be computed."},
    {"未参平差计算，未找到该点的测量数据", "takes no part in the adjustment: no observation of the point was found."},
    {"已知点在网中的位置重合，无法转换到已知点坐标系",
     "The known points coincide in the network, so it cannot be transformed onto the known coordinates."},
    {"已知点坐标与观测值不符：已知点间距离与观测推算距离之比为",
     "The known coordinates do not fit the observations: the ratio of the known to the observed distance between known points is"},
    {"，无法转换到已知点坐标系", ", so the network cannot be transformed onto the known coordinates."},
    {"的方向观测数(", "has a number of directions ("},
    {")与距离观测数(", ") and of distances ("},
    {")不相等，无法计算近似坐标", ") that differ, so approximate coordinates cannot be computed."},
    {"没有基础观测数据", "There are no observations."},
    // Plane network: adjustment, datum, Helmert.
    {"最小二乘平差迭代不收敛！", "The iterated least-squares adjustment did not converge."},
    {"平差迭代限差不是数值", "The iteration limit is not a number."},
    {"平差计算结果不是有限数，请检查观测值", "The adjustment gave numbers that are not finite; check the observations."},
    {"计算最小二乘残差及[pvv]失败！", "The residuals and [pvv] could not be computed."},
    {"约束平差至少需要一个已知点", "A constrained adjustment needs at least one known point."},
    {"已知点不足以确定基准，须给出约束点", "The known points do not fix the datum; datum points must be given."},
    {"约束点计算附加矩阵G失败！", "The datum condition matrix G of the datum points could not be formed."},
    {"自由网平差计算附加矩阵GT失败！", "The datum condition matrix of the free network could not be formed."},
    {"下列约束点是已知点", "These datum points are known points:"},
    {"下列约束点没有近似坐标", "These datum points have no approximate coordinates:"},
    {"下列约束点重复", "These datum points are given twice:"},
    {"下列拟稳点没有近似坐标", "These quasi-stable datum points have no approximate coordinates:"},
    {"下列拟稳点重复", "These quasi-stable datum points are given twice:"},
    {"拟稳点个数须在2与点数之间", "The number of quasi-stable datum points must lie between 2 and the number of points."},
    {"方差分量估计需要方向和边长两类观测值！", "Variance component estimation needs both directions and distances."},
    {"方差分量估计的系数矩阵奇异，无法估计方差分量！",
     "The coefficient matrix of the variance component estimation is singular; the components cannot be estimated."},
    {"方差分量估计值不是有限正数，无法重新定权！",
     "An estimated variance component is not a positive finite number; the weights cannot be set again."},
    // Plane result records and reports.
    {"平差结果中含有空记录！", "The adjustment result holds an empty record."},
    {"平差结果中没有平差精度信息！", "The adjustment result has no accuracy record."},
    {"平差结果中方向和边长的[PVV]不足两个！", "The adjustment result has fewer than two [PVV] values (directions and distances)."},
    {"平差结果中方差分量迭代比值个数少于迭代次数！",
     "The adjustment result has fewer variance ratios than Helmert cycles."},
    {"约束网平差结果中已知点数多于点位精度记录数！",
     "The constrained adjustment result has more known points than point accuracy records."},
    {"超限统计的限差值不是有效数字！", "A limit of the over-limit report is not a valid number."},
    {"报告文件写入失败！", "The report file could not be written."},
    {"Error: print - Error opening file", "The report file could not be opened for writing."},
    // Reduction to the Gauss plane.
    {"高斯改化中尚未统计测站点，请先统计观测网络中的点名和测站点！",
     "The reduction to the Gauss plane has not collected the stations yet; collect the network's points and stations first."},
    {"统计高斯改化中三角高程观测网络中的点名信息失败!请检查数据是否正确！",
     "The points of the trigonometric-height network could not be collected; check the data."},
    {"高斯改化中三角高程已知点", "In the reduction to the Gauss plane, the trigonometric-height benchmark"},
    {"没有进行边长观测！请检查输入的三角高程已知点是否正确！",
     "has no distance observation; check the given trigonometric-height benchmarks."},
    {"高斯改化中Y坐标常数不是有限数，观测值未改化！",
     "The constant of the Y coordinates is not finite; the observations were not reduced."},
    {"高斯改化中平均曲率半径Rm不是大于0的有限数，观测值未改化！",
     "The mean radius of curvature Rm is not a finite number above zero; the observations were not reduced."},
    {"高斯改化中投影面大地高不是有限数，边长未改化！",
     "The ellipsoidal height of the projection surface is not finite; the distances were not reduced."},
    {"高斯改化中高程异常不是有限数，测站高程未改化！",
     "The height anomaly is not finite; the station heights were not reduced."},
    {"下列测站点没有高程，未加高程异常", "These stations have no height; the height anomaly was not added:"},
    {"下列观测值改化后不是有限数，未作改化", "These observations are not finite after the reduction and were left unreduced:"},
    {"下列观测值的测站或目标点没有概略坐标，未作改化",
     "The station or target of these observations has no approximate coordinates; they were not reduced:"},
    {"下列边长的端点没有高程，未作高程改化", "An end of these distances has no height; they were not reduced for height:"},
    {"下列边长的高差不是有限数", "The height differences of these distances are not finite numbers:"},
    // Track joint.
    {"线路数据为空，无法搭接;", "The track section has no data and cannot be joined;"},
    {"截除搭接点以外的数据后剩余点数少于2个，无法搭接;",
     "Fewer than 2 points are left after trimming at the joint points, so the section cannot be joined;"},
    {"未查询到与小里程端搭接点信息！！", "No joint point was found at the low-chainage end."},
    {"未查询到与大里程端搭接点信息！！", "No joint point was found at the high-chainage end."},
    {"小里程端搭接点里程须小于大里程端搭接点里程;",
     "The low-chainage joint point must lie before the high-chainage joint point;"},
    {"小里程端搭接点数据中含有无效数值;", "The low-chainage joint point data hold invalid numbers;"},
    {"大里程端搭接点数据中含有无效数值;", "The high-chainage joint point data hold invalid numbers;"},
    {")的数据中含有无效数值;", ") holds invalid numbers;"},
    {"相邻两个点之间距离间隔大于", "Two neighbouring points are farther apart than"},
    {"里程端搭接点横向偏差超限;", "chainage end: the lateral offset at the joint point is over its limit;"},
    {"里程端搭接点垂向偏差超限;", "chainage end: the vertical offset at the joint point is over its limit;"},
    {"里程端搭接点轨距偏差超限;", "chainage end: the gauge deviation at the joint point is over its limit;"},
    {"里程端搭接点超高偏差超限;", "chainage end: the cant deviation at the joint point is over its limit;"},
    {"偏差限差无效;", "An offset limit is invalid;"},
    {"顺坡率无效，须为不小于0的有限数值;", "The taper rate is invalid: it must be a finite number not below 0;"},
    {"两端搭接顺坡改正重复", "The taper corrections of the two ends were repeated"},
    {"次仍未收敛;", "times without converging;"},
    // Errors caught at the top of a computation.
    {"发生异常错误", "An unexpected error occurred."},
    {"异常错误", "Unexpected error."},
    {"Unknown exception", "An unknown error occurred."},
};

}  // namespace

std::string ExplainMessage(const std::string& utf8Message) {
    std::vector<const Entry*> order;
    for (const Entry& e : kMessages) order.push_back(&e);
    std::stable_sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) {
        return std::char_traits<char>::length(a->text) > std::char_traits<char>::length(b->text);
    });
    std::vector<char> taken(utf8Message.size(), 0);
    std::vector<std::pair<std::size_t, const char*>> found;
    for (const Entry* e : order) {
        const std::string key(e->text);
        for (std::size_t at = utf8Message.find(key); at != std::string::npos; at = utf8Message.find(key, at + 1)) {
            if (std::any_of(taken.begin() + static_cast<std::ptrdiff_t>(at),
                            taken.begin() + static_cast<std::ptrdiff_t>(at + key.size()), [](char c) { return c != 0; }))
                continue;
            std::fill(taken.begin() + static_cast<std::ptrdiff_t>(at), taken.begin() + static_cast<std::ptrdiff_t>(at + key.size()), 1);
            found.emplace_back(at, e->english);
            break;
        }
    }
    std::sort(found.begin(), found.end());
    std::string out;
    for (const auto& [at, english] : found) {
        if (!out.empty()) out += ' ';
        out += english;
    }
    return out;
}

}  // namespace Quenor_Engine
