// Line assembly from serial chunks and UDP datagrams.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logger/LineAssembler.h"

namespace {

using hx::LineAssembler;

// Gathers the lines handed out by the assembler, in order, across several Feed and Flush calls.
// The sink captures this, so the Collect object has to outlive the calls that use it.
struct Collect {
  std::vector<std::string> lines;
  LineAssembler::Sink sink() {
    return [this](const std::string& l) { lines.push_back(l); };
  }
};

TEST(LineAssembly, LinesSplitAcrossChunksInEveryWay) {
  // The stream mixes both line ends, CR LF and a bare LF, and has one empty line. Four line ends
  // give three lines, because the empty one is not passed on.
  const std::string stream = "$GPGGA,1*00\r\n$SDDBT,2*11\n\r\n$X*22\r\n";
  const std::vector<std::string> want = {"$GPGGA,1*00", "$SDDBT,2*11", "$X*22"};
  for (size_t cut1 = 0; cut1 <= stream.size(); ++cut1) {
    // cut2 starts at cut1, so the middle chunk can be empty, and cut1 also falls between a CR and
    // its LF.
    for (size_t cut2 = cut1; cut2 <= stream.size(); cut2 += 3) {
      LineAssembler a;
      Collect c;
      a.Feed(stream.substr(0, cut1), c.sink());
      a.Feed(stream.substr(cut1, cut2 - cut1), c.sink());
      a.Feed(stream.substr(cut2), c.sink());
      ASSERT_EQ(c.lines, want) << cut1 << " " << cut2;
      EXPECT_EQ(a.Pending(), 0u);
    }
  }
}

TEST(LineAssembly, DatagramEndEndsItsLastLine) {
  LineAssembler a;
  Collect c;
  a.Feed("$A*00\r\n$B*01", c.sink());
  EXPECT_EQ(c.lines, std::vector<std::string>{"$A*00"});
  a.Flush(c.sink());
  EXPECT_EQ(c.lines, (std::vector<std::string>{"$A*00", "$B*01"}));
  // Nothing is pending after the first Flush, so a second one must not repeat the line.
  a.Flush(c.sink());
  EXPECT_EQ(c.lines.size(), 2u);
}

TEST(LineAssembly, LinesLongerThanFourKiBAreDropped) {
  struct Case {
    size_t length;
    bool kept;
  };
  for (const Case k : {Case{4095, true}, Case{4096, true}, Case{4097, false}, Case{100000, false}}) {
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{1000}, size_t{200000}}) {
      const std::string body(k.length, 'x');
      const std::string stream = "$A\r\n" + body + "\r\n$B\n";
      LineAssembler a;
      Collect c;
      for (size_t i = 0; i < stream.size(); i += chunk) {
        a.Feed(std::string_view(stream).substr(i, chunk), c.sink());
        // The remainder held back stays bounded even while a line of 100000 bytes streams through.
        EXPECT_LE(a.Pending(), LineAssembler::kMaxLine + 1);
      }
      std::vector<std::string> want = {"$A"};
      if (k.kept) want.push_back(body);
      want.push_back("$B");
      EXPECT_EQ(c.lines, want) << k.length << " in chunks of " << chunk;
      EXPECT_EQ(a.Dropped(), k.kept ? 0u : 1u);
    }
  }
  // The same at the end of a datagram.
  LineAssembler a;
  Collect c;
  a.Feed(std::string(5000, 'y'), c.sink());
  a.Flush(c.sink());
  EXPECT_TRUE(c.lines.empty());
  // Flush also ends the over-long state, so the next datagram starts fresh.
  a.Feed("$C", c.sink());
  a.Flush(c.sink());
  EXPECT_EQ(c.lines, std::vector<std::string>{"$C"});
}

}  // namespace
