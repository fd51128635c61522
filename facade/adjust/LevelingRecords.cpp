/*
 * Manages the ownership of the measurements behind a leveling line and a forth-and-back pair. A
 * pair record lists raw pointers, so the facade keeps owning vectors beside it: m_levelDiffs for
 * its own record, m_outLevelDiffs for the copy it hands out. Code that changes a pointer list must
 * replace the matching vector too.
 */
#include "facade/adjust/LevelingRecords.h"

namespace Quenor_Adjust {

using Quenor_Engine::ElevationDifference;
using Quenor_Engine::OppositeElevationDifference;

// --- MElevationDifference ---

ElevationDifference* MElevationDifference::HandOut() const {
    // The new copy is complete before the old one is freed, so a failed allocation leaves the
    // earlier pointer valid.
    auto fresh = std::make_unique<ElevationDifference>(Live());
    m_outLevelDiff = std::move(fresh);
    return m_outLevelDiff.get();
}

// --- MOppositeLevelDiff ---

namespace {

// Own copies of the measurements a pair lists; the pair is repointed at them.
std::vector<std::unique_ptr<ElevationDifference>> CopyMeasurements(OppositeElevationDifference& pair) {
    // The caller must keep the returned vector as long as the pair is read. Moving the vector
    // leaves the heap objects in place, so the pointers stay good. A list {a, null, b} yields two
    // copies, in that order.
    std::vector<std::unique_ptr<ElevationDifference>> copies;
    copies.reserve(pair.OppositeLevelDiffs.size());
    std::vector<ElevationDifference*> pointers;
    pointers.reserve(pair.OppositeLevelDiffs.size());
    for (const ElevationDifference* d : pair.OppositeLevelDiffs) {
        if (!d) continue;
        copies.push_back(std::make_unique<ElevationDifference>(*d));
        pointers.push_back(copies.back().get());
    }
    pair.OppositeLevelDiffs = std::move(pointers);
    return copies;
}

}  // namespace

MOppositeLevelDiff::MOppositeLevelDiff(std::unique_ptr<OppositeElevationDifference> record)
    : RecordFacade(std::move(record)) {
    AdoptMeasurements();
}

void MOppositeLevelDiff::AdoptMeasurements() {
    if (m_pData) m_levelDiffs = CopyMeasurements(*m_pData);
}

Host::Array<Host::Ref<MElevationDifference>> MOppositeLevelDiff::get_OppositeLevelDiffs() const {
    return Quenor_Base::WrapCopies<MElevationDifference>(Live().OppositeLevelDiffs);
}

void MOppositeLevelDiff::set_OppositeLevelDiffs(const Host::Array<Host::Ref<MElevationDifference>>& value) {
    // Fetched before the null test, so a disposed object raises even for a null array.
    OppositeElevationDifference& own = Live();
    if (!value || value->empty()) return;
    auto values = Quenor_Base::CopyRecordValues(value);
    std::vector<std::unique_ptr<ElevationDifference>> copies;
    std::vector<ElevationDifference*> pointers;
    copies.reserve(values.size());
    pointers.reserve(values.size());
    for (auto& v : values) {
        copies.push_back(std::make_unique<ElevationDifference>(std::move(v)));
        pointers.push_back(copies.back().get());
    }
    // The copying is done by now, and the list is repointed before the next assignment frees the
    // old measurements.
    own.OppositeLevelDiffs = std::move(pointers);
    m_levelDiffs = std::move(copies);
}

OppositeElevationDifference* MOppositeLevelDiff::HandOut() const {
    auto fresh = std::make_unique<OppositeElevationDifference>(Live());
    // Gives the fresh record its own measurements, so edits through the handed-out pointer do not
    // reach m_levelDiffs.
    auto copies = CopyMeasurements(*fresh);
    m_outLevelDiff = std::move(fresh);
    m_outLevelDiffs = std::move(copies);
    return m_outLevelDiff.get();
}

void MOppositeLevelDiff::DisposeExtra() noexcept {
    m_outLevelDiff.reset();
    m_outLevelDiffs.clear();
    // The record still lists these measurements; Dispose() frees the record right after, and no call
    // reads it in between.
    m_levelDiffs.clear();
}

}  // namespace Quenor_Adjust
