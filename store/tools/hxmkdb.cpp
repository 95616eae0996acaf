// hxmkdb PATH: creates an empty database of the current schema at PATH (the
// installation makes the template and the first database with it). A
// "host:path" database takes the SYSDBA password from HX_DB_PASSWORD_FILE,
// a file readable by the installation only.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "store/DatabaseTemplate.h"
#include "store/FbClient.h"
#include "store/FbEnvironment.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: hxmkdb PATH\n";
    return 2;
  }
  std::string error;
  if (!hx::fb::PrepareFirebird(&error)) {
    std::cerr << "hxmkdb: " << error << "\n";
    return 1;
  }
  std::string password;
  if (const char* f = std::getenv("HX_DB_PASSWORD_FILE")) {
    std::ifstream in(f);
    std::getline(in, password);
  }
  if (!hx::store::CreateEmptyDatabase(argv[1], password, &error)) {
    std::cerr << "hxmkdb: " << error << "\n";
    return 1;
  }
  return 0;
}
