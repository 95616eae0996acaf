#pragma once
// The empty database of the current schema: the installation makes the
// template "DONT_DELETE.FDB" (and the first database) with it.
#include <string>

namespace hx::store {

constexpr const char* kTemplateFileName = "DONT_DELETE.FDB";

// Creates a new database file at path (dialect 3, character set UTF8) and
// brings it to the current schema version. password is only needed for a
// "host:path" database. False with the reason in error when the file exists
// or anything fails.
bool CreateEmptyDatabase(const std::string& path, const std::string& password, std::string* error);

}  // namespace hx::store
