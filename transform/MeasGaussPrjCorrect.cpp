/*
 * Reduces a survey network's stored distances and directions in place, from point heights and
 * approximate coordinates. Point lists come first: the whole network, then its stations with
 * distances. The second list points at records of the first, so heights found by leveling reach
 * the height reductions without copying. The Gauss scale and direction corrections use the
 * coordinates, Rm and YConst instead, and need neither list. The reduction loops share one
 * pattern: check the parameters, index the names, compute into a local, store it if finite, and
 * list the rejected observations in ErrorMsg at the end.
 */
#include "transform/MeasGaussPrjCorrect.h"

#include <cmath>
#include <exception>
#include <initializer_list>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "foundation/Angle.h"
#include "foundation/CodePage.h"

namespace Quenor_Engine {

namespace {

// The text is converted on the first call and kept for later ones. If the conversion throws, the
// static stays uninitialised and the next call tries again.
const std::string& MsgNoPoints() {
    static const std::string text = Gbk("统计高斯改化中三角高程观测网络中的点名信息失败!请检查数据是否正确！");
    return text;
}
const std::string& MsgNoStationPoints() {
    static const std::string text = Gbk("高斯改化中尚未统计测站点，请先统计观测网络中的点名和测站点！");
    return text;
}
const std::string& MsgBadRm() {
    static const std::string text = Gbk("高斯改化中平均曲率半径Rm不是大于0的有限数，观测值未改化！");
    return text;
}
const std::string& MsgBadYConst() {
    static const std::string text = Gbk("高斯改化中Y坐标常数不是有限数，观测值未改化！");
    return text;
}
const std::string& MsgBadGeodeticHeight() {
    static const std::string text = Gbk("高斯改化中投影面大地高不是有限数，边长未改化！");
    return text;
}
const std::string& MsgBadAnomaly() {
    static const std::string text = Gbk("高斯改化中高程异常不是有限数，测站高程未改化！");
    return text;
}

/// A titled list of names for a message: the title, then "item," per item.
class Listing {
public:
    // The title is held as a view, not copied, so its characters must outlive the listing; the
    // callers here pass string literals.
    explicit Listing(std::string_view utf8Title) : m_title(utf8Title) {}
    // Items are appended byte for byte, because Text converts the title alone. Names must
    // therefore already be in the encoding of the finished message.
    void Add(const std::string& item) { m_items += item + ","; }
    void Add(const std::string& station, const std::string& target) { m_items += station + "-" + target + ","; }
    bool Empty() const { return m_items.empty(); }
    std::string Text() const { return Gbk(m_title) + m_items; }

private:
    std::string_view m_title;
    std::string m_items;
};

/// Sets message to the non-empty listings joined by CR LF; true when there was one.
bool Report(std::string& message, std::initializer_list<const Listing*> listings) {
    // The text is built apart from message, so a call with nothing to list leaves the previous
    // message standing.
    std::string text;
    for (const Listing* l : listings) {
        if (l->Empty()) continue;
        if (!text.empty()) text += "\r\n";
        text += l->Text();
    }
    if (text.empty()) return false;
    message = std::move(text);
    return true;
}

/// First-match name look-up over a list of records, and the chain of further records of the same name
/// in list order. The keys view the records' own names: valid while the names are not changed.
class NameIndex {
public:
    // nameOf must return a reference to the record's own string: a view of a returned temporary
    // would dangle as soon as the key was stored.
    template <class List, class NameOf>
    NameIndex(const List& list, NameOf nameOf) : m_next(list.size(), -1) {
        m_first.reserve(list.size());
        // Walking backwards makes the earliest record the head of its chain. For names A, B, A at
        // 0, 1, 2: k = 2 stores A→2, k = 1 stores B→1, and k = 0 finds A→2, sets m_next[0] = 2 and
        // makes 0 the head. First("A") is then 0, Next(0) is 2 and Next(2) is −1.
        for (std::size_t k = list.size(); k-- > 0;) {
            // A null entry gets no key and keeps −1 in m_next, so no chain leads to it, while the
            // other indices still match the list.
            if (list[k] == nullptr) continue;
            const auto index = static_cast<std::int32_t>(k);
            auto [it, inserted] = m_first.try_emplace(std::string_view(nameOf(*list[k])), index);
            if (!inserted) {
                m_next[k] = it->second;
                it->second = index;
            }
        }
    }
    /// Index of the first record named name, or −1.
    std::int32_t First(std::string_view name) const {
        const auto it = m_first.find(name);
        return it == m_first.end() ? -1 : it->second;
    }
    /// Index of the next record with the name of record k, or −1.
    std::int32_t Next(std::int32_t k) const { return m_next[static_cast<std::size_t>(k)]; }

private:
    std::unordered_map<std::string_view, std::int32_t> m_first;
    // Parallel to the indexed list, one entry per position. Next does no range check, so k must be
    // an index that First or Next returned, not −1.
    std::vector<std::int32_t> m_next;
};

// Returns by reference because NameIndex keeps a view of the result.
const std::string& PName(const KnownHeightPoint& p) { return p.PName; }
const std::string& PointName(const Point2D& p) { return p.PointName; }

/// A height that can be computed with: set (not the "no height" value) and finite.
bool UsableHeight(double h) { return HasHeight(h) && std::isfinite(h); }

// One non-null distance record is enough. A station with directions alone gives false and so stays
// out of StationPoints.
bool HasDistances(const SurveyStationDataInfo& station) {
    for (const auto& side : station.SideValus)
        if (side) return true;
    return false;
}

template <class T>
std::vector<T*> DropNulls(std::vector<T*> list) {
    std::erase(list, nullptr);
    return list;
}

/// The stations without null entries and without a record given a second time (its observations would
/// be reduced twice by every step).
std::vector<SurveyStationDataInfo*> DistinctStations(std::vector<SurveyStationDataInfo*> list) {
    // Identity is the record's address, not its name: two separate records for the same station
    // name both stay, and the original order is kept.
    std::unordered_set<const SurveyStationDataInfo*> seen;
    std::vector<SurveyStationDataInfo*> out;
    out.reserve(list.size());
    for (SurveyStationDataInfo* s : list)
        if (s != nullptr && seen.insert(s).second) out.push_back(s);
    return out;
}

}  // namespace

// The numbers are stored unchecked. Each operation tests those it uses, so a bad YConst, for
// instance, does not stop the height reductions.
MeasGaussPrjCorrect::MeasGaussPrjCorrect(std::vector<SurveyStationDataInfo*> stationObs,
                                         std::vector<KnownHeightPoint*> levleKns, std::vector<Point2D*> appCrds,
                                         double yConst, double areaGeodeticHeight, double areaHeightAnomaly,
                                         double rm)
    : SurveyStaDataInfos(DistinctStations(std::move(stationObs))),
      LevelKns(DropNulls(std::move(levleKns))),
      YConst(yConst),
      AreaGeodeticHeight(areaGeodeticHeight),
      AreaHeightAnomaly(areaHeightAnomaly),
      Rm(rm),
      AppCrds(DropNulls(std::move(appCrds))) {}

// Frees the records created by GetTotalPoint through m_ownedPoints. Pointers to them copied out of
// TotalPoints or StationPoints end their life here, while the caller's records are left alone.
MeasGaussPrjCorrect::~MeasGaussPrjCorrect() = default;

// ---------------------------------------------------------------------------------------------------------
// Look-ups

std::int32_t MeasGaussPrjCorrect::FindPoint(const std::vector<Point2D*>& list, const std::string& name) {
    // The null test is needed because this is a public static function that can be given a list
    // the constructor never filtered.
    for (std::size_t k = 0; k < list.size(); ++k)
        if (list[k] != nullptr && list[k]->PointName == name) return static_cast<std::int32_t>(k);
    return -1;
}

std::int32_t MeasGaussPrjCorrect::FindPoint(const std::vector<KnownHeightPoint*>& list, const std::string& name) {
    for (std::size_t k = 0; k < list.size(); ++k)
        if (list[k] != nullptr && list[k]->PName == name) return static_cast<std::int32_t>(k);
    return -1;
}

bool MeasGaussPrjCorrect::Contains(const std::vector<KnownHeightPoint*>& list, const std::string& name) {
    return FindPoint(list, name) >= 0;
}

// ---------------------------------------------------------------------------------------------------------
// The point lists

void MeasGaussPrjCorrect::GetTotalPoint() {
    // The new lists grow in locals while the members still hold the old ones, so an exception
    // during the collection leaves the object as it was.
    std::vector<KnownHeightPoint*> total(LevelKns);
    std::vector<std::unique_ptr<KnownHeightPoint>> owned;
    // The views point into names inside the records. Created records live on the heap, so growing
    // the vectors or moving a unique_ptr does not invalidate them.
    std::unordered_set<std::string_view> names;
    // Known records were copied into total beforehand, so two known records of one name both stay.
    // The set merely stops a further record from being created for a name already present.
    for (const KnownHeightPoint* k : LevelKns) names.insert(k->PName);
    const auto add = [&](const std::string& name) {
        if (names.count(name) != 0) return;
        auto record = std::make_unique<KnownHeightPoint>();
        record->PName = name;
        record->H = NO_HEIGHT;
        // The name must be assigned before this line, since the set views the new record's own
        // string.
        names.insert(record->PName);
        total.push_back(record.get());
        owned.push_back(std::move(record));
    };
    // With B known and station A measuring distances to B and C, the result is B, A, C: the known
    // record first, then new ones in order of first mention.
    for (const SurveyStationDataInfo* station : SurveyStaDataInfos) {
        if (HasDistances(*station)) add(station->StationName);
        for (const auto& side : station->SideValus)
            if (side) add(side->TargetName);
    }
    TotalPoints.swap(total);
    // After the swap the local owned holds the previous records until the function returns, so
    // they are still alive while StationPoints is rebuilt below.
    m_ownedPoints.swap(owned);
    // StationPoints referred to the records just replaced: point it at the new ones before they go.
    if (m_stationPointsBuilt) BuildStationPoints();
    // Reached with an empty list just when there are neither known heights nor distances.
    if (TotalPoints.empty()) ErrorMsg = MsgNoPoints();
}

void MeasGaussPrjCorrect::GetTotalStationPoint() { BuildStationPoints(); }

// Entries are pointers to TotalPoints records, not copies, so a height assigned later shows here
// without a rebuild. A station name absent from TotalPoints adds nothing.
void MeasGaussPrjCorrect::BuildStationPoints() {
    const NameIndex index(TotalPoints, PName);
    std::vector<KnownHeightPoint*> stationPoints;
    for (const SurveyStationDataInfo* station : SurveyStaDataInfos) {
        if (!HasDistances(*station)) continue;
        for (std::int32_t k = index.First(station->StationName); k >= 0; k = index.Next(k))
            stationPoints.push_back(TotalPoints[static_cast<std::size_t>(k)]);
    }
    StationPoints.swap(stationPoints);
    // Set even when the list comes out empty, so that a later GetTotalPoint knows to rebuild it.
    m_stationPointsBuilt = true;
}

bool MeasGaussPrjCorrect::CheckGaussPrjData() {
    // Known points are matched by name against both ends of the distances; a point seen in
    // directions alone does not count as observed. With no known points the check passes.
    std::unordered_set<std::string_view> observed;
    for (const SurveyStationDataInfo* station : SurveyStaDataInfos) {
        if (HasDistances(*station)) observed.insert(station->StationName);
        for (const auto& side : station->SideValus)
            if (side) observed.insert(side->TargetName);
    }
    std::string failing;
    for (const KnownHeightPoint* k : LevelKns)
        if (observed.count(k->PName) == 0) failing += k->PName + ",";
    if (failing.empty()) return true;
    // The names go in unconverted between two converted pieces, giving for example "P1,P2," in the
    // middle of the sentence.
    ErrorMsg = Gbk("高斯改化中三角高程已知点") + failing + Gbk("没有进行边长观测！请检查输入的三角高程已知点是否正确！");
    return false;
}

// ---------------------------------------------------------------------------------------------------------
// Approximate heights by trigonometric leveling

bool MeasGaussPrjCorrect::CalApproHeight() {
    // Handlers are tried in order, so the CodePageError one has to stay ahead of the general one.
    // Heights assigned before an exception are not rolled back.
    try {
        return RunApproHeight();
    } catch (const CodePageError&) {
        throw;  // without the converter no message can be written: the host sees the error itself
    } catch (const std::exception& e) {
        const char* what = e.what();
        ErrorMsg = (what != nullptr && what[0] != '\0') ? std::string(what) : std::string("Unknown exception");
        return false;
    }
}

bool MeasGaussPrjCorrect::RunApproHeight() {
    // Borrows the station name and distance record, which stay in place because this call does not
    // alter the station lists.
    struct Triple {
        const std::string* station;
        const SurveySideData* side;
    };
    std::vector<Triple> triples;
    Listing badHeights("下列已知点高程不是有限数:\r\n");
    Listing badDeltas("下列边长的高差不是有限数:\r\n");
    // The "no height" value is itself finite, so points still waiting for a height pass this test;
    // NaN and infinities are caught.
    for (const KnownHeightPoint* p : TotalPoints)
        if (!std::isfinite(p->H)) badHeights.Add(p->PName);
    for (const SurveyStationDataInfo* station : SurveyStaDataInfos) {
        for (const auto& side : station->SideValus) {
            if (!side) continue;
            triples.push_back({&station->StationName, side.get()});
            if (!std::isfinite(side->DeltaHVal)) badDeltas.Add(station->StationName, side->TargetName);
        }
    }
    // Both kinds of bad input are collected before any height is assigned, so this return leaves
    // the points untouched.
    if (Report(ErrorMsg, {&badHeights, &badDeltas})) return false;

    // Counts the records still without a height; the passes below bring it down to zero or stop.
    std::size_t lacking = 0;
    for (const KnownHeightPoint* p : TotalPoints)
        if (!HasHeight(p->H)) ++lacking;
    // Heights computed before: every point has one (not only the last, which a failed call may have reached).
    if (!TotalPoints.empty() && lacking == 0) return true;

    // Ends of each distance, first match. A distance with an end missing from the list (the list was not
    // built) ends the first pass there, with a false result.
    const NameIndex index(TotalPoints, PName);
    // ends[k] belongs to triples[k]. When the loop breaks at a missing end, ends is the shorter,
    // which is why the pass runs to ends.size().
    std::vector<std::pair<KnownHeightPoint*, KnownHeightPoint*>> ends;
    ends.reserve(triples.size());
    bool missing = false;
    for (const Triple& t : triples) {
        const std::int32_t a = index.First(*t.station);
        const std::int32_t b = index.First(t.side->TargetName);
        if (a < 0 || b < 0) {
            missing = true;
            break;
        }
        ends.emplace_back(TotalPoints[static_cast<std::size_t>(a)], TotalPoints[static_cast<std::size_t>(b)]);
    }
    // With nothing missing and no points there can be no distances either, so there is no network
    // to level.
    if (!missing && TotalPoints.empty()) {
        ErrorMsg = MsgNoPoints();
        return false;
    }

    // Heights found in a pass are used by later distances of the same pass. With A = 100, A→B +2
    // and B→C −0.5 in that order, one pass gives B = 102 and C = 101.5. With the two distances
    // listed the other way round, C has to wait for a second pass.
    for (;;) {
        std::size_t assigned = 0;
        for (std::size_t k = 0; k < ends.size(); ++k) {
            KnownHeightPoint& station = *ends[k].first;
            KnownHeightPoint& target = *ends[k].second;
            const double dh = triples[k].side->DeltaHVal;  // H(target) − H(station)
            // A distance with heights at both ends is skipped, so an existing height is never
            // overwritten and the first route to reach a point decides its value. With no height
            // at either end it waits for a later pass.
            if (HasHeight(station.H) && !HasHeight(target.H)) {
                const double h = station.H + dh;
                // Two finite numbers can still overflow when added. The point then stays without a
                // height and another distance may reach it.
                if (!std::isfinite(h)) continue;
                target.H = h;
                ++assigned;
            } else if (HasHeight(target.H) && !HasHeight(station.H)) {
                // The distance is used backwards: a target at 102 with dh = +2 puts the station at
                // 100.
                const double h = target.H - dh;
                if (!std::isfinite(h)) continue;
                station.H = h;
                ++assigned;
            }
        }
        if (missing) return false;
        lacking -= assigned;
        if (lacking == 0) return true;
        // A pass that reaches no new point cannot be followed by one that does.
        if (assigned == 0) {
            Listing unreached("下列点无法计算出概略高程:\r\n");
            for (const KnownHeightPoint* p : TotalPoints)
                if (!HasHeight(p->H)) unreached.Add(p->PName);
            // Replaces any earlier message. The heights assigned so far stay, so a later call
            // continues from them.
            ErrorMsg = unreached.Text();
            return false;
        }
    }
}

void MeasGaussPrjCorrect::CalInstruGeoHeight() {
    if (!std::isfinite(AreaHeightAnomaly)) {
        ErrorMsg = MsgBadAnomaly();
        return;
    }
    if (StationPointsMissing()) {
        ErrorMsg = MsgNoStationPoints();
        return;
    }
    // A station occupied twice is listed twice in StationPoints; its height is raised once.
    std::unordered_set<const KnownHeightPoint*> raised;
    Listing noHeight("下列测站点没有高程，未加高程异常:\r\n");
    for (KnownHeightPoint* p : StationPoints) {
        // Keyed by record address, so two records that share a name are each raised.
        if (!raised.insert(p).second) continue;
        // The sum is tested before it is stored, so an overflowing height is left as it was and
        // goes into the same listing. Targets that are not stations with distances are not raised,
        // and the height reductions do not read their heights.
        if (!UsableHeight(p->H) || !std::isfinite(p->H + AreaHeightAnomaly)) {
            noHeight.Add(p->PName);
            continue;
        }
        p->H += AreaHeightAnomaly;
    }
    Report(ErrorMsg, {&noHeight});
}

// ---------------------------------------------------------------------------------------------------------
// Reductions of the distances

bool MeasGaussPrjCorrect::StationPointsMissing() const {
    // Every station with distances is named in TotalPoints once the lists are built in order, so an empty
    // StationPoints beside distances means they were not (or StationPoints came before TotalPoints).
    if (!StationPoints.empty()) return false;
    // A network holding directions alone has nothing to reduce for height, so an empty
    // StationPoints is accepted there.
    for (const SurveyStationDataInfo* station : SurveyStaDataInfos)
        if (HasDistances(*station)) return true;
    return false;
}

// Shared entry test of the two height reductions, stopping at the first condition that fails. The
// flag is false for CalAveHeightPrj, whose formula does not use the surface height.
bool MeasGaussPrjCorrect::HeightStepReady(bool needGeodeticHeight) {
    // Finiteness is tested as well as the sign, because an infinite Rm is greater than 0 and would
    // make the terms divided by it vanish without a message.
    if (!(std::isfinite(Rm) && Rm > 0.0)) {
        ErrorMsg = MsgBadRm();
        return false;
    }
    if (needGeodeticHeight && !std::isfinite(AreaGeodeticHeight)) {
        ErrorMsg = MsgBadGeodeticHeight();
        return false;
    }
    if (StationPointsMissing()) {
        ErrorMsg = MsgNoStationPoints();
        return false;
    }
    return true;
}

void MeasGaussPrjCorrect::CalAveHeightPrj() {
    if (!HeightStepReady(false)) return;
    // Indexes StationPoints rather than TotalPoints, so an end counts as found when it is itself a
    // station with distances.
    const NameIndex index(StationPoints, PName);
    Listing noHeight("下列边长的端点没有高程，未作高程改化:\r\n");
    Listing notFinite("下列观测值改化后不是有限数，未作改化:\r\n");
    for (const SurveyStationDataInfo* station : SurveyStaDataInfos) {
        for (const auto& side : station->SideValus) {
            if (!side) continue;
            const std::int32_t a = index.First(station->StationName);
            if (a < 0) continue;
            const std::int32_t b = index.First(side->TargetName);
            if (b < 0) continue;  // a target that is not itself a station with distances
            const double Ha = StationPoints[static_cast<std::size_t>(a)]->H;
            const double Hb = StationPoints[static_cast<std::size_t>(b)]->H;
            if (!UsableHeight(Ha) || !UsableHeight(Hb)) {
                noHeight.Add(station->StationName, side->TargetName);
                continue;
            }
            // Slope distance at the station's height carried to the mean height of both ends.
            const double S = side->SideValue;
            // The factor depends on which end was occupied. With Ha = 300, Hb = 100, Rm = 6371000
            // and S = 1000 the mean is 200 and the result about 999.9843; from the lower end it is
            // about 1000.0157. Equal heights leave S unchanged.
            const double reduced = S * (1.0 - (Ha - (Ha + Hb) / 2.0) / Rm);
            if (!std::isfinite(reduced)) {
                notFinite.Add(station->StationName, side->TargetName);
                continue;
            }
            side->SideValue = reduced;
        }
    }
    Report(ErrorMsg, {&noHeight, &notFinite});
}

void MeasGaussPrjCorrect::CalGaussHeighPrj() {
    if (!HeightStepReady(true)) return;
    const NameIndex index(StationPoints, PName);
    Listing noHeight("下列边长的端点没有高程，未作高程改化:\r\n");
    Listing notFinite("下列观测值改化后不是有限数，未作改化:\r\n");
    for (const SurveyStationDataInfo* station : SurveyStaDataInfos) {
        for (const auto& side : station->SideValus) {
            if (!side) continue;
            const std::int32_t a = index.First(station->StationName);
            if (a < 0) continue;
            const std::int32_t b = index.First(side->TargetName);
            const double Ha = StationPoints[static_cast<std::size_t>(a)]->H;
            // The 0.0 is a filler: with b < 0 neither the height test nor the formula below reads
            // Hb.
            const double Hb = b >= 0 ? StationPoints[static_cast<std::size_t>(b)]->H : 0.0;
            if (!UsableHeight(Ha) || (b >= 0 && !UsableHeight(Hb))) {
                noHeight.Add(station->StationName, side->TargetName);
                continue;
            }
            // Slope distance to the horizontal distance on the reference surface of height
            // AreaGeodeticHeight: slope term Δh²/2S², height term Hm/R, arc-to-chord term S²/24R².
            const double S = side->SideValue;
            // With S = 1000, Ha = 150, Hb = 50, a surface at 0 and Rm = 6371000: dh = 100 gives a
            // slope term of 0.005, Hm = 100 a height term of about 0.0000157, and the last term is
            // about 1e-9. The result is about 994.9843.
            double reduced;
            if (b >= 0) {
                // dh enters squared and Hm is symmetric, so a length measured from either end
                // reduces by the same factor.
                const double dh = Ha - Hb;
                const double Hm = (Ha + Hb) / 2.0 - AreaGeodeticHeight;
                const double R = Rm + Hm;
                reduced = S * (1.0 - dh * dh / (2.0 * S * S) - Hm / R + S * S / (24.0 * R * R));
            } else {
                // Without a target height there is no slope term, and the station's own height
                // stands in for the mean.
                const double Hm = Ha - AreaGeodeticHeight;
                const double R = Rm + Hm;
                reduced = S * (1.0 - Hm / R + S * S / (24.0 * R * R));
            }
            // One test covers the special cases: S = 0 divides by zero in the slope term, and R =
            // 0 in the height term, so the product comes out infinite or NaN.
            if (!std::isfinite(reduced)) {
                notFinite.Add(station->StationName, side->TargetName);
                continue;
            }
            side->SideValue = reduced;
        }
    }
    Report(ErrorMsg, {&noHeight, &notFinite});
}

void MeasGaussPrjCorrect::CalGaussLenghtPrj() {
    if (!(std::isfinite(Rm) && Rm > 0.0)) {
        ErrorMsg = MsgBadRm();
        return;
    }
    if (!std::isfinite(YConst)) {
        ErrorMsg = MsgBadYConst();
        return;
    }
    // Ends are looked up in the coordinates, so this step also reaches distances whose target is
    // not a station.
    const NameIndex index(AppCrds, PointName);
    Listing noCoords("下列观测值的测站或目标点没有概略坐标，未作改化:\r\n");
    Listing notFinite("下列观测值改化后不是有限数，未作改化:\r\n");
    for (const SurveyStationDataInfo* station : SurveyStaDataInfos) {
        for (const auto& side : station->SideValus) {
            if (!side) continue;
            const std::int32_t i = index.First(station->StationName);
            const std::int32_t j = index.First(side->TargetName);
            if (i < 0 || j < 0) {
                noCoords.Add(station->StationName, side->TargetName);
                continue;
            }
            // Gauss-Krüger scale of a line: 1 + ym²/2R² + Δy²/24R² + ym⁴/24R⁴.
            const double y1 = AppCrds[static_cast<std::size_t>(i)]->Y - YConst;
            const double y2 = AppCrds[static_cast<std::size_t>(j)]->Y - YConst;
            // ym and dy enter in even powers, so the side of the central meridian and the
            // direction of measurement do not matter.
            const double ym = (y1 + y2) / 2.0;
            const double dy = y1 - y2;
            const double R = Rm;
            const double S = side->SideValue;
            // For YConst = 500000, both Y = 600000, Rm = 6371000 and S = 1000: ym = 100000, dy =
            // 0, and the result is about 1000.1232. The factor is never below 1, so a positive
            // distance is not shortened.
            const double reduced = S * (1.0 + ym * ym / (2.0 * R * R) + dy * dy / (24.0 * R * R) +
                                        ym * ym * ym * ym / (24.0 * R * R * R * R));
            if (!std::isfinite(reduced)) {
                notFinite.Add(station->StationName, side->TargetName);
                continue;
            }
            side->SideValue = reduced;
        }
    }
    Report(ErrorMsg, {&noCoords, &notFinite});
}

// ---------------------------------------------------------------------------------------------------------
// Direction corrections

bool MeasGaussPrjCorrect::CalAngularCorrection() { return DirectionCorrection(false); }

bool MeasGaussPrjCorrect::CalAngularPrecisionCorrection() { return DirectionCorrection(true); }

// Common body of both direction corrections; precise selects the formula for delta. A false result
// after the loop does not undo the directions already corrected, and repeating the call would
// correct those again.
bool MeasGaussPrjCorrect::DirectionCorrection(bool precise) {
    if (!(std::isfinite(Rm) && Rm > 0.0)) {
        ErrorMsg = MsgBadRm();
        return false;
    }
    if (!std::isfinite(YConst)) {
        ErrorMsg = MsgBadYConst();
        return false;
    }
    const NameIndex index(AppCrds, PointName);
    Listing noCoords("下列观测值的测站或目标点没有概略坐标，未作改化:\r\n");
    Listing notFinite("下列观测值改化后不是有限数，未作改化:\r\n");
    for (const SurveyStationDataInfo* station : SurveyStaDataInfos) {
        for (const auto& dir : station->DirValues) {
            if (!dir) continue;
            const std::int32_t i = index.First(station->StationName);
            const std::int32_t j = index.First(dir->TargetName);
            if (i < 0 || j < 0) {
                noCoords.Add(station->StationName, dir->TargetName);
                continue;
            }
            // The order matters: p1 is the station and p2 the target. The station's y weighs
            // double and the X difference changes sign, so the two directions of one line get
            // different corrections.
            const Point2D& p1 = *AppCrds[static_cast<std::size_t>(i)];
            const Point2D& p2 = *AppCrds[static_cast<std::size_t>(j)];
            const double y1 = p1.Y - YConst;
            const double y2 = p2.Y - YConst;
            // Arc-to-chord correction of a direction in the Gauss plane: δ = Δx·(2y1 + y2) / 6R² (radians);
            // the precise form subtracts ym²/R² inside the bracket.
            double delta;
            if (precise) {
                const double ym = (y1 + y2) / 2.0;
                delta = (p1.X - p2.X) / (6.0 * Rm * Rm) * (2.0 * y1 + y2 - ym * ym / (Rm * Rm));
            } else {
                // For a target 10000 m further along X, y1 = y2 = 100000 and Rm = 6371000, delta
                // is −10000 · 300000 / (6 Rm²), about −0.0000123 radians or −2.54 arc seconds.
                delta = (p1.X - p2.X) * (2.0 * y1 + y2) / (6.0 * Rm * Rm);
            }
            // The stored reading is in degree-minute-second form, in which a radian value cannot
            // be added directly, hence the conversion there and back.
            const double corrected = Angle::RAD2DMS(Angle::DMS2RAD(dir->DirValue) + delta);
            if (!std::isfinite(corrected)) {
                notFinite.Add(station->StationName, dir->TargetName);
                continue;
            }
            dir->DirValue = corrected;
        }
    }
    // Report returns true when something was listed, so the result is inverted: one skipped
    // direction is enough for false.
    return !Report(ErrorMsg, {&noCoords, &notFinite});
}

}  // namespace Quenor_Engine
