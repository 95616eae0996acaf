// Sentences decoded and published per second through ProcessSentence, for a
// typical GPS and sounder mix, each value written to the real ship record
// under its mutex.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <fstream>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Records.h"
#include "foundation/ShipData.h"
#include "logger/LoggerCore.h"
#include "logger/SimPlayback.h"
#include "platform/SharedMemory.h"

namespace {

// Builds a synthetic track of checksummed NMEA lines and measures the logger core on it twice:
// with each line handed straight to the core, and with the same lines read back from a file by the
// playback. Each benchmark first points the environment and the data path at its own temporary
// folder, then creates and initialises the shared data block, and only then builds the ship,
// settings and core. An inner scope destroys these objects before the shared names are unlinked
// and the folder is removed. Both benchmarks use the same shared names, so they must not run at
// the same time.
std::string Nmea(const std::string& body) {
  unsigned sum = 0;
  // The checksum is the XOR of the bytes between "$" and "*". Unsigned bytes keep it within 0 to
  // 255, so two hex digits suffice: "AB" gives 41 xor 42 = 03, hence "$AB*03".
  for (unsigned char c : body) sum ^= c;
  char buf[8];
  std::snprintf(buf, sizeof buf, "*%02X\r\n", sum);
  return "$" + body + buf;
}

// n rounds of GGA, RMC, VTG, HDT, ZDA, DBT, DPT along a track.
std::vector<std::string> Track(int n) {
  std::vector<std::string> lines;
  char b[160];
  for (int i = 0; i < n; ++i) {
    const int sec = i % 60, min = (i / 60) % 60;
    // Only the minutes move, as the degrees are fixed in the format strings, so both must stay
    // below 60. At i = 3599 they reach 14.236 and 34.599.
    const double latMin = 7.038 + i * 0.002, lonMin = 31.0 + i * 0.001;
    std::snprintf(b, sizeof b, "GPGGA,12%02d%02d,48%06.3f,N,011%06.3f,E,1,08,0.9,545.4,M,46.9,M,,", min, sec, latMin,
                  lonMin);
    lines.push_back(Nmea(b));
    std::snprintf(b, sizeof b, "GPRMC,12%02d%02d,A,48%06.3f,N,011%06.3f,E,%.1f,%.1f,230715,003.1,W", min, sec, latMin,
                  lonMin, 5.0 + (i % 7) * 0.1, 84.0 + (i % 5));
    lines.push_back(Nmea(b));
    std::snprintf(b, sizeof b, "GPVTG,%.1f,T,%.1f,M,%.1f,N,%.1f,K", 84.0 + (i % 5), 80.0 + (i % 5),
                  5.0 + (i % 7) * 0.1, 9.3);
    lines.push_back(Nmea(b));
    // Speed, course, heading and depth cycle with periods 7, 5, 9 and 11, which share no factor,
    // so a combination returns only after 3465 rounds.
    std::snprintf(b, sizeof b, "GPHDT,%.1f,T", 85.0 + (i % 9));
    lines.push_back(Nmea(b));
    std::snprintf(b, sizeof b, "GPZDA,12%02d%02d.00,23,07,2015,00,00", min, sec);
    lines.push_back(Nmea(b));
    std::snprintf(b, sizeof b, "SDDBT,%.1f,f,%.1f,M,%.1f,F", 300.0, 100.0 + (i % 11) * 0.3, 50.0);
    lines.push_back(Nmea(b));
    std::snprintf(b, sizeof b, "SDDPT,%.1f,0.5", 100.0 + (i % 11) * 0.3);
    lines.push_back(Nmea(b));
  }
  return lines;
}

void BM_ProcessSentenceMix(benchmark::State& state) {
  // mkdtemp overwrites the X's in place, so this must be a writable array that outlives dir.
  char tmpl[] = "/tmp/hx-bench-logger-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) {
    state.SkipWithError("no temporary folder");
    return;
  }
  setenv("HALVORIX_PREFIX", dir, 1);
  hx::ConfigRecord.DataPath = std::string(dir) + "/data";
  {
    hx::TShipData service;
    service.CreateDataBlock();
    service.InitDataBlock();
    hx::TShipData ship;
    hx::LoggerSettings settings;
    settings.cbxPosSource = hx::ItemIndex(hx::items::PosSource, "GGA");
    settings.cbxHeading = hx::ItemIndex(hx::items::Heading, "GPHDT");
    settings.cbxSOG = hx::ItemIndex(hx::items::SOG, "VTG");
    hx::ApplyDepthAcceptance(settings);
    hx::TextLoggerView view;
    hx::LoggerCore core(settings, ship, view);
    const std::vector<std::string> lines = Track(3600);
    size_t i = 0;
    for (auto _ : state) {
      core.ProcessSentence(1, lines[i], false, false);
      if (++i == lines.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
  }
  hx::UnlinkSharedBlock("KVXWAKREL_DATA");
  hx::UnlinkSharedMutex("KVXWAKREL_DATA");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ProcessSentenceMix)->MinTime(2.0);

// The same mix played from a file at line delay 0, repeated for ever: the
// playback's own cost (reading, counting, progress, the timer) on top of
// the dispatcher.
void BM_PlaybackDelay0(benchmark::State& state) {
  // QCoreApplication keeps references to argc and argv, so they are static and outlive this call.
  static int argc = 1;
  static char name[] = "bench_logger";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
  char tmpl[] = "/tmp/hx-bench-playback-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) {
    state.SkipWithError("no temporary folder");
    return;
  }
  setenv("HALVORIX_PREFIX", dir, 1);
  hx::ConfigRecord.DataPath = std::string(dir) + "/data";
  const std::string file = std::string(dir) + "/track.txt";
  {
    // The scope closes and flushes the file before the playback opens it.
    std::ofstream out(file, std::ios::binary);
    for (const std::string& l : Track(3600)) out << l;
  }
  {
    hx::TShipData service;
    service.CreateDataBlock();
    service.InitDataBlock();
    hx::TShipData ship;
    hx::LoggerSettings settings;
    settings.cbxPosSource = hx::ItemIndex(hx::items::PosSource, "GGA");
    settings.cbxHeading = hx::ItemIndex(hx::items::Heading, "GPHDT");
    settings.cbxSOG = hx::ItemIndex(hx::items::SOG, "VTG");
    hx::ApplyDepthAcceptance(settings);
    hx::TextLoggerView view;
    hx::LoggerCore core(settings, ship, view);
    // One Pump can run many lines, so iterations can't serve as the item count. The host counts
    // each line, then forwards it to the core unchanged.
    struct CountingHost : hx::CoreSimHost {
      using CoreSimHost::CoreSimHost;
      int64_t lines = 0;
      void ProcessLine(const std::string& line, bool record) override {
        ++lines;
        CoreSimHost::ProcessLine(line, record);
      }
    } host(core);
    hx::SimPlayback sim(host);
    sim.file.path = file;
    sim.file.delay = "0";
    sim.file.times = hx::SimPlayback::Times::Forever;
    sim.StartFile();
    // One burst of lines at a time, as the timer runs them.
    for (auto _ : state) sim.Pump();
    state.SetItemsProcessed(host.lines);
    sim.Shutdown();
  }
  hx::UnlinkSharedBlock("KVXWAKREL_DATA");
  hx::UnlinkSharedMutex("KVXWAKREL_DATA");
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PlaybackDelay0)->MinTime(2.0);

}  // namespace
