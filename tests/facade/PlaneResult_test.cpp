// The plane result bundle, the tolerances and the report writer as the host sees them: list properties
// that copy, the TS/Wcita getters, the NeighborRelAcys deviation, and the three files written through
// the facade equal to the expected files of the plane reports.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// The expected files of the plane reports (tests/plane/data).
#define QUENOR_REPORT_DATA \
    (std::filesystem::path(QUENOR_TEST_DATA).parent_path().parent_path() / "plane" / "data").string()
#include "facade/Quenor_Adjust.h"
#include "foundation/CodePage.h"
#include "plane/ReportFixtures.h"

namespace {

using namespace Quenor_Adjust;
namespace E = Quenor_Engine;

// Copies each engine record into a facade object that owns it, so the source bundle stays
// untouched. Each element must be non-null, as it is dereferenced.
template <class M, class R>
std::vector<Host::Ref<M>> Objects(const std::vector<std::unique_ptr<R>>& list) {
    std::vector<Host::Ref<M>> out;
    for (const auto& r : list) out.push_back(std::make_shared<M>(std::make_unique<R>(*r)));
    return out;
}

// The host's way of filling a result: objects through the setters, then everything else.
Host::Ref<MPlaneAjustResult> FromBundle(const E::PlaneAdjustResultInformation& b) {
    auto r = std::make_shared<MPlaneAjustResult>();
    r->set_ApproxCoords(Objects<MPoint2D>(b.ApproxCoords));
    r->set_KnownPoints(Objects<MPoint2D>(b.KnownPoints));
    r->set_DirAcys(Objects<MDirAccuaracy>(b.DirAcys));
    r->set_SidAcys(Objects<MSideAccuracy>(b.SidAcys));
    r->set_PointAcys(Objects<MPointAccuracy>(b.PointAcys));
    r->set_RelativeAcys(Objects<MRelativeAccuracy>(b.RelativeAcys));
    r->set_NeighborRelAcys(Objects<MRelativeAccuracy>(b.NeighborRelAcys));
    // Without a summary the property is left alone and stays null, which the writer treats as
    // missing.
    if (b.ParamAcy)
        r->set_ParamAcy(std::make_shared<MPlaneParameterAccuracy>(std::make_unique<E::PlaneParameterAccuracy>(*b.ParamAcy)));
    r->set_DeltaDir(b.DeltaDir);
    r->set_DeltaDis(b.DeltaDis);
    r->set_Wcita(b.Wcita);
    r->set_Itertimes(b.Itertimes);
    // TS and Wcita are stored whole whatever Itertimes holds; the count is applied when they are
    // read, so the order of these setters does not matter.
    r->set_TS(b.TS);
    r->set_AdjustType(b.AdjustType);
    return r;
}

std::u16string Out16(const std::string& name) {
    const std::string path = ReportFixtures::OutPath(name);
    return std::u16string(path.begin(), path.end());  // ASCII build paths
}

// Goes through the setters one by one, so the limit file written from this object also tests the
// properties.
Host::Ref<MPlaneAdjustLimitErrorInfo> LimitObject(const E::PlaneAdjustLimitErrorInfo& l) {
    auto o = std::make_shared<MPlaneAdjustLimitErrorInfo>();
    o->set_FreeNetDisLimitValue(l.FreeNetDisLimitValue);
    o->set_FreeNetDirLimitValue(l.FreeNetDirLimitValue);
    o->set_ConsNetKnDisLimitValue(l.ConsNetKnDisLimitValue);
    o->set_ConsNetKnDirLimitValue(l.ConsNetKnDirLimitValue);
    o->set_ConsNetUnKnDisLimitValue(l.ConsNetUnKnDisLimitValue);
    o->set_ConsNetUnKnDirLimitValue(l.ConsNetUnKnDirLimitValue);
    o->set_ConsNetDPointErrorLimitValue(l.ConsNetDPointErrorLimitValue);
    o->set_ConsNetDRefAccErrorLimitValue(l.ConsNetDRefAccErrorLimitValue);
    return o;
}

// ---------------------------------------------------------------------------------------------------
// MPlaneAjustResult
// ---------------------------------------------------------------------------------------------------

TEST(MPlaneAjustResult, NewResultIsEmpty) {
    MPlaneAjustResult r;
    EXPECT_TRUE(r.get_ApproxCoords()->empty());
    EXPECT_TRUE(r.get_NeighborRelAcys()->empty());
    EXPECT_EQ(r.get_ParamAcy(), nullptr);
    EXPECT_TRUE(r.get_TS()->empty());
    // Even on a new result Wcita has two entries, so a host can index both without checking the
    // length.
    EXPECT_EQ(*r.get_Wcita(), (std::vector<double>{0.0, 0.0}));
    EXPECT_EQ(r.get_Itertimes(), 0);
    EXPECT_EQ(r.get_AdjustType(), 0);
}

TEST(MPlaneAjustResult, TsAndWcitaGettersFollowItertimes) {
    MPlaneAjustResult r;
    r.set_TS(std::vector<double>{1.5, 1.2, 1.1, 1.05, 1.01});
    r.set_Wcita(std::vector<double>{3.0, 4.0, 5.0});
    // With Itertimes at 0 the stored values are hidden, not lost: they appear as soon as the count
    // is raised.
    EXPECT_TRUE(r.get_TS()->empty());  // no estimation
    EXPECT_EQ(*r.get_Wcita(), (std::vector<double>{0.0, 0.0}));
    r.set_Itertimes(3);
    // Three iterations give the first three of five stored factors. Wcita does not follow the
    // count this way: it gives its first two entries, so 5.0 is not returned.
    EXPECT_EQ(*r.get_TS(), (std::vector<double>{1.5, 1.2, 1.1}));
    EXPECT_EQ(*r.get_Wcita(), (std::vector<double>{3.0, 4.0}));
    r.set_TS(std::nullopt);  // ignored
    r.set_Wcita(std::nullopt);
    EXPECT_EQ(r.get_TS()->size(), 3u);
    EXPECT_EQ((*r.get_Wcita())[1], 4.0);
    // Fewer stored than asked for: the TS getter gives what there is, Wcita marks what is missing.
    r.set_Itertimes(7);
    // Seven asked for but five stored gives five; the list is not padded.
    EXPECT_EQ(r.get_TS()->size(), 5u);
    r.set_Wcita(std::vector<double>{3.0});
    // The entries are checked singly because NaN is unequal to itself, so comparing whole vectors
    // could not succeed.
    const auto w = *r.get_Wcita();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], 3.0);
    EXPECT_TRUE(std::isnan(w[1]));
    // An empty array is not null: it replaces what was stored, and the missing first entry then
    // reads as NaN.
    r.set_Wcita(std::vector<double>{});
    EXPECT_TRUE(std::isnan((*r.get_Wcita())[0]));
    // A negative count acts like zero, giving two zeros and no factors, even though Wcita is empty
    // at this point.
    r.set_Itertimes(-2);
    EXPECT_EQ(*r.get_Wcita(), (std::vector<double>{0.0, 0.0}));
    EXPECT_TRUE(r.get_TS()->empty());
}

TEST(MPlaneAjustResult, NullArraysEmptyEveryListButTheNeighbourPairs) {
    const auto r = FromBundle(ReportFixtures::Bundle("constrained"));
    ASSERT_EQ(r->get_NeighborRelAcys()->size(), 2u);
    // For this list null means "leave as it is", so both pairs survive. Only an empty array clears
    // it.
    r->set_NeighborRelAcys(std::nullopt);
    EXPECT_EQ(r->get_NeighborRelAcys()->size(), 2u);
    r->set_NeighborRelAcys(std::vector<Host::Ref<MRelativeAccuracy>>{});
    EXPECT_TRUE(r->get_NeighborRelAcys()->empty());

    // The remaining six lists are emptied by null. They read back as empty arrays, never as null,
    // unlike the lists of the input bundle.
    r->set_KnownPoints(std::nullopt);
    r->set_ApproxCoords(std::nullopt);
    r->set_DirAcys(std::nullopt);
    r->set_SidAcys(std::nullopt);
    r->set_PointAcys(std::nullopt);
    r->set_RelativeAcys(std::nullopt);
    EXPECT_TRUE(r->get_KnownPoints()->empty());
    EXPECT_TRUE(r->get_ApproxCoords()->empty());
    EXPECT_TRUE(r->get_DirAcys()->empty());
    EXPECT_TRUE(r->get_SidAcys()->empty());
    EXPECT_TRUE(r->get_PointAcys()->empty());
    EXPECT_TRUE(r->get_RelativeAcys()->empty());
}

// The bundle keeps copies: the host's objects may change or go, and returned objects are independent.
TEST(MPlaneAjustResult, ListsHoldCopies) {
    MPlaneAjustResult r;
    auto p = std::make_shared<MPointAccuracy>();
    p->set_PName(u"P点");
    p->set_Mp(12.5);
    r.set_PointAcys(std::vector{p});
    // Changing the original and then disposing it must not reach the stored record, which keeps
    // 12.5.
    p->set_Mp(99.0);
    p->Dispose();
    auto got = r.get_PointAcys();
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ((*got)[0]->get_PName(), u"P点");
    EXPECT_EQ((*got)[0]->get_Mp(), 12.5);
    (*got)[0]->set_Mp(1.0);
    // Editing a returned object does not write back; to change a record the host has to set the
    // whole list again.
    EXPECT_EQ((*r.get_PointAcys())[0]->get_Mp(), 12.5);

    // A null element raises and leaves the list as it was.
    EXPECT_THROW(r.set_PointAcys(std::vector<Host::Ref<MPointAccuracy>>{std::make_shared<MPointAccuracy>(), nullptr}),
                 Host::NullReferenceError);
    EXPECT_EQ(r.get_PointAcys()->size(), 1u);
    // p was disposed above. A disposed element raises a different error from a null one, but the
    // stored list stays intact in both cases.
    EXPECT_THROW(r.set_PointAcys(std::vector{p}), Host::InvalidOperationError);  // disposed element
    EXPECT_EQ(r.get_PointAcys()->size(), 1u);

    auto a = std::make_shared<MPlaneParameterAccuracy>();
    a->set_R(6);
    r.set_ParamAcy(a);
    a->set_R(7);
    EXPECT_EQ(r.get_ParamAcy()->get_R(), 6);
    // Each call returns a new copy, so the 8 goes into an object that is dropped at once.
    r.get_ParamAcy()->set_R(8);
    EXPECT_EQ(r.get_ParamAcy()->get_R(), 6);
    // Here null does clear the value, unlike TS and Wcita, where it is ignored.
    r.set_ParamAcy(nullptr);
    EXPECT_EQ(r.get_ParamAcy(), nullptr);

    // Taken before the engine list is cleared. GetData works on the result's own data, while this
    // copy must keep its point.
    const E::PlaneAdjustResultInformation data = r.get_Data();
    r.GetData()->PointAcys.clear();
    EXPECT_EQ(data.PointAcys.size(), 1u);
}

TEST(MPlaneAjustResult, AdoptedBundleAndDispose) {
    auto bundle = std::make_unique<E::PlaneAdjustResultInformation>(ReportFixtures::Bundle("free_helmert"));
    bundle->RelativeAcys.push_back(nullptr);  // an engine user's hole in a list reads as a null element
    // The constructor takes ownership of the engine bundle, so nothing is copied and the caller's
    // pointer is empty afterwards.
    MPlaneAjustResult r(std::move(bundle));
    EXPECT_EQ(r.get_AdjustType(), 3);
    EXPECT_EQ(*r.get_TS(), (std::vector<double>{1.2345, 1.0049}));
    const auto rel = *r.get_RelativeAcys();
    // Two pairs from the fixture plus the hole: it keeps its place, so the indexes of the other
    // elements do not shift.
    ASSERT_EQ(rel.size(), 3u);
    EXPECT_EQ(rel[2], nullptr);
    EXPECT_EQ(rel[1]->get_SP(), u"N1");
    // Disposing twice is allowed, after which both getters and setters raise.
    r.Dispose();
    r.Dispose();
    EXPECT_THROW(r.get_PointAcys(), Host::InvalidOperationError);
    EXPECT_THROW(r.set_AdjustType(1), Host::InvalidOperationError);
}

TEST(MPlaneAdjustLimitErrorInfo, EightLimitsStartAtZero) {
    MPlaneAdjustLimitErrorInfo l;
    const E::PlaneAdjustLimitErrorInfo zero = l.get_Data();
    EXPECT_EQ(zero.FreeNetDisLimitValue + zero.FreeNetDirLimitValue + zero.ConsNetKnDisLimitValue +
                  zero.ConsNetKnDirLimitValue + zero.ConsNetUnKnDisLimitValue + zero.ConsNetUnKnDirLimitValue +
                  zero.ConsNetDPointErrorLimitValue + zero.ConsNetDRefAccErrorLimitValue,
              0.0);
    // Each getter is compared with the field of the same name, so a property wired to another
    // field is caught wherever the two limits differ.
    const auto o = LimitObject(ReportFixtures::Limits("exceeded"));
    const E::PlaneAdjustLimitErrorInfo& want = ReportFixtures::Limits("exceeded");
    EXPECT_EQ(o->get_FreeNetDisLimitValue(), want.FreeNetDisLimitValue);
    EXPECT_EQ(o->get_FreeNetDirLimitValue(), want.FreeNetDirLimitValue);
    EXPECT_EQ(o->get_ConsNetKnDisLimitValue(), want.ConsNetKnDisLimitValue);
    EXPECT_EQ(o->get_ConsNetKnDirLimitValue(), want.ConsNetKnDirLimitValue);
    EXPECT_EQ(o->get_ConsNetUnKnDisLimitValue(), want.ConsNetUnKnDisLimitValue);
    EXPECT_EQ(o->get_ConsNetUnKnDirLimitValue(), want.ConsNetUnKnDirLimitValue);
    EXPECT_EQ(o->get_ConsNetDPointErrorLimitValue(), want.ConsNetDPointErrorLimitValue);
    EXPECT_EQ(o->get_ConsNetDRefAccErrorLimitValue(), want.ConsNetDRefAccErrorLimitValue);
    E::PlaneAdjustLimitErrorInfo copy = o->get_Data();
    copy.ConsNetKnDirLimitValue = 9.0;
    // The fixture's limit is 0.5. Setting 9.0 in the copy must show neither through the property
    // nor in the engine data.
    EXPECT_EQ(o->get_ConsNetKnDirLimitValue(), 0.5);
    EXPECT_EQ(o->GetData()->ConsNetKnDirLimitValue, 0.5);
    EXPECT_NE(copy.ConsNetKnDirLimitValue, o->get_ConsNetKnDirLimitValue());
}

// ---------------------------------------------------------------------------------------------------
// MPlaneAdjustFileIO
// ---------------------------------------------------------------------------------------------------

// Filled through the properties, the bundle gives the same files as the engine bundle it was made from.
TEST(MPlaneAdjustFileIO, WritesTheThreeFilesOfResultsGivenThroughTheProperties) {
    struct Case {
        const char* bundle;
        const char* report;
        const char* map;
        const char* limits;
    } const cases[] = {
        {"constrained_helmert", "report_constrained_helmert.txt", "map_constrained.txt",
         "limit_constrained_helmert_exceeded.txt"},
        {"free_helmert", "report_free_helmert.txt", "map_free.txt", "limit_free_helmert_exceeded.txt"},
    };
    // One writer serves all saves and both cases reuse the same file names. The second case
    // therefore passes only if a save replaces the old content instead of adding to it.
    MPlaneAdjustFileIO io;
    const auto limits = LimitObject(ReportFixtures::Limits("exceeded"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bundle);
        const auto r = FromBundle(ReportFixtures::Bundle(c.bundle));
        ASSERT_TRUE(io.SaveAdjustResultInfo(r, Out16("facade_report.txt")));
        EXPECT_EQ(io.GetErrorMsg(), u"");
        // Compared byte for byte, so encoding, spacing and line endings count as well as the
        // figures.
        EXPECT_EQ(ReportFixtures::ReadBytes(ReportFixtures::OutPath("facade_report.txt")), ReportFixtures::Expected(c.report));
        ASSERT_TRUE(io.SaveAdjustToMapFile(r, Out16("facade_map.txt")));
        EXPECT_EQ(ReportFixtures::ReadBytes(ReportFixtures::OutPath("facade_map.txt")), ReportFixtures::Expected(c.map));
        ASSERT_TRUE(io.SaveLimitOverRunInfo(r, Out16("facade_limit.txt"), limits));
        EXPECT_EQ(ReportFixtures::ReadBytes(ReportFixtures::OutPath("facade_limit.txt")), ReportFixtures::Expected(c.limits));
    }
}

// File names reach the operating system in UTF-8: the file a user sees is called 报告.txt.
TEST(MPlaneAdjustFileIO, FileNamesInThePlatformsEncoding) {
    const std::filesystem::path folder = ReportFixtures::OutPath("names");
    // Cleared first, because the test ends by counting the files in this folder, and leftovers
    // from an earlier run would spoil the count.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string base = folder.string();
    const std::u16string base16(base.begin(), base.end());
    MPlaneAdjustFileIO io;
    const auto r = FromBundle(ReportFixtures::Bundle("free"));
    ASSERT_TRUE(io.SaveAdjustToMapFile(r, base16 + u"/报告.txt"));
    // The escapes are the UTF-8 bytes of 报告, written out so that the check does not depend on the
    // source file's encoding.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(base + "/\xE6\x8A\xA5\xE5\x91\x8A.txt")));

    // The length 8 is given explicitly because the literal contains a NUL; without it the string
    // would end after "/a". Such a name must be refused, since a C-style open would cut it at the
    // same place.
    EXPECT_THROW(io.SaveAdjustResultInfo(r, base16 + std::u16string(u"/a\0b.txt", 8)), Host::ArgumentError);
    // 0xD800 is half of a surrogate pair and has no valid UTF-8 form, so the name is refused
    // instead of being written with a substitute character.
    EXPECT_THROW(io.SaveAdjustToMapFile(r, base16 + u"/bad\xD800.txt"), Host::ArgumentError);
    EXPECT_THROW(io.SaveLimitOverRunInfo(r, u"", std::make_shared<MPlaneAdjustLimitErrorInfo>()), Host::ArgumentError);
    // A null name raises a different error from an empty one, which counts as a bad argument.
    EXPECT_THROW(io.SaveAdjustResultInfo(r, std::nullopt), Host::NullReferenceError);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 1u);  // nothing written under a cut or altered name
}

TEST(MPlaneAdjustFileIO, FailuresReachTheHost) {
    MPlaneAdjustFileIO io;
    const auto r = FromBundle(ReportFixtures::Bundle("constrained"));
    const auto limits = std::make_shared<MPlaneAdjustLimitErrorInfo>();

    // The writer also prints its failure to standard output, so that is captured to check the line
    // and keep it out of the test log. The printed text ends with a newline, the stored message
    // does not.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(io.SaveAdjustResultInfo(r, Out16("no_such_folder/report.txt")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: print - Error opening file\n");
    EXPECT_EQ(io.GetErrorMsg(), u"Error: print - Error opening file");

    r->set_ParamAcy(nullptr);
    // The limit file cannot be made without the accuracy summary. This is reported by a false
    // return and a message, not by an exception.
    EXPECT_FALSE(io.SaveLimitOverRunInfo(r, Out16("refused.txt"), limits));
    EXPECT_EQ(io.GetErrorMsg(), u"平差结果中没有平差精度信息！");
    EXPECT_TRUE(io.SaveAdjustToMapFile(r, Out16("refused_map.txt")));  // the map file does not need it
    // The successful save clears the message left by the refused one, so GetErrorMsg describes the
    // latest call.
    EXPECT_EQ(io.GetErrorMsg(), u"");

    // Null and disposed arguments raise, while file trouble and incomplete results return false; a
    // host has to handle both ways.
    EXPECT_THROW(io.SaveAdjustResultInfo(nullptr, Out16("x.txt")), Host::NullReferenceError);
    EXPECT_THROW(io.SaveLimitOverRunInfo(r, Out16("x.txt"), nullptr), Host::NullReferenceError);
    limits->Dispose();
    EXPECT_THROW(io.SaveLimitOverRunInfo(r, Out16("x.txt"), limits), Host::InvalidOperationError);
    r->Dispose();
    EXPECT_THROW(io.SaveAdjustToMapFile(r, Out16("x.txt")), Host::InvalidOperationError);
    // The calls given this name so far must all raise before the file is opened, so its presence
    // would mean that one had begun writing.
    EXPECT_FALSE(std::filesystem::exists(ReportFixtures::OutPath("x.txt")));
    io.Dispose();
    io.Dispose();
    EXPECT_THROW(io.GetErrorMsg(), Host::InvalidOperationError);
    // The result passed here is new and valid, so the exception can only come from the disposed
    // writer.
    EXPECT_THROW(io.SaveAdjustToMapFile(FromBundle(ReportFixtures::Bundle("free")), Out16("x.txt")),
                 Host::InvalidOperationError);
}

}  // namespace
