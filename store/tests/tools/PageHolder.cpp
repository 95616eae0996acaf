// A second program that changes rows of a database and then stalls before it
// commits: it runs the statement given, says "held" on its output, stops
// itself (SIGSTOP), and once continued rolls back and ends. Tests use it to
// see what the suite's programs do while another one holds changed pages.
//   hx_page_holder <database> <statement>
#include <csignal>
#include <cstdio>

#include "store/FbClient.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <database> <statement>\n", argv[0]);
    return 2;
  }
  hx::fb::Attachment att;
  att.SetPath(argv[1]);
  hx::fb::Result r = att.Connect();
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error.c_str());
    return 1;
  }
  hx::fb::Transaction t(att);
  r = t.Start();
  if (r) r = t.Execute(argv[2]);
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error.c_str());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  std::raise(SIGSTOP);
  t.Rollback();
  return 0;
}
