#include "facade/adjust/PlaneAdjust.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "plane/FreeNetPlaneAdjust.h"
#include "plane/HelmertFreeNetPlaneAdjust.h"
#include "plane/HelmertPlaneVarianceEstimation.h"
#include "plane/QuasiStablePlaneAdjust.h"
#include "foundation/CodePage.h"

namespace Quenor_Adjust {

using Quenor_Base::WrapAdopted;

namespace {

/// Raw records made for a result -> owned ones (taken over at once, before anything can throw).
template <class Record>
std::vector<std::unique_ptr<Record>> Own(std::vector<Record*>& list) {
    std::vector<std::unique_ptr<Record>> out;
    out.reserve(list.size());
    for (Record* r : list) out.emplace_back(r);
    list.clear();
    return out;
}

Quenor_Engine::SideMSEType Engine(MSideMSEType t) { return static_cast<Quenor_Engine::SideMSEType>(t); }
Quenor_Engine::UnitWeightType Engine(MUnitWeightType t) { return static_cast<Quenor_Engine::UnitWeightType>(t); }

[[noreturn]] void InputsChanged() {
    throw Host::InvalidOperationError(
        "an input object of the plane adjuster was disposed or its lists were replaced while the adjuster uses it");
}

}  // namespace

namespace detail {

void PlaneAdjusterFacade::CheckNotNull(const Host::Ref<MAdjInitDataInfo>& initAdjData,
                                       const Host::Array<Host::Ref<MPoint2D>>& approxCoords) {
    if (!initAdjData) throw Host::NullReferenceError("the network bundle is null");
    if (approxCoords)
        for (const auto& p : *approxCoords)
            if (!p) throw Host::NullReferenceError("the approximate coordinates hold a null element");
}

PlaneAdjusterFacade::Borrowed PlaneAdjusterFacade::Borrow(const Host::Ref<MAdjInitDataInfo>& initAdjData,
                                                          const Host::Array<Host::Ref<MPoint2D>>& approxCoords) {
    CheckNotNull(initAdjData, approxCoords);
    Borrowed b;
    b.bundle = initAdjData->GetData();
    if (approxCoords) {
        b.points.reserve(approxCoords->size());
        for (const auto& p : *approxCoords) b.points.push_back(p->GetData());
    }
    KeepAlive(initAdjData);
    m_initAdjData = initAdjData.get();
    if (approxCoords)
        for (const auto& p : *approxCoords) {
            KeepAlive(p);
            m_approxCoords.push_back(p.get());
        }
    return b;
}

Quenor_Engine::ParamPlaneAdjust& PlaneAdjusterFacade::Checked() const {
    Quenor_Engine::ParamPlaneAdjust& e = Live();
    if (!m_initAdjData->IsLive() || m_initAdjData->GetData() != e.initAdjData) InputsChanged();
    if (m_approxCoords.size() != e.ApproxCoords.size()) InputsChanged();
    for (std::size_t i = 0; i < m_approxCoords.size(); ++i)
        if (!m_approxCoords[i]->IsLive() || m_approxCoords[i]->GetData() != e.ApproxCoords[i]) InputsChanged();
    // The engine's observation lists must still be the bundle's records, in the same order.
    std::size_t sta = 0, dir = 0, sid = 0;
    for (const auto& st : e.initAdjData->ObserverValues) {
        if (!st) continue;
        if (!st->DirValues.empty()) {
            if (sta >= e.DirStaList.size() || e.DirStaList[sta++] != st.get()) InputsChanged();
            for (const auto& d : st->DirValues)
                if (dir >= e.DirObsList.size() || e.DirObsList[dir++] != d.get()) InputsChanged();
        }
        for (const auto& s : st->SideValus)
            if (sid >= e.SidObsList.size() || e.SidObsList[sid++] != s.get()) InputsChanged();
    }
    if (sta != e.DirStaList.size() || dir != e.DirObsList.size() || sid != e.SidObsList.size()) InputsChanged();
    std::size_t ang = 0, azi = 0;
    for (const auto& a : e.initAdjData->AngleValues)
        if (a && (ang >= e.AngObsList.size() || e.AngObsList[ang++] != a.get())) InputsChanged();
    for (const auto& z : e.initAdjData->AzimuthValues)
        if (z && (azi >= e.AziObsList.size() || e.AziObsList[azi++] != z.get())) InputsChanged();
    if (ang != e.AngObsList.size() || azi != e.AziObsList.size()) InputsChanged();
    return e;
}

bool PlaneAdjusterFacade::Run(Quenor_Engine::ParamPlaneAdjust& engine, double iterLim) {
    return engine.LeastSquareAdjust(iterLim);
}

bool PlaneAdjusterFacade::LSAdjust(double iterLim) {
    Quenor_Engine::ParamPlaneAdjust& e = Checked();
    m_adjusted = false;
    m_adjusted = Run(e, iterLim);
    return m_adjusted;
}

Host::Array<Host::Ref<MPointAccuracy>> PlaneAdjusterFacade::CalPointAccuracy() {
    Quenor_Engine::ParamPlaneAdjust& e = Checked();
    if (!m_adjusted) return std::nullopt;
    std::vector<Quenor_Engine::PointAccuracy*> list;
    e.CalPointAccuracy(list);
    return WrapAdopted<MPointAccuracy>(Own(list));
}

Host::Array<Host::Ref<MDirAccuaracy>> PlaneAdjusterFacade::CalDirAcy() {
    Quenor_Engine::ParamPlaneAdjust& e = Checked();
    if (!m_adjusted) return std::nullopt;
    std::vector<Quenor_Engine::DirectAccuaracy*> list;
    e.CalDirAcy(list);
    return WrapAdopted<MDirAccuaracy>(Own(list));
}

Host::Array<Host::Ref<MSideAccuracy>> PlaneAdjusterFacade::CalSidAcy() {
    Quenor_Engine::ParamPlaneAdjust& e = Checked();
    if (!m_adjusted) return std::nullopt;
    std::vector<Quenor_Engine::SideAccuracy*> list;
    e.CalSidAcy(list);
    return WrapAdopted<MSideAccuracy>(Own(list));
}

Host::Array<Host::Ref<MAngleAccuracy>> PlaneAdjusterFacade::CalAngleAccuracy() {
    Quenor_Engine::ParamPlaneAdjust& e = Checked();
    if (!m_adjusted) return std::nullopt;
    std::vector<Quenor_Engine::AngleAccuracy*> list;
    e.CalAngleAcy(list);
    return WrapAdopted<MAngleAccuracy>(Own(list));
}

Host::Array<Host::Ref<MAzimuthAccuracy>> PlaneAdjusterFacade::CalAzimuthAccuracy() {
    Quenor_Engine::ParamPlaneAdjust& e = Checked();
    if (!m_adjusted) return std::nullopt;
    std::vector<Quenor_Engine::AzimuthAccuracy*> list;
    e.CalAzimuthAcy(list);
    return WrapAdopted<MAzimuthAccuracy>(Own(list));
}

Host::Array<Host::Ref<MRelativeAccuracy>> PlaneAdjusterFacade::CalRelAcyByObs() {
    Quenor_Engine::ParamPlaneAdjust& e = Checked();
    if (!m_adjusted) return std::nullopt;
    std::vector<Quenor_Engine::RelativeAccuracy*> list;
    e.CalRelAcyByObs(list);
    return WrapAdopted<MRelativeAccuracy>(Own(list));
}

Host::Array<Host::Ref<MRelativeAccuracy>> PlaneAdjusterFacade::CalRelAcyBySrchDist(double raDist) {
    Quenor_Engine::ParamPlaneAdjust& e = Checked();
    if (!m_adjusted) return std::nullopt;
    std::vector<Quenor_Engine::RelativeAccuracy*> list;
    e.CalRelAcyBySrchDist(raDist, list);
    return WrapAdopted<MRelativeAccuracy>(Own(list));
}

Host::Array<Host::Ref<MRelativeAccuracy>> PlaneAdjusterFacade::CalRelAcyByPairs(const Host::Array<Host::String>& from,
                                                                               const Host::Array<Host::String>& to) {
    Quenor_Engine::ParamPlaneAdjust& e = Checked();
    const std::size_t n = from ? from->size() : 0;
    if ((to ? to->size() : 0) != n)
        throw Host::ArgumentError("CalRelAcyByPairs: the lists of first and second points differ in length");
    std::vector<std::unique_ptr<Quenor_Engine::SPEPName>> owned;
    std::vector<Quenor_Engine::SPEPName*> pairs;
    owned.reserve(n);
    pairs.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        auto p = std::make_unique<Quenor_Engine::SPEPName>();
        p->SPName = m_dataConverter.StringToNarrow((*from)[i]);
        p->EPName = m_dataConverter.StringToNarrow((*to)[i]);
        pairs.push_back(p.get());
        owned.push_back(std::move(p));
    }
    if (!m_adjusted) return std::nullopt;
    std::vector<Quenor_Engine::RelativeAccuracy*> list;
    e.CalRelAcy(pairs, list);
    return WrapAdopted<MRelativeAccuracy>(Own(list));
}

Host::Ref<MPlaneParameterAccuracy> PlaneAdjusterFacade::CalParaAcy() {
    Quenor_Engine::ParamPlaneAdjust& e = Checked();
    if (!m_adjusted) return nullptr;
    return std::make_shared<MPlaneParameterAccuracy>(e.CalParaAcy());
}

Host::String PlaneAdjusterFacade::GetErrorMsg() { return m_dataConverter.NarrowToString(Live().ErrorMsg); }

MSolverChoice PlaneAdjusterFacade::get_SolverChoice() { return static_cast<MSolverChoice>(Live().GetSolverChoice()); }

void PlaneAdjusterFacade::set_SolverChoice(MSolverChoice value) {
    Quenor_Engine::ParamPlaneAdjust& e = Live();
    if (value != MSolverChoice::Auto && value != MSolverChoice::Dense && value != MSolverChoice::Sparse)
        throw Host::ArgumentError("the solver choice is not Auto, Dense or Sparse");
    e.SetSolverChoice(static_cast<Quenor_Engine::SolverChoice>(value));
}

// --- Helmert ---

namespace {
Quenor_Engine::HelmertPlaneVarianceEstimation& Helmert(Quenor_Engine::ParamPlaneAdjust& e) {
    return static_cast<Quenor_Engine::HelmertPlaneVarianceEstimation&>(e);
}
}  // namespace

bool HelmertFacade::Run(Quenor_Engine::ParamPlaneAdjust& engine, double iterLim) {
    return Helmert(engine).LSAdjust(iterLim);
}

double HelmertFacade::GetDeltaDir() {
    auto& h = Helmert(Live());
    return m_adjusted ? h.DeltaDir : std::numeric_limits<double>::quiet_NaN();
}

double HelmertFacade::GetDeltaDis() {
    auto& h = Helmert(Live());
    return m_adjusted ? h.DeltaDis : std::numeric_limits<double>::quiet_NaN();
}

Host::Array<double> HelmertFacade::GetWcita() {
    auto& h = Helmert(Live());
    if (!m_adjusted || h.Wcita.size() < 2) return std::nullopt;
    return std::vector<double>{h.Wcita[0], h.Wcita[1]};
}

int HelmertFacade::GetIterTimes() { return Helmert(Live()).IterTimes; }

Host::Array<double> HelmertFacade::GetTS() {
    auto& h = Helmert(Live());
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(h.IterTimes, 0)), h.TS.size());
    return std::vector<double>(h.TS.begin(), h.TS.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace detail

// --- the four classes ---

MParamPlaneAdjust::MParamPlaneAdjust(const Host::Ref<MAdjInitDataInfo>& initAdjData,
                                     const Host::Array<Host::Ref<MPoint2D>>& approxCoords, MSideMSEType sideMSType,
                                     MUnitWeightType unitWeightType, int iterLimitTimes) {
    const Borrowed b = Borrow(initAdjData, approxCoords);
    Adopt(std::make_unique<Quenor_Engine::ParamPlaneAdjust>(b.bundle, b.points, Engine(sideMSType),
                                                            Engine(unitWeightType), iterLimitTimes));
}

MFreeNetPlaneAdjust::MFreeNetPlaneAdjust(const Host::Ref<MAdjInitDataInfo>& initAdjData,
                                         const Host::Array<Host::Ref<MPoint2D>>& approxCoords,
                                         MSideMSEType sideMSType, MUnitWeightType unitWeightType, int iterLimitTimes) {
    const Borrowed b = Borrow(initAdjData, approxCoords);
    Adopt(std::make_unique<Quenor_Engine::FreeNetPlaneAdjust>(b.bundle, b.points, Engine(sideMSType),
                                                              Engine(unitWeightType), iterLimitTimes));
}

MHelmertPlaneVarianceEstimation::MHelmertPlaneVarianceEstimation(const Host::Ref<MAdjInitDataInfo>& initAdjData,
                                                                 const Host::Array<Host::Ref<MPoint2D>>& approxCoords,
                                                                 MSideMSEType sideMSType,
                                                                 MUnitWeightType unitWeightType, int iterLimitTimes,
                                                                 bool isRigorous) {
    const Borrowed b = Borrow(initAdjData, approxCoords);
    Adopt(std::make_unique<Quenor_Engine::HelmertPlaneVarianceEstimation>(
        b.bundle, b.points, Engine(sideMSType), Engine(unitWeightType), iterLimitTimes, isRigorous));
}

MHelmertFreeNetPlaneAdjust::MHelmertFreeNetPlaneAdjust(const Host::Ref<MAdjInitDataInfo>& initAdjData,
                                                       const Host::Array<Host::Ref<MPoint2D>>& approxCoords,
                                                       MSideMSEType sideMSType, MUnitWeightType unitWeightType,
                                                       int iterLimitTimes, bool isRigorous) {
    const Borrowed b = Borrow(initAdjData, approxCoords);
    Adopt(std::make_unique<Quenor_Engine::HelmertFreeNetPlaneAdjust>(
        b.bundle, b.points, Engine(sideMSType), Engine(unitWeightType), iterLimitTimes, isRigorous));
}

// --- the quasi-stable datum ---

namespace detail {

QuasiStableDatum OrderQuasiStable(const Host::Array<Host::Ref<MPoint2D>>& approxCoords,
                                  const Host::Array<Host::String>& datumPoints) {
    QuasiStableDatum d;
    const Quenor_Base::DataTypeConverter conv;
    std::vector<std::string> names;
    if (datumPoints)
        for (const auto& n : *datumPoints) {
            if (!n) throw Host::NullReferenceError("a datum point name is null");
            names.push_back(conv.StringToNarrow(n));
        }
    std::map<std::string, std::size_t> first;  // name -> first position in approxCoords
    if (approxCoords)
        for (std::size_t i = 0; i < approxCoords->size(); ++i)
            if ((*approxCoords)[i]) first.emplace((*approxCoords)[i]->GetData()->PointName, i);
    std::set<std::string> seen;
    std::string missing, twice;
    std::vector<bool> datum(approxCoords ? approxCoords->size() : 0, false);
    for (const auto& n : names) {
        if (!seen.insert(n).second) {
            twice += n + ",";
            continue;
        }
        const auto it = first.find(n);
        if (it == first.end())
            missing += n + ",";
        else
            datum[it->second] = true;
    }
    if (!missing.empty())
        d.fault = Quenor_Engine::Gbk("下列拟稳点没有近似坐标:\r\n") + missing;
    else if (!twice.empty())
        d.fault = Quenor_Engine::Gbk("下列拟稳点重复:\r\n") + twice;
    else if (seen.size() < 2)
        d.fault = Quenor_Engine::Gbk("拟稳点个数须在2与点数之间");
    if (!approxCoords) return d;
    std::vector<Host::Ref<MPoint2D>> ordered;
    ordered.reserve(approxCoords->size());
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < approxCoords->size(); ++i)
            if (datum[i] == (pass == 0)) ordered.push_back((*approxCoords)[i]);
    d.count = static_cast<int>(std::count(datum.begin(), datum.end(), true));
    d.points = std::move(ordered);
    return d;
}

QuasiStableDatum OrderConstrained(const Host::Array<Host::Ref<MPoint2D>>& approxCoords, std::size_t head,
                                  const Host::Array<Host::String>& constrainedPoints) {
    QuasiStableDatum d;
    const Quenor_Base::DataTypeConverter conv;
    std::vector<std::string> names;
    if (constrainedPoints)
        for (const auto& n : *constrainedPoints) {
            if (!n) throw Host::NullReferenceError("a constrained point name is null");
            names.push_back(conv.StringToNarrow(n));
        }
    const std::size_t size = approxCoords ? approxCoords->size() : 0;
    head = std::min(head, size);
    std::map<std::string, std::size_t> first;
    for (std::size_t i = size; i-- > 0;) first[(*approxCoords)[i]->GetData()->PointName] = i;
    std::set<std::string> seen;
    std::string missing, twice, known;
    std::vector<bool> chosen(size, false);
    for (const auto& n : names) {
        if (!seen.insert(n).second) {
            twice += n + ",";
            continue;
        }
        const auto it = first.find(n);
        if (it == first.end())
            missing += n + ",";
        else if (it->second < head)
            known += n + ",";
        else
            chosen[it->second] = true;
    }
    if (!missing.empty())
        d.fault = Quenor_Engine::Gbk("下列约束点没有近似坐标:\r\n") + missing;
    else if (!twice.empty())
        d.fault = Quenor_Engine::Gbk("下列约束点重复:\r\n") + twice;
    else if (!known.empty())
        d.fault = Quenor_Engine::Gbk("下列约束点是已知点:\r\n") + known;
    if (!approxCoords) return d;
    std::vector<Host::Ref<MPoint2D>> ordered(approxCoords->begin(), approxCoords->begin() + static_cast<std::ptrdiff_t>(head));
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = head; i < size; ++i)
            if (chosen[i] == (pass == 0)) ordered.push_back((*approxCoords)[i]);
    d.count = static_cast<int>(std::count(chosen.begin(), chosen.end(), true));
    d.points = std::move(ordered);
    return d;
}

}  // namespace detail

namespace {
Host::Array<Host::String> HeadNames(Quenor_Engine::ParamPlaneAdjust& e, int count,
                                    const Quenor_Base::DataTypeConverter& conv) {
    std::vector<std::string> names;
    for (int i = 0; i < count && i < static_cast<int>(e.ApproxCoords.size()); ++i)
        names.push_back(e.ApproxCoords[static_cast<std::size_t>(i)]->PointName);
    return conv.NarrowListToArray(names);
}
}  // namespace

MQuasiStablePlaneAdjust::MQuasiStablePlaneAdjust(const Host::Ref<MAdjInitDataInfo>& initAdjData,
                                                 const Host::Array<Host::Ref<MPoint2D>>& approxCoords,
                                                 const Host::Array<Host::String>& datumPoints,
                                                 MSideMSEType sideMSType, MUnitWeightType unitWeightType,
                                                 int iterLimitTimes) {
    CheckNotNull(initAdjData, approxCoords);
    detail::QuasiStableDatum d = detail::OrderQuasiStable(approxCoords, datumPoints);
    m_fault = std::move(d.fault);
    m_count = d.count;
    const Borrowed b = Borrow(initAdjData, d.points);
    Adopt(std::make_unique<Quenor_Engine::QuasiStablePlaneAdjust>(b.bundle, b.points, m_count, Engine(sideMSType),
                                                                  Engine(unitWeightType), iterLimitTimes));
}

Host::Array<Host::String> MQuasiStablePlaneAdjust::GetDatumPoints() {
    return HeadNames(Live(), m_count, m_dataConverter);
}

bool MQuasiStablePlaneAdjust::Run(Quenor_Engine::ParamPlaneAdjust& engine, double iterLim) {
    if (!m_fault.empty()) {
        engine.ErrorMsg = m_fault;
        return false;
    }
    return PlaneAdjusterFacade::Run(engine, iterLim);
}

MHelmertQuasiStablePlaneAdjust::MHelmertQuasiStablePlaneAdjust(const Host::Ref<MAdjInitDataInfo>& initAdjData,
                                                               const Host::Array<Host::Ref<MPoint2D>>& approxCoords,
                                                               const Host::Array<Host::String>& datumPoints,
                                                               MSideMSEType sideMSType, MUnitWeightType unitWeightType,
                                                               int iterLimitTimes, bool isRigorous) {
    CheckNotNull(initAdjData, approxCoords);
    detail::QuasiStableDatum d = detail::OrderQuasiStable(approxCoords, datumPoints);
    m_fault = std::move(d.fault);
    m_count = d.count;
    const Borrowed b = Borrow(initAdjData, d.points);
    Adopt(std::make_unique<Quenor_Engine::HelmertQuasiStablePlaneAdjust>(
        b.bundle, b.points, m_count, Engine(sideMSType), Engine(unitWeightType), iterLimitTimes, isRigorous));
}

Host::Array<Host::String> MHelmertQuasiStablePlaneAdjust::GetDatumPoints() {
    return HeadNames(Live(), m_count, m_dataConverter);
}

bool MHelmertQuasiStablePlaneAdjust::Run(Quenor_Engine::ParamPlaneAdjust& engine, double iterLim) {
    if (!m_fault.empty()) {
        engine.ErrorMsg = m_fault;
        return false;
    }
    return HelmertFacade::Run(engine, iterLim);
}

MConstrainedPlaneAdjust::MConstrainedPlaneAdjust(const Host::Ref<MAdjInitDataInfo>& initAdjData,
                                                 const Host::Array<Host::Ref<MPoint2D>>& approxCoords,
                                                 const Host::Array<Host::String>& constrainedPoints,
                                                 MSideMSEType sideMSType, MUnitWeightType unitWeightType,
                                                 int iterLimitTimes) {
    CheckNotNull(initAdjData, approxCoords);
    m_head = initAdjData->GetData()->KnownPoints.size();
    detail::QuasiStableDatum d = detail::OrderConstrained(approxCoords, m_head, constrainedPoints);
    m_fault = std::move(d.fault);
    m_count = d.count;
    const Borrowed b = Borrow(initAdjData, d.points);
    Adopt(std::make_unique<Quenor_Engine::ConstrainedPlaneAdjust>(b.bundle, b.points, m_count, Engine(sideMSType),
                                                                  Engine(unitWeightType), iterLimitTimes));
}

Host::Array<Host::String> MConstrainedPlaneAdjust::GetConstrainedPoints() {
    Quenor_Engine::ParamPlaneAdjust& e = Live();
    std::vector<std::string> names;
    for (std::size_t i = m_head; i < m_head + static_cast<std::size_t>(m_count) && i < e.ApproxCoords.size(); ++i)
        names.push_back(e.ApproxCoords[i]->PointName);
    return m_dataConverter.NarrowListToArray(names);
}

int MConstrainedPlaneAdjust::GetDatumDefect() {
    return static_cast<Quenor_Engine::ConstrainedPlaneAdjust&>(Live()).RowNumGT;
}

bool MConstrainedPlaneAdjust::Run(Quenor_Engine::ParamPlaneAdjust& engine, double iterLim) {
    if (!m_fault.empty()) {
        engine.ErrorMsg = m_fault;
        return false;
    }
    return PlaneAdjusterFacade::Run(engine, iterLim);
}

}  // namespace Quenor_Adjust
