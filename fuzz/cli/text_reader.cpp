// Fuzz target: the program's record files (DataFile: encodings, byte-order mark, comments, fields) read as
// a leveling network (BM, OBS, LIMIT) or a plane network (APRIORI, KNOWN, STATION, DIR, DIST, ANGLE,
// AZIMUTH, APPROX, DATUM, ...) and, for a plane file, as a limits file; a file read without fault may
// also be adjusted (FuzzJob.h). A refusal is an InputError ("FILE:LINE: ..."); any other exception, a
// crash or a sanitizer report is a finding.
#include "FuzzJob.h"

#include "DataFile.h"

using namespace QuenorCli;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QuenorFuzz::Choice c = QuenorFuzz::Decode(data, size);
    const Context ctx{true};
    DataFile file;
    try {
        file = DataFile::FromText(c.bytes, "fuzz.txt", c.encoding);
    } catch (const InputError&) {
        return 0;
    }
    if (!c.plane) {
        LevelSettings settings = QuenorFuzz::LevelSettingsOf(c);
        LevelNetwork net;
        try {
            net = ReadLevelNetwork(file, settings);
        } catch (const InputError&) {
            return 0;
        }
        if (c.compute) QuenorFuzz::Compute([&] { (void)RunLevelJob(net, settings, LevelOutputs{}, ctx); });
        return 0;
    }
    PlaneSettings settings = QuenorFuzz::PlaneSettingsOf(c);
    try {
        (void)ReadPlaneLimits(file, settings);
    } catch (const InputError&) {
    }
    PlaneNetwork net;
    try {
        net = ReadPlaneNetwork(file, settings);
        ResolveDatum(net, settings);
    } catch (const InputError&) {
        return 0;
    }
    if (c.compute) QuenorFuzz::Compute([&] { (void)RunPlaneJob(net, settings, PlaneOutputs{}, ctx); });
    return 0;
}
