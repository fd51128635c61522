// Checks that the three plane files agree with the bundle they were written from: every point,
// direction and distance row carries the record's figures in its columns, the summary carries the
// overall record, and the map file and over-limit report have exactly the lines the records call for.
// For results of a real adjustment, where no expected file can be written in advance.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/CodePage.h"
#include "foundation/ReportWriter.h"
#include "plane/PlaneAdjustResultInformation.h"

namespace ReportChecks {

using Quenor_Engine::PlaneAdjustResultInformation;
using Quenor_Engine::ReportWriter;

inline std::string Pad(const std::string& s, int width) {
    return s.size() >= static_cast<std::size_t>(width) ? s : std::string(width - s.size(), ' ') + s;
}
inline std::string Fx(double v, int decimals, int width) { return Pad(ReportWriter::FormatFixed(v, decimals), width); }
inline std::string No(std::size_t i, int width) { return Pad(std::to_string(i + 1), width); }

inline std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", from);
        EXPECT_NE(end, std::string::npos) << "a line without CR LF";
        if (end == std::string::npos) break;
        lines.push_back(bytes.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

inline bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline std::size_t KnownCount(const PlaneAdjustResultInformation& r) {
    return r.AdjustType >= 2 ? 0 : r.KnownPoints.size();
}

/// The adjustment report holds a row for every record with the record's figures, and the overall record.
inline void CheckReport(const PlaneAdjustResultInformation& r, const std::string& bytes) {
    const std::vector<std::string> lines = Lines(bytes);
    ASSERT_GT(lines.size(), 40u);
    const std::size_t k = KnownCount(r);
    for (std::size_t i = 0; i < r.ApproxCoords.size(); ++i) {
        const auto& p = *r.ApproxCoords[i];
        EXPECT_TRUE(Has(lines, No(i, 26) + Pad(p.PointName, 21) + Fx(p.X, 5, 23) + Fx(p.Y, 5, 23))) << p.PointName;
    }
    for (std::size_t i = 0; i < r.DirAcys.size(); ++i) {
        const auto& d = *r.DirAcys[i];
        EXPECT_TRUE(Has(lines, No(i, 16) + Pad(d.SP, 21) + Pad(d.EP, 21) + "     L" + Fx(d.L, 6, 14) + Fx(d.M, 2, 8) +
                                   Fx(d.V, 2, 8) + Fx(d.Rlt, 6, 14) + Fx(d.Ri, 2, 7)))
            << "direction " << i;
    }
    for (std::size_t i = 0; i < r.SidAcys.size(); ++i) {
        const auto& s = *r.SidAcys[i];
        EXPECT_TRUE(Has(lines, No(i, 16) + Pad(s.SP, 21) + Pad(s.EP, 21) + "     S" + Fx(s.S, 5, 14) + Fx(s.M, 2, 8) +
                                   Fx(s.V, 2, 8) + Fx(s.Rlt, 5, 14) + Fx(s.Ri, 2, 7)))
            << "distance " << i;
    }
    for (std::size_t i = 0; i < r.PointAcys.size(); ++i) {
        const auto& p = *r.PointAcys[i];
        std::string row = No(i, 16) + Pad(p.PName, 21) + Fx(p.X, 5, 15) + Fx(p.Y, 5, 15);
        if (i >= k)
            row += Fx(p.Mx, 2, 8) + Fx(p.My, 2, 8) + Fx(p.Mp, 2, 8) + Fx(p.E, 2, 8) + Fx(p.F, 2, 8) + Fx(p.T, 6, 12);
        EXPECT_TRUE(Has(lines, row)) << p.PName;
    }
    for (std::size_t i = 0; i < r.RelativeAcys.size(); ++i) {
        const auto& a = *r.RelativeAcys[i];
        EXPECT_TRUE(Has(lines, No(i, 6) + Pad(a.SP, 21) + Pad(a.EP, 21) + Fx(a.A, 6, 12) + Fx(a.MA, 2, 8) +
                                   Fx(a.S, 5, 12) + Fx(a.MS, 2, 8) + Pad(std::to_string(a.SDivMS), 11) +
                                   Fx(a.M, 2, 8) + Fx(a.E, 2, 8) + Fx(a.F, 2, 8) + Fx(a.T, 6, 12)))
            << "pair " << i;
    }
    ASSERT_NE(r.ParamAcy, nullptr);
    const auto& a = *r.ParamAcy;
    EXPECT_TRUE(Has(lines, std::string(41, ' ') + "PVV1 = " + ReportWriter::FormatFixed(a.Pvv1, 2) + std::string(6, ' ') +
                               "PVV2 = " + ReportWriter::FormatFixed(a.Pvv2, 2)));
    EXPECT_TRUE(Has(lines, std::string(46, ' ') + Quenor_Engine::Gbk("多余观测值总数：") + std::to_string(a.R)));
    EXPECT_TRUE(Has(lines, std::string(39, ' ') + Quenor_Engine::Gbk("后验单位权中误差(sec)：") +
                               ReportWriter::FormatFixed(a.PostUW, 2)));
    const bool helmert = r.Itertimes > 0;
    EXPECT_EQ(bytes.find(Quenor_Engine::Gbk("方差分量估计结果")) != std::string::npos, helmert);
    if (helmert) {
        for (int i = 0; i < r.Itertimes; ++i)
            EXPECT_TRUE(Has(lines, Pad(std::to_string(i + 1), 46) + Pad("1 : ", 18) + ReportWriter::FormatFixed(r.TS[i], 3)));
        EXPECT_NE(bytes.find(Fx(r.Wcita[0], 3, 28)), std::string::npos);
        EXPECT_NE(bytes.find(Fx(r.DeltaDis, 3, 14)), std::string::npos);
    }
}

/// The map file: the counts line, one line per point, observation and pair, the separator and the
/// weakest pair.
inline void CheckMap(const PlaneAdjustResultInformation& r, const std::string& bytes) {
    const std::vector<std::string> lines = Lines(bytes);
    const std::size_t k = KnownCount(r);
    ASSERT_EQ(lines.size(), 1 + r.PointAcys.size() + r.DirAcys.size() + r.SidAcys.size() + 1 + r.RelativeAcys.size() + 7);
    EXPECT_EQ(lines[0], std::to_string(k) + "      " + std::to_string(r.PointAcys.size()));
    for (std::size_t i = 0; i < r.PointAcys.size(); ++i) {
        const auto& p = *r.PointAcys[i];
        std::string row = Pad(p.PName, 21) + Fx(p.X, 5, 15) + Fx(p.Y, 5, 15);
        if (i >= k)
            row += Fx(p.Mx, 2, 8) + Fx(p.My, 2, 8) + Fx(p.Mp, 2, 8) + Fx(p.E, 2, 8) + Fx(p.F, 2, 8) + Fx(p.T, 6, 12);
        EXPECT_EQ(lines[1 + i], row);
    }
    EXPECT_EQ(lines[1 + r.PointAcys.size() + r.DirAcys.size() + r.SidAcys.size()], "        end1     end1");
}

/// The over-limit report against tolerances of 0: every non-zero residual and every positive error of
/// the tested kinds is listed, each once.
inline void CheckLimitsAtZero(const PlaneAdjustResultInformation& r, const std::string& bytes) {
    const std::vector<std::string> lines = Lines(bytes);
    std::size_t listed = 0;
    for (const auto& d : r.DirAcys) listed += d->V != 0.0;
    for (const auto& s : r.SidAcys) listed += s->V != 0.0;
    if (r.AdjustType >= 2) {
        EXPECT_EQ(lines.size(), 15 + listed);
        return;
    }
    for (std::size_t i = KnownCount(r); i < r.PointAcys.size(); ++i) listed += r.PointAcys[i]->Mp > 0.0;
    for (const auto& a : r.NeighborRelAcys) listed += a->M > 0.0;
    EXPECT_EQ(lines.size(), 35 + listed);
}

}  // namespace ReportChecks
