#include "HtmlReport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace QuenorCli {

namespace {

std::string Esc(const std::string& s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Fixed(double v, int decimals) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

/// A column of a table: the JSON key, its heading and how the cell shows it.
struct Col {
    const char* key;
    const char* head;
    int decimals;  // -1: text as it is; -2: yes/no; -3: a list of names joined by "-"
};

/// A value's text in a cell and its data-v.
std::string Cell(const Json& row, const Col& c) {
    const auto it = row.find(c.key);
    if (it == row.end() || it->is_null()) return "<td data-v=\"\"></td>";
    const Json& v = *it;
    if (c.decimals == -3 && v.is_array()) {
        std::string names;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) names.push_back('-');
            names.append(v[i].get<std::string>());
        }
        return "<td data-v=\"" + Esc(names) + "\">" + Esc(names) + "</td>";
    }
    if (v.is_boolean()) {
        const bool b = v.get<bool>();
        return std::string("<td data-v=\"") + (b ? "true" : "false") + "\"" + (b && c.decimals == -2 ? " class=\"yes\"" : "") +
               ">" + (b ? "yes" : "no") + "</td>";
    }
    if (v.is_number()) {
        const std::string raw = v.dump();
        const std::string shown = c.decimals >= 0 && v.is_number_float() ? Fixed(v.get<double>(), c.decimals) : raw;
        return "<td class=\"n\" data-v=\"" + raw + "\">" + shown + "</td>";
    }
    const std::string text = v.is_string() ? v.get<std::string>() : v.dump();
    return "<td data-v=\"" + Esc(text) + "\">" + Esc(text) + "</td>";
}

/// A sortable table of the objects of `rows` (the first kHtmlRows).
std::string Table(const char* id, const std::string& caption, const Json& rows, const std::vector<Col>& cols) {
    if (!rows.is_array() || rows.empty()) return "";
    std::string s = "<section><h2>" + Esc(caption) + "</h2>\n<table class=\"sortable\" id=\"table-" + std::string(id) + "\"><thead><tr>";
    for (const Col& c : cols) s += std::string("<th data-key=\"") + c.key + "\">" + Esc(c.head) + "</th>";
    s += "</tr></thead>\n<tbody>\n";
    const std::size_t n = std::min(rows.size(), kHtmlRows);
    for (std::size_t i = 0; i < n; ++i) {
        const bool over = rows[i].value("over_limit", false) || rows[i].value("flagged", false);
        s += over ? "<tr class=\"over\">" : "<tr>";
        for (const Col& c : cols) s += Cell(rows[i], c);
        s += "</tr>\n";
    }
    s += "</tbody></table>\n";
    if (rows.size() > n)
        s += "<p class=\"note\">The first " + std::to_string(n) + " of " + std::to_string(rows.size()) +
             " rows; the JSON result holds them all.</p>\n";
    return s + "</section>\n";
}

/// The summary: one row per figure of an object.
std::string Summary(const Json& result) {
    std::string s = "<section><h2>Summary</h2>\n<table id=\"summary\"><tbody>\n";
    const auto row = [&](const std::string& k, const Json& v) {
        if (v.is_object() || v.is_array()) return;
        const std::string raw = v.is_string() ? v.get<std::string>() : v.dump();
        std::string shown = raw;
        if (v.is_number_float()) shown = Fixed(v.get<double>(), 3);
        s += "<tr><th>" + Esc(k) + "</th><td data-key=\"" + Esc(k) + "\" data-v=\"" + Esc(raw) + "\">" + Esc(shown) +
             "</td></tr>\n";
    };
    for (const char* k : {"input", "job", "adjuster", "solver_used", "status"})
        if (result.contains(k)) row(k, result.at(k));
    if (result.contains("statistics"))
        for (const auto& [k, v] : result.at("statistics").items()) row(k, v);
    for (const char* k : {"loop_error_mm_per_km", "md_mm_per_km"})
        if (result.contains(k) && !result.at(k).is_null()) row(k, result.at(k));
    if (result.contains("independent_loops")) row("independent_loops", Json(result.at("independent_loops").size()));
    s += "</tbody></table>\n";
    if (result.contains("messages"))
        for (const auto& m : result.at("messages")) s += "<p class=\"msg\">" + Esc(m.dump()) + "</p>\n";
    return s + "</section>\n";
}

/// The w-tests of the result and their critical value.
struct Tests {
    Json rows = Json::array();
    double critical = 0;
    std::string source;
};

Tests WTests(const Json& result) {
    Tests t;
    const Json* from = nullptr;
    if (result.contains("snooping") && result.at("snooping").is_object()) {
        from = &result.at("snooping");
        t.source = "the w-test of data snooping (a-priori unit-weight error)";
    } else if (result.contains("residual_tests") && result.at("residual_tests").is_object()) {
        from = &result.at("residual_tests");
        t.source = from->value("sigma_source", std::string());
    }
    if (!from) return t;
    t.critical = from->value("critical_value", 0.0);
    for (const char* k : {"tests", "angle_tests", "azimuth_tests"})
        if (from->contains(k))
            for (const auto& r : from->at(k)) t.rows.push_back(r);
    return t;
}

/// Histogram of the w values in bins of 0.5 against n·0.5·φ(w), with ±critical marked.
std::string Histogram(const Tests& t) {
    std::vector<double> w;
    for (const auto& r : t.rows)
        if (r.contains("w") && r.at("w").is_number()) w.push_back(r.at("w").get<double>());
    if (w.empty()) return "<p class=\"note\">No normalized residuals: the network has no redundancy to test.</p>\n";
    const double bin = 0.5;
    double lim = std::max(4.0, t.critical + 1.0);
    for (const double v : w) lim = std::max(lim, std::min(std::fabs(v), 12.0) + bin);
    lim = std::ceil(lim / bin) * bin;
    const std::size_t bins = static_cast<std::size_t>(std::lround(2 * lim / bin));
    std::vector<std::size_t> count(bins, 0);
    for (const double v : w) {
        const double c = std::clamp(v, -lim, lim - 1e-9);
        ++count[std::min(bins - 1, static_cast<std::size_t>((c + lim) / bin))];
    }
    const double peak = std::max(static_cast<double>(*std::max_element(count.begin(), count.end())),
                                 static_cast<double>(w.size()) * bin / std::sqrt(2 * 3.14159265358979323846));
    const double W = 560, H = 300, L = 46, R = 12, T = 20, B = 40;
    const auto X = [&](double v) { return L + (v + lim) / (2 * lim) * (W - L - R); };
    const auto Y = [&](double c) { return T + (H - T - B) * (1 - c / (peak * 1.1)); };
    std::string s = "<svg id=\"histogram\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + Fixed(W, 0) + " " +
                    Fixed(H, 0) + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    s += "<rect x=\"0\" y=\"0\" width=\"" + Fixed(W, 0) + "\" height=\"" + Fixed(H, 0) + "\" fill=\"white\"/>\n";
    {
        const double raw = peak * 1.1 / 4, p10 = std::pow(10.0, std::floor(std::log10(std::max(raw, 1.0))));
        const double step = std::max(1.0, raw <= p10 ? p10 : raw <= 2 * p10 ? 2 * p10 : raw <= 5 * p10 ? 5 * p10 : 10 * p10);
        for (double c = step; c <= peak * 1.1; c += step)
            s += "<text class=\"count-tick\" x=\"" + Fixed(L - 4, 2) + "\" y=\"" + Fixed(Y(c) + 4, 2) +
                 "\" text-anchor=\"end\">" + Fixed(c, 0) + "</text><line x1=\"" + Fixed(L, 2) + "\" y1=\"" + Fixed(Y(c), 2) +
                 "\" x2=\"" + Fixed(W - R, 2) + "\" y2=\"" + Fixed(Y(c), 2) + "\" stroke=\"#e4e4e4\"/>\n";
    }
    for (std::size_t i = 0; i < bins; ++i) {
        if (!count[i]) continue;
        const double x0 = X(-lim + static_cast<double>(i) * bin), x1 = X(-lim + static_cast<double>(i + 1) * bin);
        const bool out = std::fabs(-lim + (static_cast<double>(i) + 0.5) * bin) > t.critical && t.critical > 0;
        s += "<rect class=\"bin\" data-count=\"" + std::to_string(count[i]) + "\" x=\"" + Fixed(x0 + 0.5, 2) + "\" y=\"" +
             Fixed(Y(static_cast<double>(count[i])), 2) + "\" width=\"" + Fixed(x1 - x0 - 1, 2) + "\" height=\"" +
             Fixed(Y(0) - Y(static_cast<double>(count[i])), 2) + "\" fill=\"" + (out ? "#d0201a" : "#7a9cc6") + "\"><title>" +
             Fixed(-lim + static_cast<double>(i) * bin, 1) + " to " + Fixed(-lim + static_cast<double>(i + 1) * bin, 1) +
             ": " + std::to_string(count[i]) + "</title></rect>\n";
    }
    std::string curve = "M";
    for (int i = 0; i <= 200; ++i) {
        const double v = -lim + 2 * lim * i / 200.0;
        const double c = static_cast<double>(w.size()) * bin * std::exp(-v * v / 2) / std::sqrt(2 * 3.14159265358979323846);
        curve += (i ? " L" : "") + Fixed(X(v), 2) + " " + Fixed(Y(c), 2);
    }
    s += "<path id=\"normal-curve\" d=\"" + curve + "\" fill=\"none\" stroke=\"black\" stroke-width=\"1.5\"/>\n";
    if (t.critical > 0)
        for (const double c : {-t.critical, t.critical})
            s += "<line class=\"critical\" x1=\"" + Fixed(X(c), 2) + "\" y1=\"" + Fixed(T, 2) + "\" x2=\"" + Fixed(X(c), 2) +
                 "\" y2=\"" + Fixed(Y(0), 2) + "\" stroke=\"#d0201a\" stroke-dasharray=\"5 3\"/><text x=\"" + Fixed(X(c), 2) +
                 "\" y=\"" + Fixed(T - 6, 2) + "\" text-anchor=\"middle\" fill=\"#d0201a\">" + Fixed(c, 2) + "</text>\n";
    s += "<line x1=\"" + Fixed(L, 2) + "\" y1=\"" + Fixed(Y(0), 2) + "\" x2=\"" + Fixed(W - R, 2) + "\" y2=\"" + Fixed(Y(0), 2) +
         "\" stroke=\"black\"/>\n";
    for (double v = -std::floor(lim); v <= lim + 1e-9; v += lim > 8 ? 2 : 1)
        s += "<text x=\"" + Fixed(X(v), 2) + "\" y=\"" + Fixed(Y(0) + 14, 2) + "\" text-anchor=\"middle\">" + Fixed(v, 0) + "</text>\n";
    s += "<text x=\"" + Fixed((L + W - R) / 2, 2) + "\" y=\"" + Fixed(H - 6, 2) +
         "\" text-anchor=\"middle\">normalized residual w (" + std::to_string(w.size()) + " observations)</text>\n";
    s += "<text x=\"12\" y=\"" + Fixed((T + Y(0)) / 2, 2) + "\" transform=\"rotate(-90 12 " + Fixed((T + Y(0)) / 2, 2) +
         ")\" text-anchor=\"middle\">count</text>\n";
    return s + "</svg>\n";
}

/// A bar per element of rows: |value| / limit, the limit drawn at 1.
std::string RatioBars(const char* id, const Json& rows, const char* valueKey, const char* limitKey, const char* what) {
    if (!rows.is_array() || rows.empty()) return "";
    const std::size_t n = std::min(rows.size(), kHtmlRows);
    std::vector<double> ratio(n, 0.0);
    double top = 1.2;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = rows[i].value(valueKey, 0.0), l = rows[i].value(limitKey, 0.0);
        ratio[i] = l > 0 ? std::fabs(v) / l : 0.0;
        top = std::max(top, std::min(ratio[i], 5.0) * 1.05);
    }
    const double W = 560, H = 220, L = 40, R = 10, T = 14, B = 34;
    const double bw = (W - L - R) / static_cast<double>(n);
    const auto Y = [&](double r) { return T + (H - T - B) * (1 - std::min(r, top) / top); };
    std::string s = std::string("<svg class=\"bars\" id=\"") + id + "\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
                    Fixed(W, 0) + " " + Fixed(H, 0) + "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    s += "<rect x=\"0\" y=\"0\" width=\"" + Fixed(W, 0) + "\" height=\"" + Fixed(H, 0) + "\" fill=\"white\"/>\n";
    for (std::size_t i = 0; i < n; ++i) {
        const bool over = rows[i].value("over_limit", false);
        s += "<rect class=\"" + std::string(over ? "bar over" : "bar") + "\" x=\"" + Fixed(L + bw * static_cast<double>(i) + bw * 0.1, 2) +
             "\" y=\"" + Fixed(Y(ratio[i]), 2) + "\" width=\"" + Fixed(std::max(bw * 0.8, 0.5), 2) + "\" height=\"" +
             Fixed(Y(0) - Y(ratio[i]), 2) + "\" fill=\"" + (over ? "#d0201a" : "#5b8a5b") + "\"><title>" + what + " " +
             std::to_string(i + 1) + ": " + Fixed(rows[i].value(valueKey, 0.0), 2) + " mm, limit " +
             Fixed(rows[i].value(limitKey, 0.0), 2) + " mm</title></rect>\n";
    }
    s += "<line class=\"limit\" x1=\"" + Fixed(L, 2) + "\" y1=\"" + Fixed(Y(1), 2) + "\" x2=\"" + Fixed(W - R, 2) + "\" y2=\"" +
         Fixed(Y(1), 2) + "\" stroke=\"#d0201a\" stroke-dasharray=\"5 3\"/><text x=\"" + Fixed(L - 4, 2) + "\" y=\"" +
         Fixed(Y(1) + 4, 2) + "\" text-anchor=\"end\">limit</text>\n";
    s += "<text x=\"" + Fixed(L - 4, 2) + "\" y=\"" + Fixed(Y(0), 2) + "\" text-anchor=\"end\">0</text>\n";
    s += "<line x1=\"" + Fixed(L, 2) + "\" y1=\"" + Fixed(Y(0), 2) + "\" x2=\"" + Fixed(W - R, 2) + "\" y2=\"" + Fixed(Y(0), 2) +
         "\" stroke=\"black\"/>\n";
    s += "<text x=\"" + Fixed((L + W - R) / 2, 2) + "\" y=\"" + Fixed(H - 8, 2) + "\" text-anchor=\"middle\">|misclosure| / limit, " +
         std::to_string(n) + " " + what + "s</text>\n";
    return s + "</svg>\n";
}

const char* kStyle = R"(body{font-family:sans-serif;margin:16px;color:#222}
h1{font-size:20px;margin:4px 0 10px}h2{font-size:16px;margin:18px 0 6px}
.row{display:flex;flex-wrap:wrap;gap:16px;align-items:flex-start}
.plot{flex:3 1 560px;min-width:360px;border:1px solid #ccc;position:relative}
.plot svg{width:100%;height:auto;max-height:78vh;display:block;cursor:grab}
.side{flex:2 1 420px;min-width:320px;max-width:760px}
.side svg{width:100%;height:auto;border:1px solid #ccc}
.plot button{position:absolute;right:6px;top:6px}
table{border-collapse:collapse;font-size:13px}td,th{border:1px solid #ccc;padding:2px 6px}
th{background:#eee;text-align:left}table.sortable th{cursor:pointer}
td.n{text-align:right;font-variant-numeric:tabular-nums}tr.over td{background:#fde0dc}td.yes{font-weight:bold}
#summary th{font-weight:normal}.note{color:#555;font-size:12px}.msg{color:#a00}
)";

const char* kScript = R"((function(){
document.querySelectorAll('table.sortable').forEach(function(t){
 t.querySelectorAll('th').forEach(function(th,i){
  th.addEventListener('click',function(){
   var b=t.tBodies[0],rows=Array.prototype.slice.call(b.rows);
   var dir=th.getAttribute('data-dir')==='asc'?-1:1;th.setAttribute('data-dir',dir>0?'asc':'desc');
   var num=rows.every(function(r){var v=r.cells[i].getAttribute('data-v');return v===''||!isNaN(parseFloat(v));});
   rows.sort(function(a,c){var x=a.cells[i].getAttribute('data-v'),y=c.cells[i].getAttribute('data-v');
    if(num){x=x===''?-Infinity:parseFloat(x);y=y===''?-Infinity:parseFloat(y);return dir*(x-y);}
    return dir*(x<y?-1:x>y?1:0);});
   rows.forEach(function(r){b.appendChild(r);});
  });
 });
});
(function(){var box=document.getElementById('plot');if(!box)return;var svg=box.querySelector('svg');if(!svg)return;
var v0=svg.getAttribute('viewBox').split(/\s+/).map(Number),v=v0.slice();
function set(){svg.setAttribute('viewBox',v.join(' '));}
function at(e){var r=svg.getBoundingClientRect();return[v[0]+(e.clientX-r.left)/r.width*v[2],v[1]+(e.clientY-r.top)/r.height*v[3]];}
svg.addEventListener('wheel',function(e){e.preventDefault();var p=at(e),k=e.deltaY<0?0.8:1.25;
 v=[p[0]-(p[0]-v[0])*k,p[1]-(p[1]-v[1])*k,v[2]*k,v[3]*k];set();},{passive:false});
var drag=null;
svg.addEventListener('mousedown',function(e){drag=[e.clientX,e.clientY,v[0],v[1]];svg.style.cursor='grabbing';});
window.addEventListener('mouseup',function(){drag=null;svg.style.cursor='grab';});
window.addEventListener('mousemove',function(e){if(!drag)return;var r=svg.getBoundingClientRect();
 v[0]=drag[2]-(e.clientX-drag[0])/r.width*v[2];v[1]=drag[3]-(e.clientY-drag[1])/r.height*v[3];set();});
var btn=box.querySelector('button');if(btn)btn.addEventListener('click',function(){v=v0.slice();set();});
var z=/zoom=([0-9.]+)/.exec(location.hash);if(z){var k=1/parseFloat(z[1]);
 v=[v[0]+v[2]*(1-k)/2,v[1]+v[3]*(1-k)/2,v[2]*k,v[3]*k];set();}
})();
var h=/sort=([^:&]+):([^&]+)/.exec(decodeURIComponent(location.hash));
if(h){var t=document.getElementById(h[1]);if(t)t.querySelectorAll('th').forEach(function(th){if(th.getAttribute('data-key')===h[2])th.click();});}
document.body.setAttribute('data-ready','1');
})();
)";

}  // namespace

std::string RenderHtmlReport(const Json& result, const std::string& svg) {
    const std::string job = result.value("job", std::string());
    const bool level = job == "level";
    std::string s = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<title>quenor " + Esc(job) + ": " +
                    Esc(result.value("input", std::string())) + "</title>\n<style>" + kStyle + "</style></head>\n<body>\n";
    s += "<h1>quenor " + Esc(job) + ": " + Esc(result.value("input", std::string())) + "</h1>\n";
    if (result.value("snoop_applied", false))
        s += "<p class=\"msg\">Reported: the adjustment without the observations rejected by data snooping.</p>\n";
    const Tests tests = WTests(result);
    // First screen: the plot (plane) or the loop bars (leveling) beside the histogram.
    s += "<div class=\"row\">\n";
    if (!svg.empty()) {
        std::string body = svg;
        if (body.rfind("<?xml", 0) == 0) body.erase(0, body.find('\n') + 1);
        s += "<div class=\"plot\" id=\"plot\"><button type=\"button\">reset view</button>\n" + body + "</div>\n";
    }
    s += "<div class=\"side\">\n<h2>Normalized residuals</h2>\n" + Histogram(tests);
    if (!tests.source.empty())
        s += "<p class=\"note\">w = v / σ<sub>v</sub> from " + Esc(tests.source) + "; critical value ±" + Fixed(tests.critical, 2) +
             "; the curve is the standard normal density.</p>\n";
    if (level) {
        s += "</div>\n<div class=\"side\">\n";
        s += "<h2>Independent loops</h2>\n" + RatioBars("loop-bars", result.value("independent_loops", Json::array()),
                                                         "closure_mm", "limit_mm", "loop");
        const std::string lineBars = RatioBars("line-bars", result.value("lines", Json::array()), "closure_mm", "limit_mm", "line");
        if (!lineBars.empty()) s += "<h2>Lines between benchmarks</h2>\n" + lineBars;
        const std::string pairBars =
            RatioBars("forth-back-bars", result.value("forth_back", Json::array()), "discrepancy_mm", "limit_mm", "pair");
        if (!pairBars.empty()) s += "<h2>Forth-and-back discrepancies</h2>\n" + pairBars;
    }
    s += "</div>\n</div>\n";
    s += Summary(result);
    if (result.contains("snooping") && result.at("snooping").is_object()) {
        const Json& sn = result.at("snooping");
        if (level)
            s += Table("rejected", "Rejected by data snooping", sn.value("rejected", Json::array()),
                       {{"round", "round", -1}, {"from", "from", -1}, {"to", "to", -1}, {"v_mm", "v mm", 3},
                        {"w", "w", 2}, {"redundancy", "r", 3}, {"mdb_mm", "MDB mm", 3}});
        else
            s += Table("rejected", "Rejected by data snooping", sn.value("rejected", Json::array()),
                       {{"round", "round", -1}, {"type", "type", -1}, {"station", "station", -1}, {"target", "target", -1},
                        {"v", "v", 2}, {"unit", "unit", -1}, {"w", "w", 2}, {"redundancy", "r", 3}, {"mdb", "MDB", 2}});
    }
    if (level) {
        s += Table("points", "Points", result.value("points", Json::array()),
                   {{"name", "name", -1}, {"fixed", "fixed", -2}, {"approx_h_m", "approx. H m", 4}, {"h_m", "H m", 5},
                    {"mh_mm", "mH mm", 3}});
        s += Table("observations", "Observations", result.value("observations", Json::array()),
                   {{"from", "from", -1}, {"to", "to", -1}, {"dh_m", "dh m", 5}, {"v_mm", "v mm", 3},
                    {"adjusted_dh_m", "adjusted dh m", 5}, {"m_mm", "m mm", 3}, {"length_km", "length km", 3},
                    {"stations", "stations", -1}, {"weight", "weight", 3}});
        const std::vector<Col> closure{{"points", "points", -3}, {"length_km", "length km", 3}, {"closure_mm", "misclosure mm", 2},
                                       {"limit_mm", "limit mm", 2}, {"over_limit", "over", -2}};
        s += Table("independent-loops", "Independent loops (m − n + c, shortest first)",
                   result.value("independent_loops", Json::array()), closure);
        s += Table("loops", "Loops of the closure report", result.value("loops", Json::array()), closure);
        s += Table("lines", "Lines between benchmarks", result.value("lines", Json::array()), closure);
        s += Table("forth-back", "Forth-and-back discrepancies", result.value("forth_back", Json::array()),
                   {{"from", "from", -1}, {"to", "to", -1}, {"length_km", "length km", 3},
                    {"discrepancy_mm", "discrepancy mm", 2}, {"limit_mm", "limit mm", 2}, {"over_limit", "over", -2}});
        s += Table("tests", "w-tests and redundancy numbers", tests.rows,
                   {{"from", "from", -1}, {"to", "to", -1}, {"v_mm", "v mm", 3}, {"redundancy", "r", 3}, {"w", "w", 2},
                    {"flagged", "flagged", -2}, {"mdb_mm", "MDB mm", 3}});
    } else {
        s += Table("points", "Points", result.value("points", Json::array()),
                   {{"name", "name", -1}, {"known", "known", -2}, {"x_m", "X m", 4}, {"y_m", "Y m", 4}, {"mx_mm", "mx mm", 2},
                    {"my_mm", "my mm", 2}, {"mp_mm", "mp mm", 2}, {"major_mm", "E mm", 2}, {"minor_mm", "F mm", 2},
                    {"major_azimuth_dms", "T ddd.mmss", 4}});
        s += Table("directions", "Directions", result.value("directions", Json::array()),
                   {{"station", "station", -1}, {"target", "target", -1}, {"reading_dms", "reading", 6}, {"v_arcsec", "v \"", 2},
                    {"m_arcsec", "m \"", 2}, {"redundancy", "r", 3}});
        s += Table("distances", "Distances", result.value("distances", Json::array()),
                   {{"station", "station", -1}, {"target", "target", -1}, {"distance_m", "distance m", 4}, {"v_mm", "v mm", 2},
                    {"m_mm", "m mm", 2}, {"redundancy", "r", 3}});
        s += Table("angles", "Angles", result.value("angles", Json::array()),
                   {{"at", "at", -1}, {"from", "from", -1}, {"to", "to", -1}, {"angle_dms", "angle", 6}, {"v_arcsec", "v \"", 2},
                    {"redundancy", "r", 3}});
        s += Table("azimuths", "Azimuths", result.value("azimuths", Json::array()),
                   {{"from", "from", -1}, {"to", "to", -1}, {"azimuth_dms", "azimuth", 6}, {"v_arcsec", "v \"", 2},
                    {"redundancy", "r", 3}});
        s += Table("relative", "Relative accuracy of the observed pairs", result.value("relative_observed", Json::array()),
                   {{"from", "from", -1}, {"to", "to", -1}, {"distance_m", "S m", 3}, {"ms_mm", "mS mm", 2},
                    {"s_div_ms", "S/mS", -1}, {"major_mm", "E mm", 2}, {"minor_mm", "F mm", 2}});
        s += Table("tests", "w-tests and redundancy numbers", tests.rows,
                   {{"type", "type", -1}, {"station", "station", -1}, {"target", "target", -1}, {"v", "v", 2}, {"unit", "unit", -1},
                    {"redundancy", "r", 3}, {"w", "w", 2}, {"flagged", "flagged", -2}, {"mdb", "MDB", 2}});
    }
    s += "<p class=\"note\">quenor " + Esc(result.value("version", std::string())) + "</p>\n";
    s += std::string("<script>") + kScript + "</script>\n</body></html>\n";
    return s;
}

}  // namespace QuenorCli
