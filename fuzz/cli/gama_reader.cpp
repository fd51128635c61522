// Fuzz target: the peer's XML input (GamaLocal.h) found by content and read as a leveling or a plane
// network; a document read without fault may also be adjusted (FuzzJob.h). A refusal is an InputError
// ("FILE:LINE: ..."); any other exception, a crash or a sanitizer report is a finding.
#include "FuzzJob.h"

#include "GamaLocal.h"

using namespace QuenorCli;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QuenorFuzz::Choice c = QuenorFuzz::Decode(data, size);
    const Context ctx{true};
    (void)IsGamaLocal(c.bytes);
    if (!c.plane) {
        LevelSettings settings = QuenorFuzz::LevelSettingsOf(c);
        settings.weight = Quenor_Adjust::LevelWeightType::LWTDistance;  // the format has no station counts
        LevelNetwork net;
        try {
            net = ReadGamaLocalLevel(c.bytes, "fuzz.xml", settings);
        } catch (const InputError&) {
            return 0;
        }
        if (c.compute) QuenorFuzz::Compute([&] { (void)RunLevelJob(net, settings, LevelOutputs{}, ctx); });
        return 0;
    }
    PlaneSettings settings = QuenorFuzz::PlaneSettingsOf(c);
    PlaneNetwork net;
    try {
        net = ReadGamaLocalPlane(c.bytes, "fuzz.xml", settings);
        ResolveDatum(net, settings);
    } catch (const InputError&) {
        return 0;
    }
    if (c.compute) QuenorFuzz::Compute([&] { (void)RunPlaneJob(net, settings, PlaneOutputs{}, ctx); });
    return 0;
}
