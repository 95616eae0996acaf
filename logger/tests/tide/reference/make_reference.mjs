// Makes debian_reference.csv, the reference table of the tide tests, with an
// independent harmonic predictor (the npm package @neaps/tide-predictor) from
// the constants hxtidedump reads out of Debian's harmonics file, with Schureman's node
// corrections as the file's tables use them. Run by hand:
//   npm install @neaps/tide-predictor@0.11.0
//   node make_reference.mjs BUILD/logger/hxtidedump > debian_reference.csv
// Rows: kind (H height every 3 hours, X high or low water), station, UTC time
// (seconds since 1970), metres, and for X rows 1 for high water, 0 for low.
import { execFileSync } from "node:child_process";
import { createTidePredictor } from "@neaps/tide-predictor";

const dump = process.argv[2];
const file = "/usr/share/xtide/harmonics-dwf-20191229-free.tcd";
// Stations where M1, M3, L2 and LDA2, whose conventions differ between the
// two predictors, are small.
const references = [
  "San Francisco, San Francisco Bay, California",
  "Honolulu, Honolulu Harbor, Oahu Island, Hawaii",
  "Key West, Florida",
];
const subordinate = "Coyote Point Marina, San Francisco Bay, California";
const stations = JSON.parse(execFileSync(dump, [file, ...references, subordinate], { encoding: "utf8" }));
const byName = Object.fromEntries(stations.map((s) => [s.name, s]));

const start = new Date(Date.UTC(2026, 0, 1));
const end = new Date(Date.UTC(2026, 1, 1));
const out = [];
const predictor = (s) => createTidePredictor(s.constituents, { offset: s.datum, nodeCorrections: "schureman" });
for (const name of references) {
  const p = predictor(byName[name]);
  for (const t of p.getTimelinePrediction({ start, end, timeFidelity: 3 * 3600 }))
    out.push(["H", name, t.time.getTime() / 1000, t.level.toFixed(4)]);
  for (const e of p.getExtremesPrediction({ start, end }))
    out.push(["X", name, Math.round(e.time.getTime() / 1000), e.level.toFixed(4), e.high ? 1 : 0]);
}
// The subordinate: its reference's high and low waters moved and scaled.
const sub = byName[subordinate];
const ref = byName[sub.reference];
const offsets = {
  height: { high: sub.multiplyHigh, low: sub.multiplyLow, type: "ratio" },
  time: { high: sub.timeHigh, low: sub.timeLow },
};
for (const e of predictor(ref).getExtremesPrediction({ start, end, offsets }))
  out.push(["X", subordinate, Math.round(e.time.getTime() / 1000), e.level.toFixed(4), e.high ? 1 : 0]);
for (const row of out) console.log(row.map((v) => (typeof v === "string" && v.includes(",") ? `"${v}"` : v)).join(","));
