// The result bundles and tolerances of the plane report tests, read from data/report_bundles.txt (the
// file make_expected.py writes the expected reports from). Names are UTF-8 there and GBK here. A test
// program of another folder defines QUENOR_REPORT_DATA as the path of tests/plane/data before including.
#pragma once

#ifndef QUENOR_REPORT_DATA
// Parses a text file of whitespace-separated records into named result bundles and named tolerance
// sets, and hands them to tests as const references. Read keeps a pointer to the current bundle,
// so a bundle line must come before the lines that fill it, while limit lines stand on their own.
// All parses the file on its first call and keeps the result, which Bundle and Limits then search
// by name. The other helpers load files as raw bytes, build paths and convert between report text
// and lists of lines.
#define QUENOR_REPORT_DATA QUENOR_TEST_DATA
#endif

#include <charconv>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/CodePage.h"
#include "plane/PlaneAdjustResultInformation.h"

namespace ReportFixtures {

using Quenor_Engine::PlaneAdjustLimitErrorInfo;
using Quenor_Engine::PlaneAdjustResultInformation;

// The end pointer must reach the end of the text, so 1.5 is read, while 1.5x and 1,5 stop at the x
// and the comma and throw. std::from_chars ignores the locale, so the decimal point is the same on
// every machine.
inline double Num(const std::string& text) {
    double v = 0.0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) throw std::runtime_error("bad number " + text);
    return v;
}

inline int Int(const std::string& text) { return std::stoi(text); }

struct Fixtures {
    std::map<std::string, PlaneAdjustResultInformation> bundles;
    std::map<std::string, PlaneAdjustLimitErrorInfo> limits;
};

inline Fixtures Read(const std::string& path) {
    using namespace Quenor_Engine;
    Fixtures out;
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Points into out.bundles. A std::map does not move its elements when others are inserted, so
    // the pointer stays good until the next bundle line.
    PlaneAdjustResultInformation* cur = nullptr;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        // Splitting at whitespace means a name cannot contain a space; a CR at the end of a line
        // is dropped too.
        std::vector<std::string> f{std::istream_iterator<std::string>(ls), std::istream_iterator<std::string>()};
        // The empty test comes first because a blank line has no f[0].
        if (f.empty() || f[0][0] == '#') continue;
        const std::string& key = f[0];
        auto pt = [&](std::size_t at) {
            auto p = std::make_unique<Point2D>();
            p->PointName = Gbk(f[at]);
            p->X = Num(f[at + 1]);
            p->Y = Num(f[at + 2]);
            return p;
        };
        if (key == "bundle") {
            cur = &out.bundles[f[1]];
            // With four fields the bundle starts from the one named in the last field, which must
            // already have been read or at() throws. The third field is not looked at. Later dir,
            // sid or point lines then add to the lists taken over, while type, param and helmert
            // lines replace values.
            if (f.size() == 4) *cur = out.bundles.at(f[3]);
        } else if (key == "type") {
            cur->AdjustType = Int(f[1]);
        } else if (key == "approx") {
            cur->ApproxCoords.push_back(pt(1));
        } else if (key == "known") {
            cur->KnownPoints.push_back(pt(1));
        } else if (key == "dir") {
            // The fields run L, V, Rlt, M, Ri, which is not the column order of the report row (L,
            // M, V, Rlt, Ri). The sid lines use the same layout.
            auto d = std::make_unique<DirectAccuaracy>();
            d->SP = Gbk(f[1]);
            d->EP = Gbk(f[2]);
            d->Type = "L";
            d->L = Num(f[3]);
            d->V = Num(f[4]);
            d->Rlt = Num(f[5]);
            d->M = Num(f[6]);
            d->Ri = Num(f[7]);
            cur->DirAcys.push_back(std::move(d));
        } else if (key == "sid") {
            auto s = std::make_unique<SideAccuracy>();
            s->SP = Gbk(f[1]);
            s->EP = Gbk(f[2]);
            s->Type = "S";
            s->S = Num(f[3]);
            s->V = Num(f[4]);
            s->Rlt = Num(f[5]);
            s->M = Num(f[6]);
            s->Ri = Num(f[7]);
            cur->SidAcys.push_back(std::move(s));
        } else if (key == "point") {
            auto p = std::make_unique<PointAccuracy>();
            p->PName = Gbk(f[1]);
            p->X = Num(f[2]);
            p->Y = Num(f[3]);
            p->Mx = Num(f[4]);
            p->My = Num(f[5]);
            p->Mp = Num(f[6]);
            p->E = Num(f[7]);
            p->F = Num(f[8]);
            p->T = Num(f[9]);
            cur->PointAcys.push_back(std::move(p));
        } else if (key == "rel" || key == "nbr") {
            // Both kinds share one layout and differ only in the list they join. SDivMS is a whole
            // number and sits between M and E.
            auto r = std::make_unique<RelativeAccuracy>();
            r->SP = Gbk(f[1]);
            r->EP = Gbk(f[2]);
            r->A = Num(f[3]);
            r->MA = Num(f[4]);
            r->S = Num(f[5]);
            r->MS = Num(f[6]);
            r->M = Num(f[7]);
            r->SDivMS = Int(f[8]);
            r->E = Num(f[9]);
            r->F = Num(f[10]);
            r->T = Num(f[11]);
            (key == "rel" ? cur->RelativeAcys : cur->NeighborRelAcys).push_back(std::move(r));
        } else if (key == "param") {
            // A fresh object replaces the whole record, so a bundle started from another one keeps
            // none of its param figures.
            auto a = std::make_unique<PlaneParameterAccuracy>();
            a->PrioUW = Num(f[1]);
            a->PostUW = Num(f[2]);
            a->R = Int(f[3]);
            a->Ri = Num(f[4]);
            a->Pvv1 = Num(f[5]);
            a->Pvv2 = Num(f[6]);
            a->KnPNum = Int(f[7]);
            a->UknPNum = Int(f[8]);
            a->DirNum = Int(f[9]);
            a->SidNum = Int(f[10]);
            a->AziNum = Int(f[11]);
            a->BslNum = Int(f[12]);
            a->StaNum = Int(f[13]);
            a->MSErr = Num(f[14]);
            a->FixedErr = Num(f[15]);
            a->ScaledErr = Num(f[16]);
            cur->ParamAcy = std::move(a);
        } else if (key == "helmert") {
            cur->Itertimes = Int(f[1]);
            cur->DeltaDir = Num(f[2]);
            cur->DeltaDis = Num(f[3]);
        } else if (key == "ts" || key == "wcita") {
            auto& list = key == "ts" ? cur->TS : cur->Wcita;
            // Clearing makes the line replace the values taken over from another bundle instead of
            // extending them. The count is free, but code that indexes TS up to Itertimes, as
            // CheckReport does, needs at least that many.
            list.clear();
            for (std::size_t i = 1; i < f.size(); ++i) list.push_back(Num(f[i]));
        } else if (key == "limit") {
            PlaneAdjustLimitErrorInfo& l = out.limits[f[1]];
            l.FreeNetDisLimitValue = Num(f[2]);
            l.FreeNetDirLimitValue = Num(f[3]);
            l.ConsNetKnDisLimitValue = Num(f[4]);
            l.ConsNetKnDirLimitValue = Num(f[5]);
            l.ConsNetUnKnDisLimitValue = Num(f[6]);
            l.ConsNetUnKnDirLimitValue = Num(f[7]);
            l.ConsNetDPointErrorLimitValue = Num(f[8]);
            l.ConsNetDRefAccErrorLimitValue = Num(f[9]);
        } else {
            // A misspelt key stops the reading here, so a record cannot go missing unnoticed.
            throw std::runtime_error("unknown line " + line);
        }
    }
    return out;
}

/// The fixtures of this folder, read once.
inline const Fixtures& All() {
    // If Read throws, the static stays uninitialized and the next call tries again.
    static const Fixtures fixtures = Read(std::string(QUENOR_REPORT_DATA) + "/report_bundles.txt");
    return fixtures;
}

// An unknown name throws std::out_of_range instead of yielding an empty bundle.
inline const PlaneAdjustResultInformation& Bundle(const std::string& name) { return All().bundles.at(name); }
inline const PlaneAdjustLimitErrorInfo& Limits(const std::string& name) { return All().limits.at(name); }

// Binary mode keeps CR LF as two bytes on Windows, which Lines relies on. A file that cannot be
// opened gives an empty string.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string Expected(const std::string& name) { return ReadBytes(std::string(QUENOR_REPORT_DATA) + "/" + name); }
inline std::string OutPath(const std::string& name) { return std::string(QUENOR_TEST_OUT) + "/" + name; }

/// Splits a report into its lines (without the CR LF).
inline std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", from);
        // A last line without CR LF is still kept, whereas a closing CR LF adds no empty line:
        // both "a\r\nb" and "a\r\nb\r\n" give a and b.
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(from));
            break;
        }
        lines.push_back(bytes.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

// Ends every line with CR LF, the last one included, so it restores the input of Lines exactly
// when that ended in CR LF.
inline std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

}  // namespace ReportFixtures
